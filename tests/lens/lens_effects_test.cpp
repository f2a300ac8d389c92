// The single-pass lens effects: the passes they run with which parameters, their skip rules,
// and what their kernels do to a picture.

#include "lens_test_support.h"
#include "TestSupport.h"

#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "lens/LensEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kiplo {
namespace {

using testing::floatParam;
using testing::KernelCalls;
using testing::Pixels;
using testing::render;

// Examines the lens effects from two sides. The LensEffectPasses tests record kernel runs with
// KernelCalls and compare their count, output format and parameters, while the LensEffectKernels
// tests render the result and measure its pixels. Most start from effectAt, which makes a fresh
// effect and sets its intensity before apply reads it. A skipped effect is recognised by a result
// with the input's identity, and a recorder has to exist before the apply it counts.
template <class T>
std::shared_ptr<T> effectAt(float intensity)
{
    auto e = std::make_shared<T>();
    e->intensity = intensity;
    return e;
}

gpu::Image photo(int w, int h) { return testing::colourfulImage(w, h); }

TEST(LensEffectPasses, EachEffectRunsItsKernelsWithParametersFromTheIntensity)
{
    // Only the passes and parameters listed here are compared. A kernel that runs in addition, or
    // a parameter left out of the list, does not fail the test.
    struct Expected {
        const char* kernel;
        std::vector<std::pair<const char*, float>> params;
        gpu::PixelFormat format;
    };
    struct Case {
        std::shared_ptr<LensEffectModel> effect;
        std::vector<Expected> passes;
    };
    // In the second Screw row the radius is (1 − 0.2) × 0.15 = 0.12; at full intensity that
    // product would be 0, and 0.03 is expected instead. The Vignette radius is 1.5 × the
    // intensity. The Bloom blur is 0.5 × 20 × 1920 / 1080 = 17.78. For TiltShift an intensity of
    // 0.002 still gives the mask a radius of 0.05.
    const Case cases[] = {
        {effectAt<LensEffectModel_Screw>(1.0f), {{"Lens_Screw", {{"radius", 0.03f}, {"blurAmount", 10.0f}}, gpu::PixelFormat::RGBA32F}}},
        {effectAt<LensEffectModel_Screw>(0.2f), {{"Lens_Screw", {{"radius", 0.8f * 0.15f}, {"blurAmount", 2.0f}}, gpu::PixelFormat::RGBA32F}}},
        {effectAt<LensEffectModel_Barrel>(0.7f), {{"Lens_Barrel", {{"radius", 0.7f}}, gpu::PixelFormat::BGRA8}}},
        {effectAt<LensEffectModel_Fisheye>(0.4f), {{"Lens_Fisheye", {{"radius", 0.4f}}, gpu::PixelFormat::BGRA8}}},
        {effectAt<LensEffectModel_Reverse>(0.6f), {{"Lens_Reverse", {{"radius", 0.6f}}, gpu::PixelFormat::BGRA8}}},
        {effectAt<LensEffectModel_Vignette>(0.6f), {{"VideoEditorShader_Cinema", {{"radius", 0.6f * 1.5f}}, gpu::PixelFormat::RGBA32F}}},
        {effectAt<LensEffectModel_Halation>(0.5f),
         {{"Lens_Glow", {{"radius", 0.1f}}, gpu::PixelFormat::RGBA32F},
          {"Common_Halation_RED", {{"radius", 0.6f}}, gpu::PixelFormat::BGRA8}}},
        {effectAt<LensEffectModel_Bloom>(0.5f),
         {{"Lens_Glow", {{"radius", 0.25f}}, gpu::PixelFormat::RGBA32F},
          {"Lens_Bloom", {{"threshold", 0.4f}, {"intensity", 0.2f}, {"blurSize", 10.0f}}, gpu::PixelFormat::BGRA8},
          {"GaussianBlur", {{"radius", 0.5f * 20.0f * 1920.0f / 1080.0f}}, gpu::PixelFormat::RGBA32F},
          {"Blend", {{"intensity", 0.5f}}, gpu::PixelFormat::RGBA32F}}},
        {effectAt<LensEffectModel_TiltShift>(0.002f),
         {{"GaussianBlur", {{"radius", 1920.0f / 1080.0f * 2.01f}}, gpu::PixelFormat::RGBA32F},
          {"Lens_TiltShift", {{"radius", 0.05f}}, gpu::PixelFormat::BGRA8}}},
    };
    // In this portrait size the longer side differs from 1080, so a blur that forgets the factor
    // 1920 / 1080 gives a visibly wrong radius.
    const gpu::Image input = photo(1080, 1920);
    for (const auto& c : cases) {
        // A recorder per case starts from zero, so the check for exactly one run is not disturbed
        // by the cases before it.
        KernelCalls calls;
        const gpu::Image out = c.effect->apply(input);
        EXPECT_EQ(out.pixelWidth(), 1080) << c.effect->name();
        EXPECT_EQ(out.pixelHeight(), 1920) << c.effect->name();
        for (const auto& pass : c.passes) {
            const auto runs = calls.of(pass.kernel);
            // This has to stop the test when the count is wrong, since the lines below read the
            // first run.
            ASSERT_EQ(runs.size(), 1u) << c.effect->name() << " " << pass.kernel;
            EXPECT_EQ(runs[0].format, pass.format) << c.effect->name() << " " << pass.kernel;
            for (const auto& [name, value] : pass.params)
                EXPECT_NEAR(floatParam(runs[0], name), value, 1e-4f) << c.effect->name() << " " << pass.kernel << " " << name;
        }
    }
}

// CameraEffect_8mm takes the time as an argument, so the grain phase can be fixed here. The lens
// wrapper reads a clock, and for it only the range of the phase can be checked.
TEST(LensEffectPasses, EightMillimetreRunsItsGrainAndBlurFromTheTimeAndTheLongerSide)
{
    struct Case {
        float intensity;
        int64_t timeMs;
        int width, height;
        int64_t time;
        float radius, blur;
    };
    // g = longer side / 1920.
    const Case cases[] = {
        {0.5f, 1'699'999'999'992 + 23, 1080, 1920, 24, 0.2f + 0.25f, 0.2f},
        {1.0f, 1'699'999'999'992 + 24, 3840, 2160, 1, 2 * (0.2f + 0.5f), 0.8f},
        {0.0f, 47, 960, 540, 24, 0.1f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        KernelCalls calls;
        const gpu::Image out = CameraEffect_8mm().apply(photo(c.width, c.height), c.intensity, c.timeMs);
        const auto grain = calls.of("Dica_ColorGrain");
        ASSERT_EQ(grain.size(), 1u);
        // std::get throws when the parameter holds another type, so these lines fix the integer
        // types as well as the values: signed for the time, unsigned for the sides.
        EXPECT_EQ(std::get<int64_t>(grain[0].params.at("time")), c.time);
        EXPECT_NEAR(floatParam(grain[0], "radius"), c.radius, 1e-5f);
        EXPECT_EQ(std::get<uint64_t>(grain[0].params.at("width")), uint64_t(c.width));
        EXPECT_EQ(std::get<uint64_t>(grain[0].params.at("height")), uint64_t(c.height));
        EXPECT_EQ(grain[0].format, gpu::PixelFormat::BGRA8);
        // The blur pass is expected even at intensity 0, where it runs with radius 0.
        ASSERT_EQ(calls.count("GaussianBlur"), 1u);
        EXPECT_NEAR(floatParam(calls.of("GaussianBlur")[0], "radius"), c.blur, 1e-5f);
        for (const char* idle : {"Kiplo_Shader_VhsLine", "VideoEffectShader_Glitch", "VideoEditFilmGrain"})
            EXPECT_EQ(calls.count(idle), 0u) << idle << " is made but never runs";
        EXPECT_EQ(out.pixelWidth(), c.width);
        EXPECT_EQ(out.pixelHeight(), c.height);
    }
    // The lens takes its time from the clock: the grain changes from one apply to the next.
    LensEffectModel_8mm lens;
    KernelCalls calls;
    lens.apply(photo(64, 48));
    ASSERT_EQ(calls.count("Dica_ColorGrain"), 1u);
    const int64_t t = std::get<int64_t>(calls.of("Dica_ColorGrain")[0].params.at("time"));
    EXPECT_GE(t, 1);
    EXPECT_LE(t, 24);
    // An empty image has no sides to derive a scale from and comes back empty.
    EXPECT_TRUE(lens.apply(gpu::Image()).isEmpty());
}

TEST(LensEffectPasses, BloomBlurGrowsWithTheLongerSideAndSoftLightsTheBloom)
{
    KernelCalls calls;
    effectAt<LensEffectModel_Bloom>(0.5f)->apply(photo(1080, 1920));
    ASSERT_EQ(calls.count("GaussianBlur"), 1u);
    EXPECT_NEAR(floatParam(calls.of("GaussianBlur")[0], "radius"), 17.78f, 0.01f);
    const auto blend = calls.of("Blend")[0];
    // The blend mode travels as an integer parameter, so the enum value is converted to the same
    // type before comparing.
    EXPECT_EQ(std::get<int64_t>(blend.params.at("mode")), int64_t(gpu::BlendMode::SoftLight));
}

TEST(LensEffectPasses, TiltShiftBlursByTheHeightAndSkipsAtATinyIntensity)
{
    // A landscape picture separates the height from the longer side: 3024 / 1080 × 2.01 = 5.63,
    // while the width would give 7.50.
    const gpu::Image big = gpu::Image::solid({0.4f, 0.5f, 0.6f, 1}, {4032, 3024});
    {
        KernelCalls calls;
        // 0.001 itself is still skipped and 0.0011 below is not, which pins the boundary on both
        // sides.
        EXPECT_EQ(effectAt<LensEffectModel_TiltShift>(0.001f)->apply(big).identity(), big.identity());
        EXPECT_EQ(calls.count("Lens_TiltShift"), 0u);
    }
    {
        KernelCalls calls;
        effectAt<LensEffectModel_TiltShift>(0.0011f)->apply(big);
        EXPECT_EQ(calls.count("Lens_TiltShift"), 1u);
    }
    // The earlier recorders ended with their blocks, so this one holds a single TiltShift run and
    // its first entry is the right one.
    KernelCalls calls;
    const gpu::Image out = effectAt<LensEffectModel_TiltShift>(0.002f)->apply(big);
    EXPECT_NEAR(floatParam(calls.of("GaussianBlur")[0], "radius"), 5.63f, 0.005f);
    EXPECT_FLOAT_EQ(floatParam(calls.of("Lens_TiltShift")[0], "radius"), 0.05f);
    EXPECT_EQ(out.pixelWidth(), 4032);
    EXPECT_EQ(out.pixelHeight(), 3024);
}

// Unlike TiltShift, this effect has no small range that counts as off: 0.0001 already runs the
// kernel, and only zero returns the input.
TEST(LensEffectPasses, NeutralDensityRunsForAnyIntensityButZero)
{
    const gpu::Image input = photo(16, 12);
    {
        KernelCalls calls;
        EXPECT_EQ(effectAt<LensEffectModel_ND>(0.0f)->apply(input).identity(), input.identity());
        EXPECT_EQ(calls.count("ndfilter_enhanced"), 0u);
    }
    KernelCalls calls;
    const gpu::Image out = effectAt<LensEffectModel_ND>(0.0001f)->apply(input);
    ASSERT_EQ(calls.count("ndfilter_enhanced"), 1u);
    const auto call = calls.of("ndfilter_enhanced")[0];
    EXPECT_EQ(call.format, gpu::PixelFormat::RGBA16F);
    const auto& uniforms = std::get<gpu::Bytes>(call.params.at("uniforms"));
    // The block is two packed floats, the intensity at byte 0 and a constant 2 at byte 4. The size
    // check comes first because the reads below dereference what floatAt returns.
    ASSERT_EQ(uniforms.data.size(), 8u);
    EXPECT_EQ(*uniforms.floatAt(0), 0.0001f);
    EXPECT_EQ(*uniforms.floatAt(4), 2.0f);
    EXPECT_NE(out.identity(), input.identity());
}

// The base class is included because its apply is what an effect gets when it brings no processing
// of its own.
TEST(LensEffectPasses, MacroAndTheBaseHandTheVeryInputBack)
{
    const gpu::Image input = photo(8, 8);
    for (const auto& e : std::vector<std::shared_ptr<LensEffectModel>>{effectAt<LensEffectModel_Macro>(1.0f),
                                                                       effectAt<LensEffectModel>(1.0f)})
        EXPECT_EQ(e->apply(input).identity(), input.identity()) << e->name();
}

// --- what the kernels draw ------------------------------------------------------------------

double meanLuma(const Pixels& p)
{
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            sum += p.luma(x, y);
    // The width is widened to double before the multiplication, so the pixel count cannot overflow
    // an int. A picture without pixels would divide zero by zero.
    return sum / (double(p.width) * p.height);
}

TEST(LensEffectKernels, NeutralDensityDarkensMoreAsTheIntensityGrows)
{
    const gpu::Image input = photo(32, 24);
    const Pixels in = render(input);
    // Starting from the input means that even the weakest setting, 0.1, has to darken every
    // sampled channel. The comparison is strict, so the photo must not contain a zero there.
    Pixels previous = in;
    for (float i : {0.1f, 0.4f, 0.7f, 1.0f}) {
        const Pixels out = render(effectAt<LensEffectModel_ND>(i)->apply(input));
        for (int y = 0; y < in.height; y += 3)
            for (int x = 0; x < in.width; x += 3)
                for (int c = 0; c < 3; ++c)
                    EXPECT_LT(out(x, y, c), previous(x, y, c)) << i << " " << x << "," << y << " " << c;
        // After the last round this holds the render at intensity 1.0, which the mean below uses:
        // two stops are a factor of 2⁻² = 0.25.
        previous = out;
    }
    // Two stops at full strength.
    EXPECT_NEAR(meanLuma(previous) / meanLuma(in), 0.25, 0.03);
}

TEST(LensEffectKernels, VignetteDarkensTheCornersOnly)
{
    // Odd sides put pixel (30, 20) exactly in the middle, where the vignette must leave the grey
    // untouched.
    const gpu::Image grey = testing::flatImage(61, 41, {0.5f, 0.5f, 0.5f, 1});
    const Pixels out = render(effectAt<LensEffectModel_Vignette>(1.0f)->apply(grey));
    EXPECT_NEAR(out.luma(30, 20), 0.5f, 1.0f / 255);
    for (auto [x, y] : {std::pair{0, 0}, {60, 0}, {0, 40}, {60, 40}})
        EXPECT_LT(out.luma(x, y), 0.3f) << x << "," << y;
    // (15, 10) lies halfway between the corner and the centre; the comparison shows that the
    // darkening grows outwards.
    EXPECT_LT(out.luma(0, 0), out.luma(15, 10));
}

TEST(LensEffectKernels, DistortionsKeepTheCentrePixelAndMoveTheRest)
{
    // A checkerboard of 3-pixel squares with odd sides, so one pixel sits exactly at the centre.
    const gpu::Image checker = testing::makeImage(
        63, 45, [](int x, int y) {
            // The centre pixel (31, 22) is the middle of its own square, which covers columns 30
            // to 32 and rows 21 to 23, so a tiny sampling offset still reads the same colour. Blue
            // runs opposite to red and green.
            const float v = ((x / 3 + y / 3) % 2) ? 0.9f : 0.1f;
            return testing::Rgba4{v, v * 0.8f, 1 - v, 1};
        },
        true);
    const Pixels in = render(checker);
    for (const auto& effect : std::vector<std::shared_ptr<LensEffectModel>>{
             effectAt<LensEffectModel_Barrel>(1.0f), effectAt<LensEffectModel_Fisheye>(1.0f),
             effectAt<LensEffectModel_Reverse>(1.0f)}) {
        const Pixels out = render(effect->apply(checker));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out(31, 22, c), in(31, 22, c), 1.0f / 255) << effect->name();
        // Crossing from one square to the next changes red by 0.8, so a difference above 0.5 means
        // that pixels really moved and were not merely softened.
        EXPECT_GT(out.maxDifference(in), 0.5f) << effect->name();
        // At intensity 0 the picture stays as it is.
        effect->intensity = 0.0f;
        EXPECT_LT(render(effect->apply(checker)).maxDifference(in), 1.0f / 255) << effect->name();
    }
}

TEST(LensEffectKernels, BarrelPartsTheColoursTowardsTheEdges)
{
    // A white square on black: near the edge the red and blue outlines no longer coincide.
    const gpu::Image square = testing::makeImage(
        101, 101, [](int x, int y) {
            // The square lies to the right of the centre column 50, because a shift between the
            // colours is hard to see where the distortion is weakest.
            const bool in = x >= 70 && x < 90 && y >= 40 && y < 60;
            return testing::Rgba4{in ? 1.0f : 0.0f, in ? 1.0f : 0.0f, in ? 1.0f : 0.0f, 1};
        },
        true);
    const Pixels out = render(effectAt<LensEffectModel_Barrel>(1.0f)->apply(square));
    // Takes the largest gap between red and blue along row 50, which cuts through the square. In
    // the source both channels are equal, so the value would be 0 without the distortion.
    float split = 0;
    for (int x = 60; x < 101; ++x)
        split = std::max(split, std::abs(out(x, 50, 0) - out(x, 50, 2)));
    EXPECT_GT(split, 0.3f);
}

TEST(LensEffectKernels, TiltShiftKeepsTheMiddleRowsSharpAndBlursTheTopAndBottom)
{
    // Fine vertical stripes: sharp rows keep their contrast, blurred rows lose it.
    const int w = 64, h = 120;
    const gpu::Image stripes = testing::makeImage(
        w, h, [](int x, int) {
            const float v = (x % 2) ? 0.75f : 0.25f;
            return testing::Rgba4{v, v, v, 1};
        },
        true);
    auto effect = effectAt<LensEffectModel_TiltShift>(1.0f);
    const Pixels out = render(effect->apply(stripes));
    // The effect also raises the contrast by 1.2, so its sharp rows have to be compared with
    // contrasted stripes; the plain stripes would differ even where nothing is blurred.
    const Pixels sharp = render(gpu::contrast(stripes, 1.2f));
    // Columns 31 and 32 are an odd and an even one, so their difference is the full stripe
    // contrast, 0.5 in the source. Blurring the stripes together brings it towards 0.
    auto swing = [&](const Pixels& p, int y) { return std::abs(p(31, y, 1) - p(32, y, 1)); };
    EXPECT_NEAR(swing(out, h / 2), swing(sharp, h / 2), 1.5f / 255);
    // Rows 2 and h − 3 are both the third from their edge, so the two checks also ask for the same
    // blur at the top and the bottom.
    EXPECT_LT(swing(out, 2), 0.2f * swing(sharp, 2));
    EXPECT_LT(swing(out, h - 3), 0.2f * swing(sharp, h - 3));
}

TEST(LensEffectKernels, ScrewKeepsTheCentreAndSwirlsTheEdges)
{
    const int w = 96, h = 96;
    // Radial spokes: a swirl blur smears them around the centre.
    const gpu::Image spokes = testing::makeImage(
        w, h, [](int x, int y) {
            // The sine completes 48 periods round the circle, giving 48 bright and 48 dark spokes.
            // They are constant along the radius, so only a blur that turns around the centre
            // mixes them.
            const float a = std::atan2(float(y) - 48, float(x) - 48);
            const float v = std::sin(a * 48) > 0 ? 0.9f : 0.1f;
            return testing::Rgba4{v, v, v, 1};
        },
        true);
    const Pixels in = render(spokes);
    const Pixels out = render(effectAt<LensEffectModel_Screw>(1.0f)->apply(spokes));
    // No rotation moves the centre itself, so its samples all fall on the same pixel and the
    // tolerance can be tight.
    EXPECT_NEAR(out(48, 48, 0), in(48, 48, 0), 1e-3f);
    // In a corner the spokes melt towards grey.
    float inSwing = 0, outSwing = 0;
    // Each sample measures the distance from mid grey, which is 0.4 for both 0.9 and 0.1 in the
    // source. After the blur the largest distance along this strip has to be below 60 % of that.
    for (int x = 2; x < 14; ++x) {
        inSwing = std::max(inSwing, std::abs(in(x, 4, 0) - 0.5f));
        outSwing = std::max(outSwing, std::abs(out(x, 4, 0) - 0.5f));
    }
    EXPECT_GT(inSwing, 0.35f);
    EXPECT_LT(outSwing, 0.6f * inSwing);
}

TEST(LensEffectKernels, GlowAndBloomSpreadLightAroundHighlightsOnly)
{
    // A white lamp of radius 8 on a dim ground.
    const gpu::Image lamp = testing::makeImage(
        240, 180, [](int x, int y) {
            const float v = std::hypot(float(x) - 120, float(y) - 90) < 8 ? 1.0f : 0.2f;
            return testing::Rgba4{v, v, v, 1};
        },
        true);
    const Pixels in = render(lamp);
    for (const char* kernel : {"Lens_Glow", "Lens_Bloom"}) {
        // The kernels are called directly, without the effects around them, so the later blur and
        // blend passes of Bloom cannot account for the light found beside the lamp.
        const gpu::Params params = std::string(kernel) == "Lens_Glow"
                                       ? gpu::Params{{"radius", 0.5f}}
                                       : gpu::Params{{"threshold", 0.6f}, {"intensity", 0.4f}, {"blurSize", 20.0f}};
        const Pixels out = render(gpu::Kernel::named(kernel).apply(lamp, params));
        // (120, 100) is 10 pixels below the centre of a lamp of radius 8, so any extra light there
        // has spread out of it.
        EXPECT_GT(out.luma(120, 100), in.luma(120, 100) + 0.02f) << kernel; // beside the lamp
        EXPECT_NEAR(out.luma(2, 2), in.luma(2, 2), 0.01f) << kernel;      // far away
    }
    // Zero strength copies; a value that is not finite fails the run.
    EXPECT_LT(render(gpu::Kernel::named("Lens_Glow").apply(lamp, {{"radius", 0.0f}})).maxDifference(in), 1e-6f);
    // The failure may show when the kernel is applied or only when its result is rendered; the
    // test accepts either.
    EXPECT_TRUE(gpu::Kernel::named("Lens_Glow").apply(lamp, {{"radius", NAN}}).isEmpty() ||
                render(gpu::Kernel::named("Lens_Glow").apply(lamp, {{"radius", NAN}})).empty());
}

TEST(LensEffectKernels, TheDeclaredNeutralIntensityLeavesThePictureAsItIs)
{
    const gpu::Image input = testing::pictureWithLights(64, 48, {{20.5f, 12.5f}, {44.5f, 30.5f}}, 3.0f, 0.3f);
    const Pixels in = render(input);
    // Macro, Reverse and 8mm are added by hand because the count at the end expects them beside
    // the effects that makeAllLensEffects returns.
    std::vector<std::shared_ptr<LensEffectModel>> effects = makeAllLensEffects();
    effects.push_back(std::make_shared<LensEffectModel_Macro>());
    effects.push_back(std::make_shared<LensEffectModel_Reverse>());
    effects.push_back(std::make_shared<LensEffectModel_8mm>());
    int neutral = 0;
    for (const auto& e : effects) {
        const EffectParameters declared = e->parameters();
        ASSERT_EQ(declared.size(), 1u) << e->name();
        EXPECT_EQ(declared[0].name, "intensity");
        // The effect has just been created, so its intensity is still the default; the comparison
        // has to come before the lines that assign another one.
        EXPECT_EQ(declared[0].defaultValue, e->intensity.value()) << e->name();
        // neutral is optional. An effect without it has to change the picture by more than one
        // 8-bit step even at 0, so leaving the value out is checked as well.
        if (!declared[0].neutral) {
            // No neutral value: at 0 the picture still changes.
            e->intensity = 0.0f;
            EXPECT_GT(render(e->apply(input)).maxDifference(in), 1.5f / 255) << e->name();
            continue;
        }
        ++neutral;
        e->intensity = *declared[0].neutral;
        // Half an 8-bit step is what rounding into a BGRA8 target can move a value by; the small
        // addition covers float error.
        EXPECT_LE(render(e->apply(input)).maxDifference(in), 0.5f / 255 + 1e-6f) << e->name();
    }
    EXPECT_EQ(neutral, 11); // all but Cross and Halation
}

// Odd sides reveal a pass that halves or rounds its size on the way. The check for finite values
// catches a division by zero at intensity 0, which the size alone would not show.
TEST(LensEffectKernels, EveryEffectKeepsTheInputSizeWhenRendered)
{
    const gpu::Image input = testing::pictureWithLights(45, 31, {{10, 10}, {30, 20}});
    std::vector<std::shared_ptr<LensEffectModel>> effects = makeAllLensEffects();
    effects.push_back(std::make_shared<LensEffectModel_Macro>());
    effects.push_back(std::make_shared<LensEffectModel_Reverse>());
    for (const auto& e : effects)
        for (float i : {0.0f, 0.3f, 1.0f}) {
            e->intensity = i;
            const Pixels out = render(e->apply(input));
            EXPECT_EQ(out.width, 45) << e->name() << " " << i;
            EXPECT_EQ(out.height, 31) << e->name() << " " << i;
            EXPECT_TRUE(out.allFinite()) << e->name() << " " << i;
        }
}

} // namespace
} // namespace kiplo
