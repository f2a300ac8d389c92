/*
 * Checks the film grain kernel on flat greys, where each departure from the input level is grain
 * and can be measured directly, and then on varied byte pictures. Rendered images are flattened to
 * plain vectors, row by row without padding, so that tests can compare them by value or index them
 * by y * width + x. Grain parameters go through one helper because the kernel is strict about
 * their types. The last test chains a colour lookup, saturation and grain, and compares stored
 * bytes with the same pixels held as floats.
 */
#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace kiplo::gpu;

namespace {

// The context is created on the first call and shared by later ones. Rendering to RGBA32F keeps
// the values unrounded, so tests can compare them exactly. Red is the first of the four floats of
// each pixel.
std::vector<float> renderRed(const Image& img)
{
    static auto ctx = Context::create();
    const PixelBuffer b = ctx->render(img, PixelFormat::RGBA32F);
    std::vector<float> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            out.push_back(reinterpret_cast<const float*>(b.row(y))[x * 4]);
    return out;
}

// The argument types are part of the contract: time goes in as int64_t, radius as float, width and
// height as uint64_t. ParameterTypes below shows a wrong type for radius or width giving an empty
// image.
Params grainParams(int64_t time, float radius, uint64_t w, uint64_t h)
{
    return {{"time", time}, {"radius", radius}, {"width", w}, {"height", h}};
}

class FilmGrainTest : public ::testing::Test {
protected:
    Kernel grain = Kernel::named("VideoEditFilmGrain");
    // A level of 0.5 is exact in binary, so a run that adds nothing must return precisely 0.5.
    Image grey = Image::solid({0.5f, 0.5f, 0.5f, 1}, {64, 48});
};

} // namespace

TEST_F(FilmGrainTest, IsRegisteredByItsExactName)
{
    ASSERT_FALSE(grain.isNull());
    EXPECT_EQ(grain.name(), "VideoEditFilmGrain");
    // The lookup is case-sensitive, and an unknown name gives a null kernel.
    EXPECT_TRUE(Kernel::named("videoEditFilmGrain").isNull());
}

TEST_F(FilmGrainTest, SameTimeSamePatternOtherTimeOtherPattern)
{
    const Image a = grain.apply(grey, grainParams(7, 1.0f, 64, 48));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.size(), grey.size());
    const auto pa = renderRed(a);
    // Exact float equality: the pattern may depend on the time and the place but on nothing that
    // changes between runs.
    EXPECT_EQ(renderRed(grain.apply(grey, grainParams(7, 1.0f, 64, 48))), pa);
    const auto pb = renderRed(grain.apply(grey, grainParams(8, 1.0f, 64, 48)));
    int differ = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        differ += pa[i] != pb[i];
    // More than half of the 3072 pixels must change, so a pattern that merely shifts a few values
    // does not pass.
    EXPECT_GT(differ, int(pa.size()) / 2);
}

TEST_F(FilmGrainTest, GrainIsZeroMeanAndGrowsWithRadius)
{
    // Returns the mean departure from the grey and its root mean square. The mean shows whether
    // grain brightens or darkens the picture; the second value is its strength.
    auto stats = [&](float radius) {
        const auto px = renderRed(grain.apply(grey, grainParams(3, radius, 64, 48)));
        double sum = 0, sq = 0;
        for (float v : px) {
            sum += v - 0.5;
            sq += (v - 0.5) * (v - 0.5);
        }
        return std::pair{sum / double(px.size()), std::sqrt(sq / double(px.size()))};
    };
    const auto [meanSmall, rmsSmall] = stats(0.3f);
    const auto [meanLarge, rmsLarge] = stats(1.0f);
    EXPECT_NEAR(meanSmall, 0.0, 0.01);
    EXPECT_NEAR(meanLarge, 0.0, 0.01);
    EXPECT_GT(rmsSmall, 0.002);
    EXPECT_GT(rmsLarge, rmsSmall * 2);
    // Radius 0 adds nothing.
    for (float v : renderRed(grain.apply(grey, grainParams(3, 0.0f, 64, 48))))
        EXPECT_EQ(v, 0.5f);
}

TEST_F(FilmGrainTest, GrainIsLumaWeighted)
{
    // Strength of the grain around the given level. Measuring from the level itself means that a
    // shift in brightness would count too.
    auto rms = [&](float level) {
        const Image flat = Image::solid({level, level, level, 1}, {64, 48});
        double sq = 0;
        const auto px = renderRed(grain.apply(flat, grainParams(5, 1.0f, 64, 48)));
        for (float v : px)
            sq += (v - level) * (v - level);
        return std::sqrt(sq / double(px.size()));
    };
    // Mid-grey must carry over twice the grain of near-black and of near-white, so a weight that
    // just rises or just falls with luma fails one of the two lines.
    EXPECT_GT(rms(0.5f), rms(0.02f) * 2);
    EXPECT_GT(rms(0.5f), rms(0.98f) * 2);
}

TEST_F(FilmGrainTest, ParameterTypes)
{
    // A double time (one caller passes it so) is accepted and rounded.
    Params doubleTime = grainParams(0, 1.0f, 64, 48);
    doubleTime["time"] = 7.0;
    EXPECT_EQ(renderRed(grain.apply(grey, doubleTime)), renderRed(grain.apply(grey, grainParams(7, 1.0f, 64, 48))));
    // Other wrong types give no image; callers pass their input on.
    Params wrongRadius = grainParams(1, 1.0f, 64, 48);
    // The literal 1.0 is a double, and unlike time, radius is not converted from one.
    wrongRadius["radius"] = 1.0;
    EXPECT_TRUE(grain.apply(grey, wrongRadius).isEmpty());
    Params wrongWidth = grainParams(1, 1.0f, 64, 48);
    // Signed instead of unsigned: the value is the same, but the type alone makes the kernel
    // refuse.
    wrongWidth["width"] = int64_t(64);
    EXPECT_TRUE(grain.apply(grey, wrongWidth).isEmpty());
}

TEST_F(FilmGrainTest, OutputFormatsAndAlpha)
{
    // The grain is written to 8 bits and then read back as floats, so each value times 255 must be
    // a whole number.
    const Image out8 = grain.apply(grey, grainParams(1, 1.0f, 64, 48), PixelFormat::BGRA8);
    for (float v : renderRed(out8))
        EXPECT_FLOAT_EQ(v * 255.0f, std::round(v * 255.0f));
    // Alpha is untouched.
    static auto ctx = Context::create();
    const PixelBuffer b = ctx->render(grain.apply(Image::solid({0.5f, 0.5f, 0.5f, 0.25f}, {8, 8}),
                                                  grainParams(1, 1.0f, 8, 8)),
                                      PixelFormat::RGBA32F);
    // Fourth float of pixel (3, 3), its alpha.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(b.row(3))[3 * 4 + 3], 0.25f);
}

TEST_F(FilmGrainTest, CroppingAfterGrainKeepsThePattern)
{
    // A crop of the grained frame shows the same grain as the same part of the whole frame.
    const Image full = grain.apply(grey, grainParams(11, 1.0f, 64, 48));
    const auto whole = renderRed(full);
    // The crop starts at column 10, row 7, so its pixel (0, 0) is compared with index 7 * 64 + 10
    // = 458 of the whole frame. Grain seeded from positions within the crop would not match.
    const auto part = renderRed(full.cropped({10, 7, 20, 9}));
    ASSERT_EQ(part.size(), size_t(20 * 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(part[size_t(y * 20 + x)], whole[size_t((y + 7) * 64 + x + 10)]) << x << "," << y;
}

namespace {

// An 8-bit picture of varied colours, in either channel order.
Image bytePicture(int w, int h, PixelFormat format)
{
    // The raw bytes are the same for both formats, so the colours differ between them with red and
    // blue exchanged. Compare results within one format, not across the two.
    PixelBuffer b(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + size_t(x) * 4;
            p[0] = uint8_t((x * 37 + y * 11) % 256);
            p[1] = uint8_t((x * 5 + y * 53 + 17) % 256);
            p[2] = uint8_t((x * y * 7 + 101) % 256);
            p[3] = 255;
        }
    return Image::fromBuffer(b, true);
}

// The same pixels stored as floats: their steps take the interleaved float path.
Image asFloats(const Image& image)
{
    static auto ctx = Context::create();
    return Image::fromBuffer(ctx->render(image, PixelFormat::RGBA32F), true);
}

// Copies four bytes per pixel, so the format must be a four-byte one.
std::vector<uint8_t> render8(const Image& image, PixelFormat format)
{
    static auto ctx = Context::create();
    const PixelBuffer b = ctx->render(image, format);
    std::vector<uint8_t> out;
    for (int y = 0; y < b.height(); ++y)
        out.insert(out.end(), b.row(y), b.row(y) + size_t(b.width()) * 4);
    return out;
}

} // namespace

TEST_F(FilmGrainTest, TheFilmLookOnBytesKeepsTheFloatPathsResult)
{
    // The film look (lookup at 0.8, saturation, grain) runs on planar pieces of the stored bytes;
    // on float pixels it takes the interleaved path of every step. Grain alone gives the same
    // values on both; the whole look stays within a level in 8 bits, for widths that leave a
    // partial vector and for a crop that starts at an odd column.
    PixelBuffer tableBuffer(512, 512, PixelFormat::RGBA8);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // The table is 8 × 8 tiles of 64 × 64: red runs across a tile, green down it, and the
            // tile number gives blue. At x = 130, y = 70 that is red 2/63, green 6/63 and tile 1 *
            // 8 + 2, so blue 10/63.
            const float r = float(x % 64) / 63, g = float(y % 64) / 63, b = float((y / 64) * 8 + x / 64) / 63;
            uint8_t* p = tableBuffer.row(y) + size_t(x) * 4;
            // Each curve stays within 0 to 1 for inputs in that range, so the cast to a byte
            // cannot wrap. Red runs from 0.05 to 0.95, and the weights of green and blue add up to
            // 1.
            p[0] = uint8_t(std::lround(255 * (0.05f + 0.9f * r * r * (3 - 2 * r))));
            p[1] = uint8_t(std::lround(255 * std::sqrt(g) * (0.9f + 0.1f * b)));
            p[2] = uint8_t(std::lround(255 * (0.8f * b + 0.2f * r)));
            p[3] = 255;
        }
    const ColorLookupTable table = ColorLookupTable::fromImage(Image::fromBuffer(tableBuffer, true));
    ASSERT_FALSE(table.isNull());
    // The grain gets the size of the uncropped source, and a crop is applied after the whole look.
    auto look = [&](const Image& src) {
        const Image saturated = saturation(colorLookup(src, table, 0.8f), 1.05f);
        return grain.apply(saturated, grainParams(42, 0.65f, uint64_t(src.pixelWidth()), uint64_t(src.pixelHeight())));
    };
    for (const PixelFormat f : {PixelFormat::RGBA8, PixelFormat::BGRA8})
        for (const int w : {64, 1001}) {
            SCOPED_TRACE(::testing::Message() << "format " << int(f) << ", width " << w);
            const Image bytes = bytePicture(w, 37, f), floats = asFloats(bytes);
            EXPECT_EQ(renderRed(grain.apply(bytes, grainParams(5, 0.9f, uint64_t(w), 37))),
                      renderRed(grain.apply(floats, grainParams(5, 0.9f, uint64_t(w), 37))));
            // Starts at odd column 13 and ends 7 columns before the right edge, so neither side of
            // the crop meets the picture's border.
            const Rect part{13, 3, double(w - 20), 30};
            for (const auto& [a, b] : {std::pair{look(bytes), look(floats)},
                                       std::pair{look(bytes).cropped(part), look(floats).cropped(part)}}) {
                const auto got = render8(a, PixelFormat::BGRA8), want = render8(b, PixelFormat::BGRA8);
                ASSERT_EQ(got.size(), want.size());
                int worst = 0;
                for (size_t i = 0; i < got.size(); ++i)
                    worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
                // One level leaves room for the two paths to round a value near a tie differently.
                EXPECT_LE(worst, 1);
            }
        }
}
