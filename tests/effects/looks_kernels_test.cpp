// Kernels of the film looks, on small images.

#include "looks_test_support.h"

#include "gpu/Kernel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Looks the kernel up by name on every call and hands it the images in the order given, which
// matters for kernels with two inputs. The result is still a gpu::Image; the tests pass it to
// render() to get pixels they can read.
gpu::Image run(const std::string& kernel, const std::vector<gpu::Image>& in, const gpu::Params& params)
{
    return gpu::Kernel::named(kernel).apply(in, params);
}

// Bright dots on a dark ground.
gpu::Image dots(int w, int h)
{
    // A dot is a single pixel at x and y = 4, 13, 22 and so on. On the 120 x 90 picture of the
    // sparkle test that makes 13 columns and 10 rows, 130 dots, with the ground between them at
    // 0.05 rather than at zero.
    return makeImage(w, h, [](int x, int y) {
        return (x % 9 == 4 && y % 9 == 4) ? Rgba4{1, 1, 1, 1} : Rgba4{0.05f, 0.05f, 0.05f, 1};
    }, true);
}

} // namespace

TEST(LookKernels, EveryKernelKeepsSizeAndStaysFinite)
{
    struct Case {
        const char* name;
        int inputs;
        gpu::Params params;
    };
    // The type of each literal matters, since a parameter keeps it: 2.0 is stored as a double,
    // 0.9f as a float and int64_t(7) as an integer. Keep the suffix or the cast when changing a
    // value.
    const Case cases[] = {
        {"Kiplo_Shader_VhsLine", 1, {{"timePointer", 2.0}}},
        {"Kiplo_Shader_CRT_Sulvane", 1, {{"timePointer", int64_t(7)}, {"radius", 0.9f}, {"isPhoto", false}}},
        {"VideoEditorShader_16mm", 1, {{"time", int64_t(3)}, {"radius", 0.6f}, {"isPhoto", true}}},
        {"VideoEditorShader_oldFilm", 1, {{"time", int64_t(3)}, {"radius", 0.8f}, {"isPhoto", false}}},
        {"VideoEffectShader_Glitch", 1, {{"ratio", 0.01}}},
        {"LongExposure_Circle_Reverse", 2, {{"centerX", 0.5}, {"centerY", 0.5}, {"scale", 0.5}, {"aspectRatio", 0.75}}},
        {"VideoEditorShader_Sparkle", 1, {{"time", int64_t(4)}}},
        {"VideoEffectShader_mini", 1, {{"radius", 2.2f}, {"limit", 1.4f}}},
        {"VideoEditorShader_BW", 1, {{"time", int64_t(5)}, {"radius", 0.5}}},
        {"Kiplo_VHS_80s", 1, {}},
        {"VideoEditorShader_videoScratch", 1, {}},
    };
    // Both sides are odd and differ from each other, so an output rounded to even numbers or with
    // width and height swapped fails the size checks.
    const gpu::Image img = colourfulImage(37, 23);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A kernel with two inputs gets the same picture twice, so its mean brightness can still
        // be compared with the one source.
        const std::vector<gpu::Image> in(size_t(c.inputs), img);
        const Pixels p = render(run(c.name, in, c.params));
        // An ASSERT leaves the whole test, so an empty render also ends the cases after it; the
        // trace names the kernel that caused it.
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.width, 37);
        EXPECT_EQ(p.height, 23);
        EXPECT_TRUE(p.allFinite());
        // The bound is wide because looks may shift the tone. It catches a frame gone nearly black
        // or white, not a small change of grading.
        EXPECT_NEAR(meanLuma(p), meanLuma(render(img)), 0.25f);
    }
}

TEST(LookKernels, TimeDrivenKernelsRepeatForEqualTimesAndChangeWithTime)
{
    struct Case {
        const char* name;
        const char* timeParam;
        gpu::Params extra;
    };
    // The CRT case leaves isPhoto out: with isPhoto true that kernel gives the same picture for
    // every time, as CrtBlacksOutsideTheCurvedScreen checks, and the second expectation below
    // would fail.
    const Case cases[] = {
        {"VideoEditorShader_16mm", "time", {{"radius", 1.0f}}},
        {"VideoEditorShader_oldFilm", "time", {{"radius", 1.0f}}},
        {"VideoEditorShader_BW", "time", {{"radius", 0.5}}},
        {"Kiplo_Shader_CRT_Sulvane", "timePointer", {{"radius", 1.0f}}},
    };
    const gpu::Image img = colourfulImage(40, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy of the extra parameters, so one time value does not leak into the next
        // call, and always passes the time as int64_t.
        auto at = [&](int64_t t) {
            gpu::Params p = c.extra;
            p[c.timeParam] = t;
            return render(run(c.name, {img}, p));
        };
        // Both sides are rendered separately, so an exact zero means that noise and scratches
        // follow from the time parameter alone and not from a hidden counter or random state.
        EXPECT_EQ(at(3).maxDifference(at(3)), 0.0f);
        EXPECT_GT(at(3).maxDifference(at(4)), 0.0f);
    }
    // The tape lines move with the tape time (a double).
    const Pixels a = render(run("Kiplo_Shader_VhsLine", {img}, {{"timePointer", 1.0}}));
    EXPECT_EQ(a.maxDifference(render(run("Kiplo_Shader_VhsLine", {img}, {{"timePointer", 1.0}}))), 0.0f);
    EXPECT_GT(a.maxDifference(render(run("Kiplo_Shader_VhsLine", {img}, {{"timePointer", 2.5}}))), 0.0f);
}

TEST(LookKernels, GlitchSplitsRedAndBlueSideways)
{
    // A white column on black: red moves one way, blue the other, green stays.
    const gpu::Image img = makeImage(100, 4, [](int x, int) { return x == 50 ? Rgba4{1, 1, 1, 1} : Rgba4{0, 0, 0, 1}; }, true);
    // At ratio 0 the three channels must fall back on each other exactly, hence no tolerance.
    EXPECT_EQ(render(run("VideoEffectShader_Glitch", {img}, {{"ratio", 0.0}})).maxDifference(render(img)), 0.0f);
    // Float ratios are accepted as well (the camcorder passes one).
    const Pixels p = render(run("VideoEffectShader_Glitch", {img}, {{"ratio", 0.05f}}));
    EXPECT_NEAR(p(50, 1, 1), 1.0f, 1e-6f);
    // The shift is ratio times width: 0.05 * 100 = 5 pixels. The red of column 50 therefore lands
    // on 45 and the blue on 55. The tolerance is looser than for green, which does not move,
    // because 0.05f is not exactly a twentieth.
    EXPECT_NEAR(p(45, 1, 0), 1.0f, 1e-3f);
    EXPECT_NEAR(p(55, 1, 2), 1.0f, 1e-3f);
    // The old column must have lost its red and blue; without this a kernel that only added
    // shifted copies would pass.
    EXPECT_NEAR(p(50, 1, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(p(50, 1, 2), 0.0f, 1e-3f);
}

TEST(LookKernels, LongExposureKeepsCurrentInsideCircleAndTrailOutside)
{
    // Pure red and pure blue let the channels be read as weights: red is the share of the current
    // frame, blue that of the previous one.
    const gpu::Image current = flatImage(80, 60, {1, 0, 0, 1});
    const gpu::Image previous = flatImage(80, 60, {0, 0, 1, 1});
    const Pixels p = render(run("LongExposure_Circle_Reverse", {current, previous},
                                {{"centerX", 0.25}, {"centerY", 0.5}, {"scale", 0.5}, {"aspectRatio", 0.75}}));
    // Inside the circle around (0.25, 0.5): the current frame.
    EXPECT_NEAR(p(20, 30, 0), 1.0f, 1e-5f);
    // The centre is given in fractions of the frame: 0.25 * 80 = 20 and 0.5 * 60 = 30, so pixel
    // (20, 30) lies in the middle of the circle.
    EXPECT_NEAR(p(20, 30, 2), 0.0f, 1e-5f);
    // Far outside: mostly the trail.
    EXPECT_NEAR(p(78, 2, 0), 0.15f, 1e-4f);
    // The two weights add up to one: 0.15 of the current frame and 0.85 of the trail, so
    // brightness is kept outside the circle too.
    EXPECT_NEAR(p(78, 2, 2), 0.85f, 1e-4f);
}

TEST(LookKernels, BWIsGreyAndMiniKeepsTheMiddleBandSharp)
{
    const Pixels bw = render(run("VideoEditorShader_BW", {colourfulImage(30, 20)}, {{"time", int64_t(1)}, {"radius", 0.5}}));
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 30; x += 3) {
            // Exact equality holds only if one grey value is written to all three channels; three
            // separate roundings could differ in the last bit.
            EXPECT_EQ(bw(x, y, 0), bw(x, y, 1));
            EXPECT_EQ(bw(x, y, 1), bw(x, y, 2));
        }

    // Stripes: the middle rows stay as they were, the top and bottom are blurred towards grey
    // (the blur is scaled to the frame: 540 pixels on the shorter side).
    const gpu::Image stripes =
        makeImage(540, 800, [](int x, int) { return (x / 2) % 2 ? Rgba4{1, 1, 1, 1} : Rgba4{0, 0, 0, 1}; }, true);
    // Stripes are two pixels wide. Column 4 gives (4 / 2) % 2 = 0, so it is black in every row and
    // a blurred value there can only rise.
    const Pixels src = render(stripes);
    const Pixels mini = render(run("VideoEffectShader_mini", {stripes}, {{"radius", 2.2f}, {"limit", 1.0f}}));
    EXPECT_NEAR(mini(4, 400, 0), src(4, 400, 0), 1e-5f);
    // Black is 0.5 away from grey, so the blurred pixel must come closer than 0.3, which puts it
    // between 0.2 and 0.8. Row 2 is near the top edge, while row 400 above is the middle of 800.
    EXPECT_LT(std::fabs(mini(4, 2, 0) - 0.5f), std::fabs(src(4, 2, 0) - 0.5f) - 0.2f);
    // limit 1 on a flat picture changes nothing; a higher limit saturates.
    const gpu::Image flat = flatImage(20, 20, {0.6f, 0.4f, 0.3f, 1});
    EXPECT_LT(render(run("VideoEffectShader_mini", {flat}, {{"radius", 1.0f}, {"limit", 1.0f}})).maxDifference(render(flat)),
              1e-5f);
    const Pixels sat = render(run("VideoEffectShader_mini", {flat}, {{"radius", 1.0f}, {"limit", 1.4f}}));
    // The source has 0.6 - 0.3 = 0.3 between red and blue; a limit of 1.4 must widen that gap by
    // more than the margin.
    EXPECT_GT(sat(10, 10, 0) - sat(10, 10, 2), 0.3f + 1e-3f);
}

TEST(LookKernels, SparklesTwinkleOnlyOnHighlights)
{
    const gpu::Image dark = flatImage(120, 90, {0.3f, 0.3f, 0.3f, 1});
    // A flat 0.3 has no highlight, so the frame must come back bit for bit, without even a
    // rounding difference.
    EXPECT_EQ(render(run("VideoEditorShader_Sparkle", {dark}, {{"time", int64_t(2)}})).maxDifference(render(dark)), 0.0f);
    const gpu::Image lit = dots(120, 90);
    const Pixels src = render(lit);
    float gained = 0;
    // Keeps the largest gain over four times and all pixels, so the test does not depend on a
    // given dot being lit at a given time.
    for (int64_t t = 1; t <= 4; ++t) {
        const Pixels p = render(run("VideoEditorShader_Sparkle", {lit}, {{"time", t}}));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                gained = std::max(gained, p.luma(x, y) - src.luma(x, y));
    }
    EXPECT_GT(gained, 0.1f);
}

TEST(LookKernels, CrtBlacksOutsideTheCurvedScreen)
{
    const gpu::Image img = flatImage(64, 48, {0.8f, 0.8f, 0.8f, 1});
    const Pixels strong = render(run("Kiplo_Shader_CRT_Sulvane", {img}, {{"timePointer", int64_t(1)}, {"radius", 1.0f}, {"isPhoto", true}}));
    // The corner must be exactly black, not just darker, while the centre keeps a good part of its
    // 0.8.
    EXPECT_EQ(strong(0, 0, 0), 0.0f);
    EXPECT_GT(strong(32, 24, 0), 0.3f);
    // Photos do not flicker: the centre is the same for every time.
    const Pixels other = render(run("Kiplo_Shader_CRT_Sulvane", {img}, {{"timePointer", int64_t(9)}, {"radius", 1.0f}, {"isPhoto", true}}));
    // The whole frame is compared, so for photos the lines and the edge must not depend on the
    // time either.
    EXPECT_EQ(strong.maxDifference(other), 0.0f);
}
