// The burn, 8 mm and red-halation kernels on small images.

#include "../effects/effects_test_support.h"

#include "simulation/FilmSimulator_Burn.h"
#include "simulation/VideoOverlayComposer.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::Pixels;
using testing::flatImage;
using testing::render;

// Runs the film kernels on small synthetic pictures and checks properties of the rendered pixels,
// such as warmth, falloff and kept alpha, instead of comparing with stored pictures. The burn
// tests go through burnOf, which hands over the parameter block under the name "uniforms" and asks
// for half-float output; render then turns the result into Pixels to read. Empty Pixels mean that
// a kernel gave nothing: the uniform test wants exactly that, while other tests rule it out before
// they read pixels. The tests share no state, so they can run in any order.
gpu::Image burnOf(const char* kernel, const gpu::Image& input, const FilmSimulator_Burn::Uniforms& u)
{
    return gpu::Kernel::named(kernel).apply(input, {{"uniforms", u.data()}}, gpu::PixelFormat::RGBA16F);
}

// Mean of channel c over the left or right half.
float halfMean(const Pixels& p, bool left, int c)
{
    double sum = 0;
    int n = 0;
    // With an odd width the middle column counts as right: width 5 gives columns 0 and 1 against 2
    // to 4. The left half needs a width of at least 2, or n stays 0.
    for (int y = 0; y < p.height; ++y)
        for (int x = left ? 0 : p.width / 2; x < (left ? p.width / 2 : p.width); ++x, ++n)
            sum += p(x, y, c);
    return float(sum / n);
}

TEST(FilmBurnKernels, EveryPatternLeaksWarmLightOverBlackAndKeepsWhiteAndAlpha)
{
    for (const char* kernel : {"Kiplo_FilmBurn", "FilmRoll_FilmBurn"}) {
        // Gathered per kernel, so patterns are compared within one kernel and not across the two.
        std::vector<Pixels> outputs;
        for (int32_t pattern = 0; pattern < 4; ++pattern) {
            // The second value is the intensity and the fifth the rotation in degrees; the next
            // test sets them to 0 and 180 to see their effect. The pattern comes last.
            const FilmSimulator_Burn::Uniforms u{25, 140, 50, 80, 0, pattern};
            // Alpha 0.5 instead of 1 shows up a kernel that writes opaque pixels.
            const Pixels black = render(burnOf(kernel, flatImage(64, 48, {0, 0, 0, 0.5f}), u));
            ASSERT_FALSE(black.empty()) << kernel << " pattern " << pattern;
            // Starting at 0 with a strict comparison leaves the peak at 0 for a wholly black
            // result, which the check after the loops then rejects.
            float peak = 0;
            int px = 0, py = 0;
            for (int y = 0; y < black.height; ++y)
                for (int x = 0; x < black.width; ++x)
                    if (black.luma(x, y) > peak) {
                        peak = black.luma(x, y);
                        px = x;
                        py = y;
                    }
            EXPECT_GT(peak, 0.3f) << kernel << " pattern " << pattern;
            EXPECT_GE(black(px, py, 0), black(px, py, 1)) << "warm: red over green";
            EXPECT_GE(black(px, py, 1), black(px, py, 2)) << "warm: green over blue";
            EXPECT_FLOAT_EQ(black(px, py, 3), 0.5f) << "alpha kept";
            // Rotation 0 brings the light in from the left edge.
            EXPECT_GT(halfMean(black, true, 0), halfMean(black, false, 0)) << kernel << " pattern " << pattern;

            const Pixels white = render(burnOf(kernel, flatImage(16, 12, {1, 1, 1, 1}), u));
            EXPECT_LT(white.maxDifference(render(flatImage(16, 12, {1, 1, 1, 1}))), 1e-3f);
            outputs.push_back(black);
        }
        // Starting b at a + 1 takes each pair once: 6 pairs for 4 patterns.
        for (size_t a = 0; a < outputs.size(); ++a)
            for (size_t b = a + 1; b < outputs.size(); ++b)
                EXPECT_GT(outputs[a].maxDifference(outputs[b]), 0.05f) << kernel << " patterns " << a << ", " << b;
    }
}

TEST(FilmBurnKernels, RotationMovesTheLeakAndZeroIntensityChangesNothing)
{
    const gpu::Image black = flatImage(64, 48, {0, 0, 0, 1});
    const Pixels fromRight = render(burnOf("Kiplo_FilmBurn", black, {25, 140, 50, 80, 180, 0}));
    EXPECT_GT(halfMean(fromRight, false, 0), halfMean(fromRight, true, 0));

    const gpu::Image picture = testing::colourfulImage(32, 24);
    // Rotation and pattern are set too, so it is the zero intensity that must keep the picture as
    // it was.
    const Pixels none = render(burnOf("Kiplo_FilmBurn", picture, {25, 0, 50, 80, 90, 3}));
    EXPECT_LT(none.maxDifference(render(picture)), 1e-3f);
}

TEST(FilmBurnKernels, ShortOrBrokenUniformBlocksYieldNothing)
{
    const gpu::Image input = flatImage(8, 8, {0.2f, 0.2f, 0.2f, 1});
    const gpu::Kernel kernel = gpu::Kernel::named("Kiplo_FilmBurn");
    // Twenty bytes hold five four-byte values, while Uniforms takes six.
    gpu::Bytes shortBlock{std::vector<uint8_t>(20, 0)};
    EXPECT_TRUE(render(kernel.apply(input, {{"uniforms", shortBlock}}, gpu::PixelFormat::RGBA16F)).empty());
    const FilmSimulator_Burn::Uniforms nan{std::nanf(""), 100, 50, 80, 0, 0};
    EXPECT_TRUE(render(burnOf("Kiplo_FilmBurn", input, nan)).empty());
}

TEST(Grade8mm, WarmFadedAndDarkerInTheCorners)
{
    // Equal channels going in mean that any red-blue gap coming out was made by the grade.
    const gpu::Image grey = flatImage(80, 60, {0.5f, 0.5f, 0.5f, 1});
    const gpu::Image out = apply8mmKernel(grey);
    EXPECT_EQ(out.pixelWidth(), 80);
    EXPECT_EQ(out.pixelHeight(), 60);
    const Pixels p = render(out);
    ASSERT_FALSE(p.empty());
    EXPECT_GT(p(40, 30, 0), p(40, 30, 2) + 0.05f) << "warm";
    EXPECT_LT(p.luma(0, 0), p.luma(40, 30) * 0.8f) << "gate vignette";
    // 8-bit output.
    EXPECT_FLOAT_EQ(p(40, 30, 1) * 255.0f, std::round(p(40, 30, 1) * 255.0f));

    const Pixels black = render(apply8mmKernel(flatImage(16, 16, {0, 0, 0, 1})));
    EXPECT_GT(black.luma(8, 8), 0.04f) << "faded blacks";
    const Pixels white = render(apply8mmKernel(flatImage(16, 16, {1, 1, 1, 1})));
    EXPECT_LT(white.luma(8, 8), 0.95f) << "soft whites";
}

TEST(HalationRed, HighlightsGetARedFringeAndDarkFarAwayStaysAsItWas)
{
    const int w = 192, h = 128;
    // The strict comparisons make the spot 11 pixels wide, x from 43 to 53, so the sample at x =
    // 57 lies four pixels past its edge.
    const gpu::Image spot = testing::makeImage(w, h, [](int x, int y) -> testing::Rgba4 {
        const bool inside = std::abs(x - 48) < 6 && std::abs(y - 64) < 6;
        return inside ? testing::Rgba4{1, 1, 1, 1} : testing::Rgba4{0.05f, 0.05f, 0.05f, 1};
    }, true);
    const auto out = applyHalationRed(spot, 0.6f);
    ASSERT_TRUE(out);
    const Pixels p = render(*out);
    const Pixels in = render(spot);
    // Just outside the spot: red rises more than green, green more than blue.
    const int x = 57, y = 64;
    EXPECT_GT(p(x, y, 0) - in(x, y, 0), 0.05f);
    EXPECT_GT(p(x, y, 0) - in(x, y, 0), 2 * (p(x, y, 1) - in(x, y, 1)));
    EXPECT_GE(p(x, y, 1), p(x, y, 2));
    // Far corner: unchanged up to 8-bit rounding.
    EXPECT_NEAR(p(w - 1, 0, 0), in(w - 1, 0, 0), 2.0f / 255.0f);

    // Strength 0 must still return a picture, not an empty result.
    const auto untouched = applyHalationRed(spot, 0.0f);
    ASSERT_TRUE(untouched);
    EXPECT_LT(render(*untouched).maxDifference(in), 1.0f / 255.0f);
}

} // namespace
} // namespace kiplo
