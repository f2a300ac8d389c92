/*
 * Checks named filters from the outside: each is looked up by name, given values by string key,
 * and asked for an output image, which is then rendered and measured. The shared helper runs that
 * sequence for one input, while the tests on keys, defaults and later changes drive a filter
 * object directly. Rendered pixels arrive as one flat list, row by row, so pixel (x, y) of an
 * image of width w sits at y * w + x. Exact 8-bit or identity comparisons are used where a result
 * must match, and margins or tolerances where only a direction or a float value matters.
 */
#include "gpu_test_support.h"

#include "gpu/CIFilter.h"
#include "gpu/Filters.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::gpu;
using namespace kiplo::gpu::test;

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. A wrong name or a refused key is therefore reported and the run goes on to
// whatever image results. Keys left out of `values` keep the filter's defaults.
Image runFilter(const std::string& name, const Image& input, const std::map<std::string, ci::Value>& values = {})
{
    ci::Filter f = ci::Filter::named(name);
    EXPECT_FALSE(f.isNull()) << name;
    f.setValue("inputImage", input);
    for (const auto& [k, v] : values)
        EXPECT_TRUE(f.setValue(k, v)) << name << " " << k;
    return f.outputImage();
}

Image photo() { return Image::fromBuffer(pattern(24, 16), true); }

} // namespace

TEST(CIFilterTest, KnownNamesOnly)
{
    for (const char* name : {"CIColorControls", "CIHighlightShadowAdjust", "CITemperatureAndTint", "CIVignette",
                             "CIBloom", "CINoiseReduction", "CISharpenLuminance", "CIBlendWithMask"})
        EXPECT_FALSE(ci::Filter::named(name).isNull()) << name;
    // Differs from the real name only in the case of one letter, so lookup must be case-sensitive.
    EXPECT_TRUE(ci::Filter::named("CIColorcontrols").isNull());
    EXPECT_TRUE(ci::Filter::named("CIMadeUp").isNull());
    EXPECT_TRUE(ci::Filter::named("CIMadeUp").outputImage().isEmpty());
}

TEST(CIFilterTest, NoInputNoOutputAndKeysAreChecked)
{
    ci::Filter f = ci::Filter::named("CIColorControls");
    EXPECT_TRUE(f.outputImage().isEmpty());
    EXPECT_FALSE(f.setValue("inputSaturation", ci::Vector{{1, 2}}));  // wrong kind
    EXPECT_FALSE(f.setValue("inputHue", 0.5));                        // no such key
    EXPECT_TRUE(f.setValue("inputSaturation", 0.0));
    // std::get throws if the stored value is of another kind, so this also shows that the refused
    // vector did not replace the number.
    EXPECT_EQ(std::get<double>(*f.value("inputSaturation")), 0.0);
    f.setDefaults();
    EXPECT_EQ(std::get<double>(*f.value("inputSaturation")), 1.0);
}

TEST(CIFilterTest, DefaultsLeaveThePictureUnchanged)
{
    // Filters whose defaults are neutral return the input itself.
    for (const char* name : {"CIColorControls", "CIHighlightShadowAdjust", "CITemperatureAndTint", "CIVignette",
                             "CIExposureAdjust", "CIColorMatrix"}) {
        const Image in = photo();
        // Equal identities show that the input was handed back, which is stricter than equal
        // pixels. `in` is kept in a variable so that both sides refer to the same image.
        EXPECT_EQ(runFilter(name, in).identity(), in.identity()) << name;
    }
}

TEST(CIFilterTest, ColorControlsMatchesTheAdjustments)
{
    const Image in = photo();
    const Image viaFilter = runFilter("CIColorControls", in,
                                      {{"inputSaturation", 0.4}, {"inputBrightness", -0.025}, {"inputContrast", 1.3}});
    // The filter must apply saturation, then brightness, then contrast. The helper sets the keys
    // in the map's sorted order, brightness, contrast, saturation, so the order of setting must
    // not decide the order of the steps.
    const Image direct = contrast(brightness(saturation(in, 0.4f), -0.025f), 1.3f);
    EXPECT_EQ(render8(viaFilter), render8(direct));
}

TEST(CIFilterTest, ImagesAreIndependentOfLaterSettings)
{
    ci::Filter f = ci::Filter::named("CIColorControls");
    const Image in = photo();
    f.setValue("inputImage", in);
    f.setValue("inputSaturation", 0.0);
    const Image grey = f.outputImage();
    f.setValue("inputSaturation", 2.0);
    // Rendering happens only now, after saturation went to 2.0. Equal channels prove that the
    // image kept the 0.0 it was made with.
    for (const auto& p : render8(grey)) {
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
}

TEST(CIFilterTest, TemperatureTowardsWarmOrCool)
{
    const Image white = Image::solid({0.7f, 0.7f, 0.7f, 1}, {4, 4});
    // The input is one flat grey with equal channels, so the first pixel stands for the whole
    // image and a gap between red and blue comes from the filter.
    auto shifted = [&](double target) {
        return renderF(runFilter("CITemperatureAndTint", white,
                                 {{"inputNeutral", ci::Vector{{6500, 0}}}, {"inputTargetNeutral", ci::Vector{{target, 0}}}}))[0];
    };
    const auto warm = shifted(2000);
    const auto cool = shifted(18000);
    EXPECT_GT(warm[0], warm[2] + 0.1f);
    EXPECT_LT(cool[0], cool[2]);
    // Tint moves green against magenta.
    const auto green = renderF(runFilter("CITemperatureAndTint", white,
                                         {{"inputTargetNeutral", ci::Vector{{6500, 150}}}}))[0];
    const auto magenta = renderF(runFilter("CITemperatureAndTint", white,
                                           {{"inputTargetNeutral", ci::Vector{{6500, -150}}}}))[0];
    EXPECT_GT(green[1], magenta[1]);
    EXPECT_LT(green[0], magenta[0]);
}

TEST(CIFilterTest, HighlightShadowLiftsShadowsAndTamesHighlights)
{
    // A dark, a middle and a light pixel, so each amount can be checked both where it should act
    // and at the far end, where it should not.
    const Image px = imageOf({{0.1f, 0.1f, 0.1f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.9f, 0.9f, 0.9f, 1}}, 3, 1,
                             AlphaType::AlphaIsOne);
    const auto lifted = renderF(runFilter("CIHighlightShadowAdjust", px, {{"inputShadowAmount", 1.0}}));
    EXPECT_GT(lifted[0][0], 0.15f);
    EXPECT_NEAR(lifted[2][0], 0.9f, 1e-5);
    const auto tamed = renderF(runFilter("CIHighlightShadowAdjust", px, {{"inputHighlightAmount", 0.0}}));
    EXPECT_LT(tamed[2][0], 0.85f);
    EXPECT_NEAR(tamed[0][0], 0.1f, 1e-5);
    // Colour ratios are kept: the tone changes, not the hue.
    const Image orange = Image::solid({0.2f, 0.1f, 0.05f, 1}, {2, 2});
    const auto o = renderF(runFilter("CIHighlightShadowAdjust", orange, {{"inputShadowAmount", 1.0}}))[0];
    EXPECT_NEAR(o[0] / o[1], 2.0f, 1e-4);
    // Amounts beyond 1 (one look passes 10) leave highlights as they are instead of washing the
    // picture out.
    const auto bright = renderF(runFilter("CIHighlightShadowAdjust", px, {{"inputHighlightAmount", 10.0}}));
    const float grey[] = {0.1f, 0.5f, 0.9f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(bright[size_t(i)][0], grey[i], 1e-5);
}

TEST(CIFilterTest, VignetteDarkensCornersMore)
{
    const Image flat = Image::solid({0.8f, 0.8f, 0.8f, 1}, {41, 31});
    const auto px = renderF(runFilter("CIVignette", flat, {{"inputIntensity", 1.0}, {"inputRadius", 1.0}}));
    // The odd sides give an exact middle pixel, x 20 and y 15 of 41 by 31. The last check compares
    // the first pixel with the last, at x 40 and y 30, for symmetry.
    const float centre = px[15 * 41 + 20][0], corner = px[0][0];
    EXPECT_NEAR(centre, 0.8f, 0.01f);
    EXPECT_LT(corner, 0.1f);
    EXPECT_NEAR(px[0][0], px[30 * 41 + 40][0], 1e-5);
}

TEST(CIFilterTest, BloomBrightensAroundLights)
{
    std::vector<RgbaF> px(21 * 21, RgbaF{0.1f, 0.1f, 0.1f, 1});
    px[10 * 21 + 10] = {1, 1, 1, 1};
    const Image in = imageOf(px, 21, 21, AlphaType::AlphaIsOne);
    const auto out = renderF(runFilter("CIBloom", in, {{"inputRadius", 3.0}, {"inputIntensity", 1.0}}));
    // Two pixels to the right of the single light at (10, 10), where the input is 0.1, so the
    // extra brightness must have spread from the light.
    EXPECT_GT(out[10 * 21 + 12][0], 0.1f + 0.05f);
    EXPECT_GE(out[0][0], 0.1f);
    EXPECT_EQ(runFilter("CIBloom", in, {{"inputIntensity", 0.0}}).identity(), in.identity());
}

TEST(CIFilterTest, NoiseReductionAndSharpening)
{
    std::vector<RgbaF> noisy;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // The remainder runs from 0 to 4, giving values from 0.492 to 0.508. At (0, 0) it is
            // 0, so v is 0.492; at (1, 0) it is 2, so v is 0.5.
            const float v = 0.5f + (((x * 7 + y * 13) % 5) - 2) * 0.004f;
            noisy.push_back({v, v, v, 1});
        }
    const Image in = imageOf(noisy, 20, 20, AlphaType::AlphaIsOne);
    const auto out = renderF(runFilter("CINoiseReduction", in, {{"inputNoiseLevel", 0.02}, {"inputSharpness", 0.0}}));
    double before = 0, after = 0;
    for (size_t i = 0; i < noisy.size(); ++i) {
        before += std::abs(noisy[i][0] - 0.5f);
        after += std::abs(out[i][0] - 0.5f);
    }
    // Each remainder occurs equally often, so the mean deviation is 0.0048 and `before` is about
    // 1.92 over 400 pixels. The filtered sum must fall below about 0.96.
    EXPECT_LT(after, before * 0.5);

    std::vector<RgbaF> edge;
    for (int x = 0; x < 20; ++x)
        edge.push_back(x < 10 ? RgbaF{0.3f, 0.3f, 0.3f, 1} : RgbaF{0.7f, 0.7f, 0.7f, 1});
    const auto sharp = renderF(runFilter("CISharpenLuminance", imageOf(edge, 20, 1, AlphaType::AlphaIsOne),
                                         {{"inputSharpness", 1.0}}));
    // Columns 9 and 10 are the two sides of the step. Sharpening must push them past their
    // original values, darker on the dark side and lighter on the light side.
    EXPECT_LT(sharp[9][0], 0.3f);
    EXPECT_GT(sharp[10][0], 0.7f);
}

TEST(CIFilterTest, BlendWithMaskNeedsAMask)
{
    const Image fg = Image::solid({1, 0, 0, 1}, {2, 1});
    const Image bg = Image::solid({0, 0, 1, 1}, {2, 1});
    const Image mask = imageOf({{1, 1, 1, 1}, {0, 0, 0, 1}}, 2, 1);
    const auto px = renderF(runFilter("CIBlendWithMask", fg, {{"inputBackgroundImage", bg}, {"inputMaskImage", mask}}));
    // White in the mask selects the input image, red here, and black selects the background, blue.
    EXPECT_NEAR(px[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(px[1][2], 1.0f, 1e-6);
    EXPECT_TRUE(runFilter("CIBlendWithMask", fg, {{"inputBackgroundImage", bg}}).isEmpty());
}

TEST(CIFilterTest, ColorMatrixVectorsAreRows)
{
    const Image px = imageOf({{0.2f, 0.4f, 0.6f, 1}}, 1, 1, AlphaType::AlphaIsOne);
    const auto out = renderF(runFilter("CIColorMatrix", px,
                                       {{"inputRVector", ci::Vector{{0, 1, 0, 0}}},
                                        {"inputBiasVector", ci::Vector{{0.1, 0, 0, 0}}}}))[0];
    // Red takes the green input plus the bias, 0.4 + 0.1 = 0.5, and green stays at 0.4. Were the
    // vector read as a column, red would be 0.1 and green 0.6.
    EXPECT_NEAR(out[0], 0.5f, 1e-6);
    EXPECT_NEAR(out[1], 0.4f, 1e-6);
}
