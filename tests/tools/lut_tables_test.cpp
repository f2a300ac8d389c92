// The generated film lookup tables: present, in the shared layout, faithful to their recipes and
// visibly distinct from identity and from each other.
#include "lut_test_support.h"
#include "resources/FilmNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <fstream>
#include <map>
#include <set>
#include <string>

using namespace kiplo;
using namespace kiplo::testing;
using resgen::LutCube;

namespace {

// Mean chart distance that reads as a clearly different look (8-bit levels).
constexpr double kVisible = 5.0;

// Decodes the tables once for the whole suite, and the tests then read them through table(). A
// file that cannot be loaded is simply left out of the map here, so its failure is reported by
// whichever test asks for it by name.
class LookupTables : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (auto name : resources::kAllLookupTableNames)
            if (auto cube = loadTable(name))
                tables().emplace(std::string(name), std::move(*cube));
    }
    static void TearDownTestSuite() { tables().clear(); }
    // A function-local static, so the map is built on first use. Its nodes do not move, so
    // references handed out by table() hold until the suite's teardown clears it.
    static std::map<std::string, LutCube>& tables()
    {
        static std::map<std::string, LutCube> t;
        return t;
    }
    // For a name that was not loaded this records a failure and returns the identity cube, so the
    // caller can run on without touching the end iterator.
    static const LutCube& table(std::string_view name)
    {
        auto it = tables().find(std::string(name));
        if (it == tables().end()) {
            ADD_FAILURE() << "missing table " << name;
            // Static because the function returns a reference, which must outlive the call.
            static const LutCube identity = LutCube::identity();
            return identity;
        }
        return it->second;
    }
};

// Keep in step with the recipes: a name listed here must be grey in the spread test and is skipped
// by the hue test, since a grey result has no hue to follow.
bool isMonochrome(std::string_view name)
{
    return name == "KD TMax 100.jpg" || name == "Ilford 100.jpg" || name == "WD Mono.jpg";
}

} // namespace

TEST(FilmNames, ListsHoldDistinctNamesInTheirCounts)
{
    std::set<std::string_view> all(resources::kAllLookupTableNames.begin(), resources::kAllLookupTableNames.end());
    // The set drops duplicates, so a repeated name would count once and lower the total.
    EXPECT_EQ(all.size(), 48u);
    EXPECT_EQ(resources::kDefaultFilmNames.front(), resources::kNeutralFilmName);
    // Spot checks of the order: an entry inserted or removed ahead of these two positions shifts
    // them and fails here.
    EXPECT_EQ(resources::kSeriesFilmNames[4], "Kodak E100G.jpg");
    EXPECT_EQ(resources::kSeriesFilmNames[27], "LOMO Yellow.jpg");
    EXPECT_EQ(resources::filmDisplayName("KD Ektar 100.jpg"), "KD Ektar 100");
    EXPECT_EQ(resources::filmDisplayName("Fuji_XT400.png"), "Fuji_XT400");
}

TEST_F(LookupTables, EveryTableIsGeneratedInTheSharedLayout)
{
    for (auto name : resources::kAllLookupTableNames) {
        SCOPED_TRACE(std::string(name));
        const QImage image(bundleFile(name));
        ASSERT_FALSE(image.isNull()) << "cannot read " << bundleFile(name).toStdString();
        EXPECT_EQ(image.size(), QSize(512, 512));
        EXPECT_FALSE(image.hasAlphaChannel());
        // The file's format matches its extension.
        const QByteArray head = readBundleBytes(name).left(4);
        // Decoding alone does not prove the format, as Qt can recognise an image by its content
        // under another extension. The leading bytes do; an empty read fails both branches.
        if (name.ends_with(".png"))
            EXPECT_TRUE(head.startsWith("\x89PNG"));
        else
            EXPECT_TRUE(head.startsWith("\xFF\xD8"));
    }
}

TEST_F(LookupTables, NatureIsTheExactIdentity)
{
    // Three bytes per pixel in R, G, B order, whatever format the decoder chose, which the 3 * x +
    // k indexing below relies on.
    const QImage image = QImage(bundleFile(resources::kNeutralFilmName)).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    int mismatches = 0;
    for (int y = 0; y < 512; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < 512; ++x) {
            // The cube is cut into 8 by 8 tiles of 64 by 64 pixels, one tile per blue step. Pixel
            // (70, 130) gives r = 6, g = 2 and b = 2 * 8 + 1 = 17, so the stored colour must be
            // (24, 8, 69).
            const int r = x % 64, g = y % 64, b = (y / 64) * 8 + x / 64;
            const int want[3] = {int(std::lround(r * 255.0 / 63)), int(std::lround(g * 255.0 / 63)),
                                 int(std::lround(b * 255.0 / 63))};
            for (int k = 0; k < 3; ++k)
                mismatches += row[3 * x + k] != want[k];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(LookupTables, EveryLookDiffersVisiblyFromIdentityAndFromEveryOther)
{
    const LutCube identity = LutCube::identity();
    const auto& names = resources::kAllLookupTableNames;
    // Intensity scales the difference between two looks, because both are mixed with the same
    // input. At 0.5 a pair has to be about 10 levels apart at full strength to reach kVisible.
    for (float intensity : {0.5f, 0.7f}) {
        // Starts at 1 because the neutral table must be entry 0: it equals identity, so its
        // distance is 0 and it would fail at any other index.
        for (size_t i = 1; i < names.size(); ++i) {
            const double d = chartDistance(table(names[i]), identity, intensity);
            EXPECT_GE(d, kVisible) << names[i] << " looks like no filter at intensity " << intensity;
        }
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = i + 1; j < names.size(); ++j) {
                const double d = chartDistance(table(names[i]), table(names[j]), intensity);
                EXPECT_GE(d, kVisible) << names[i] << " and " << names[j] << " look alike at intensity "
                                       << intensity;
            }
    }
}

TEST_F(LookupTables, MonochromeFilmsGiveEqualChannelsAndColourFilmsDoNot)
{
    for (auto name : resources::kAllLookupTableNames) {
        SCOPED_TRACE(std::string(name));
        const LutCube& cube = table(name);
        float spread = 0;
        // A step of 3 still reaches both ends, 0 and 63, and takes 22 samples per axis.
        for (int b = 0; b < 64; b += 3)
            for (int g = 0; g < 64; g += 3)
                for (int r = 0; r < 64; r += 3) {
                    const auto& c = cube.at(r, g, b);
                    spread = std::max({spread, std::fabs(c[0] - c[1]), std::fabs(c[1] - c[2])});
                }
        // A grey film may differ by one 8-bit level between neighbouring channels, with a little
        // room for float error. A colour film needs only one sampled entry above 40 levels.
        if (isMonochrome(name))
            EXPECT_LE(spread * 255, 1.01f);
        else
            EXPECT_GT(spread * 255, 40.0f);
    }
}

TEST_F(LookupTables, JpegTablesUseFullChromaAtQuality100)
{
    for (auto name : resources::kAllLookupTableNames) {
        if (!name.ends_with(".jpg"))
            continue;
        SCOPED_TRACE(std::string(name));
        const QByteArray d = readBundleBytes(name);
        ASSERT_GT(d.size(), 4);
        bool sawFrame = false, sawTables = false;
        // Walks the JPEG header segments, starting after the two-byte start marker. Each segment
        // is 0xFF, a marker byte and a big-endian length that counts its own two bytes but not the
        // marker, hence the advance of 2 + len. The walk has to stop at the scan, whose compressed
        // data is not split into such segments.
        for (qsizetype i = 2; i + 4 <= d.size();) {
            ASSERT_EQ(uchar(d[i]), 0xFF);
            const uchar marker = uchar(d[i + 1]);
            const int len = (uchar(d[i + 2]) << 8) | uchar(d[i + 3]);
            if (marker == 0xDA)
                break; // start of scan: headers done
            // Start of frame: baseline, extended sequential or progressive. The component count is
            // at i + 9, followed by three bytes per component: id, sampling factors, table number.
            // The sampling byte of component c is therefore at i + 11 + 3 * c, and 0x11 means 1 by
            // 1, so no channel is stored at reduced resolution.
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                sawFrame = true;
                const int n = uchar(d[i + 9]);
                ASSERT_EQ(n, 3);
                for (int c = 0; c < n; ++c)
                    EXPECT_EQ(uchar(d[i + 11 + 3 * c]), 0x11) << "component " << c << " is subsampled";
            }
            if (marker == 0xDB) {
                sawTables = true;
                // Quality 100: every quantisation step is 1.
                for (qsizetype p = i + 4; p < i + 2 + len;) {
                    // One segment may hold several tables, so the outer loop runs to the segment's
                    // end. Each begins with a byte whose high half tells 8-bit from 16-bit
                    // entries, followed by 64 entries. Two 8-bit tables give len = 2 + 2 * 65 =
                    // 132.
                    const bool wide = (uchar(d[p]) >> 4) != 0;
                    ++p;
                    for (int k = 0; k < 64; ++k, p += wide ? 2 : 1) {
                        const int q = wide ? (uchar(d[p]) << 8 | uchar(d[p + 1])) : uchar(d[p]);
                        ASSERT_EQ(q, 1);
                    }
                }
            }
            i += 2 + len;
        }
        // Without these two checks a file in which neither segment was met would pass with nothing
        // verified.
        EXPECT_TRUE(sawFrame);
        EXPECT_TRUE(sawTables);
    }
}

TEST_F(LookupTables, FilesMatchTheirRecipes)
{
    std::ifstream in(std::string(KIPLO_TEST_ASSETS_DIR) + "/luts.json");
    ASSERT_TRUE(in);
    const auto doc = nlohmann::json::parse(in);
    for (auto name : resources::kAllLookupTableNames) {
        SCOPED_TRACE(std::string(name));
        // Builds the cube afresh in memory from the recipe, so the comparison covers the rounding,
        // encoding and decoding of the file. Every listed name needs its entry under "tables".
        const LutCube want = LutCube::build(resgen::LutRecipe::fromJson(doc["tables"][std::string(name)]));
        const LutCube& got = table(name);
        double worst = 0, sum = 0;
        for (int b = 0; b < 64; ++b)
            for (int g = 0; g < 64; ++g)
                for (int r = 0; r < 64; ++r)
                    for (int k = 0; k < 3; ++k) {
                        const double e = std::fabs(want.at(r, g, b)[size_t(k)] - got.at(r, g, b)[size_t(k)]) * 255;
                        worst = std::max(worst, e);
                        sum += e;
                    }
        // Rounding to 8 bits plus a faithful JPEG stays within a few levels; subsampled chroma
        // is off by tens of levels where the hue turns quickly.
        EXPECT_LE(worst, 5.0);
        // The mean is over all 786432 channel values; it catches a small error spread over the
        // whole table, which the limit on the worst entry would let through.
        EXPECT_LE(sum / (64.0 * 64 * 64 * 3), 1.0);
    }
}

namespace {

// A colour's hue (degrees) seen from `neutral`, the colour the table gives the grey of the same
// luminance (a cast moves the whole circle and is not a turn of hue), and its distance from it.
struct Hue {
    // From atan2, so between -180 and 180; the walk below has to unwrap it.
    double degrees = 0;
    double chroma = 0;
};

// Returns nothing when the colour lies within 0.05 of the neutral, where the angle would be mostly
// rounding noise.
std::optional<Hue> hueOf(const resgen::Rgb& c, const resgen::Rgb& neutral)
{
    // Opponent axes: red–green and yellow–blue.
    const double r = c[0] - neutral[0], g = c[1] - neutral[1], b = c[2] - neutral[2];
    // The factor is sin 60°, which puts the three primaries 120° apart, and an equal offset in all
    // channels cancels out. An offset of (0, 0.4, 0) gives a = -0.2 and bb = 0.346: hue 120°,
    // chroma 0.4.
    const double a = r - 0.5 * (g + b), bb = 0.8660254 * (g - b);
    const double chroma = std::hypot(a, bb);
    if (chroma < 0.05)
        return std::nullopt;
    return Hue{std::atan2(bb, a) * 180 / 3.14159265358979, chroma};
}

// HSV to RGB for h in degrees from 0 to 360 and s, v from 0 to 1. For h = 90, s = 0.5, v = 0.8: c
// = 0.4, x = 0.2, m = 0.4, so the result is (0.6, 0.8, 0.4).
resgen::Rgb fromHue(double h, double s, double v)
{
    const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = c, g = x;
    else if (h < 120) r = x, g = c;
    else if (h < 180) g = c, b = x;
    else if (h < 240) g = x, b = c;
    else if (h < 300) r = x, b = c;
    else r = c, b = x;
    return {float(r + m), float(g + m), float(b + m)};
}

} // namespace

TEST_F(LookupTables, HueTurnsOneWayAroundTheCircle)
{
    // Walking once around the colour circle, the looked-up hue may be shifted, squeezed or
    // stretched, but never turns back: a fold sends neighbouring hues past each other, so a
    // smooth gradient bands and reverses.
    for (auto name : resources::kAllLookupTableNames) {
        if (isMonochrome(name))
            continue;
        SCOPED_TRACE(std::string(name));
        const LutCube& cube = table(name);
        for (const auto& [s, v] : {std::pair{0.85, 0.85}, std::pair{0.7, 0.75}, std::pair{0.45, 0.55}, std::pair{0.9, 0.5}}) {
            // The hue unwrapped along the walk, its highest value so far, and the deepest fall
            // below that beyond what the 8-bit entries' rounding explains at that chroma.
            std::optional<double> previous = std::nullopt;
            // Both unwrapped and turned add up the signed steps; peak is what restarts after a
            // gap.
            double unwrapped = 0, peak = 0, worst = 0, turned = 0;
            bool whole = true; // every colour of the walk kept a hue
            std::string where;
            // Half-degree steps; step 720 wraps to hue 0 again, so the closing step of the circle
            // is checked too.
            for (int step = 0; step <= 720; ++step) {
                const double h = std::fmod(step * 0.5, 360.0);
                const resgen::Rgb in = fromHue(h, s, v);
                const float l = resgen::luminance(in);
                const auto out = hueOf(cube.lookup(in), cube.lookup({l, l, l}));
                if (!out) {
                    // Forgetting the last hue keeps the jump across a colourless stretch from
                    // counting as a turn.
                    previous.reset();
                    whole = false;
                    continue;
                }
                if (previous) {
                    // The shortest signed step between two angles: from 179° to -179° it is +2°,
                    // not -358°.
                    const double d = std::remainder(out->degrees - *previous, 360.0);
                    unwrapped += d;
                    turned += d;
                } else {
                    // At the start or after a gap the peak begins at the current position, so
                    // falls are measured only within an unbroken stretch.
                    peak = unwrapped;
                }
                previous = out->degrees;
                peak = std::max(peak, unwrapped);
                // Half a degree plus the angle that two 8-bit levels span at this chroma: about
                // 5.0° in all at chroma 0.1, but 1.4° at 0.5.
                const double rounding = 0.5 + std::atan2(2.0 / 255, out->chroma) * 180 / 3.14159265358979;
                if (peak - unwrapped - rounding > worst) {
                    worst = peak - unwrapped - rounding;
                    where = std::to_string(h) + "°";
                }
            }
            // An exact comparison works because worst keeps its initial 0 unless a fall exceeds
            // the allowance.
            EXPECT_EQ(worst, 0.0) << name << ": hue turns back by " << worst << "° beyond rounding at input " << where << " (s "
                                  << s << ", v " << v << ")";
            if (whole) {
                // An unbroken walk ends on the colour it began with, so its total is a multiple of
                // 360° up to float error. Above 300 means at least one full forward turn; a table
                // that squeezes all hues to one side totals 0.
                EXPECT_GT(turned, 300.0) << "s " << s << ", v " << v;
            }
        }
    }
}
