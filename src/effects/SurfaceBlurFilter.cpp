/*
 * Prepares the inputs of two smoothing kernels and skips them when the settings would change
 * nothing. The surface blur fixes its radius and weights at construction and reads the threshold
 * on each output. The highlight and shadow filter first makes a blurred local mean, on a reduced
 * copy for wide radii, and gives it to its kernel beside the sharp input.
 */
#include "effects/SurfaceBlurFilter.h"

#include "effects/KernelCall.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

constexpr const char* kSurfaceBlurKernel = "surfaceblur::surfaceBlur";
constexpr const char* kRadiusConstant = "surfaceblur::surfaceBlurKernelRadius";

} // namespace

// Samples a Gaussian whose sigma is the radius at offsets 0 to radius − 1 and mirrors it around
// the centre. Radius 3 gives 5 weights with the peak of about 0.133 at index 2. The tails beyond
// one sigma are cut, so the weights sum to less than 1.
gpu::FloatVector SurfaceBlurFilter::gaussianWeights(int32_t radius)
{
    if (radius < 1)
        return {};
    const double r = double(float(radius));
    const double norm = 1.0 / std::sqrt(6.283185307179586 * r * r);
    const float rr = float(radius) * float(radius);
    gpu::FloatVector w(size_t(2 * radius - 1));
    for (int32_t i = 0; i < radius; ++i) {
        const float e = std::exp(-float(i * i) / (2.0f * rr));
        const float v = float(norm * double(e));
        w[size_t(radius - 1 - i)] = v;
        w[size_t(radius - 1 + i)] = v;
    }
    return w;
}

SurfaceBlurFilter::SurfaceBlurFilter(int32_t radius)
    : radius_(radius), weights_(gaussianWeights(radius)), kernel_(gpu::Kernel::named(kSurfaceBlurKernel))
{
    if (weights_.empty())
        log("⚠️ [SurfaceBlurFilter] radius " + std::to_string(radius) + " is below 1: the filter passes images on");
}

gpu::Params SurfaceBlurFilter::kernelConstants() const { return {{kRadiusConstant, int64_t(radius_)}}; }

// Turns a threshold on the 0…255 scale into a tolerance: 51 gives 0.4. outputImage runs the kernel
// only when this is above 0, which also turns away a negative or NaN threshold.
float SurfaceBlurFilter::bsigma() const { return float(double(threshold) / 255.0 * 2.0); }

gpu::Image SurfaceBlurFilter::outputImage() const
{
    if (inputImage.isEmpty())
        return {};
    // No colour tolerance smooths across no difference at all: the picture stays as it is.
    if (weights_.empty() || !(bsigma() > 0.0f))
        return inputImage;
    // The radius constant and the weights both stem from the constructor's radius, so they agree.
    gpu::Params params = kernelConstants();
    params["weights"] = weights_;
    params["bsigma"] = bsigma();
    return runKernel(kernel_, inputImage, params, outputPixelFormat.value_or(gpu::PixelFormat::RGBA32F));
}

HighlightShadowFilter::HighlightShadowFilter() { blurFilter.radius = 30.0f; }

gpu::Kernel HighlightShadowFilter::kernel() { return gpu::Kernel::named("shadowhighlight::shadowHighlightAdjust"); }

gpu::Image HighlightShadowFilter::outputImage()
{
    if (inputImage.isEmpty())
        return {};
    // Set before the early return, so blurFilter holds the current radius and input even when no
    // kernel runs.
    blurFilter.radius = radius;
    blurFilter.inputImage = inputImage;
    // A requested pixel format still runs the kernel at zero settings, since returning the input
    // would ignore the format.
    if (shadow == 0.0f && highlight == 0.0f && !outputPixelFormat)
        return inputImage;
    // The local mean is smooth: for a wide blur it is made on a copy reduced so that the blur
    // spans about six pixels there, and the kernel reads it back bilinearly.
    const int reduction = std::max(1, int(radius / 6.0f));
    gpu::Image mean;
    // Radii below 12 stay at full size, because the division by 6 truncates to 1 at most.
    if (reduction > 1) {
        const double w = std::max(1.0, std::ceil(inputImage.width() / reduction));
        const double h = std::max(1.0, std::ceil(inputImage.height() / reduction));
        GaussianBlurFilter reduced;
        // Uses the rounded-up width instead of the reduction itself, so the blur matches the real
        // scale: radius 30 on 1920 pixels gives reduction 5, width 384 and radius 6.
        reduced.radius = float(radius * w / inputImage.width());
        reduced.inputImage = inputImage.resized({w, h});
        mean = reduced.outputImage();
    } else {
        mean = blurFilter.outputImage();
    }
    return runKernel(kernel(), {inputImage, mean}, {{"shadow", shadow}, {"highlight", highlight}},
                     outputPixelFormat.value_or(gpu::PixelFormat::RGBA32F));
}

} // namespace kiplo
