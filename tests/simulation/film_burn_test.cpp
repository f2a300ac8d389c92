// The film-burn pass: the uniform block, the per-strength cache and the random draws.

#include "../effects/effects_test_support.h"
#include "TestSupport.h"

#include "simulation/FilmSimulator_Burn.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>

namespace kiplo {
namespace {

using testing::KernelCalls;

// A source that counts its draws and hands out values from a seeded generator.
struct CountingSource {
    // The generator sits behind a shared_ptr, so copies of the returned source go on with one
    // sequence instead of each starting again from seed 7.
    std::shared_ptr<ClosedRangeRandom> random = std::make_shared<ClosedRangeRandom>(7);
    // The counter is shared with the source handed to the burn filter, so a test can read the
    // draws made through that copy.
    std::shared_ptr<int> draws = std::make_shared<int>(0);
    FilmSimulator_Burn::RandomSource source()
    {
        // Both pointers are captured by value, so the source stays usable even after the
        // CountingSource that made it is gone.
        return [r = random, d = draws](float a, float b) {
            ++*d;
            return r->next(a, b);
        };
    }
};

FilmSimulator_Burn::RandomSource seeded(uint64_t seed)
{
    // std::function copies its callable, and a generator held by value would be copied with it.
    // The shared_ptr keeps one state for all copies.
    auto random = std::make_shared<ClosedRangeRandom>(seed);
    return [random](float a, float b) { return random->next(a, b); };
}

// Copies the four bytes out with memcpy, because casting the byte pointer to float would break the
// alignment and aliasing rules. The bytes are read in the host's own order, so the checks hold on
// a little-endian machine.
float floatAt(const std::array<uint8_t, 24>& b, size_t offset)
{
    float v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

TEST(FilmBurnUniforms, TwentyFourLittleEndianBytesInFieldOrder)
{
    // The five floats are all different and exact in binary, so a swapped field or a rounded value
    // fails a plain equality check.
    FilmSimulator_Burn::Uniforms u{20.5f, 130.25f, 42.0f, 77.5f, 359.0f, 3};
    const auto b = u.bytes();
    EXPECT_EQ(floatAt(b, 0), 20.5f);
    EXPECT_EQ(floatAt(b, 4), 130.25f);
    EXPECT_EQ(floatAt(b, 8), 42.0f);
    EXPECT_EQ(floatAt(b, 12), 77.5f);
    EXPECT_EQ(floatAt(b, 16), 359.0f);
    // The pattern is a 4-byte integer, not a float.
    EXPECT_EQ((std::array<uint8_t, 4>{b[20], b[21], b[22], b[23]}), (std::array<uint8_t, 4>{3, 0, 0, 0}));

    // The blob handed to the kernel must hold the same layout as bytes(): five floats at offsets 0
    // to 16, then the integer at 20.
    const gpu::Bytes blob = u.data();
    ASSERT_EQ(blob.data.size(), 24u);
    EXPECT_EQ(blob.int32At(20), 3);
    EXPECT_EQ(blob.floatAt(16), 359.0f);
}

TEST(FilmBurnUniforms, PatternWeightsAtTheirBoundaries)
{
    // Each threshold belongs to the upper band: below 0.4 gives 0, from 0.4 gives 3, from 0.7
    // gives 1, from 0.9 gives 2. The pattern numbers do not rise with the draw, so 0.4 jumps to 3.
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 0}, {0.3999f, 0}, {0.4f, 3}, {0.6999f, 3}, {0.7f, 1}, {0.8999f, 1}, {0.9f, 2}, {1.0f, 2},
    };
    for (const auto& [u, pattern] : cases)
        EXPECT_EQ(FilmSimulator_Burn::patternFor(u), pattern) << "u = " << u;
}

TEST(FilmBurnUniforms, SameStrengthReusesTheShapeANewStrengthRollsAgain)
{
    CountingSource counting;
    FilmSimulator_Burn burn(counting.source());
    EXPECT_FALSE(burn.cachedRadius);
    EXPECT_FALSE(burn.cachedUniforms);

    const auto first = burn.uniforms(0.5f);
    // A new shape takes six draws in all, as many as the block has fields.
    EXPECT_EQ(*counting.draws, 6);
    EXPECT_EQ(burn.cachedRadius, 0.5f);
    EXPECT_EQ(burn.uniforms(0.5f), first);
    EXPECT_EQ(*counting.draws, 6) << "a cached shape draws nothing";

    const auto second = burn.uniforms(0.55f);
    EXPECT_EQ(*counting.draws, 12);
    EXPECT_NE(second, first);
    // Only the last strength is kept: going back rolls a new shape.
    const auto third = burn.uniforms(0.5f);
    EXPECT_EQ(*counting.draws, 18);
    EXPECT_NE(third, first);
}

TEST(FilmBurnUniforms, DrawsScaleWithStrengthWithinTheirRanges)
{
    FilmSimulator_Burn burn(seeded(11));
    for (int i = 0; i < 2000; ++i) {
        // Odd rounds use 1.0 and even rounds a value that creeps up from 0.5, such as 0.50002 for
        // i = 2. Neighbouring strengths therefore differ, and each round rolls a new shape instead
        // of reading the cache.
        const float strength = (i % 2) ? 1.0f : 0.5f + float(i) * 1e-5f;
        const auto u = burn.uniforms(strength);
        // Both ends of the range scale with the strength: at 0.5 the width must lie between 7.5
        // and 17.5.
        EXPECT_TRUE(u.width >= 15 * strength && u.width <= 35 * strength);
        EXPECT_TRUE(u.intensity >= 120 * strength && u.intensity <= 150 * strength);
        EXPECT_TRUE(u.position >= 0 && u.position <= 100 * strength);
        EXPECT_TRUE(u.distortion >= 60 * strength && u.distortion <= 95 * strength);
        EXPECT_TRUE(u.rotation >= 0 && u.rotation <= 360) << "rotation is not scaled";
        EXPECT_TRUE(u.patternType >= 0 && u.patternType <= 3);
    }
}

TEST(FilmBurnUniforms, PatternsFollowTheirWeightsOverManySeededDraws)
{
    FilmSimulator_Burn burn(seeded(2024));
    constexpr int n = 40000;
    std::array<int, 4> counts{};
    // The strengths run from 0.0001 to 4.0 without a repeat, so none of the 40000 calls is
    // answered from the cache. A fixed strength would count one pattern 40000 times.
    for (int i = 0; i < n; ++i)
        ++counts[size_t(burn.uniforms(float(i + 1) * 1e-4f).patternType)];
    // The index is the pattern number and the value is the width of its band: pattern 1 covers 0.7
    // to 0.9, hence 0.2. The tolerance of 0.012 is nearly five standard deviations for 40000
    // draws.
    const std::array<double, 4> expected{0.4, 0.2, 0.1, 0.3};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(double(counts[k]) / n, expected[k], 0.012) << "pattern " << k;
}

TEST(ClosedRangeRandom, StaysInsideTheRangeAndCoversIt)
{
    ClosedRangeRandom random(3);
    // The start values lie outside the range on the wrong side, so the first draw replaces both.
    float lo = 1e9f, hi = -1e9f;
    double sum = 0;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float v = random.next(15, 35);
        ASSERT_GE(v, 15.0f);
        ASSERT_LE(v, 35.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    // The outer 0.05 at each end is 1/400 of the range, so about 50 of the 20000 draws should land
    // there.
    EXPECT_LT(lo, 15.05f);
    EXPECT_GT(hi, 34.95f);
    EXPECT_NEAR(sum / n, 25.0, 0.2);
    // The same seed gives the same sequence.
    ClosedRangeRandom a(99), b(99);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.next(0, 1), b.next(0, 1));
}

TEST(FilmBurnPass, StrengthZeroReturnsTheInputAndDrawsNothing)
{
    CountingSource counting;
    FilmSimulator_Burn burn(counting.source());
    KernelCalls calls;
    const gpu::Image input = testing::colourfulImage(16, 12);
    const gpu::Image out = burn.apply(input, 0.0);
    // Equal identity means the very input image came back, not a copy that went through a kernel.
    EXPECT_EQ(out.identity(), input.identity());
    EXPECT_EQ(*counting.draws, 0);
    EXPECT_EQ(calls.count("Kiplo_FilmBurn"), 0u);
    EXPECT_FALSE(burn.cachedUniforms);
}

TEST(FilmBurnPass, RunsTheBurnKernelWithTheCachedBlockInHalfFloat)
{
    // The default random source is used here, so the test compares with the cached block and not
    // with fixed numbers.
    FilmSimulator_Burn burn;
    KernelCalls calls;
    testing::LogCapture logs;
    const gpu::Image input = testing::flatImage(40, 30, {0.1f, 0.1f, 0.1f, 1});
    const gpu::Image a = burn.apply(input, 0.5);
    const gpu::Image b = burn.apply(input, 0.5);
    EXPECT_TRUE(logs.contains("EffectOverlay_FilmBurn radius > 0.5"));

    const auto runs = calls.of("Kiplo_FilmBurn");
    // The cache saves the random draws, not the pass itself: two applies run the kernel twice.
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) {
        EXPECT_EQ(run.format, gpu::PixelFormat::RGBA16F);
        ASSERT_EQ(run.params.size(), 1u);
        EXPECT_EQ(std::get<gpu::Bytes>(run.params.at("uniforms")), burn.cachedUniforms->data());
    }
    // The same strength draws the same burn.
    EXPECT_EQ(testing::render(a).maxDifference(testing::render(b)), 0.0f);
    // Without this lower bound, a pass that changed nothing would also satisfy the equality above.
    EXPECT_GT(testing::render(a).maxDifference(testing::render(input)), 0.05f);
}

} // namespace
} // namespace kiplo
