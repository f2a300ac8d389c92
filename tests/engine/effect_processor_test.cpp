// Grain, bloom and vignette.

#include "engine_test_support.h"

#include "engine/VRXEffectProcessor.h"
#include "gpu/Kernel.h"

#include <limits>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

// Runs the effect processor while KernelCalls records the kernels used, then checks which pass
// ran, how often and with which parameters. A strength of zero, a bloom below zero or a value that
// is not finite must start no pass and return the input image itself. The second test saves the
// strengths through the main queue and reads them back with a new processor under the same key.
TEST(VRXEffectProcessor, KernelsWithTheirParameters)
{
    VRXEffectProcessor effect("vrx_effect");
    const gpu::Image picture = colourfulImage(48, 32);
    EXPECT_FALSE(effect.hasEffect());
    EXPECT_EQ(applied(effect, picture).identity(), picture.identity());

    // The kernel radius is 0.85 times the strength, so 0.5 gives 0.425.
    struct Case {
        double vignette;
        float radius;
    };
    for (const Case c : {Case{1, 0.85f}, Case{0.5, 0.425f}}) {
        effect.vignetteIntensity = c.vignette;
        KernelCalls calls;
        const gpu::Image out = applied(effect, picture);
        const auto runs = calls.of("VideoEditorShader_Cinema");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(std::get<float>(runs[0].params.at("radius")), c.radius);
        EXPECT_EQ(runs[0].format, gpu::PixelFormat::RGBA32F);
        EXPECT_LT(difference(out, gpu::Kernel::named("VideoEditorShader_Cinema").apply(picture, {{"radius", c.radius}})),
                  1e-6f);
    }
    // Back to zero so that the vignette pass stays out of the grain and bloom checks that follow.
    effect.vignetteIntensity = 0;

    LogCapture log;
    effect.grainIntensity = 0.3;
    KernelCalls calls;
    EXPECT_FALSE(applied(effect, picture).isEmpty());
    const auto runs = calls.of("VideoEditFilmGrain");
    ASSERT_EQ(runs.size(), 1u);
    // std::get throws when the variant holds another type, so these lines fix the parameter types
    // as well as the values: float, signed and unsigned 64-bit.
    const gpu::Params& p = runs[0].params;
    EXPECT_EQ(std::get<float>(p.at("radius")), 0.3f);
    const int64_t time = std::get<int64_t>(p.at("time"));
    // The time value is checked only as a range from 0 to 99, since the test does not count on a
    // particular one.
    EXPECT_GE(time, 0);
    EXPECT_LE(time, 99);
    // Width and height are those of the 48 by 32 input picture.
    EXPECT_EQ(std::get<uint64_t>(p.at("width")), 48u);
    EXPECT_EQ(std::get<uint64_t>(p.at("height")), 32u);
    EXPECT_TRUE(log.contains("VRXEffectProcessor! applyGrain intensity: 0.3"));

    // Bloom below 0: no pass; above: the bloom composite.
    effect.grainIntensity = 0;
    effect.bloomIntensity = -0.5;
    EXPECT_FALSE(effect.hasEffect());
    KernelCalls none;
    EXPECT_EQ(applied(effect, picture).identity(), picture.identity());
    EXPECT_EQ(none.count("bloomeffect_composite"), 0u);
    effect.bloomIntensity = 0.5;
    EXPECT_TRUE(effect.hasEffect());
    KernelCalls bloom;
    applied(effect, picture);
    EXPECT_EQ(bloom.count("bloomeffect_composite"), 1u);

    // Strengths that are not finite are left out.
    effect.bloomIntensity = std::numeric_limits<double>::infinity();
    effect.grainIntensity = std::numeric_limits<double>::quiet_NaN();
    KernelCalls nothing;
    // Identity shows that both strengths were skipped outright, since even a pass that changed no
    // pixel would put out a new image.
    EXPECT_EQ(applied(effect, picture).identity(), picture.identity());
    EXPECT_EQ(nothing.count("bloomeffect_composite") + nothing.count("VideoEditFilmGrain"), 0u);
}

TEST(VRXEffectProcessor, StoresUnderItsKeyEvenTheBareOne)
{
    useManualScheduler();
    LogCapture log;
    VRXEffectProcessor simulator("_");
    simulator.grainIntensity = 0.3;
    simulator.vignetteIntensity = 0.5;
    runMainQueue();
    EXPECT_EQ(stored("com.kiplo.effect._.grain")->toDouble(), 0.3);
    EXPECT_EQ(stored("com.kiplo.effect._.vignette")->toDouble(), 0.5);
    EXPECT_TRUE(log.contains("grainIntensity to: 0.3"));
    // Built after the queue has run, so it finds the saved grain; bloom was never assigned and
    // falls back to 0.
    VRXEffectProcessor again("_");
    EXPECT_EQ(again.grainIntensity.value(), 0.3);
    EXPECT_EQ(again.bloomIntensity.value(), 0.0);
}
