/*
 * Checks the image filters by giving them small pictures whose right answer is known from a
 * formula, a hand-worked number or an independent reference. A typical test builds an Image from a
 * pattern, a solid colour or a list of pixels, passes it through filter calls, and reads the
 * pixels back with render8 or renderF. Some tests look at the node behind an image through
 * detail::nodeOf instead, to see whether steps were merged. The lookup tests make their tables
 * with tableImage or testTable; the second also keeps the entries, from which referenceLookup
 * works out the expected colours. The vector width set through detail::colorLookupLanes outlives
 * the call, so the test that changes it sets it back at its end.
 */
#include "gpu_test_support.h"

#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace kiplo::gpu;
using namespace kiplo::gpu::test;

namespace {

// Builds a new buffer and image on each call, so two calls give separate images. Tests that
// compare identity() must therefore hold on to one image, while tests that compare rendered pixels
// may call this again for the expected side.
Image opaquePattern(int w = 16, int h = 12) { return Image::fromBuffer(pattern(w, h), true); }

// A table image in the 512 × 512 layout whose entry for (r, g, b) is f(r, g, b).
Image tableImage(const std::function<std::array<float, 3>(float, float, float)>& f)
{
    // 64 blue slices of 64 × 64 entries, eight to a row and eight rows, fill the 512 × 512 pixels
    // exactly. Red runs along x within a tile and green along y.
    PixelBuffer b(512, 512, PixelFormat::RGBA8);
    for (int bi = 0; bi < 64; ++bi) {
        // Blue slice 10 lies in tile column 10 % 8 = 2 and tile row 10 / 8 = 1, so its top left
        // pixel is (128, 64).
        const int tx = (bi % 8) * 64, ty = (bi / 8) * 64;
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r) {
                // Dividing by 63 rather than 64 makes the first entry of an axis exactly 0 and the
                // last exactly 1, so the table reaches both ends of the range.
                const auto v = f(r / 63.0f, g / 63.0f, bi / 63.0f);
                uint8_t* p = b.row(ty + g) + (tx + r) * 4;
                // f may leave 0..1, and converting such a value straight to a byte would wrap or
                // be undefined, so it is clamped first. Rounding leaves an entry up to half a
                // level off f, which the tests' tolerances have to allow for.
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(std::lround(std::clamp(v[size_t(c)], 0.0f, 1.0f) * 255));
                p[3] = 255;
            }
    }
    return Image::fromBuffer(b, true);
}

} // namespace

TEST(FiltersTest, NeutralParametersAreExactIdentities)
{
    // Each step is a filter at the setting that should change nothing, with a name for the failure
    // message. In the blend step the input is the background: a red foreground at intensity 0 must
    // leave it as it is.
    const std::vector<std::pair<const char*, std::function<Image(const Image&)>>> steps = {
        {"saturation 1", [](const Image& i) { return saturation(i, 1); }},
        {"brightness 0", [](const Image& i) { return brightness(i, 0); }},
        {"exposure 0", [](const Image& i) { return exposure(i, 0); }},
        {"contrast 1", [](const Image& i) { return contrast(i, 1); }},
        {"vibrance 0", [](const Image& i) { return vibrance(i, 0); }},
        {"identity matrix", [](const Image& i) { return colorMatrix(i, ColorMatrix{}); }},
        {"lookup intensity 0",
         [](const Image& i) { return colorLookup(i, ColorLookupTable::identity(), 0); }},
        {"blur 0", [](const Image& i) { return gaussianBlur(i, 0); }},
        {"unsharp 0", [](const Image& i) { return unsharpMask(i, 2, 0); }},
        {"bokeh 0", [](const Image& i) { return hexagonalBokehBlur(i, 0); }},
        {"smoothing 0", [](const Image& i) { return highPassSkinSmoothing(i, 0); }},
        {"blend intensity 0",
         [](const Image& i) { return blend(Image::solid({1, 0, 0, 1}, {2, 2}), i, BlendMode::Screen, 0); }},
        {"no layers", [](const Image& i) { return multilayerComposite(i, {}); }},
    };
    // Opaque 8-bit and translucent float inputs.
    const Image translucent = imageOf({{0.1f, 0.5f, 0.9f, 0.5f}, {0.3f, 0.2f, 0.7f, 0.25f}}, 2, 1);
    // The translucent float input matters because a step that divided by alpha and multiplied it
    // back, or went through 8 bits, could come out slightly changed.
    for (const Image& input : {opaquePattern(), translucent}) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(name);
            const Image out = step(input);
            // Identity is compared rather than pixels, so a neutral step has to hand back its
            // input and may not add work that happens to give equal colours.
            EXPECT_EQ(out.identity(), input.identity());
        }
        // Neutral values of the named filters too, and all of them chained.
        auto controls = kiplo::ci::Filter::named("CIColorControls");
        // No value besides the image is set, so this checks that the filter's defaults are the
        // neutral ones.
        controls.setValue("inputImage", input);
        EXPECT_EQ(controls.outputImage().identity(), input.identity());
    }
    // Feeds the result of one step into the next, so the whole list runs as a single chain. The
    // expected side is a freshly built pattern, hence the comparison of rendered pixels.
    Image chained = opaquePattern();
    for (const auto& [name, step] : steps)
        chained = step(chained);
    EXPECT_EQ(render8(chained), render8(opaquePattern()));
}

TEST(FiltersTest, SaturationZeroGivesEqualChannels)
{
    // The second picture has alpha below 1 and colours outside 0..1 (2.0 and −0.5). The channels
    // are compared for exact equality below, so even there the grey must be one value written
    // three times, not three separately rounded ones.
    for (const Image& input : {opaquePattern(), imageOf({{0.9f, 0.1f, 0.3f, 0.4f}, {2.0f, -0.5f, 0.25f, 1}}, 2, 1)}) {
        for (const auto& p : renderF(saturation(input, 0))) {
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
    }
    // The grey is the Rec. 709 luma.
    const auto p = renderF(saturation(imageOf({{1, 0, 0, 1}}, 1, 1), 0));
    // With pure red as the input, the luma is the red weight itself.
    EXPECT_NEAR(p[0][0], 0.2125f, 1e-6);
}

TEST(FiltersTest, ColourAdjustmentFormulas)
{
    // One pixel with three different channels, so a formula applied to the wrong channel shows.
    const Image px = imageOf({{0.2f, 0.5f, 0.8f, 1}}, 1, 1, AlphaType::AlphaIsOne);
    struct Case {
        const char* name;
        Image image;
        RgbaF expected;
    };
    // Brightness adds 0.1; exposure 1 doubles; contrast 2 stretches about 0.5, so 0.2 becomes (0.2
    // − 0.5) · 2 + 0.5 = −0.1. For saturation 2 the luma is 0.2125 · 0.2 + 0.7154 · 0.5 + 0.0721 ·
    // 0.8 = 0.45788, and each channel becomes twice itself less that. Results below 0 and above 1
    // are expected unclamped.
    const std::vector<Case> cases = {
        {"brightness", brightness(px, 0.1f), {0.3f, 0.6f, 0.9f, 1}},
        {"exposure", exposure(px, 1), {0.4f, 1.0f, 1.6f, 1}},
        {"contrast", contrast(px, 2), {-0.1f, 0.5f, 1.1f, 1}},
        {"matrix", colorMatrix(px, ColorMatrix::diagonal(0.5f, 1, 2)), {0.1f, 0.5f, 1.6f, 1}},
        {"saturation 2", saturation(px, 2),
         {2 * 0.2f - 0.45788f, 2 * 0.5f - 0.45788f, 2 * 0.8f - 0.45788f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = renderF(c.image);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[0][size_t(k)], c.expected[size_t(k)], 1e-5);
    }
    // Matrix columns multiply the input channels; the bias is added.
    ColorMatrix swap;
    // The first column says where the input red goes, here to the output green, and the second
    // sends green to red. So red comes out as 0.5 + 0.05 bias = 0.55 and green as 0.2. A matrix
    // read by rows would give the same swap, but the bias still tells red from green.
    swap.columns = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    swap.bias = {0.05f, 0, 0, 0};
    const auto s = renderF(colorMatrix(px, swap));
    EXPECT_NEAR(s[0][0], 0.55f, 1e-6);
    EXPECT_NEAR(s[0][1], 0.2f, 1e-6);
}

TEST(FiltersTest, VibranceBoostsMutedColoursMore)
{
    // A muted pixel (channels 0.1 apart) beside a vivid one (0.9 apart), so a single render
    // compares how strongly each is boosted.
    const Image px = imageOf({{0.5f, 0.45f, 0.4f, 1}, {1.0f, 0.1f, 0.1f, 1}}, 2, 1);
    const auto in = renderF(px);
    const auto out = renderF(vibrance(px, 1));
    // Red less blue stands for the saturation. That works here because red is the largest channel
    // in both pixels and no channel is below blue.
    auto spread = [](const RgbaF& p) { return p[0] - p[2]; };
    // The ratio of the spread after to the spread before; above 1 means more saturated. Using
    // ratios makes the two pixels comparable although their starting spreads differ ninefold.
    const float mutedGain = spread(out[0]) / spread(in[0]);
    const float vividGain = spread(out[1]) / spread(in[1]);
    EXPECT_GT(mutedGain, 1.5f);
    EXPECT_LT(vividGain, mutedGain);
    // A negative amount mutes.
    EXPECT_LT(spread(renderF(vibrance(px, -1))[0]), spread(in[0]));
}

TEST(FiltersTest, ConsecutiveColourStepsFuseIntoOnePass)
{
    const Image src = opaquePattern();
    // Reads from the inside out: saturation is applied first and contrast last.
    const Image out = contrast(exposure(brightness(vibrance(saturation(src, 1.2f), 0.3f), 0.05f), 0.2f), 1.1f);
    const detail::Node* n = detail::nodeOf(out);
    // An ASSERT, because the checks on ops and inputs below mean something only for a pointwise
    // node.
    ASSERT_EQ(n->kind, detail::Kind::Pointwise);
    EXPECT_EQ(n->ops.size(), 5u);
    // The fused node must read the source directly. If it pointed at an in-between image, the
    // steps would still be stacked in separate nodes.
    EXPECT_EQ(n->inputs[0].get(), detail::nodeOf(src));
    // The earlier image is unaffected by steps added after it.
    const Image partial = saturation(src, 0.0f);
    // Rendered before another step is built on the same image and again after it. If the two
    // shared one list of operations, the added brightness would show up in the second render.
    const auto before = render8(partial);
    (void)brightness(partial, 0.5f);
    EXPECT_EQ(render8(partial), before);
}

TEST(FiltersTest, IdentityTableReturnsTheInput)
{
    const ColorLookupTable table =
        ColorLookupTable::fromImage(tableImage([](float r, float g, float b) { return std::array{r, g, b}; }));
    // Stops here if the table was rejected, since a lookup with a null table gives an empty image
    // and the pixel comparison would have nothing to compare.
    ASSERT_FALSE(table.isNull());
    const Image src = opaquePattern(32, 24);
    const auto in = render8(src);
    const auto out = render8(colorLookup(src, table, 1));
    ASSERT_EQ(in.size(), out.size());
    // One level of slack is needed: the table's entries are rounded to 8 bits, and a byte value
    // mostly falls between two of the 64 entries, so the interpolated result can round to the
    // neighbouring level.
    for (size_t i = 0; i < in.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[i][size_t(c)], in[i][size_t(c)], 1) << i;
    // Intensity 0 is the input itself.
    EXPECT_EQ(render8(colorLookup(src, table, 0)), in);
}

TEST(FiltersTest, TableAxesFollowTheLayout)
{
    // Entry (r, g, b) holds (g, b, 1 − r): a mix-up of axes or tile order shows at once.
    const ColorLookupTable table = ColorLookupTable::fromImage(
        tableImage([](float r, float g, float b) { return std::array{g, b, 1 - r}; }));
    ASSERT_FALSE(table.isNull());
    // The first pixel (0.2, 0.6, 0.9) should become (0.6, 0.9, 1 − 0.2 = 0.8). The three outputs
    // differ from one another and from the inputs in the same places, so swapped axes cannot pass.
    const Image px = imageOf({{0.2f, 0.6f, 0.9f, 1}, {0.75f, 0.1f, 0.35f, 1}}, 2, 1);
    const auto out = renderF(colorLookup(px, table, 1));
    EXPECT_NEAR(out[0][0], 0.6f, 0.01);
    EXPECT_NEAR(out[0][1], 0.9f, 0.01);
    EXPECT_NEAR(out[0][2], 0.8f, 0.01);
    EXPECT_NEAR(out[1][0], 0.1f, 0.01);
    EXPECT_NEAR(out[1][1], 0.35f, 0.01);
    EXPECT_NEAR(out[1][2], 0.25f, 0.01);
    // Half intensity lands halfway.
    const auto half = renderF(colorLookup(px, table, 0.5f));
    // Input red is 0.2 and the table gives 0.6, so intensity 0.5 gives 0.2 + (0.6 − 0.2) · 0.5 =
    // 0.4.
    EXPECT_NEAR(half[0][0], 0.4f, 0.01);
    // Values outside 0..1 (and NaN) are clamped into the table.
    const auto clamped = table.lookup(std::nanf(""), -3.0f, 7.0f);
    EXPECT_NEAR(clamped[0], 0.0f, 0.01);  // g clamped to 0
    EXPECT_NEAR(clamped[1], 1.0f, 0.01);  // b clamped to 1
    EXPECT_NEAR(clamped[2], 1.0f, 0.01);  // 1 − r, r (NaN) taken as 0
    // One table serves many images; the image keeps the table it was built with.
    EXPECT_EQ(table.image().pixelWidth(), 512);
}

namespace {

// A table of side n (16 or 64) in its tile layout and its entries, 8-bit.
struct TestTable {
    int n;
    // The same rounded bytes that go into the table's image. The reference reads these rather than
    // calling the function again, so the 8-bit rounding of the table does not count as an error of
    // the lookup.
    std::vector<Rgba8> entries; // index (b n + g) n + r
    ColorLookupTable table;
};

TestTable testTable(int n, const std::function<std::array<float, 3>(float, float, float)>& f)
{
    TestTable t{n, std::vector<Rgba8>(size_t(n) * n * n), {}};
    // Tiles along each side of the image: 4 for n = 16 (64 × 64 pixels) and 8 for n = 64 (512 ×
    // 512). n has to be a perfect square, or the n slices would not fill a square of tiles.
    const int tiles = int(std::lround(std::sqrt(double(n))));
    PixelBuffer b(tiles * n, tiles * n, PixelFormat::RGBA8);
    for (int bi = 0; bi < n; ++bi)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float m = float(n - 1);
                const auto v = f(float(r) / m, float(g) / m, float(bi) / m);
                // Red varies fastest, then green, then blue, the order referenceLookup indexes by.
                // The first size_t cast keeps the whole product in size_t.
                Rgba8& e = t.entries[(size_t(bi) * n + size_t(g)) * n + size_t(r)];
                for (int c = 0; c < 3; ++c)
                    e[size_t(c)] = uint8_t(std::lround(std::clamp(v[size_t(c)], 0.0f, 1.0f) * 255));
                e[3] = 255;
                // For n = 16, slice 5 lies in tile column 5 % 4 = 1 and tile row 5 / 4 = 1, so its
                // entry (r, g) goes to pixel (16 + r, 16 + g).
                std::memcpy(b.row((bi / tiles) * n + g) + ((bi % tiles) * n + r) * 4, e.data(), 4);
            }
    t.table = ColorLookupTable::fromImage(Image::fromBuffer(b, true));
    return t;
}

// The lookup as the float path has always computed it, in double precision: the byte's place
// v (n − 1) / 255 in the cube, trilinear between the eight entries of its cell, mixed at k.
std::array<double, 3> referenceLookup(const TestTable& t, const Rgba8& px, double k)
{
    int i0[3];
    double f[3];
    for (int c = 0; c < 3; ++c) {
        const double x = px[size_t(c)] / 255.0 * (t.n - 1);
        // The cell's lower corner is held at n − 2 so that the neighbour one further on still
        // exists. For n = 64, byte 255 gives x = 63, i0 = 62 and f = 1, so all the weight falls on
        // entry 63. Byte 128 gives x = 31.62, i0 = 31 and f = 0.62.
        i0[c] = std::min(int(x), t.n - 2);
        f[c] = x - i0[c];
    }
    std::array<double, 3> out{};
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose the lower or upper entry along red, green and blue. Corner 5
        // (binary 101) is upper red, lower green, upper blue. The eight weights add up to 1.
        const int dr = corner & 1, dg = (corner >> 1) & 1, db = corner >> 2;
        const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
        const Rgba8& e = t.entries[(size_t(i0[2] + db) * t.n + size_t(i0[1] + dg)) * t.n + size_t(i0[0] + dr)];
        for (int c = 0; c < 3; ++c)
            out[size_t(c)] += w * e[size_t(c)] / 255.0;
    }
    // Mixes between the pixel's own colour and the looked-up one: k = 0 gives the pixel, k = 1 the
    // table's answer. This must come after the loop above, once all eight corners have been added.
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = px[size_t(c)] / 255.0 + (out[size_t(c)] - px[size_t(c)] / 255.0) * k;
    return out;
}

// Every byte value of each channel against a few values of the others, and a spread of random
// colours, with varied alpha.
std::vector<Rgba8> lookupChart()
{
    std::vector<Rgba8> chart;
    // Both ends of the byte range with their neighbours and two values in between. The ends matter
    // most, since there the cell index is at its limits.
    const int few[] = {0, 1, 63, 128, 254, 255};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            for (int a : few)
                for (int b : few) {
                    Rgba8 p{};
                    p[size_t(c)] = uint8_t(v);
                    p[size_t((c + 1) % 3)] = uint8_t(a);
                    p[size_t((c + 2) % 3)] = uint8_t(b);
                    // (v + a) % 7 runs from 0 to 6, so alpha takes the values 255, 215, 175 and so
                    // on down to 15. It never reaches 0 here; the random colours below may.
                    p[3] = uint8_t(255 - (v + a) % 7 * 40);
                    chart.push_back(p);
                }
    // A fixed seed keeps the chart the same on every run, so the index printed by a failure can be
    // looked up again.
    std::mt19937 random(7);
    // The loops above give 3 · 256 · 36 = 27648 colours. Filling goes on to the first multiple of
    // 211 that is at least 40000, which is 40090, so the tests can lay the chart out as 190 full
    // rows of 211.
    while (chart.size() % 211 != 0 || chart.size() < 40000)
        chart.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())});
    return chart;
}

} // namespace

TEST(FiltersTest, LookupOfBytesStaysWithinALevelOfTheTrilinearLookup)
{
    // Tables with curves and crossovers, of both sides the layout allows; the chart in both byte
    // orders on every vector width the processor runs; rendered to 8 bits and to floats.
    auto curve = [](float r, float g, float b) {
        // The square root is steepest near 0, where neighbouring entries differ most. The last
        // channel can reach 1.1, which testTable clamps.
        return std::array{std::sqrt(r) * 0.9f + 0.05f * b, g * g, 1 - 0.7f * b + 0.1f * r};
    };
    auto crossover = [](float r, float g, float b) {
        // The fmod channel drops from nearly 1 to 0 between neighbouring entries, so a cell picked
        // one off gives a large error instead of a small one.
        return std::array{0.5f + 0.5f * std::sin(9 * g + 2 * b), r * b, std::fmod(3 * r + g, 1.0f)};
    };
    const TestTable tables[] = {testTable(64, curve), testTable(64, crossover), testTable(16, crossover)};
    const std::vector<Rgba8> chart = lookupChart();
    // 211 leaves a remainder of 3 when divided by 16, 8 or 4, so at each width the end of a row is
    // not a whole vector.
    const int w = 211, h = int(chart.size()) / w;
    const auto ctx = Context::create();
    // Asking for 0 selects the widest width this processor runs and returns it; the loop uses that
    // to skip the wider ones.
    const int widest = detail::colorLookupLanes(0);
    for (const int lanes : {16, 8, 4}) {
        if (lanes > widest)
            continue;
        // Confirms that the requested width was really taken. Otherwise the loop could test the
        // same code three times without anyone noticing.
        EXPECT_EQ(detail::colorLookupLanes(lanes), lanes);
        for (const TestTable& t : tables)
            for (const PixelFormat f : {PixelFormat::RGBA8, PixelFormat::BGRA8})
                for (const float k : {1.0f, 0.8f, 0.35f}) {
                    SCOPED_TRACE(::testing::Message() << lanes << " lanes, side " << t.n << ", format " << int(f)
                                                      << ", intensity " << k);
                    ASSERT_FALSE(t.table.isNull());
                    // The alpha type is Unpremultiplied on the way in and on the way out, so the
                    // chart's colours reach the lookup as stored, whatever their alpha, and can be
                    // compared directly with the reference.
                    const Image looked =
                        colorLookup(Image::fromBuffer(bufferOf(w, h, chart, f), false, AlphaType::Unpremultiplied), t.table, k);
                    const auto bytes = pixels8(ctx->render(looked, PixelFormat::RGBA8, AlphaType::Unpremultiplied));
                    const auto floats = pixelsF(ctx->render(looked, PixelFormat::RGBA32F, AlphaType::Unpremultiplied));
                    ASSERT_EQ(bytes.size(), chart.size());
                    double worstByte = 0, worstFloat = 0;
                    for (size_t i = 0; i < chart.size(); ++i) {
                        const auto ref = referenceLookup(t, chart[i], k);
                        for (int c = 0; c < 3; ++c) {
                            // The reference is scaled to levels but not rounded, so a correctly
                            // rounded byte can already be half a level away from it.
                            worstByte = std::max(worstByte, std::abs(bytes[i][size_t(c)] - ref[size_t(c)] * 255));
                            worstFloat = std::max(worstFloat, std::abs(floats[i][size_t(c)] - ref[size_t(c)]));
                        }
                        // The lookup changes colour and must carry alpha through untouched, at
                        // every intensity.
                        ASSERT_EQ(bytes[i][3], chart[i][3]) << i;
                    }
                    // The lattice holds the interpolation along red in quarter levels: within an
                    // eighth of a level of the exact lookup, so within a level of its rounding.
                    EXPECT_LT(worstByte, 0.5 + 0.126);
                    // Floats are not rounded to levels, so just the eighth remains, expressed here
                    // on the 0..1 scale.
                    EXPECT_LT(worstFloat, 0.126 / 255);
                }
    }
    // Puts the widest width back, as the setting would otherwise stay at the last one tried for
    // the tests that follow.
    detail::colorLookupLanes(0);
    EXPECT_EQ(detail::colorLookupLanes(), widest);
}

TEST(FiltersTest, LookupChainsOnBytesRenderTheirFloatRowsRounded)
{
    // A chain over stored bytes gives its 8-bit rows without the float rows; they must be the
    // float rows rounded, also for a crop reading from an odd column and for a row that is not
    // a whole number of vectors.
    const TestTable t = testTable(64, [](float r, float g, float b) {
        return std::array{std::sqrt(r) * 0.9f + 0.05f * b, g * g, 1 - 0.7f * b + 0.1f * r};
    });
    const std::vector<Rgba8> chart = lookupChart();
    const int w = 211, h = int(chart.size()) / w;
    const auto ctx = Context::create();
    for (const PixelFormat f : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
        const Image bytes = Image::fromBuffer(bufferOf(w, h, chart, f), false, AlphaType::Unpremultiplied);
        // In order: a lookup alone, a lookup followed by four colour steps, colour steps without a
        // lookup, and a lookup alone again. The last two are cropped to start at the odd columns 7
        // and 13.
        const Image chains[] = {
            colorLookup(bytes, t.table, 0.8f),
            contrast(exposure(brightness(saturation(colorLookup(bytes, t.table, 0.8f), 1.3f), 0.02f), 0.2f), 1.1f),
            vibrance(saturation(bytes, 0.7f), 0.4f).cropped({7, 3, 61, 40}),
            colorLookup(bytes, t.table, 1.0f).cropped({13, 5, 150, 20}),
        };
        for (const Image& chain : chains) {
            for (const PixelFormat target : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
                // The same chain is rendered twice, to bytes and to floats. The two must agree
                // exactly, so any difference lies in how the bytes were made and not in the chain.
                const PixelBuffer eight = ctx->render(chain, target, AlphaType::Unpremultiplied);
                const PixelBuffer floats = ctx->render(chain, PixelFormat::RGBA32F, AlphaType::Unpremultiplied);
                ASSERT_FALSE(eight.isNull());
                std::vector<uint8_t> rounded(size_t(eight.width()) * 4);
                for (int y = 0; y < eight.height(); ++y) {
                    // Rounds with the library's own conversion, so a tie or a value outside 0..1
                    // is treated the same on both sides. The last argument asks for blue first;
                    // the float rows are in RGBA order, while the 8-bit target may be BGRA.
                    detail::floatsToBytes(reinterpret_cast<const float*>(floats.row(y)), rounded.data(), eight.width(),
                                          target == PixelFormat::BGRA8);
                    ASSERT_EQ(std::memcmp(rounded.data(), eight.row(y), rounded.size()), 0)
                        << "row " << y << ", format " << int(f) << " to " << int(target);
                }
            }
        }
    }
}

TEST(FiltersTest, BadTablesGiveNoLookup)
{
    // A null image and a 300 × 200 one, which no square of tiles can fill, both give a null table.
    // Using a null table then gives an empty image, not the input unchanged, so callers can tell
    // that it failed.
    EXPECT_TRUE(ColorLookupTable::fromImage(Image()).isNull());
    EXPECT_TRUE(ColorLookupTable::fromImage(Image::solid({1, 1, 1, 1}, {300, 200})).isNull());
    EXPECT_TRUE(colorLookup(opaquePattern(), ColorLookupTable(), 1).isEmpty());
    // A smaller cube of the same layout (16³ in 64 × 64, 4 × 4 tiles) is accepted.
    EXPECT_FALSE(ColorLookupTable::fromImage(Image::solid({1, 1, 1, 1}, {64, 64})).isNull());
}

namespace {

// Reference blend formulas, written independently of the library.
float reference(BlendMode m, float b, float s)
{
    // b is the background's channel and s the foreground's. Overlay and HardLight are the same
    // formula with the roles of b and s swapped.
    switch (m) {
    case BlendMode::Normal: return s;
    case BlendMode::Multiply: return b * s;
    case BlendMode::Screen: return 1 - (1 - b) * (1 - s);
    case BlendMode::Overlay: return b < 0.5f ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    case BlendMode::HardLight: return s < 0.5f ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    case BlendMode::SoftLight:
        if (s <= 0.5f)
            return b - (1 - 2 * s) * b * (1 - b);
        // The two curves for the background meet at b = 0.25, where both the polynomial and the
        // square root give 0.5. At s = 0.5 this branch and the one above both give b, so the
        // result has no jump.
        return b + (2 * s - 1) * ((b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b)) - b);
    case BlendMode::Darken: return std::min(b, s);
    case BlendMode::Lighten: return std::max(b, s);
    // The order of the tests decides the corner cases: a black background stays 0 even under s =
    // 1, and s = 1 is caught before it makes the divisor zero.
    case BlendMode::ColorDodge: return b == 0 ? 0 : (s == 1 ? 1 : std::min(1.0f, b / (1 - s)));
    // The mirror image of ColorDodge: a white background stays 1 even under s = 0, and s = 0 is
    // caught before the division.
    case BlendMode::ColorBurn: return b == 1 ? 1 : (s == 0 ? 0 : 1 - std::min(1.0f, (1 - b) / s));
    case BlendMode::Difference: return std::abs(b - s);
    case BlendMode::Exclusion: return b + s - 2 * b * s;
    // Add and Subtract are left unclamped, so 0.8 + 0.6 is expected as 1.4 and 0.1 − 0.4 as −0.3.
    case BlendMode::Add: return b + s;
    case BlendMode::Subtract: return b - s;
    }
    return 0;
}

} // namespace

TEST(FiltersTest, BlendModesFollowTheirFormulas)
{
    // Includes the values where formulas change branch or would divide by zero: 0, 0.25, 0.5 and
    // 1.
    const std::vector<float> values = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f};
    std::vector<RgbaF> bgPx, fgPx;
    // Each of the 64 pairs becomes one pixel of two matching one-row images, so a single blend
    // covers them all.
    for (float b : values)
        for (float s : values) {
            bgPx.push_back({b, b, b, 1});
            fgPx.push_back({s, s, s, 1});
        }
    const int n = int(bgPx.size());
    const Image bg = imageOf(bgPx, n, 1, AlphaType::AlphaIsOne);
    const Image fg = imageOf(fgPx, n, 1, AlphaType::AlphaIsOne);
    const std::vector<BlendMode> modes = {
        BlendMode::Normal,     BlendMode::Multiply,  BlendMode::Screen,     BlendMode::Overlay,
        BlendMode::SoftLight,  BlendMode::HardLight, BlendMode::Darken,     BlendMode::Lighten,
        BlendMode::ColorDodge, BlendMode::ColorBurn, BlendMode::Difference, BlendMode::Exclusion,
        BlendMode::Add,        BlendMode::Subtract,
    };
    for (BlendMode m : modes) {
        SCOPED_TRACE(blendModeName(m));
        const auto full = renderF(blend(fg, bg, m, 1));
        const auto part = renderF(blend(fg, bg, m, 0.3f));
        for (int i = 0; i < n; ++i) {
            const float b = bgPx[size_t(i)][0], s = fgPx[size_t(i)][0];
            const float want = reference(m, b, s);
            EXPECT_NEAR(full[size_t(i)][0], want, 1e-5) << "b=" << b << " s=" << s;
            // Part intensity moves from the background towards the full result. For Multiply with
            // b = 0.8 and s = 0.5 the full result is 0.4, and 0.3 of the way gives 0.8 − 0.12 =
            // 0.68. The pixels are grey, so checking green here and red above covers two channels.
            EXPECT_NEAR(part[size_t(i)][1], b + 0.3f * (want - b), 1e-5) << "b=" << b << " s=" << s;
            EXPECT_FLOAT_EQ(full[size_t(i)][3], 1.0f);
        }
    }
}

TEST(FiltersTest, BlendStretchesTheForegroundAndHonoursItsAlpha)
{
    const Image bg = Image::solid({0.2f, 0.2f, 0.2f, 1}, {6, 4});
    const Image fg = Image::solid({1, 0, 0, 0.5f}, {1, 1});
    const Image out = blend(fg, bg, BlendMode::Normal, 1);
    EXPECT_EQ(out.size(), bg.size());
    for (const auto& p : renderF(out)) {
        // The foreground covers half: red is 0.5 · 1 + 0.5 · 0.2 = 0.6 and green 0.5 · 0 + 0.5 ·
        // 0.2 = 0.1. The opaque background keeps the result opaque.
        EXPECT_NEAR(p[0], 0.6f, 1e-5);
        EXPECT_NEAR(p[1], 0.1f, 1e-5);
        EXPECT_NEAR(p[3], 1.0f, 1e-6);
    }
    // Over a transparent background the foreground keeps its own colour and coverage.
    const auto over = renderF(blend(fg, Image::solid({0, 0, 0, 0}, {2, 2}), BlendMode::Multiply, 1));
    // Multiplying with the clear background's black would give 0. As that background has no
    // coverage, there is nothing to multiply with, and red stays 1 at alpha 0.5.
    EXPECT_NEAR(over[0][0], 1.0f, 1e-5);
    EXPECT_NEAR(over[0][3], 0.5f, 1e-6);
    // Add brightens only where the stamp has colour (its clear parts leave the photo alone).
    const Image stamp = imageOf({{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}}, 2, 1, AlphaType::AlphaIsOne);
    const auto added = renderF(blend(stamp, Image::solid({0.25f, 0.25f, 0.25f, 1}, {2, 1}), BlendMode::Add, 1));
    EXPECT_NEAR(added[0][0], 0.75f, 1e-5);
    EXPECT_NEAR(added[1][0], 0.25f, 1e-5);
}

TEST(FiltersTest, SolidColourBlendIsAPixelStepWithTheBitmapResult)
{
    // A picture with a half-transparent and a clear pixel.
    const Image bg = imageOf({{0.1f, 0.5f, 0.9f, 1}, {0.7f, 0.3f, 0.2f, 0.5f}, {0.4f, 0.4f, 0.4f, 0}, {1, 1, 1, 1}}, 4, 1,
                             AlphaType::Unpremultiplied);
    for (const RgbaF colour : {RgbaF{0.25f, 0.5f, 0.51f, 1}, RgbaF{0.9f, 0.1f, 0.3f, 0.6f}}) {
        // The solid's 10 × 10 size differs from the 4 × 1 background on purpose: it is stretched
        // like any foreground, so its size must not affect the result.
        const Image solid = Image::solid({colour[0], colour[1], colour[2], colour[3]}, {10, 10});
        // The same colour as stored pixels, which serves as the reference for the merged form.
        const Image bitmap = imageOf(std::vector<RgbaF>(4, colour), 2, 2, AlphaType::Unpremultiplied);
        for (BlendMode m : {BlendMode::Overlay, BlendMode::Screen, BlendMode::Normal, BlendMode::SoftLight}) {
            // 1.4 lies above full strength. No particular result is expected for it, just that
            // both forms treat it alike.
            for (float k : {0.3f, 1.0f, 1.4f}) {
                SCOPED_TRACE(std::string(blendModeName(m)) + " " + std::to_string(k));
                const Image fused = blend(solid, bg, m, k);
                ASSERT_FALSE(fused.isEmpty());
                EXPECT_EQ(detail::nodeOf(fused)->kind, detail::Kind::Pointwise);
                const auto a = renderF(fused), b = renderF(blend(bitmap, bg, m, k));
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i)
                    for (int c = 0; c < 4; ++c)
                        EXPECT_NEAR(a[i][size_t(c)], b[i][size_t(c)], 1e-6) << i << " " << c;
            }
        }
    }
}

TEST(FiltersTest, BlendWithMaskFollowsTheMaskLuma)
{
    const Image fg = Image::solid({1, 1, 1, 1}, {3, 1});
    const Image bg = Image::solid({0, 0, 0, 1}, {3, 1});
    const Image mask = imageOf({{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}}, 3, 1);
    // White over black turns the mask's value straight into the output's brightness.
    const auto out = renderF(blendWithMask(fg, bg, mask));
    EXPECT_NEAR(out[0][0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1][0], 0.5f, 1e-6);
    EXPECT_NEAR(out[2][0], 1.0f, 1e-6);
    EXPECT_TRUE(blendWithMask(fg, bg, Mask()).isEmpty());
}

TEST(FiltersTest, BlursKeepFlatAreasAndSpreadDetail)
{
    const Image flat = Image::solid({0.3f, 0.6f, 0.9f, 1}, {40, 30});
    // Blurring a constant must give the same constant. The check covers the border pixels too, so
    // a blur that mixed in black from beyond the edge would fail.
    const std::vector<std::pair<const char*, Image>> flats = {
        {"gaussian", gaussianBlur(flat, 3)},
        {"gaussian large", gaussianBlur(flat, 20)},
        {"unsharp", unsharpMask(flat, 2, 1)},
        {"bokeh", hexagonalBokehBlur(flat, 5)},
        {"smoothing", highPassSkinSmoothing(flat, 1, 4)},
        // Absurd radii are limited, not turned into huge kernels.
        {"gaussian huge", gaussianBlur(flat, 1e9f)},
        {"unsharp huge", unsharpMask(flat, 1e9f, 1)},
        {"bokeh huge", hexagonalBokehBlur(flat, 1e9f)},
    };
    for (const auto& [name, img] : flats) {
        SCOPED_TRACE(name);
        EXPECT_EQ(img.size(), flat.size());
        for (const auto& p : renderF(img)) {
            EXPECT_NEAR(p[0], 0.3f, 1e-4);
            EXPECT_NEAR(p[2], 0.9f, 1e-4);
        }
    }
    // A bright dot spreads symmetrically and keeps its energy.
    std::vector<RgbaF> dot(21 * 21, RgbaF{0, 0, 0, 1});
    // The middle of the 21 × 21 picture, ten pixels from each edge, so nearly all of the spread
    // light stays inside and the sum below is meaningful.
    dot[10 * 21 + 10] = {1, 1, 1, 1};
    const Image d = imageOf(dot, 21, 21, AlphaType::AlphaIsOne);
    for (const Image& img : {gaussianBlur(d, 2), hexagonalBokehBlur(d, 6)}) {
        const auto out = renderF(img);
        double sum = 0;
        for (const auto& p : out)
            sum += p[0];
        EXPECT_NEAR(sum, 1.0, 0.02);
        EXPECT_LT(out[10 * 21 + 10][0], 0.5f);
        // Columns 7 and 13 lie three to either side of the dot. A kernel shifted by even part of a
        // pixel would make them differ.
        EXPECT_NEAR(out[10 * 21 + 7][0], out[10 * 21 + 13][0], 1e-4);
        EXPECT_NEAR(out[7 * 21 + 10][0], out[13 * 21 + 10][0], 1e-4);
        EXPECT_GT(out[10 * 21 + 8][0], 0.0f);
    }
}

TEST(FiltersTest, LargeBlurMatchesTheExactGaussian)
{
    cv::Mat noise(96, 128, CV_32FC4);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    std::vector<RgbaF> px;
    for (int y = 0; y < noise.rows; ++y)
        for (int x = 0; x < noise.cols; ++x) {
            const auto v = noise.at<cv::Vec4f>(y, x);
            px.push_back({v[0], v[1], v[2], 1});
        }
    const Image img = imageOf(px, noise.cols, noise.rows, AlphaType::AlphaIsOne);
    // Wraps px without copying it, so px must stay alive and unchanged until the exact blur has
    // run. Both blurs thus start from the same floats, with alpha 1 in place of the noise's fourth
    // channel.
    cv::Mat in(noise.rows, noise.cols, CV_32FC4, px.data());
    cv::Mat exact;
    // With a size of (0, 0) OpenCV chooses the kernel's size from sigma.
    cv::GaussianBlur(in, exact, cv::Size(0, 0), 12, 12, cv::BORDER_REPLICATE);
    const auto out = renderF(gaussianBlur(img, 12));
    // Away from the edges (where clamping a single pixel dominates the exact blur).
    double err = 0;
    // The margin of 36 is three sigmas of 12. It leaves rows 36 to 59 and columns 36 to 91 to
    // compare.
    for (int y = 36; y < noise.rows - 36; ++y)
        for (int x = 36; x < noise.cols - 36; ++x)
            err = std::max(err, double(std::abs(out[size_t(y * noise.cols + x)][0] - exact.at<cv::Vec4f>(y, x)[0])));
    EXPECT_LT(err, 0.004);
}

TEST(FiltersTest, UnsharpMaskRaisesEdgeContrast)
{
    std::vector<RgbaF> px;
    for (int x = 0; x < 20; ++x)
        px.push_back(x < 10 ? RgbaF{0.3f, 0.3f, 0.3f, 1} : RgbaF{0.7f, 0.7f, 0.7f, 1});
    const auto out = renderF(unsharpMask(imageOf(px, 20, 1, AlphaType::AlphaIsOne), 2, 1));
    // Pixels 9 and 10 are the two sides of the step. The dark side must fall below its 0.3 and the
    // bright side rise above its 0.7, while pixel 0, far from the step, stays as it was.
    EXPECT_LT(out[9][0], 0.3f);
    EXPECT_GT(out[10][0], 0.7f);
    EXPECT_NEAR(out[0][0], 0.3f, 1e-3);
}

TEST(FiltersTest, SkinSmoothingKeepsEdgesAndFlattensFineNoise)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    std::vector<RgbaF> px;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float base = x < 20 ? 0.2f : 0.8f;
            const float v = base + jitter(gen);
            px.push_back({v, v, v, 1});
        }
    const Image in = imageOf(px, 40, 40, AlphaType::AlphaIsOne);
    const auto out = renderF(highPassSkinSmoothing(in, 1, 3));
    // Mean of the squares less the square of the mean, over columns 2 to 11 and rows 5 to 34. That
    // block lies inside the dark half, well away from the step at column 20, so it measures the
    // noise alone.
    auto variance = [](const std::vector<RgbaF>& p) {
        double s = 0, s2 = 0;
        int n = 0;
        for (int y = 5; y < 35; ++y)
            for (int x = 2; x < 12; ++x) {
                const double v = p[size_t(y * 40 + x)][0];
                s += v;
                s2 += v * v;
                ++n;
            }
        return s2 / n - (s / n) * (s / n);
    };
    EXPECT_LT(variance(out), variance(px) * 0.5);
    // The step between the halves stays sharp.
    EXPECT_GT(out[20 * 40 + 22][0] - out[20 * 40 + 17][0], 0.5f);
}

TEST(FiltersTest, MultilayerCompositePlacesLayers)
{
    const Image bg = Image::solid({0, 0, 0, 1}, {10, 8});
    const Image white = Image::solid({1, 1, 1, 1}, {2, 2});
    // Reads the red channel. The row length of 10 is fixed here, so it fits just the 10-pixel-wide
    // backgrounds of this test.
    auto at = [](const std::vector<RgbaF>& px, int x, int y) { return px[size_t(y * 10 + x)][0]; };

    // Centre (5, 4), own size: covers x 4..5, y 3..4.
    auto px = renderF(multilayerComposite(bg, {Layer{white, {5, 4}}}));
    EXPECT_NEAR(at(px, 4, 3), 1, 1e-5);
    EXPECT_NEAR(at(px, 5, 4), 1, 1e-5);
    EXPECT_NEAR(at(px, 3, 3), 0, 1e-5);
    EXPECT_NEAR(at(px, 6, 4), 0, 1e-5);

    // Drawn at 6 × 2, rotated a quarter turn: 2 wide, 6 tall.
    Layer tall{white, {5, 4}, {6, 2}, float(M_PI / 2)};
    // Turned about its centre, the layer covers x 4..5 and y 1..6. The first two probes lie at
    // opposite corners of that area; the last two lie where the layer would be if the rotation
    // were ignored.
    px = renderF(multilayerComposite(bg, {tall}));
    EXPECT_NEAR(at(px, 4, 1), 1, 1e-4);
    EXPECT_NEAR(at(px, 5, 6), 1, 1e-4);
    EXPECT_NEAR(at(px, 2, 4), 0, 1e-4);
    EXPECT_NEAR(at(px, 7, 4), 0, 1e-4);

    // Opacity and blend mode.
    Layer faint{white, {5, 4}, {10, 8}};
    // A quarter of the way from the grey 0.5 to white: 0.5 + 0.25 · 0.5 = 0.625.
    faint.opacity = 0.25f;
    px = renderF(multilayerComposite(Image::solid({0.5f, 0.5f, 0.5f, 1}, {10, 8}), {faint}));
    EXPECT_NEAR(at(px, 0, 0), 0.625f, 1e-4);
    Layer screen{Image::solid({0.5f, 0.5f, 0.5f, 1}, {10, 8}), {5, 4}};
    // Screen of 0.5 on 0.5 is 1 − 0.5 · 0.5 = 0.75, where a normal blend would leave 0.5.
    screen.blendMode = BlendMode::Screen;
    px = renderF(multilayerComposite(Image::solid({0.5f, 0.5f, 0.5f, 1}, {10, 8}), {screen}));
    EXPECT_NEAR(at(px, 3, 3), 0.75f, 1e-4);
    EXPECT_EQ(multilayerComposite(bg, {Layer{white, {5, 4}}}).size(), bg.size());
    // Layers far outside, or with values that are not numbers, leave the background alone.
    Layer broken{white, {std::nan(""), 4}};
    Layer away{white, {1e12, -1e12}};
    for (const auto& p : renderF(multilayerComposite(bg, {broken, away})))
        EXPECT_EQ(p[0], 0.0f);
}

// Rounded corners: pixels outside the arc clear, the ones it crosses covered by about the part
// inside it, the edges' middles and the centre untouched; the same drawn upright, turned half a
// turn, and in an 8-bit render of stored straight pixels (which the byte path must not take).
TEST(FiltersTest, LayerCornersAreRoundedAndAntiAliased)
{
    const Image bg = Image::solid({0, 0, 0, 1}, {40, 40});
    const Image white = Image::solid({1, 1, 1, 1}, {40, 40});
    const Image stored = Image::fromBufferCopy(bufferOf(40, 40, std::vector<Rgba8>(1600, Rgba8{255, 255, 255, 255})),
                                               false, AlphaType::Unpremultiplied);
    struct Case {
        const char* name;
        Image content;
        float rotation;
        bool bytes;
    };
    const Case cases[] = {{"upright", white, 0.0f, false},
                          {"turned", white, float(M_PI), false},
                          {"stored bytes", stored, 0.0f, true}};
    // (1.5, 4.5) lies 10.12 from the arc's centre (10, 10): covered 10 − 10.12 + 0.5.
    const double crossed = 10 - std::hypot(8.5, 5.5) + 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l{c.content, {20, 20}};
        l.rotation = c.rotation;
        l.cornerRadius = 10;
        const Image out = multilayerComposite(bg, {l});
        std::vector<float> px;
        if (c.bytes)
            for (const Rgba8& p : render8(out))
                px.push_back(p[0] / 255.0f);
        else
            for (const RgbaF& p : renderF(out))
                px.push_back(p[0]);
        // A byte can be half a level (about 0.002) off its exact value before any other error, so
        // the 8-bit case needs more room.
        const double tolerance = c.bytes ? 3e-3 : 2e-3;
        auto at = [&](int x, int y) { return px[size_t(y * 40 + x)]; };
        EXPECT_NEAR(at(0, 0), 0, tolerance);
        EXPECT_NEAR(at(39, 39), 0, tolerance);
        EXPECT_NEAR(at(2, 2), 0, tolerance);  // 10.6 from the arc's centre
        EXPECT_NEAR(at(5, 5), 1, tolerance);  // 6.4 from it
        EXPECT_NEAR(at(0, 20), 1, tolerance); // the edges' middles
        EXPECT_NEAR(at(20, 0), 1, tolerance);
        EXPECT_NEAR(at(20, 20), 1, tolerance);
        // The covered part is about 0.38. The three probes lie in different corners, each 8.5 and
        // 5.5 pixels from its arc's centre, so they must agree; the third has the two distances
        // swapped.
        EXPECT_NEAR(at(1, 4), crossed, tolerance);
        EXPECT_NEAR(at(38, 35), crossed, tolerance);
        EXPECT_NEAR(at(4, 38), crossed, tolerance);
    }
    // A radius above half the shorter side is half of it: a 40 × 20 layer becomes a pill.
    Layer pill{Image::solid({1, 1, 1, 1}, {40, 20}), {20, 20}};
    pill.cornerRadius = 100;
    // The layer is centred on the 40 × 40 picture and so spans rows 10 to 29. With the radius
    // limited to 10, the left end's half circle is centred at (10, 20).
    const auto px = renderF(multilayerComposite(bg, {pill}));
    EXPECT_NEAR(px[size_t(10 * 40 + 0)][0], 0, 1e-4); // the pill's top left corner
    EXPECT_NEAR(px[size_t(12 * 40 + 1)][0], 0, 1e-4); // outside the end's half circle
    EXPECT_NEAR(px[size_t(20 * 40 + 1)][0], 1, 1e-4); // the left end's middle
    EXPECT_NEAR(px[size_t(20 * 40 + 20)][0], 1, 1e-4);
    // Radius 0 and radii that are negative or not numbers leave square corners.
    for (float r : {0.0f, std::nanf(""), -5.0f}) {
        // The layer covers the whole picture, so pixel (0, 0) is white when the corner is square
        // and black when it is rounded.
        Layer square{white, {20, 20}};
        square.cornerRadius = r;
        EXPECT_NEAR(renderF(multilayerComposite(bg, {square}))[0][0], 1, 1e-4) << r;
    }
}

TEST(FiltersMaskTest, MaskChannelsAndInversion)
{
    const Image fg = Image::solid({1, 1, 1, 1}, {2, 1});
    const Image bg = Image::solid({0, 0, 0, 1}, {2, 1});
    // Red 1 / green 0 in the first pixel, the other way round in the second.
    const Image m = imageOf({{1, 0, 0, 1}, {0, 1, 0, 1}}, 2, 1);
    struct Case {
        Mask mask;
        float first, second;
    };
    // White over black shows the mask's value directly. Reading a single channel gives 1 or 0, and
    // inverting swaps them. Without a channel the luma is used, so pure red gives its weight
    // 0.2125 and pure green 0.7154.
    const std::vector<Case> cases = {
        {Mask(m, MaskChannel::Red), 1, 0},
        {Mask(m, MaskChannel::Red, true), 0, 1},
        {Mask(m, MaskChannel::Green), 0, 1},
        {Mask(m, MaskChannel::Alpha), 1, 1},
        {Mask(m), 0.2125f, 0.7154f},
    };
    for (const auto& c : cases) {
        const auto px = renderF(blendWithMask(fg, bg, c.mask));
        EXPECT_NEAR(px[0][0], c.first, 1e-5);
        EXPECT_NEAR(px[1][0], c.second, 1e-5);
    }
}

TEST(FiltersMaskTest, MaskedBokehKeepsTheSubjectSharpAndApart)
{
    // Left half a red subject (mask 0), right half a blue background with one bright dot.
    const int w = 60, h = 30;
    std::vector<RgbaF> px, mk;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool subject = x < 30;
            px.push_back(subject ? RgbaF{1, 0, 0, 1} : RgbaF{0, 0, 0.5f, 1});
            mk.push_back(subject ? RgbaF{0, 0, 0, 1} : RgbaF{1, 1, 1, 1});
        }
    // The dot is 15 pixels right of the subject's edge, more than the radius of 6, so its disc
    // does not reach the edge columns checked below.
    px[15 * w + 45] = {1, 1, 1, 1};
    const Image img = imageOf(px, w, h, AlphaType::AlphaIsOne);
    const auto out = renderF(hexagonalBokehBlur(img, 6, 0.5f, Mask(imageOf(mk, w, h))));
    for (int y = 0; y < h; ++y) {
        // Compared for exact equality: where the mask is 0 the pixel must be the original, not a
        // blur that happens to come close.
        EXPECT_EQ(out[size_t(y * w + 10)], (RgbaF{1, 0, 0, 1}));  // subject untouched
        // Column 31 lies within the radius of the red half, so an ordinary blur would pull red
        // into it. It stays at 0 only if the subject's pixels are left out of the background's
        // average.
        EXPECT_NEAR(out[size_t(y * w + 31)][0], 0.0f, 1e-5);    // no red bleeds across the edge
    }
    // The dot spreads into a disc on the background.
    EXPECT_GT(out[size_t(15 * w + 48)][1], 0.01f);
    // Green is measured because neither the red subject nor the blue background contains any, so
    // whatever green is found came from the dot.
    EXPECT_LT(out[size_t(15 * w + 45)][1], 0.9f);
}

TEST(FiltersMaskTest, LargeBokehRadiiKeepFlatAreasFlat)
{
    // The radius of 40 is large compared with the 120-pixel height, so many of the pixels have a
    // disc that reaches past an edge; they must keep their colour too.
    const Image flat = Image::solid({0.4f, 0.5f, 0.6f, 1}, {200, 120});
    for (const auto& p : renderF(hexagonalBokehBlur(flat, 40)))
        EXPECT_NEAR(p[1], 0.5f, 1e-4);
}

TEST(GaussianBlurBands, GiveTheSamePixelsAsOneWholeBlur)
{
    // Bands read the rows beyond them as their border; only the image's own edges replicate.
    struct Case {
        int type;
        int rows, cols;
        double sigma;
    };
    // One- and four-channel floats in tall and wide shapes, with small and large sigmas, so the
    // number of rows a band borrows from its neighbours varies.
    for (const Case c : {Case{CV_32FC4, 300, 257, 1.0}, Case{CV_32FC4, 211, 400, 6.0}, Case{CV_32F, 700, 120, 4.0},
                         Case{CV_32F, 64, 1100, 12.0}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.cols << "x" << c.rows << " sigma " << c.sigma);
        cv::Mat in(c.rows, c.cols, c.type);
        cv::randu(in, 0.0f, 1.0f);
        cv::Mat whole, banded;
        cv::GaussianBlur(in, whole, cv::Size(0, 0), c.sigma, c.sigma, cv::BORDER_REPLICATE);
        detail::gaussianBlurBands(in, banded, c.sigma);
        // The sizes must match before cv::norm is called, as it requires arrays of equal size.
        ASSERT_EQ(banded.size(), whole.size());
        // The largest difference over all pixels and channels. Zero is demanded rather than a
        // tolerance, so the bands must use the same kernel as the whole blur and the same
        // neighbouring rows at their seams.
        EXPECT_EQ(cv::norm(banded, whole, cv::NORM_INF), 0.0);
    }
}
