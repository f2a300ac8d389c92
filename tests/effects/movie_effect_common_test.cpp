// The film-look base and its shared passes.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/Kiplo_Effector.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <gtest/gtest.h>

#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Checks the shared film-look passes with small synthetic images, partly by their pixels and
// partly by the GPU kernel calls they cause. A skipped pass is recognised by getting the very same
// image back, a pass that ran by its recorded parameters or its output. The call recorder has to
// exist before the pass it observes, and because parameters are variants, std::get also fails when
// a value has the wrong type. The small look declared here hands images on and counts its calls,
// which lets the base class's counter and reset be observed without shader work.
class Kiplo_Effector_VHS : public Kiplo_Effector {
public:
    gpu::Image apply(const gpu::Image& image, float) override
    {
        // The override does not call the base apply, so it has to raise the inherited counter
        // itself to give resetClipState something to clear.
        ++effectCount;
        return image;
    }
};

// The base second is a multiple of 60, so the argument counts from the start of a minute and 65
// lands on second 5 of the next one. The grain time test depends on this.
std::chrono::system_clock::time_point atSecond(int second)
{
    // 2026-01-01 00:00:00 UTC plus `second` seconds.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1767225600 + second));
}

} // namespace

TEST(Kiplo_Effector, BaseStateAndOperations)
{
    Kiplo_Effector_VHS look;
    // The look does not override typeName, yet its own class name comes back, without the
    // enclosing namespace.
    EXPECT_EQ(look.typeName(), "Kiplo_Effector_VHS");
    EXPECT_EQ(Kiplo_Effector().typeName(), "Kiplo_Effector");
    EXPECT_EQ(look.effectCount, 0);
    EXPECT_FALSE(look._isPhoto);
    EXPECT_FALSE(look.lookupImage.has_value());
    EXPECT_EQ(look.glitterEffect.frameInterval, 3);
    EXPECT_EQ(look.glitterEffect.frameCounter, 0);
    EXPECT_TRUE(look.glitterEffect.cachedStarPositions.empty());
    EXPECT_FALSE(look.glitterEffect.glowKernel.isNull());
    EXPECT_FALSE(look.glitterEffect.test.isNull());

    // resetClipState of a look that does not override it: only the counter goes back.
    const gpu::Image img = colourfulImage(8, 8);
    // Two calls bring the counter to 2, so the 0 expected after the reset is a real change and not
    // the starting value.
    look.apply(img, 1);
    look.apply(img, 1);
    look.vintage = 0.4f;
    look.bloom = 0.3f;
    look.tone = 0.2f;
    look._isPhoto = true;
    look.resetClipState();
    EXPECT_EQ(look.effectCount, 0);
    EXPECT_EQ(look.vintage, 0.4f);
    EXPECT_EQ(look.bloom, 0.3f);
    EXPECT_EQ(look.tone, 0.2f);
    EXPECT_TRUE(look._isPhoto);

    // The base apply hands the image on.
    Kiplo_Effector base;
    // Equal identity is stricter than equal pixels: it shows that the base class built no new
    // image, whatever the strength.
    EXPECT_EQ(base.apply(img, 0.7f).identity(), img.identity());
}

TEST(Kiplo_Effector, LutIsLoadedOncePerLookAndRetriedWhileMissing)
{
    const gpu::Image img = colourfulImage(16, 16);
    Kiplo_Effector look;
    // Missing: the image comes back and nothing is kept.
    EXPECT_EQ(look.applyLut(img, "no_such_table.jpg", 0.5f).identity(), img.identity());
    // A failed load must leave this empty, because a filled value makes later calls reuse the
    // table. The next call then succeeds on the same object.
    EXPECT_FALSE(look.lookupImage.has_value());
    // Present: loaded and applied.
    const Pixels dica = render(look.applyLut(img, "kiplo_lut_dica.jpg", 1.0f));
    ASSERT_TRUE(look.lookupImage.has_value());
    EXPECT_GT(dica.maxDifference(render(img)), 0.01f);
    // Intensity follows every call; the table stays the first one loaded.
    EXPECT_EQ(look.applyLut(img, "kiplo_lut_dica.jpg", 0.0f).identity(), img.identity());
    // The second file name has no effect once a table is held. A look cannot switch tables just by
    // passing another name.
    EXPECT_EQ(render(look.applyLut(img, "kiplo_lut_emerald.jpg", 1.0f)).data, dica.data);
}

// The expected value is the second of the minute modulo 24, plus 1, so it runs from 1 to 24:
// second 30 gives 6 + 1 = 7 and second 59 gives 11 + 1 = 12. The 65-second case separates this
// from counting since the epoch: it gives 5 + 1 = 6, where 65 % 24 + 1 would be 18.
TEST(Kiplo_MovieEffect_Common, FilmGrainTimeFollowsTheWallClockSecond)
{
    const struct {
        int second;
        int64_t time;
    } cases[] = {{0, 1}, {23, 24}, {24, 1}, {30, 7}, {59, 12}, {60 + 5, 6}};
    Kiplo_MovieEffect_Common common;
    const gpu::Image img = colourfulImage(16, 9);
    for (const auto& c : cases) {
        // A new recorder per case keeps indexes 0 and 1 tied to the two runs of this case.
        KernelCalls calls;
        // The lambda holds a reference to the loop variable, so it must be replaced in the next
        // round before the grain pass runs again.
        common.clock = [&] { return atSecond(c.second); };
        common.applyFilmGrain(img, 0.5f);
        // Fractions of a second are cut off, not rounded: 999 ms later the grain time has to be
        // unchanged.
        common.clock = [&] { return atSecond(c.second) + std::chrono::milliseconds(999); };
        common.applyFilmGrain(img, 0.5f);
        const auto runs = calls.of("Kiplo_ColorGrain");
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(std::get<int64_t>(runs[0].params.at("time")), c.time) << c.second;
        EXPECT_EQ(std::get<int64_t>(runs[1].params.at("time")), c.time) << c.second;
    }
}

// The expected radii fit (0.4 + x) × longer side / 3840. For 1080 × 1920 at x = 0.5 that is 0.9 ×
// 0.5 = 0.45; using the width instead would give about 0.25.
TEST(Kiplo_MovieEffect_Common, FilmGrainRadiusScalesWithTheLongerSide)
{
    const struct {
        double w, h;
        float x;
        float radius;
    } cases[] = {
        {3840, 2160, 1.0f, 1.4f},
        {1920, 1080, 0.0f, 0.2f},
        {1080, 1920, 0.5f, 0.45f},
    };
    for (const auto& c : cases) {
        const gpu::Image img = gpu::Image::solid({0.5f, 0.5f, 0.5f, 1}, {c.w, c.h});
        // The parameter builder is static and takes the time directly, so these large frames need
        // neither a replaced clock nor a render.
        const auto p = Kiplo_MovieEffect_Common::filmGrainParams(img, c.x, atSecond(0));
        EXPECT_FLOAT_EQ(std::get<float>(p.at("radius")), c.radius) << c.w << "x" << c.h;
        EXPECT_EQ(std::get<uint64_t>(p.at("width")), uint64_t(c.w));
        EXPECT_EQ(std::get<uint64_t>(p.at("height")), uint64_t(c.h));
    }
    // The grain is visible and keeps the size.
    Kiplo_MovieEffect_Common common;
    const gpu::Image grey = flatImage(64, 36, {0.5f, 0.5f, 0.5f, 1});
    const Pixels out = render(common.applyFilmGrain(grey, 1.0f));
    EXPECT_EQ(out.width, 64);
    EXPECT_GT(out.maxDifference(render(grey)), 0.01f);
}

TEST(Kiplo_MovieEffect_Common, ZeroStrengthsSkipTheirPass)
{
    Kiplo_MovieEffect_Common common;
    const gpu::Image img = colourfulImage(16, 16);
    KernelCalls calls;
    LogCapture log;
    EXPECT_EQ(common.applyCinema(img, 0).identity(), img.identity());
    EXPECT_EQ(common.bloomComposite(img, 0).identity(), img.identity());
    EXPECT_EQ(common.applyHalation(img, {1, 0.5, 0.2, 1}, 0).identity(), img.identity());
    // The strength is logged even when the pass is skipped, so the line must appear at 0 too.
    EXPECT_TRUE(log.contains("getHalation : 0.0"));
    // Counts cannot be negative, so a sum of 0 proves that each of the three kernels stayed idle.
    EXPECT_EQ(calls.count("VideoEditorShader_Cinema") + calls.count("bloomeffect_composite") +
                  calls.count("Kiplo_Shader_DetectBright"),
              0u);
    // A negative bloom strength is not skipped.
    const gpu::Image negative = common.bloomComposite(img, -1);
    const auto bloom = calls.of("bloomeffect_composite");
    ASSERT_EQ(bloom.size(), 1u);
    const auto& u = std::get<gpu::Bytes>(bloom[0].params.at("uniforms"));
    // The block is four 32-bit floats, read at byte offsets 0, 4, 8 and 12. Reordering or resizing
    // them would break the layout the kernel receives.
    ASSERT_EQ(u.data.size(), 16u);
    EXPECT_FLOAT_EQ(*u.floatAt(0), 1.0f);
    EXPECT_FLOAT_EQ(*u.floatAt(4), -2.0f);
    EXPECT_FLOAT_EQ(*u.floatAt(8), 1.0f);
    EXPECT_FLOAT_EQ(*u.floatAt(12), -1.0f);
    // A half-float target can hold values outside 0 to 1, which a negative strength may produce;
    // an 8-bit one would clamp them.
    EXPECT_EQ(bloom[0].format, gpu::PixelFormat::RGBA16F);
    EXPECT_TRUE(render(negative).allFinite());
}

TEST(Kiplo_MovieEffect_Common, CinemaDarkensTheEdges)
{
    Kiplo_MovieEffect_Common common;
    const gpu::Image grey = flatImage(64, 36, {0.5f, 0.5f, 0.5f, 1});
    const Pixels out = render(common.applyCinema(grey, 1.0f));
    // The input is uniform, so a difference between corner and centre can come only from the pass.
    EXPECT_LT(out.luma(0, 0), out.luma(32, 18) - 0.1f);
}

TEST(Kiplo_MovieEffect_Common, HalationGlowsAroundHighlightsInItsColour)
{
    Kiplo_MovieEffect_Common common;
    const gpu::Image img = brightSpot(320, 240);
    KernelCalls calls;
    const gpu::Image out = common.applyHalation(img, {1.0, 0.3, 0.1, 1}, 0.6f);
    // Detection and glow run on the 600-pixel copy; the result has the full size.
    ASSERT_EQ(calls.count("Kiplo_Shader_DetectBright"), 1u);
    // The source is 320 wide, so the working copy is enlarged here: 600 is a fixed working width,
    // not an upper limit.
    EXPECT_EQ(calls.of("Kiplo_Shader_DetectBright")[0].inputWidth, 600);
    EXPECT_EQ(calls.of("VideoEditorShader_StarGlow")[0].inputWidth, 600);
    EXPECT_FLOAT_EQ(std::get<float>(calls.of("VideoEditorShader_StarGlow")[0].params.at("radius")), 0.6f);
    const Pixels p = render(out);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 240);
    EXPECT_TRUE(p.allFinite());
    // Beside the spot the background glows, reddish; far away it only takes the overall tone.
    const int bx = 160 + 20 + 8, by = 120;
    // Subtracting a far corner pixel removes the overall tone and leaves the local glow. The
    // tint's red is 1.0 and its blue 0.1, so the red rise must be clearly larger.
    const float red = p(bx, by, 0) - p(2, 2, 0), blue = p(bx, by, 2) - p(2, 2, 2);
    EXPECT_GT(red, 0.03f);
    EXPECT_GT(red, blue + 0.02f);
}

TEST(Kiplo_MovieEffect_Common, OverlayTint)
{
    Kiplo_MovieEffect_Common common;
    const gpu::Image grey = flatImage(20, 20, {0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(common.overlayTint(grey, {1, 0, 0, 1}, 0).identity(), grey.identity());
    const Pixels out = render(common.overlayTint(grey, {1, 0, 0, 1}, 1));
    ASSERT_EQ(out.width, 20);
    // Overlay of red on mid-grey: red up, green and blue down, everywhere.
    EXPECT_NEAR(out(19, 19, 0), 1.0f, 1e-5f);
    // Overlay at a base of 0.5 gives 2 × 0.5 × tint, hence 1 for red and 0 for green. Sampling
    // opposite corners shows that the tint covers the whole frame.
    EXPECT_NEAR(out(0, 0, 1), 0.0f, 1e-5f);
    const Pixels half = render(common.overlayTint(grey, {1, 0, 0, 1}, 0.5f));
    // Half strength lies midway between the grey and the full overlay: 0.5 + (1.0 - 0.5) × 0.5 =
    // 0.75.
    EXPECT_NEAR(half(5, 5, 0), 0.75f, 1e-5f);
}

TEST(ColourMatrixPasses, TealOrangeAndBleach)
{
    const gpu::Image grey = flatImage(4, 4, {0.5f, 0.5f, 0.5f, 1});
    const Pixels teal = render(Kiplo_Cinema_TealOrange::matrix(grey, 1));
    // On grey only the net gain of each channel shows: 0.5 × 1.05, 0.5 × 1.1 and 0.5 × 0.9.
    EXPECT_FLOAT_EQ(teal(1, 1, 0), 0.525f);
    EXPECT_FLOAT_EQ(teal(1, 1, 1), 0.55f);
    EXPECT_FLOAT_EQ(teal(1, 1, 2), 0.45f);
    EXPECT_EQ(render(Kiplo_Cinema_TealOrange::matrix(grey, 0)).data, render(grey).data);
    // Bleach: × 0.9, saturation 0.5 (grey stays), exposure 0.3, contrast 1.3.
    const float expected = (0.45f * std::pow(2.0f, 0.3f) - 0.5f) * 1.3f + 0.5f;
    // Worked through, 0.5 × 0.9 = 0.45, exposure lifts it to about 0.554, and contrast around 0.5
    // gives about 0.570. Contrast has to come last, since its pivot is fixed at 0.5.
    const Pixels bleach = render(Kiplo_Cinema_Bleach::matrix(grey));
    EXPECT_NEAR(bleach(2, 2, 0), expected, 1e-5f);
    // Colour is halved towards grey.
    const Pixels red = render(Kiplo_Cinema_Bleach::matrix(flatImage(4, 4, {0.6f, 0.2f, 0.2f, 1})));
    // The right side, about 0.576, is the red-green gap these steps would leave without
    // desaturation, so staying below it shows that the saturation step took part.
    EXPECT_LT(red(0, 0, 0) - red(0, 0, 1), (0.6f - 0.2f) * 0.9f * std::pow(2.0f, 0.3f) * 1.3f);
}

TEST(SharedPasses, FilmicKernelAndCentreBlend)
{
    const gpu::Image ramp = makeImage(5, 1, [](int x, int) {
        const float v = float(x) / 4.0f;
        return Rgba4{v, v, v, 1};
    }, true);
    EXPECT_EQ(render(applyFilmicKernel(ramp, 0)).data, render(ramp).data);
    // Pixel 1 of the ramp starts at 1 / 4 = 0.25, so the full-strength curve must darken this
    // tone.
    EXPECT_LT(render(applyFilmicKernel(ramp, 1))(1, 0, 0), 0.25f);

    // Fine stripes: blurred away outside the centre, kept inside.
    const gpu::Image stripes = makeImage(160, 90, [](int x, int) {
        const float v = x % 2 ? 0.9f : 0.1f;
        return Rgba4{v, v, v, 1};
    }, true);
    // The factor 12 undoes the scaling from a 1920-wide frame to this 160-wide one, leaving a blur
    // of 40 pixels.
    const Pixels out = render(applyCenterAreaBlend(stripes, scaledBlurRadius(stripes, 40.0f * 12), 0.4f));
    ASSERT_EQ(out.width, 160);
    // Neighbouring columns alternate between 0.1 and 0.9, so an untouched centre keeps their
    // difference of 0.8, while a blurred corner nearly loses it.
    EXPECT_NEAR(std::abs(out(80, 45, 0) - out(81, 45, 0)), 0.8f, 0.01f);
    EXPECT_LT(std::abs(out(2, 2, 0) - out(3, 2, 0)), 0.1f);
    EXPECT_FLOAT_EQ(scaledBlurRadius(gpu::Image::solid({}, {3840, 2160}), 10), 20.0f);
}

TEST(SharedPasses, HighlightShadowStepLiftsShadows)
{
    const gpu::Image img = makeImage(40, 20, [](int x, int) {
        return x < 20 ? Rgba4{0.1f, 0.1f, 0.1f, 1} : Rgba4{0.9f, 0.9f, 0.9f, 1};
    }, true);
    const gpu::Image out = applyHighlightShadowStep(img, 1.0f, 1.0f);
    EXPECT_NE(out.alphaType(), gpu::AlphaType::Premultiplied);
    const Pixels p = render(out);
    ASSERT_EQ(p.width, 40);
    // Both samples lie far from the edge at column 20. The dark side must rise by more than 0.01
    // while the bright side stays within 0.01.
    EXPECT_GT(p(2, 10, 0), 0.1f + 0.01f);
    EXPECT_NEAR(p(37, 10, 0), 0.9f, 0.01f);
}

TEST(Kiplo_MovieEffect_Common, HalationRunsItsStepsInOrder)
{
    const gpu::Image img = brightSpot(400, 300);
    const Rgba tint{1.0, 0.45, 0.2, 1};
    const float x = 0.5f;
    KernelCalls calls;
    const gpu::Image out = Kiplo_MovieEffect_Common().applyHalation(img, tint, x);
    const auto detect = calls.of("Kiplo_Shader_DetectBright");
    ASSERT_EQ(detect.size(), 1u);
    // These checks precede the rebuild below, which runs the same kernels while the recorder is
    // still alive.
    EXPECT_EQ(std::get<double>(detect[0].params.at("ratio")), 0.1);
    ASSERT_EQ(calls.count("VideoEditorShader_StarGlow"), 1u);

    using namespace gpu;
    // The expected picture is rebuilt by hand from the single filters. Their order matters:
    // detection sees a desaturated, darkened copy, and the tint is applied after the blur.
    Image small = resizeRenderImage(img, 600);
    small = vibrance(exposure(brightness(saturation(small, 0), -0.1f), -0.1f), 4.0f);
    Image glow = Kernel::named("Kiplo_Shader_DetectBright").apply(small, {{"ratio", 0.1}});
    glow = Kernel::named("VideoEditorShader_StarGlow").apply(glow, {{"radius", x}});
    glow = gaussianBlur(glow, 10 * x);
    glow = saturation(colorMatrix(glow, ColorMatrix::diagonal(1.0f, 0.45f, 0.2f)), 1 + 0.5f * x);
    // At x = 0.5 the glow is screened over the original at 0.2 + 0.3 = 0.5, followed by exposure
    // -0.05 and contrast 1.05.
    const Image expected = contrast(exposure(blend(glow, img, BlendMode::Screen, 0.2f + 0.6f * x), -0.1f * x), 1 + 0.1f * x);
    EXPECT_LT(render(out).maxDifference(render(expected)), 1e-5f);
}

TEST(SharedPasses, KernelParametersAndTypes)
{
    const gpu::Image img = colourfulImage(32, 18);
    KernelCalls calls;
    applyCenterAreaBlend(img, 3.0f, 0.45f);
    applyFilmicKernel(img, 0.3f);
    // A negative strength is neither skipped nor clamped; it must reach the kernel as -0.85.
    Kiplo_MovieEffect_Common().applyCinema(img, -0.85f);

    const auto blend = calls.of("Kiplo_Shader_BlendArea");
    ASSERT_EQ(blend.size(), 1u);
    EXPECT_EQ(std::get<double>(blend[0].params.at("centerX")), 0.5);
    EXPECT_EQ(std::get<double>(blend[0].params.at("centerY")), 0.5);
    EXPECT_EQ(std::get<float>(blend[0].params.at("scale")), 0.45f);
    // The ratio is width over height, 32 / 18 = 16 / 9, and has to be computed in double, because
    // the comparison is exact.
    EXPECT_EQ(std::get<double>(blend[0].params.at("aspectRatio")), 16.0 / 9.0);
    const auto filmic = calls.of("Kiplo_Shader_Filmic");
    ASSERT_EQ(filmic.size(), 1u);
    EXPECT_EQ(std::get<float>(filmic[0].params.at("radius")), 0.3f);
    const auto cinema = calls.of("VideoEditorShader_Cinema");
    ASSERT_EQ(cinema.size(), 1u);
    EXPECT_EQ(std::get<float>(cinema[0].params.at("radius")), -0.85f);
}
