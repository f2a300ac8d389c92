// The surface-blur and highlight/shadow filter objects.

#include "effects_test_support.h"

#include "effects/SurfaceBlurFilter.h"
#include "gpu/Filters.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

// Covers two filter objects that are set up through public fields and build their result when
// outputImage is called, so a changed field counts from the next output on. The surface blur turns
// its radius into Gaussian weights and its threshold into a colour tolerance, then hands both to a
// kernel. The highlight and shadow filter compares each pixel with a blurred local mean. Without
// an input image both return an empty one, and settings that ask for no work return the input
// itself.
TEST(SurfaceBlurFilter, WeightsAndConstantForTheRadius)
{
    const struct {
        int radius;
        std::vector<float> weights;
    } cases[] = {
        {1, {0.398942f}},
        {2, {0.176033f, 0.199471f, 0.176033f}},
        {3, {0.106483f, 0.125794f, 0.132981f, 0.125794f, 0.106483f}},
    };
    for (const auto& c : cases) {
        const SurfaceBlurFilter f = SurfaceBlurFilter::initWithRadius(c.radius);
        ASSERT_EQ(f.weights().size(), c.weights.size()) << c.radius;
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_NEAR(f.weights()[i], c.weights[i], 1e-6f) << c.radius << " #" << i;
        EXPECT_EQ(std::get<int64_t>(f.kernelConstants().at("surfaceblur::surfaceBlurKernelRadius")), c.radius);
        EXPECT_EQ(f.threshold, 10.0f);
        EXPECT_FALSE(f.kernel().isNull());
    }
    // Larger radii keep the shape: symmetric, peak in the middle, not rescaled to sum 1.
    const auto w = SurfaceBlurFilter::gaussianWeights(15);
    // Radius 15 gives 2 × 15 - 1 = 29 weights, which puts the peak at index 14.
    ASSERT_EQ(w.size(), 29u);
    EXPECT_EQ(w.front(), w.back());
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), w[14]);
}

TEST(SurfaceBlurFilter, ToleranceFromThreshold)
{
    SurfaceBlurFilter f(3);
    // The tolerance is 2 × threshold / 255: the default 10 gives 20 / 255 = 0.0784 and 25.5 gives
    // 0.2.
    EXPECT_NEAR(f.bsigma(), 0.0784314f, 1e-7f);
    f.threshold = 25.5f;
    EXPECT_FLOAT_EQ(f.bsigma(), 0.2f);
}

TEST(SurfaceBlurFilter, OutputRunsTheKernelWithItsParameters)
{
    SurfaceBlurFilter f(4);
    EXPECT_TRUE(f.outputImage().isEmpty());
    KernelCalls calls;
    f.inputImage = colourfulImage(24, 16);
    // The threshold is changed after construction, and the recorded tolerance must follow it.
    f.threshold = 25.5f;
    const gpu::Image out = f.outputImage();
    ASSERT_EQ(calls.count("surfaceblur::surfaceBlur"), 1u);
    const auto call = calls.of("surfaceblur::surfaceBlur")[0];
    EXPECT_EQ(std::get<gpu::FloatVector>(call.params.at("weights")), f.weights());
    EXPECT_FLOAT_EQ(std::get<float>(call.params.at("bsigma")), 0.2f);
    // The kernel radius is a compile-time constant of the kernel, yet it is recorded together with
    // the ordinary parameters.
    EXPECT_EQ(std::get<int64_t>(call.params.at("surfaceblur::surfaceBlurKernelRadius")), 4);
    // A smooth picture comes back nearly as it was, at its size.
    const Pixels p = render(out);
    EXPECT_EQ(p.width, 24);
    EXPECT_LT(p.maxDifference(render(f.inputImage)), 0.06f);
    // An asked-for 8-bit format rounds the output.
    f.outputPixelFormat = gpu::PixelFormat::BGRA8;
    // Eight bits store multiples of 1 / 255, so each value times 255 has to be a whole number.
    for (float v : render(f.outputImage()).data)
        EXPECT_FLOAT_EQ(v * 255.0f, std::round(v * 255.0f));
}

TEST(SurfaceBlurFilter, RadiusBelowOnePassesImagesOn)
{
    SurfaceBlurFilter f(0);
    // With no weights there is nothing to convolve, so the filter must hand its input on instead
    // of running the kernel.
    EXPECT_TRUE(f.weights().empty());
    EXPECT_TRUE(f.outputImage().isEmpty());
    f.inputImage = colourfulImage(8, 8);
    EXPECT_EQ(f.outputImage().identity(), f.inputImage.identity());
}

TEST(SurfaceBlurFilter, NoColourToleranceLeavesThePicture)
{
    // A threshold of 0 (or below) smooths across no colour difference at all.
    SurfaceBlurFilter f(3);
    f.inputImage = colourfulImage(16, 12);
    for (float threshold : {0.0f, -5.0f}) {
        f.threshold = threshold;
        const Pixels out = render(f.outputImage());
        ASSERT_FALSE(out.empty()) << threshold;
        // The comparison is exact and therefore also fails on NaN, which a division by a zero
        // tolerance could otherwise bring in.
        EXPECT_EQ(out.data, render(f.inputImage).data) << threshold;
    }
}

TEST(HighlightShadowFilter, DefaultsAndEmptyInput)
{
    HighlightShadowFilter f;
    EXPECT_EQ(f.radius, 30.0f);
    // The inner blur keeps a radius of its own, which has to start out equal to the filter's.
    EXPECT_EQ(f.blurFilter.radius, 30.0f);
    EXPECT_EQ(f.shadow, 0.0f);
    EXPECT_EQ(f.highlight, 0.0f);
    EXPECT_TRUE(f.outputImage().isEmpty());
    EXPECT_FALSE(HighlightShadowFilter::kernel().isNull());
    // Both amounts 0: the image itself.
    f.inputImage = colourfulImage(8, 8);
    EXPECT_EQ(f.outputImage().identity(), f.inputImage.identity());
}

TEST(HighlightShadowFilter, RadiusChangedLaterTakesEffectAtTheNextOutput)
{
    // Dark stripes on a bright field: the local mean depends on how far the blur reaches.
    const gpu::Image img = makeImage(64, 64, [](int x, int) {
        // The stripes are 4 pixels wide. A radius of 1 mostly sees a single stripe, while 12
        // averages several and moves the local mean towards 0.5.
        const float v = (x / 4) % 2 ? 0.15f : 0.85f;
        return Rgba4{v, v, v, 1};
    }, true);
    HighlightShadowFilter f;
    f.inputImage = img;
    f.shadow = 1.0f;
    f.radius = 1.0f;
    const Pixels narrow = render(f.outputImage());
    // Setting the radius alone does not have to reach the inner blur; by the time the output has
    // been built, both must agree.
    EXPECT_EQ(f.blurFilter.radius, 1.0f);
    f.radius = 12.0f;
    const Pixels wide = render(f.outputImage());
    EXPECT_EQ(f.blurFilter.radius, 12.0f);
    EXPECT_GT(narrow.maxDifference(wide), 0.01f);
    // The dark stripes were lifted either way.
    EXPECT_GT(narrow(5, 30, 0), 0.15f);
}

TEST(HighlightShadowFilter, WideBlurMatchesTheFullSizeLocalMean)
{
    // A wide radius takes its local mean from a reduced copy; the result must match the
    // adjustment against an exact full-size Gaussian mean.
    const gpu::Image img = makeImage(240, 160, [](int x, int y) {
        const float v = 0.5f + 0.4f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
        return Rgba4{v, v * 0.8f, v * 0.6f, 1};
    }, true);
    Pixels in = render(img);
    cv::Mat blurred;
    // The matrix wraps the pixel data without copying it, so the rendered input must stay alive
    // and the result goes to a separate matrix. Size (0, 0) lets OpenCV derive the window from
    // sigma 30, which equals the filter's default radius.
    cv::GaussianBlur(cv::Mat(in.height, in.width, CV_32FC4, in.data.data()), blurred, cv::Size(0, 0), 30, 30,
                     cv::BORDER_REPLICATE);
    gpu::PixelBuffer mean(in.width, in.height, gpu::PixelFormat::RGBA32F);
    // Copying row by row avoids assuming that both buffers use the same distance between rows.
    // Each row holds four floats per pixel.
    for (int y = 0; y < in.height; ++y)
        std::memcpy(mean.row(y), blurred.ptr<float>(y), sizeof(float) * 4 * size_t(in.width));
    const gpu::Params amounts = {{"shadow", 0.8f}, {"highlight", -0.6f}};
    const Pixels exact =
        render(HighlightShadowFilter::kernel().apply({img, gpu::Image::fromBuffer(mean, true)}, amounts));
    ASSERT_FALSE(exact.empty());

    HighlightShadowFilter f;
    f.inputImage = img;
    f.shadow = 0.8f;
    f.highlight = -0.6f;
    const Pixels out = render(f.outputImage());
    EXPECT_LT(out.maxDifference(exact), 0.02f);
    // The output must also differ from the input by more than 0.05, so returning the picture
    // unchanged cannot pass as a match.
    EXPECT_GT(out.maxDifference(in), 0.05f);
}
