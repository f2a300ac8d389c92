/*
 * Builds the pixel work behind the photo and video adjustments out of GPU filters, named kernels
 * and a chain of Core Image filters. The four GPU adjustments feed each other in a fixed order.
 * The chain renders its source only when a step needs a base, then hands each result to the next
 * step, and ends un-premultiplied like the straight image it began with.
 */
#include "engine/AdjustmentSteps.h"

#include "effects/KernelCall.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <chrono>
#include <vector>

namespace kiplo::engine {

gpu::Image filmGrain(const gpu::Image& image, float radius)
{
    const gpu::Kernel kernel = gpu::Kernel::named("VideoEditFilmGrain");
    if (kernel.isNull())
        return image;
    // Taken from the wall clock, so the value differs between calls on the same image: a clock
    // ending in 1234 ms passes 34.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return runKernel(kernel, image,
                     {{"time", int64_t(ms % 100)},
                      {"radius", radius},
                      {"width", uint64_t(image.pixelWidth())},
                      {"height", uint64_t(image.pixelHeight())}},
                     gpu::PixelFormat::RGBA32F);
}

gpu::Image cinemaVignette(const gpu::Image& image, float radius)
{
    const gpu::Kernel kernel = gpu::Kernel::named("VideoEditorShader_Cinema");
    if (kernel.isNull())
        return image;
    return runKernel(kernel, image, {{"radius", radius}}, gpu::PixelFormat::RGBA32F);
}

gpu::Image gpuAdjustments(const gpu::Image& straight, double brightness, double contrast, double saturation,
                          double exposure)
{
    // Each filter works on the previous one's output, so the order matters. Contrast 0.4 becomes
    // 1.2, and saturation -1 becomes 0.
    gpu::Image s = straight;
    if (brightness != 0)
        s = gpu::brightness(s, float(brightness * 0.2));
    if (contrast != 0)
        s = gpu::contrast(s, float(contrast * 0.5 + 1));
    if (saturation != 0)
        s = gpu::saturation(s, float(saturation + 1));
    if (exposure != 0)
        s = gpu::exposure(s, float(exposure * 0.5));
    return s;
}

CoreImageChain::CoreImageChain(gpu::Image source, Kiplo_GpuContextHelper& helper)
    : source_(std::move(source)), helper_(helper)
{
}

bool CoreImageChain::run(const Step& step)
{
    // An empty chain marks both a fresh start and a step that yielded nothing.
    gpu::Image base = chain_;
    if (base.isEmpty()) {
        const auto rendered = helper_.ciImage(source_);
        if (!rendered)
            return false;
        base = *rendered;
    }
    chain_ = step(base);
    return true;
}

bool CoreImageChain::run(const char* filter, std::initializer_list<std::pair<const char*, ci::Value>> values)
{
    // The lambda refers to this copy, which is sound because run calls it before returning.
    const std::vector<std::pair<const char*, ci::Value>> kept(values);
    return run([filter, &kept](const gpu::Image& in) {
        ci::Filter f = ci::Filter::named(filter);
        f.setValue("inputImage", in);
        for (const auto& [key, value] : kept)
            f.setValue(key, value);
        return f.outputImage();
    });
}

gpu::Image CoreImageChain::result() const
{
    return chain_.isEmpty() ? source_ : chain_.unpremultiplied();
}

} // namespace kiplo::engine
