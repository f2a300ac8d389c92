// The video editor's warm halation and the kernels its owners only create.

#include "kernels_test_support.h"

#include "gpu/Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kiplo;
using namespace kiplo::testing;

TEST(VideoEditorShader_Halation, WarmGlowAroundHighlightsGrowsWithTheRadius)
{
    const gpu::Kernel halation = gpu::Kernel::named("VideoEditorShader_Halation");
    ASSERT_FALSE(halation.isNull());
    const gpu::Image spot = brightSpot(192, 128);
    const Pixels before = render(spot);
    const Pixels weak = render(halation.apply(spot, {{"radius", 0.3f}}));
    const Pixels strong = render(halation.apply(spot, {{"radius", 1.0f}}));
    ASSERT_FALSE(strong.empty());
    // Just outside the spot: warmer and brighter, red most, blue least; more at a larger radius.
    const int x = 96 + 12 + 6, y = 64;
    const float dr = strong(x, y, 0) - before(x, y, 0), dg = strong(x, y, 1) - before(x, y, 1),
                db = strong(x, y, 2) - before(x, y, 2);
    EXPECT_GT(dr, 0.05f);
    EXPECT_GT(dr, dg);
    EXPECT_GT(dg, db);
    EXPECT_GT(db, 0.0f);
    EXPECT_GT(dr, (weak(x, y, 0) - before(x, y, 0)) * 2.5f);
    // Far from the light nothing changes; the spot stays white; alpha is kept.
    EXPECT_NEAR(strong(2, 2, 0), 0.2f, 1e-3f);
    EXPECT_NEAR(strong(96, 64, 1), 1.0f, 1e-5f);
    EXPECT_EQ(strong(2, 2, 3), 1.0f);

    // Radius 0 (or below) copies the picture; a non-finite radius fails the run.
    EXPECT_EQ(render(halation.apply(spot, {{"radius", 0.0f}})).maxDifference(before), 0.0f);
    EXPECT_EQ(render(halation.apply(spot, {{"radius", -1.0f}})).maxDifference(before), 0.0f);
    EXPECT_TRUE(render(halation.apply(spot, {{"radius", NAN}})).empty());
}

TEST(VideoEditorShader_Halation, GlowFollowsItsKneeGainTintAndSpread)
{
    const gpu::Kernel halation = gpu::Kernel::named("VideoEditorShader_Halation");
    auto smooth = [](float e0, float e1, float x) {
        const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    const float tint[3] = {1.0f, 0.6f, 0.28f};
    // A uniform light colour: its own brightness glows everywhere, k = 1.5 r × knee(luma).
    const float c[3] = {1.0f, 0.8f, 0.6f};
    const float l = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
    const Pixels uniform = render(halation.apply(flatImage(40, 30, {c[0], c[1], c[2], 1}), {{"radius", 0.4f}}));
    const float k = std::min(1.0f, 1.5f * 0.4f * smooth(0.55f, 0.9f, l));
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(uniform(20, 15, ch), 1 - (1 - c[ch]) * (1 - k * tint[ch]), 1e-4f) << ch;

    // White left half, dark right half: the glow past the edge falls off as a Gaussian of
    // sigma = 0.025 × the longer side.
    const int w = 400, h = 100;
    const gpu::Image edge = makeImage(w, h, [](int x, int) {
        return x < 200 ? Rgba4{1, 1, 1, 1} : Rgba4{0.2f, 0.2f, 0.2f, 1};
    }, true);
    const Pixels out = render(halation.apply(edge, {{"radius", 0.5f}}));
    const double sigma = 0.025 * w;
    for (int d : {5, 10, 20}) {
        const double glow = 0.5 * std::erfc((d + 0.5) / (sigma * std::sqrt(2.0)));
        const float kr = (1 - (1 - out(200 + d, 50, 0)) / 0.8f) / tint[0];
        EXPECT_NEAR(kr, 0.75 * glow, 0.02) << d;
    }
}

TEST(VideoEditorShader_Halation, CreatedOnlyKernelsPassThrough)
{
    const gpu::Image spot = brightSpot(32, 16);
    for (const char* name : {"VideoEditorShader_Halation_RED", "VideoEditorShader_Blur"}) {
        const gpu::Kernel k = gpu::Kernel::named(name);
        ASSERT_FALSE(k.isNull()) << name;
        EXPECT_EQ(render(k.apply(spot)).maxDifference(render(spot)), 0.0f) << name;
    }
}

// The 8 mm grade, written out plainly: the kernel must give these values exactly, and its 8-bit
// output exactly these values rounded to the nearest level.
TEST(VRX_8mm, MatchesThePlainGradeExactly)
{
    const gpu::Kernel grade = gpu::Kernel::named("VRX_8mm");
    ASSERT_FALSE(grade.isNull());
    const int w = 203, h = 117; // odd sizes: no row or column lines up with a block
    auto input = [](int x, int y) {
        const float r = float((x * 37 + y * 11) % 101) / 90.0f - 0.05f; // a little out of range too
        const float g = float((x * 13 + y * 29) % 97) / 96.0f;
        const float b = float((x * 7 + y * 53) % 89) / 88.0f;
        return Rgba4{r, g, b, 1.0f};
    };
    auto smooth = [](float e0, float e1, float x) {
        const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    };
    auto expected = [&](int x, int y, int c) {
        const Rgba4 p = input(x, y);
        const float v = std::abs((float(y) + 0.5f) / float(h) * 2.0f - 1.0f);
        const float u = std::abs((float(x) + 0.5f) / float(w) * 2.0f - 1.0f);
        const float d = std::sqrt(std::sqrt(u * u * u * u + v * v * v * v));
        const float gate = 1.0f - 0.4f * smooth(0.55f, 1.12f, d);
        const float l = 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
        const float warm[3] = {1.07f, 1.0f, 0.84f};
        float s = l + (p[size_t(c)] - l) * 0.82f;
        s *= warm[c];
        s = 0.07f + 0.84f * std::clamp(s, 0.0f, 1.0f);
        s = 0.5f + (s - 0.5f) * 0.95f;
        return s * gate;
    };
    const gpu::Image image = makeImage(w, h, input, true);
    const Pixels full = render(grade.apply(image, {}, gpu::PixelFormat::RGBA32F));
    const Pixels bytes = render(grade.apply(image, {}, gpu::PixelFormat::BGRA8));
    ASSERT_EQ(full.width, w);
    ASSERT_EQ(bytes.width, w);
    int wrong = 0, wrongBytes = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float e = expected(x, y, c);
                wrong += full(x, y, c) != e;
                wrongBytes += bytes(x, y, c) != std::floor(std::clamp(e, 0.0f, 1.0f) * 255.0f + 0.5f) / 255.0f;
            }
            wrong += full(x, y, 3) != 1.0f;
            wrongBytes += bytes(x, y, 3) != 1.0f;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongBytes, 0);
}
