#include "gpu/Context.h"
#include "gpu/Kernel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kiplo::gpu;

namespace {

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

Params grainParams(int64_t time, float radius, uint64_t w, uint64_t h)
{
    return {{"time", time}, {"radius", radius}, {"width", w}, {"height", h}};
}

class FilmGrainTest : public ::testing::Test {
protected:
    Kernel grain = Kernel::named("VideoEditFilmGrain");
    Image grey = Image::solid({0.5f, 0.5f, 0.5f, 1}, {64, 48});
};

} // namespace

TEST_F(FilmGrainTest, IsRegisteredByItsExactName)
{
    ASSERT_FALSE(grain.isNull());
    EXPECT_EQ(grain.name(), "VideoEditFilmGrain");
    EXPECT_TRUE(Kernel::named("videoEditFilmGrain").isNull());
}

TEST_F(FilmGrainTest, SameTimeSamePatternOtherTimeOtherPattern)
{
    const Image a = grain.apply(grey, grainParams(7, 1.0f, 64, 48));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.size(), grey.size());
    const auto pa = renderRed(a);
    EXPECT_EQ(renderRed(grain.apply(grey, grainParams(7, 1.0f, 64, 48))), pa);
    const auto pb = renderRed(grain.apply(grey, grainParams(8, 1.0f, 64, 48)));
    int differ = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        differ += pa[i] != pb[i];
    EXPECT_GT(differ, int(pa.size()) / 2);
}

TEST_F(FilmGrainTest, GrainIsZeroMeanAndGrowsWithRadius)
{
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
    auto rms = [&](float level) {
        const Image flat = Image::solid({level, level, level, 1}, {64, 48});
        double sq = 0;
        const auto px = renderRed(grain.apply(flat, grainParams(5, 1.0f, 64, 48)));
        for (float v : px)
            sq += (v - level) * (v - level);
        return std::sqrt(sq / double(px.size()));
    };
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
    wrongRadius["radius"] = 1.0;
    EXPECT_TRUE(grain.apply(grey, wrongRadius).isEmpty());
    Params wrongWidth = grainParams(1, 1.0f, 64, 48);
    wrongWidth["width"] = int64_t(64);
    EXPECT_TRUE(grain.apply(grey, wrongWidth).isEmpty());
}

TEST_F(FilmGrainTest, OutputFormatsAndAlpha)
{
    const Image out8 = grain.apply(grey, grainParams(1, 1.0f, 64, 48), PixelFormat::BGRA8);
    for (float v : renderRed(out8))
        EXPECT_FLOAT_EQ(v * 255.0f, std::round(v * 255.0f));
    // Alpha is untouched.
    static auto ctx = Context::create();
    const PixelBuffer b = ctx->render(grain.apply(Image::solid({0.5f, 0.5f, 0.5f, 0.25f}, {8, 8}),
                                                  grainParams(1, 1.0f, 8, 8)),
                                      PixelFormat::RGBA32F);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(b.row(3))[3 * 4 + 3], 0.25f);
}

TEST_F(FilmGrainTest, CroppingAfterGrainKeepsThePattern)
{
    // A crop of the grained frame shows the same grain as the same part of the whole frame.
    const Image full = grain.apply(grey, grainParams(11, 1.0f, 64, 48));
    const auto whole = renderRed(full);
    const auto part = renderRed(full.cropped({10, 7, 20, 9}));
    ASSERT_EQ(part.size(), size_t(20 * 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(part[size_t(y * 20 + x)], whole[size_t((y + 7) * 64 + x + 10)]) << x << "," << y;
}
