// The kernels shared by the film looks, each on a small image.

#include "kernels_test_support.h"

#include "gpu/Filters.h"
#include "gpu/Kernel.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <cmath>
#include <thread>

using namespace kiplo::gpu;
using namespace kiplo::testing;

namespace {

// Both figures measure deviation from a level the caller gives, not the raw values, so rms also
// counts a constant offset.
struct Stats {
    double mean = 0, rms = 0;
};

// Walks the interleaved RGBA values and looks at channel c alone. The sums are doubles, so
// thousands of small float deviations add up without visible rounding.
Stats channelStats(const Pixels& p, int c, float level)
{
    Stats s;
    const size_t n = size_t(p.width) * size_t(p.height);
    for (size_t i = 0; i < n; ++i) {
        const double d = p.data[i * 4 + size_t(c)] - level;
        s.mean += d;
        s.rms += d * d;
    }
    // For an empty image n is 0 and both results become NaN, which makes the EXPECT_NEAR and
    // EXPECT_GT checks fail rather than pass on no data.
    s.mean /= double(n);
    s.rms = std::sqrt(s.rms / double(n));
    return s;
}

// The tests pass the size of the image the kernel is applied to as w and h, and a radius already
// scaled to that size.
Params grain(int64_t time, float radius, uint64_t w, uint64_t h)
{
    return {{"time", time}, {"radius", radius}, {"width", w}, {"height", h}};
}

} // namespace

TEST(ColorGrainKernel, ZeroMeanColouredGrainVariedByTime)
{
    const Kernel k = Kernel::named("Kiplo_ColorGrain");
    ASSERT_FALSE(k.isNull());
    const Image grey = flatImage(96, 64, {0.5f, 0.5f, 0.5f, 1});
    // The callers scale the radius by the frame: 0.2 m + 0.5 x m with m = 96 / 1920.
    const float m = 96.0f / 1920.0f;
    // 0.45 is 0.2 + 0.5 x at x = 0.5. With m = 0.05 the radius comes to 0.0225.
    const Pixels a = render(k.apply(grey, grain(5, 0.45f * m, 96, 64)));
    ASSERT_FALSE(a.empty());
    for (int c = 0; c < 3; ++c) {
        const Stats s = channelStats(a, c, 0.5f);
        // Taken together, the two limits rule out a plain brightness shift: a constant offset
        // large enough for the rms would break the mean.
        EXPECT_NEAR(s.mean, 0.0, 0.005) << c;
        EXPECT_GT(s.rms, 0.005) << c;
    }
    // Coloured: the channels carry different noise.
    int differ = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            differ += std::abs(a(x, y, 0) - a(x, y, 1)) > 1e-4f;
    // More than 3072 of the 6144 pixels must have red and green apart, so a few stray differences
    // are not enough.
    EXPECT_GT(differ, 96 * 64 / 2);
    // Same time, same grain; another time, another grain.
    EXPECT_EQ(render(k.apply(grey, grain(5, 0.45f * m, 96, 64))).data, a.data);
    EXPECT_GT(render(k.apply(grey, grain(6, 0.45f * m, 96, 64))).maxDifference(a), 0.01f);
    // Stronger with a larger radius; none at radius 0.
    const Pixels strong = render(k.apply(grey, grain(5, 1.2f * m, 96, 64)));
    // The radius rises from 0.0225 to 0.06, about 2.7 times, and the noise has to more than double
    // with it.
    EXPECT_GT(channelStats(strong, 0, 0.5f).rms, channelStats(a, 0, 0.5f).rms * 2);
    // Compared bit for bit with the plain render, so radius 0 has to bypass the noise and not
    // merely make it small.
    EXPECT_EQ(render(k.apply(grey, grain(5, 0.0f, 96, 64))).data, render(grey).data);
    // Alpha is untouched.
    const Pixels half = render(k.apply(flatImage(8, 8, {0.5f, 0.5f, 0.5f, 0.5f}), grain(1, 0.05f, 8, 8)));
    // The radius is above 0 here, so the check runs with the grain switched on.
    EXPECT_FLOAT_EQ(half(3, 3, 3), 0.5f);
}

TEST(ColorGrainKernel, LooksAlikeAtEverySizeForTheScaledRadius)
{
    const Kernel k = Kernel::named("Kiplo_ColorGrain");
    auto rmsAt = [&](int w, int h) {
        // The longer side sets the scale: 120 pixels give m = 0.0625 and a radius of about 0.028,
        // 480 pixels give m = 0.25 and about 0.113.
        const float m = float(std::max(w, h)) / 1920.0f;
        return channelStats(render(k.apply(flatImage(w, h, {0.5f, 0.5f, 0.5f, 1}), grain(3, 0.45f * m, uint64_t(w), uint64_t(h)))),
                            1, 0.5f)
            .rms;
    };
    const double small = rmsAt(120, 80), large = rmsAt(480, 320);
    // The radius is four times larger on the large frame, yet the noise may differ by a quarter at
    // most.
    EXPECT_NEAR(large / small, 1.0, 0.25);
}

TEST(CinemaKernel, DarkensEdgesForPositiveRadiusAndLiftsForNegative)
{
    const Kernel k = Kernel::named("VideoEditorShader_Cinema");
    const Image grey = flatImage(64, 36, {0.5f, 0.5f, 0.5f, 1});
    const Pixels in = render(grey);
    EXPECT_EQ(render(k.apply(grey, {{"radius", 0.0f}})).data, in.data);
    const Pixels pos = render(k.apply(grey, {{"radius", 1.0f}}));
    const Pixels neg = render(k.apply(grey, {{"radius", -0.85f}}));
    // The corner is judged against the rendered input rather than the constant 0.5, and the pixel
    // beside the centre must stay almost as it was.
    EXPECT_LT(pos.luma(0, 0), in.luma(0, 0) - 0.15f);
    EXPECT_NEAR(pos.luma(32, 18), in.luma(32, 18), 0.03f);
    EXPECT_GT(neg.luma(0, 0), in.luma(0, 0) + 0.1f);
    // The grade: shadows lean teal (blue over red) for a positive radius.
    const Pixels dark = render(k.apply(flatImage(16, 16, {0.2f, 0.2f, 0.2f, 1}), {{"radius", 1.0f}}));
    // The input is neutral grey, so a gap between blue and red can only come from the kernel.
    EXPECT_GT(dark(8, 8, 2), dark(8, 8, 0));
    EXPECT_TRUE(pos.allFinite() && neg.allFinite());
}

TEST(FilmicKernel, SCurveAroundTheMiddle)
{
    const Kernel k = Kernel::named("Kiplo_Shader_Filmic");
    // Five pixels hold 0, 0.25, 0.5, 0.75 and 1, which floats represent exactly.
    const Image ramp = makeImage(5, 1, [](int x, int) {
        const float v = float(x) / 4.0f;
        return Rgba4{v, v, v, 1};
    }, true);
    const Pixels in = render(ramp);
    EXPECT_EQ(render(k.apply(ramp, {{"radius", 0.0f}})).data, in.data);
    const Pixels out = render(k.apply(ramp, {{"radius", 1.0f}}));
    // Black, the middle and white are the curve's fixed points. Between them the quarter tones
    // must move away from the middle, which is what makes it an S.
    EXPECT_FLOAT_EQ(out(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(out(2, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(out(4, 0, 0), 1.0f);
    EXPECT_LT(out(1, 0, 0), 0.25f);
    EXPECT_GT(out(3, 0, 0), 0.75f);
}

TEST(DetectBrightKernel, KeepsOnlyBrightPixels)
{
    const Kernel k = Kernel::named("Kiplo_Shader_DetectBright");
    // The three greys straddle the cut: at ratio 0.1 it lies between 0.6 and 0.95, at 0.2 it has
    // dropped below 0.6.
    const Image img = makeImage(3, 1, [](int x, int) {
        const float v[] = {0.3f, 0.6f, 0.95f};
        return Rgba4{v[x], v[x], v[x], 0.8f};
    });
    const Pixels out = render(k.apply(img, {{"ratio", 0.1}}));
    EXPECT_FLOAT_EQ(out(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(out(1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(out(2, 0, 0), 0.95f);
    // Alpha survives even where the colour is cut to black.
    EXPECT_FLOAT_EQ(out(0, 0, 3), 0.8f);
    // A larger ratio lowers the threshold.
    EXPECT_GT(render(k.apply(img, {{"ratio", 0.2}}))(1, 0, 0), 0.5f);
}

TEST(StarGlowKernel, SpreadsAStarFromBrightPixels)
{
    const Kernel k = Kernel::named("VideoEditorShader_StarGlow");
    const Image dot = makeImage(61, 61, [](int x, int y) {
        return x == 30 && y == 30 ? Rgba4{1, 1, 1, 1} : Rgba4{0, 0, 0, 1};
    }, true);
    // By the formula in starGlowByTaps, radius 0.5 gives rays of 6 + 20 × 0.5 = 16 pixels, so x =
    // 44, 14 pixels out, is still lit.
    const Pixels out = render(k.apply(dot, {{"radius", 0.5f}}));
    ASSERT_FALSE(out.empty());
    EXPECT_GT(out(36, 30, 0), 0.0f);  // along the horizontal
    EXPECT_GT(out(30, 24, 0), 0.0f);  // along the vertical
    EXPECT_GT(out(35, 35, 0), 0.0f);  // along a diagonal
    // The offset (6, 3) lies on none of the eight directions, so the value has to be exactly 0.
    EXPECT_EQ(out(36, 33, 0), 0.0f);  // off the rays
    EXPECT_GT(out(36, 30, 0), out(44, 30, 0)); // fading with distance
    // A larger radius reaches further.
    EXPECT_EQ(out(30 + 25, 30, 0), 0.0f);
    // Distance 25 is past the 16 pixels of radius 0.5 but inside the 36 of radius 1.5.
    EXPECT_GT(render(k.apply(dot, {{"radius", 1.5f}}))(30 + 25, 30, 0), 0.0f);
    // Radius 0 copies the image.
    EXPECT_EQ(render(k.apply(dot, {{"radius", 0.0f}})).data, render(dot).data);
}

// The star as its definition sums it: every ray tap by tap.
Pixels starGlowByTaps(const Pixels& in, float radius)
{
    // Starting from a copy keeps the alpha, since only the three colour channels are overwritten.
    Pixels out = in;
    const float scale = std::max(1.0f, float(std::max(in.width, in.height)) / 600.0f);
    // Ray length in pixels, with the radius capped at 4. Frames up to 600 pixels on the longer
    // side keep scale 1, so radius 1 gives 26.
    const int length = std::max(1, int(std::lround((6.0f + 20.0f * std::min(radius, 4.0f)) * scale)));
    const int steps = std::min(length, 48);
    // Rays longer than 48 pixels keep 48 taps and spread them out: length 56 gives a stride of
    // about 1.17.
    const float stride = float(length) / float(steps);
    const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = in(x, y, c);
                for (const auto& d : dirs)
                    for (int k = 0; k < steps; ++k) {
                        // Rounding puts each tap on a whole pixel. At stride 1.17 the sixth tap
                        // reads 7 pixels away.
                        const int reach = int(std::lround(float(k + 1) * stride));
                        const int sx = x + reach * d[0], sy = y + reach * d[1];
                        // The reach never shrinks along a ray, so once one tap is outside the
                        // later ones are too and the ray can stop.
                        if (sx < 0 || sy < 0 || sx >= in.width || sy >= in.height)
                            break;
                        // The exponent ends at 32 whatever the tap count, so the last tap weighs
                        // 0.9^32, about 0.034. The factor 0.6 is shared among eight rays, and the
                        // stride makes up for the pixels skipped between taps.
                        acc += in(sx, sy, c) * std::pow(0.9, (k + 1) * 32.0 / steps) * 0.6 / 8 * stride;
                    }
                // The sum is not clamped, so overlapping rays can take a value above 1.
                out.data[(size_t(y) * size_t(in.width) + size_t(x)) * 4 + size_t(c)] = float(acc);
            }
    return out;
}

TEST(StarGlowKernel, EqualsTheStarSummedTapByTap)
{
    const Kernel k = Kernel::named("VideoEditorShader_StarGlow");
    // Scattered highlights of several colours over black, some at the edges, on a frame tall
    // enough to be cut into bands.
    const Image lights = makeImage(97, 203, [](int x, int y) {
        const unsigned h = unsigned(x * 73856093) ^ unsigned(y * 19349663);
        // Two lit pixels are forced, one on the left edge and one in the bottom right corner, so
        // rays are cut off by the frame there.
        if (h % 23 != 0 && !(x == 0 && y == 5) && !(x == 96 && y == 202))
            return Rgba4{0, 0, 0, 1};
        // Blue is at least 1/3 in a lit pixel while red and green can be 0, so the channels carry
        // different patterns.
        return Rgba4{float(h % 7) / 6, float(h % 5) / 4, 1.0f - float(h % 3) / 3, 1};
    });
    const Pixels in = render(lights);
    // These give ray lengths of 7, 12, 26 and 56 pixels. Only the last exceeds 48 taps and
    // exercises a stride above 1.
    for (const float radius : {0.05f, 0.3f, 1.0f, 2.5f}) {
        SCOPED_TRACE(radius);
        const Pixels out = render(k.apply(lights, {{"radius", radius}}));
        const Pixels expected = starGlowByTaps(in, radius);
        // A failed render has width 0 and stops here; otherwise the loop below would compare
        // nothing and pass.
        ASSERT_EQ(out.width, expected.width);
        float worst = 0;
        int unlitWrong = 0;
        for (size_t i = 0; i < out.data.size(); ++i) {
            // The error is absolute up to an expected value of 1 and relative above it, because
            // summed light can exceed 1.
            worst = std::max(worst, std::abs(out.data[i] - expected.data[i]) / std::max(1.0f, std::abs(expected.data[i])));
            // Counts stray light too faint for the tolerance to notice.
            unlitWrong += expected.data[i] == 0.0f && out.data[i] != 0.0f;
        }
        EXPECT_LT(worst, 1e-5f);
        EXPECT_EQ(unlitWrong, 0) << "no light where no ray reaches a lit pixel";
    }
}

TEST(BlendAreaKernel, SharpInTheCentreBlurredOutside)
{
    const Kernel k = Kernel::named("Kiplo_Shader_BlendArea");
    const Image sharp = flatImage(64, 36, {1, 0, 0, 1});
    const Image blurred = flatImage(64, 36, {0, 0, 1, 1});
    const Params p = {{"centerX", 0.5}, {"centerY", 0.5}, {"scale", 0.5f}, {"aspectRatio", 16.0 / 9.0}};
    // The order matters: the first input shows inside the area, the second outside.
    const Pixels out = render(k.apply({sharp, blurred}, p));
    ASSERT_FALSE(out.empty());
    EXPECT_FLOAT_EQ(out(32, 18, 0), 1.0f);
    EXPECT_FLOAT_EQ(out(0, 0, 2), 1.0f);
    EXPECT_FLOAT_EQ(out(63, 35, 2), 1.0f);
    // With the 16:9 aspect the area is round on a 16:9 frame: equal reach across and down.
    EXPECT_NEAR(out(32 + 12, 18, 0), out(32, 18 + 12, 0), 0.1f);
    // Changes a copy, because p is used again below with its scale intact.
    Params none = p;
    none["scale"] = 0.0f;
    EXPECT_FLOAT_EQ(render(k.apply({sharp, blurred}, none))(32, 18, 2), 1.0f);
    // One input is not enough.
    EXPECT_TRUE(k.apply(sharp, p).isEmpty());
}

TEST(BloomCompositeKernel, HighlightsGlowIntoTheirSurroundings)
{
    const Kernel k = Kernel::named("bloomeffect_composite");
    const Image spot = makeImage(64, 64, [](int x, int y) {
        // The strict bounds make the spot 7 pixels wide, 29 to 35, so row 38 is three pixels past
        // its edge.
        const bool inSpot = std::abs(x - 32) < 4 && std::abs(y - 32) < 4;
        return inSpot ? Rgba4{1, 1, 1, 1} : Rgba4{0.1f, 0.1f, 0.1f, 1};
    }, true);
    // Strength 1 packs {0.8, 2, 1, 1} and strength -1 packs {1, -2, 1, -1}; the kernel expects all
    // four floats.
    auto uniforms = [](float s) { return Params{{"uniforms", Bytes::of(std::vector<float>{0.9f - 0.1f * s, 2 * s, 1.0f, s})}}; };
    const Pixels out = render(k.apply(spot, uniforms(1.0f), PixelFormat::RGBA16F));
    ASSERT_FALSE(out.empty());
    EXPECT_GT(out(32, 38, 0), 0.1f + 0.02f); // just beside the spot
    EXPECT_GT(out(32, 38, 0), out(32, 50, 0)); // less further away
    EXPECT_NEAR(out(1, 1, 0), 0.1f, 0.01f);  // far corner barely touched
    EXPECT_NEAR(out(32, 32, 0), 1.0f, 1e-3f); // white stays white
    // Half-precision output.
    for (float v : out.data)
        EXPECT_EQ(v, float(cv::float16_t(v)));
    // A negative strength darkens around the highlight, never below 0.
    const Pixels neg = render(k.apply(spot, uniforms(-1.0f), PixelFormat::RGBA16F));
    EXPECT_LE(neg(32, 38, 0), 0.1f + 1e-3f);
    for (float v : neg.data)
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0f);
    // A uniform block of the wrong size gives no image.
    EXPECT_TRUE(render(k.apply(spot, {{"uniforms", Bytes::of(std::vector<float>{0.8f, 2.0f})}})).empty());
}

TEST(BloomCompositeKernel, ConcurrentRendersOfOneImageAgree)
{
    const Kernel k = Kernel::named("bloomeffect_composite");
    const Image photo = makeImage(200, 150, [](int x, int y) {
        const float v = 0.5f + 0.5f * std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.13f);
        return Rgba4{v, v * 0.9f, v * 0.8f, 1};
    }, true);
    // The kernel is applied once and the threads share the resulting image, so its renders run at
    // the same time on common state.
    const Image bloomed = k.apply(photo, {{"uniforms", Bytes::of(std::vector<float>{0.87f, 0.6f, 1.0f, 0.3f})}});
    const Pixels expected = render(bloomed);
    ASSERT_FALSE(expected.empty());
    // The threads only count, and the verdict is given on the main thread after they finish.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (render(bloomed).data != expected.data)
                    ++mismatches;
        });
    // The threads hold references to locals of this test, so they must be joined before the count
    // is read and the locals go away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The glow is made as the rows of a render need it: a render of only part of the picture, which
// asks for its rows in another order and makes only part of the glow, gives that part's pixels
// exactly as the whole picture's render does.
TEST(BloomCompositeKernel, APartRendersAsInTheWhole)
{
    const Kernel k = Kernel::named("bloomeffect_composite");
    const Image photo = makeImage(600, 400, [](int x, int y) {
        const bool lamp = std::hypot(x - 420, y - 330) < 12 || std::hypot(x - 90, y - 60) < 6;
        const float v = lamp ? 1.0f : 0.3f + 0.2f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
        return Rgba4{v, v * 0.95f, v * 0.85f, 1};
    }, true);
    const Image bloomed = k.apply(photo, {{"uniforms", Bytes::of(std::vector<float>{0.87f, 0.6f, 1.0f, 0.3f})}},
                                  PixelFormat::RGBA16F);
    const Pixels whole = render(bloomed);
    ASSERT_FALSE(whole.empty());
    // The probe is 16 pixels above the centre of a lamp of radius 12, so the added light is glow
    // and not the lamp itself.
    ASSERT_GT(whole(420, 314, 0), render(photo)(420, 314, 0) + 0.02f); // the lamp's glow reaches here
    // The parts are the bottom 100 rows with the large lamp, a small block inside the picture, and
    // the top row alone.
    for (const Rect part : {Rect{0, 300, 600, 100}, Rect{350, 150, 40, 7}, Rect{0, 0, 600, 1}}) {
        // The cropped render counts its pixels from 0, so the part's origin is added when looking
        // up the whole picture.
        const Pixels got = render(bloomed.cropped(part));
        ASSERT_EQ(got.width, int(part.width));
        ASSERT_EQ(got.height, int(part.height));
        int differing = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                for (int c = 0; c < 4; ++c)
                    differing += got(x, y, c) != whole(int(part.x) + x, int(part.y) + y, c);
        EXPECT_EQ(differing, 0) << "part at " << part.x << ", " << part.y;
    }
}

TEST(CreatedOnlyKernels, AreRegisteredAndPassThrough)
{
    // Three different channel values would reveal swapped channels as well as changed ones.
    const Image img = flatImage(4, 4, {0.2f, 0.4f, 0.6f, 1});
    for (const char* name :
         {"VideoEditorShader_CinemaHalation", "VideoEditorShader_Bloom", "KS_DrawBrightGlitter", "KS_Dica_Glitter_test"}) {
        const Kernel k = Kernel::named(name);
        ASSERT_FALSE(k.isNull()) << name;
        EXPECT_EQ(render(k.apply(img)).data, render(img).data) << name;
    }
}
