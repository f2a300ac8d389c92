// The basic adjustment step.

#include "engine_test_support.h"

#include "engine/VRXBasicProcessor.h"
#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <functional>
#include <initializer_list>
#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

// Assigns a basic processor's published parameters, runs it through applied() and compares the
// output with a picture built directly from the gpu functions and Core Image filters. The expected
// pictures fix both the amount a parameter is turned into and the order of the steps, while the
// last test follows the parameters into the stored defaults and the log. A processor reads stored
// values when it is built, so the neutral starting point counted on here needs nothing stored
// under its keys.
TEST(VRXBasicProcessor, EachAdjustmentRunsItsFilterWithItsAmount)
{
    const gpu::Image picture = texturedPhoto();
    const gpu::Image straight = picture.unpremultiplied();
    // Temperature and tint share one filter: temperature moves x of the target neutral away from
    // 6500, down to 2000 at 1 and up to 18000 at -1, and tint moves y by -150 per unit.
    auto neutral = [](double x, double y) { return ciStep("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{x, y}}}}); };
    // The pointer to member lets one loop set a different parameter per row; coreImage decides
    // whether the expected step goes through viaCoreImage or runs directly on the picture.
    struct Case {
        Published<double> VRXBasicProcessor::*parameter;
        double value;
        bool coreImage;
        ImageStep expected;
    };
    // The scale can depend on the sign: sharpness gives -2 at -1 but 5 at 1. Highlight is
    // inverted, so 1 becomes 1 - 1 = 0, and the shadow row shows its untouched amount of 1.
    const Case cases[] = {
        {&VRXBasicProcessor::brightness, 1, false, [](const gpu::Image& i) { return gpu::brightness(i, 0.2f); }},
        {&VRXBasicProcessor::contrast, -1, false, [](const gpu::Image& i) { return gpu::contrast(i, 0.5f); }},
        {&VRXBasicProcessor::saturation, -1, false, [](const gpu::Image& i) { return gpu::saturation(i, 0.0f); }},
        {&VRXBasicProcessor::exposure, 1, false, [](const gpu::Image& i) { return gpu::exposure(i, 0.5f); }},
        {&VRXBasicProcessor::temperature, 1, true, neutral(2000, 0)},
        {&VRXBasicProcessor::temperature, -1, true, neutral(18000, 0)},
        {&VRXBasicProcessor::tint, 1, true, neutral(6500, -150)},
        {&VRXBasicProcessor::sharpness, -1, true, ciStep("CISharpenLuminance", {{"inputSharpness", -2.0}})},
        {&VRXBasicProcessor::sharpness, 1, true, ciStep("CISharpenLuminance", {{"inputSharpness", 5.0}})},
        {&VRXBasicProcessor::highlight, 1, true,
         ciStep("CIHighlightShadowAdjust", {{"inputHighlightAmount", 0.0}, {"inputShadowAmount", 0.0}})},
        {&VRXBasicProcessor::shadow, -1, true,
         ciStep("CIHighlightShadowAdjust", {{"inputHighlightAmount", 1.0}, {"inputShadowAmount", -0.5}})},
        {&VRXBasicProcessor::noise, 0.002, true, ciStep("CINoiseReduction", {{"inputNoiseLevel", double(0.002f * 5.0f)}})},
    };
    for (const Case& c : cases) {
        // A fresh processor per row keeps the previous row's parameter out of this result.
        VRXBasicProcessor p("vrx_basic");
        (p.*c.parameter) = c.value;
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(p.hasEffect());
        const gpu::Image out = applied(p, picture);
        const gpu::Image expected = c.coreImage ? viaCoreImage(straight, c.expected) : c.expected(straight);
        EXPECT_LT(difference(out, expected), 1e-6f);
        // Without this lower bound a row would also pass if the processor and the expected step
        // both left the picture unchanged.
        EXPECT_GT(difference(out, straight), 1e-3f);
        EXPECT_EQ(out.alphaType(), gpu::AlphaType::Unpremultiplied);
    }
}

TEST(VRXBasicProcessor, StepsChainInOrderOnOneRender)
{
    VRXBasicProcessor p("vrx_basic");
    p.brightness = -0.5;
    p.contrast = 0.6;
    p.saturation = 0.5;
    p.exposure = -0.4;
    p.highlight = 0.5;
    p.shadow = 0.6;
    p.temperature = 0.3;
    p.tint = -0.5;
    p.sharpness = 0.4;
    p.noise = 0.002;
    const gpu::Image straight = texturedPhoto().unpremultiplied();
    // Read from the inside out: brightness -0.5 * 0.2 = -0.1, contrast 1 + 0.6 * 0.5 = 1.3,
    // saturation 1 + 0.5 = 1.5, exposure -0.4 * 0.5 = -0.2.
    const gpu::Image gpuStage =
        gpu::exposure(gpu::saturation(gpu::contrast(gpu::brightness(straight, -0.1f), 1.3f), 1.5f), -0.2f);
    // The four filters are chained inside one viaCoreImage call, not one call per filter, and they
    // start from the finished gpu stage.
    const gpu::Image expected = viaCoreImage(gpuStage, [](const gpu::Image& in) {
        gpu::Image x = ciStep("CIHighlightShadowAdjust", {{"inputShadowAmount", 0.3}, {"inputHighlightAmount", 0.5}})(in);
        // Temperature 0.3 gives 6500 - 1350 = 5150 and tint -0.5 gives -0.5 * -150 = 75. The float
        // arithmetic is kept so that rounding matches before widening to double.
        x = ciStep("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{double(6500.0f - 4500.0f * 0.3f), 75.0}}}})(x);
        x = ciStep("CISharpenLuminance", {{"inputSharpness", 2.0}})(x);
        return ciStep("CINoiseReduction", {{"inputNoiseLevel", double(0.002f * 5.0f)}})(x);
    });
    EXPECT_LT(difference(applied(p, texturedPhoto()), expected), 1e-5f);
}

TEST(VRXBasicProcessor, UntouchedOrUnusableValuesLeaveThePictureAlone)
{
    VRXBasicProcessor p("vrx_basic");
    EXPECT_FALSE(p.hasEffect());
    const gpu::Image straight = texturedPhoto();
    // Equal identity is stricter than equal pixels: with nothing to do, the very same image has to
    // come back.
    EXPECT_EQ(applied(p, straight).identity(), straight.identity());
    const gpu::Image premultiplied = straight.premultiplied();
    const gpu::Image out = applied(p, premultiplied);
    // Even without an effect, premultiplied input comes out unpremultiplied, so later steps can
    // rely on one alpha type.
    EXPECT_EQ(out.alphaType(), gpu::AlphaType::Unpremultiplied);
    EXPECT_LT(difference(out, straight), 1e-6f);

    // Values that are not finite are left out; the others still run.
    p.brightness = std::numeric_limits<double>::quiet_NaN();
    p.noise = std::numeric_limits<double>::infinity();
    // Finite as a double but beyond the float maximum of about 3.4e38, so checking only the double
    // would let an infinity into the filter.
    p.contrast = 1e300; // no single-precision value
    EXPECT_EQ(applied(p, straight).identity(), straight.identity());
    p.exposure = 1;
    EXPECT_LT(difference(applied(p, straight), gpu::exposure(straight, 0.5f)), 1e-6f);
}

TEST(VRXBasicProcessor, WithoutARenderContextOnlyTheGpuAdjustmentsRun)
{
    // The factory hands out a null context. The helper is declared before the processor that
    // points to it, so it outlives that processor.
    Kiplo_GpuContextHelper noContext([] { return std::shared_ptr<gpu::Context>(); });
    VRXBasicProcessor p("vrx_basic");
    p.contextHelper = &noContext;
    p.brightness = 0.5;
    p.temperature = 0.5;
    p.noise = 0.5;
    const gpu::Image straight = texturedPhoto();
    // Only brightness remains, 0.5 * 0.2 = 0.1; the temperature and noise steps drop out without
    // discarding the gpu result.
    EXPECT_LT(difference(applied(p, straight), gpu::brightness(straight, 0.1f)), 1e-6f);
}

TEST(VRXBasicProcessor, StoresUnderItsNamesAndLogs)
{
    useManualScheduler();
    auto delegate = std::make_shared<RecordingDelegate>();
    LogCapture log;
    {
        VRXBasicProcessor p("vrx_basic");
        p.delegate = delegate;
        p.brightness = 0.5;
        p.noise = -0.25;
        p.currentControlIndex = 4;
        runMainQueue();
        EXPECT_EQ(stored("com.kiplo.effect.vrx_basic.brightness")->toDouble(), 0.5);
        EXPECT_TRUE(stored("com.kiplo.effect.vrx_basic.brightness")->isDouble());
        EXPECT_EQ(stored("com.kiplo.effect.vrx_basic.noise")->toDouble(), -0.25);
        EXPECT_TRUE(stored("com.kiplo.effect.vrx_basic.currentControlIndex")->isInt());
        // One call per assignment: brightness, noise and the control index.
        EXPECT_EQ(delegate->calls.size(), 3u);
        EXPECT_TRUE(log.contains("Basic brightness changed to: 0.50"));
        EXPECT_TRUE(log.contains("Basic noise changed to: -0.25"));
        EXPECT_TRUE(log.contains("currentControlIndex changed to: 4"));

        // Only the control index: no effect, the picture as it was, still saved and told.
        p.brightness = 0;
        p.noise = 0;
        runMainQueue();
        // Drops the calls caused by resetting brightness and noise, so that the count below covers
        // the control index alone.
        delegate->calls.clear();
        p.currentControlIndex = 2;
        runMainQueue();
        EXPECT_FALSE(p.hasEffect());
        EXPECT_EQ(delegate->calls.size(), 1u);
        const gpu::Image picture = texturedPhoto();
        EXPECT_EQ(applied(p, picture).identity(), picture.identity());
    }
    // A new processor reads everything back; "text" under a Double key reads as the default.
    UserDefaults::standard().set("com.kiplo.effect.vrx_basic.tint", "0.5");
    UserDefaults::standard().set("com.kiplo.effect.vrx_basic.sharpness", 0.75);
    VRXBasicProcessor again("vrx_basic");
    EXPECT_EQ(again.currentControlIndex.value(), 2);
    EXPECT_EQ(again.tint.value(), 0.0);
    EXPECT_EQ(again.sharpness.value(), 0.75);
    // A different key shares nothing.
    EXPECT_EQ(VRXBasicProcessor("video_vrx_basic").sharpness.value(), 0.0);
}
