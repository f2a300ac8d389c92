// The generated film lookup tables: present, in the shared layout, faithful to their recipes and
// visibly distinct from identity and from each other.
#include "lut_test_support.h"
#include "resources/FilmNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QImage>

#include <cmath>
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

class LookupTables : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (auto name : resources::kAllLookupTableNames)
            if (auto cube = loadTable(name))
                tables().emplace(std::string(name), std::move(*cube));
    }
    static void TearDownTestSuite() { tables().clear(); }
    static std::map<std::string, LutCube>& tables()
    {
        static std::map<std::string, LutCube> t;
        return t;
    }
    static const LutCube& table(std::string_view name)
    {
        auto it = tables().find(std::string(name));
        if (it == tables().end()) {
            ADD_FAILURE() << "missing table " << name;
            static const LutCube identity = LutCube::identity();
            return identity;
        }
        return it->second;
    }
};

bool isMonochrome(std::string_view name)
{
    return name == "KD TMax 100.jpg" || name == "Ilford 100.jpg" || name == "WD Mono.jpg";
}

} // namespace

TEST(FilmNames, ListsHoldDistinctNamesInTheirCounts)
{
    std::set<std::string_view> all(resources::kAllLookupTableNames.begin(), resources::kAllLookupTableNames.end());
    EXPECT_EQ(all.size(), 48u);
    EXPECT_EQ(resources::kDefaultFilmNames.front(), resources::kNeutralFilmName);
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
        if (name.ends_with(".png"))
            EXPECT_TRUE(head.startsWith("\x89PNG"));
        else
            EXPECT_TRUE(head.startsWith("\xFF\xD8"));
    }
}

TEST_F(LookupTables, NatureIsTheExactIdentity)
{
    const QImage image = QImage(bundleFile(resources::kNeutralFilmName)).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    int mismatches = 0;
    for (int y = 0; y < 512; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < 512; ++x) {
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
    for (float intensity : {0.5f, 0.7f}) {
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
        for (int b = 0; b < 64; b += 3)
            for (int g = 0; g < 64; g += 3)
                for (int r = 0; r < 64; r += 3) {
                    const auto& c = cube.at(r, g, b);
                    spread = std::max({spread, std::fabs(c[0] - c[1]), std::fabs(c[1] - c[2])});
                }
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
        for (qsizetype i = 2; i + 4 <= d.size();) {
            ASSERT_EQ(uchar(d[i]), 0xFF);
            const uchar marker = uchar(d[i + 1]);
            const int len = (uchar(d[i + 2]) << 8) | uchar(d[i + 3]);
            if (marker == 0xDA)
                break; // start of scan: headers done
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
        EXPECT_LE(sum / (64.0 * 64 * 64 * 3), 1.0);
    }
}
