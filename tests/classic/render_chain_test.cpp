// The classic image editor's chain, by the steps it reports and the pixels it makes.
#include "classic/imageedit/ImageEditRender.h"

#include "classic/imageedit/ImageEffectPreset.h"
#include "effects/FilmProcessing.h"
#include "effects/Kiplo_Effector.h"
#include "effects/print/BasicEffectClass.h"

#include <gtest/gtest.h>

#include "../effects/effects_test_support.h"

using namespace kiplo;
using kiplo::testing::KernelCalls;

namespace {

// A print that only reports that it ran.
class MarkerPrint : public BasicEffectClass {
public:
    explicit MarkerPrint(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    // The call is reported under "print:" plus the name, with no parameters, and the image goes
    // back unchanged. Two markers in one chain can therefore be told apart in the recorded order
    // without altering any pixels.
    gpu::Image apply(const gpu::Image& image, const QDateTime&) override
    {
        reportFilterCall("print:" + name_, {}, image);
        return image;
    }

private:
    std::string name_;
};

// The baseline for the chain tests: a film at opacity 0.7, every other setting at its default. A
// test then sets just the strengths it is about, so whatever else runs comes from those.
ImageEditSettings plain()
{
    ImageEditSettings s;
    s.filmName = "Nature.png";
    s.filmOpacity = 0.7f;
    return s;
}

// Reads one recorded parameter whether it was stored as float or double. A missing name or another
// type gives NAN, which fails both EXPECT_NEAR and EXPECT_FLOAT_EQ, so an absent parameter cannot
// pass as zero.
float param(const KernelCallRecord& call, const char* name)
{
    const auto it = call.params.find(name);
    if (it == call.params.end())
        return NAN;
    if (const float* f = std::get_if<float>(&it->second))
        return *f;
    if (const double* d = std::get_if<double>(&it->second))
        return float(*d);
    return NAN;
}

// The names of the steps reported, in order.
std::vector<std::string> order(const KernelCalls& calls, const std::vector<std::string>& of)
{
    // Steps not listed in `of` are left out, but repeats are kept: a listed step that ran twice
    // appears twice and breaks the comparison.
    std::vector<std::string> out;
    for (const auto& c : calls.all())
        if (std::find(of.begin(), of.end(), c.kernel) != of.end())
            out.push_back(c.kernel);
    return out;
}

class RenderChainTest : public ::testing::Test {
protected:
    // Keeps the values of the last render in its videoFilter, which the grain test reads back.
    // Each test gets a new fixture, so nothing carries over from one to the next.
    ImageEditRenderer renderer;
    gpu::Image photo = kiplo::testing::colourfulImage(192, 128);
};

} // namespace

TEST(FlooredHundredths, KeepsWhatSinglePrecisionLosesAndStillSkipsBelowAHundredth)
{
    // Single precision cannot hold these values exactly: -0.3f lies just below -0.3, where a plain
    // floor of the hundredths would give -0.31, and 0.01f lies just below 0.01, where it would
    // give 0. The 0.999 row shows that the value is cut down, not rounded.
    const struct {
        float in;
        double out;
    } cases[] = {{-0.3f, -0.3}, {-0.6f, -0.6}, {-0.05f, -0.05}, {0.3f, 0.3}, {0.009f, 0.0}, {0.01f, 0.01},
                 {0.999f, 0.99}, {1.0f, 1.0}, {0.0f, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(flooredHundredths(c.in), c.out) << c.in;
}

TEST_F(RenderChainTest, AllZeroAndNoPresetIsTheFilmStepAlone)
{
    KernelCalls calls;
    const auto out = kiplo::testing::render(renderer.renderEffects(photo, plain()));
    const auto film = kiplo::testing::render(FilmProcessing::applyFilm("Nature.png", photo, 0, 0.7f, 0));
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.maxDifference(film), 1e-6f);
    // A step at strength zero must not be reported at all; running it with no visible effect would
    // still fail here.
    for (const char* step : {"multiply", "brightness", "gaussianBlur", "ColorGlitch", "toneOverlay", "overlay", "frame"})
        EXPECT_EQ(calls.count(step), 0u) << step;
    EXPECT_EQ(calls.count("applyFilm"), 1u);
}

TEST_F(RenderChainTest, EachStrengthReachesItsStepScaled)
{
    struct Case {
        const char* what;
        std::function<void(ImageEditSettings&)> set;
        const char* step;
        const char* parameter;
        float expected; // NAN: the step does not run
        // Only the blur rows set this, because their radius depends on the width of the image.
        int width = 192;
    };
    // The rows fix both the scale and the threshold of each step: blend 0.01 gives 0.015 (times
    // 1.5), bright -0.3 gives -0.06 (times 0.2), glitch 0.3 gives 0.006 (times 0.02). At blur 0.5
    // both widths fit 0.5 + width / 800: 2.9 at 1920, 5.5 at 4000. A negative blend is skipped
    // while a negative bright runs. Tone only switches its step on here; the strength passed is
    // the signed vintage.
    const Case cases[] = {
        {"blend 0.009", [](auto& s) { s.blendValue = 0.009f; }, "multiply", "intensity", NAN},
        {"blend 0.01", [](auto& s) { s.blendValue = 0.01f; }, "multiply", "intensity", 0.015f},
        {"blend negative", [](auto& s) { s.blendValue = -0.5f; }, "multiply", "intensity", NAN},
        {"bright -0.3", [](auto& s) { s.brightValue = -0.3f; }, "brightness", "brightness", -0.06f},
        {"bright 0.004", [](auto& s) { s.brightValue = 0.004f; }, "brightness", "brightness", NAN},
        {"blur 0.5 at 1920", [](auto& s) { s.blurValue = 0.5f; }, "gaussianBlur", "radius", 2.9f, 1920},
        {"blur 0.5 at 4000", [](auto& s) { s.blurValue = 0.5f; }, "gaussianBlur", "radius", 5.5f, 4000},
        {"blur 0.009", [](auto& s) { s.blurValue = 0.009f; }, "gaussianBlur", "radius", NAN},
        {"glitch 0.3", [](auto& s) { s.glitchValue = 0.3f; }, "ColorGlitch", "ratio", 0.006f},
        {"glitch 0.009", [](auto& s) { s.glitchValue = 0.009f; }, "ColorGlitch", "ratio", NAN},
        {"tone 0.2, vintage 0", [](auto& s) { s.toneValue = 0.2f; }, "toneOverlay", "strength", 0.0f},
        {"tone 0.2, vintage -0.4", [](auto& s) { s.toneValue = 0.2f; s.vintage = -0.4f; }, "toneOverlay", "strength",
         -0.4f},
    };
    for (const Case& c : cases) {
        ImageEditSettings s = plain();
        c.set(s);
        // A new recorder for each case, so the single run expected below is not mixed with those
        // of earlier rows.
        KernelCalls calls;
        const gpu::Image input = kiplo::testing::colourfulImage(c.width, 8);
        (void)renderer.renderEffects(input, s);
        const auto runs = calls.of(c.step);
        // NAN is unequal even to itself, so the "does not run" rows can only be told by isnan.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(runs.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << c.what;
        EXPECT_NEAR(param(runs[0], c.parameter), c.expected, 1e-5f) << c.what;
    }
}

TEST_F(RenderChainTest, GrainHalvesIntoTheProcessorAndBloomAndVintageDriveIt)
{
    ImageEditSettings s = plain();
    s.grainValue = 0.4f;
    s.bloomValue = 0.5f;
    s.vintage = -0.6f;
    s.toneValue = 0.1f;
    KernelCalls calls;
    (void)renderer.renderEffects(photo, s);
    // Half of the 0.4 set above.
    EXPECT_FLOAT_EQ(renderer.videoFilter.grain, 0.2f);
    EXPECT_FLOAT_EQ(renderer.videoFilter.vintage, 0.6f) << "the vintage step takes the magnitude";
    EXPECT_FLOAT_EQ(renderer.videoFilter.bloom, 0.5f);
    ASSERT_EQ(calls.count("VideoEditFilmGrain"), 1u);
    // The radius follows the image width relative to 1920: 0.2 × 192 / 1920 = 0.02 for this photo.
    EXPECT_NEAR(param(calls.of("VideoEditFilmGrain")[0], "radius"), 0.2f * 192 / 1920, 1e-6f);
    ASSERT_EQ(calls.count("bloom"), 1u);
    EXPECT_FLOAT_EQ(param(calls.of("bloom")[0], "strength"), 0.55f);
    EXPECT_EQ(calls.count("bloomeffect_composite"), 1u);
    ASSERT_EQ(calls.count("VideoEditorShader_Cinema"), 1u);
    EXPECT_FLOAT_EQ(param(calls.of("VideoEditorShader_Cinema")[0], "radius"), 0.6f * 0.85f);
}

TEST_F(RenderChainTest, APresetLookRunsAtHalfEvenWithoutBloom)
{
    const auto presets = ImageEffectPreset::makeList();
    ImageEditSettings s = plain();
    s.preset = ImageEffectPreset::restorable(presets, "CINEMA");
    // Without a preset the chain would have no look to run, so the test stops here.
    ASSERT_TRUE(s.preset);
    KernelCalls calls;
    (void)renderer.renderEffects(photo, s);
    const auto runs = calls.of("Kiplo_Effector_Cinema");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FLOAT_EQ(param(runs[0], "value"), 0.5f);
    EXPECT_EQ(calls.count("bloomeffect_composite"), 0u) << "bloom 0 is skipped";

    s.bloomValue = -0.4f;
    KernelCalls again;
    (void)renderer.renderEffects(photo, s);
    // The look gets stronger with the size of bloom, whatever its sign: 0.5 + 0.4 / 2 = 0.7. at(0)
    // throws if the look did not run, which fails the test instead of reading past the end.
    EXPECT_FLOAT_EQ(param(again.of("Kiplo_Effector_Cinema").at(0), "value"), 0.7f);
}

TEST_F(RenderChainTest, TheOverlayFollowsTheFilmAndTheFrameComesLast)
{
    const auto presets = ImageEffectPreset::makeList();
    ImageEditSettings s = plain();
    s.grainValue = 0.3f;
    s.bloomValue = 0.3f;
    s.toneValue = 0.3f;
    s.preset = ImageEffectPreset::restorable(presets, "CINEMA");
    s.overlay = std::make_shared<MarkerPrint>("overlay");
    s.frame = std::make_shared<MarkerPrint>("frame");
    KernelCalls calls;
    (void)renderer.renderEffects(photo, s);
    // The same list serves as filter and as expected order, so each of these steps must run
    // exactly once and in this sequence; other reported steps are ignored.
    EXPECT_EQ(order(calls, {"applyFilm", "print:overlay", "Kiplo_Effector_Cinema", "bloomeffect_composite",
                            "toneOverlay", "VideoEditFilmGrain", "print:frame"}),
              (std::vector<std::string>{"applyFilm", "print:overlay", "Kiplo_Effector_Cinema", "bloomeffect_composite",
                                        "toneOverlay", "VideoEditFilmGrain", "print:frame"}));
}

TEST_F(RenderChainTest, TheGlitchSplitsTheColourChannelsSideways)
{
    // A white bar on black: the red moves one way, the blue the other, the green stays.
    const gpu::Image bar = kiplo::testing::makeImage(200, 4, [](int x, int) {
        // The bar covers columns 90 to 109.
        const float v = (x >= 90 && x < 110) ? 1.0f : 0.0f;
        return kiplo::testing::Rgba4{v, v, v, 1};
    }, true);
    // The shift is the ratio times the width: 0.05 × 200 = 10 px.
    const auto out = kiplo::testing::render(gpu::Kernel::named("ColorGlitch").apply(bar, {{"ratio", 0.05f}}));
    ASSERT_FALSE(out.empty());
    // Column 85 lies left of the bar, but its red is read from column 95, inside it; the green,
    // read in place, stays black.
    EXPECT_NEAR(out(85, 2, 0), 1.0f, 1e-4f) << "red read 10 px to the right";
    EXPECT_NEAR(out(85, 2, 1), 0.0f, 1e-4f);
    // The mirror case: blue at 115 is read from 105, inside the bar, while red is read from 125,
    // outside it.
    EXPECT_NEAR(out(115, 2, 2), 1.0f, 1e-4f) << "blue read 10 px to the left";
    EXPECT_NEAR(out(115, 2, 0), 0.0f, 1e-4f);
    EXPECT_NEAR(out(100, 2, 1), 1.0f, 1e-4f);
}

TEST(ColorGlitchKernel, StreamsTheSameSplitAsTheClipGlitch)
{
    const gpu::Image image = kiplo::testing::colourfulImage(301, 17);
    // The ratios cover no shift, shifts by a fraction of a pixel (0.006 × 301 is about 1.8 px),
    // the opposite direction, and one of about 180 px, more than half the width, where many reads
    // fall outside the image.
    for (const float ratio : {0.0f, 0.006f, 0.0173f, -0.02f, 0.6f}) {
        const auto streamed = kiplo::testing::render(gpu::Kernel::named("ColorGlitch").apply(image, {{"ratio", ratio}}));
        const auto rows = kiplo::testing::render(gpu::Kernel::named("VideoEffectShader_Glitch").apply(image, {{"ratio", ratio}}));
        ASSERT_FALSE(streamed.empty());
        EXPECT_LT(streamed.maxDifference(rows), 1e-5f) << ratio;
    }
}

TEST(ImageEffectPresets, TheTableInOrderWithANewLookEach)
{
    const auto a = ImageEffectPreset::makeList();
    const auto b = ImageEffectPreset::makeList();
    // Must hold before the loop, which indexes names and b by the size of a.
    ASSERT_EQ(a.size(), 18u);
    const char* names[] = {"NONE", "DAY", "CINEMA", "NAGATIVE", "DICA", "POLAROID", "TEAL", "GLOW", "HALO",
                           "VHS", "90's Cam", "LALA", "8mm", "16mm", "BW", "WEDDING", "SUNSET", "90's"};
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->name, names[i]);
        // CINEMA (2) to BW (14) carry a look; NONE, DAY, WEDDING, SUNSET and 90's have strengths
        // only.
        const bool hasLook = i >= 2 && i <= 14;
        EXPECT_EQ(bool(a[i]->cinemaEffect), hasLook) << names[i];
        if (hasLook) {
            EXPECT_NE(a[i]->cinemaEffect, b[i]->cinemaEffect) << "a new look per preset";
        }
    }
    EXPECT_EQ(a[2]->cinemaEffect->typeName(), "Kiplo_Effector_Cinema");
    EXPECT_EQ(a[3]->cinemaEffect->typeName(), "Kiplo_Effector_Nagative");
    EXPECT_EQ(a[10]->cinemaEffect->typeName(), "Kiplo_Effector_90cam");
    EXPECT_FLOAT_EQ(a[2]->bloom, 0.25f);
    EXPECT_FLOAT_EQ(a[11]->tone, -0.75f);
    const auto& n = *a[17];
    // Compared by position and exactly, so both lists must keep the same field order.
    EXPECT_EQ(std::vector<float>({n.grain, n.bloom, n.vintage, n.tone, n.blend, n.glitch, n.bright, n.blur}),
              std::vector<float>({0.4f, 0.5f, 0.5f, -0.2f, 0.2f, 0.2f, -0.1f, 0.3f}));
    const auto& sunset = *a[16];
    EXPECT_EQ(std::vector<float>({sunset.grain, sunset.bloom, sunset.vintage, sunset.tone, sunset.blend, sunset.bright}),
              std::vector<float>({0.3f, 0.2f, 0.2f, -0.6f, 0.6f, -0.2f}));
    EXPECT_FALSE(ImageEffectPreset::restorable(a, "DAY")) << "no look: never restored";
    // The name must match in case too.
    EXPECT_FALSE(ImageEffectPreset::restorable(a, "cinema"));
    // The result is the very entry of the list passed in, not a copy.
    EXPECT_EQ(ImageEffectPreset::restorable(a, "LALA"), a[11]);
}
