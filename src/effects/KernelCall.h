#pragma once
// Running a kernel from a renderer: the call is reported to an observer (tests see which kernel
// ran with which parameters), and a kernel that yields nothing hands its first input on.

#include "gpu/Kernel.h"

#include <functional>
#include <string>
#include <vector>

namespace kiplo {

struct KernelCallRecord {
    std::string kernel;
    gpu::Params params;
    gpu::PixelFormat format = gpu::PixelFormat::RGBA32F;
    int inputWidth = 0;
    int inputHeight = 0;
};

using KernelCallObserver = std::function<void(const KernelCallRecord&)>;

// Installs an observer of every kernel run by the renderers (null removes it); returns the
// previous one. The observer is called on the calling thread.
KernelCallObserver setKernelCallObserver(KernelCallObserver observer);

// Reports a step of a renderer that does not go through runKernel (a blur, a blend, a kernel
// whose failure the caller handles itself) to the observer, with its settings as parameters.
void reportFilterCall(const std::string& filter, const gpu::Params& params, const gpu::Image& input,
                      gpu::PixelFormat format = gpu::PixelFormat::RGBA32F);

// Runs `kernel` over `inputs`; the first input unchanged when the kernel is missing or yields
// no image.
gpu::Image runKernel(const gpu::Kernel& kernel, const std::vector<gpu::Image>& inputs, const gpu::Params& params,
                     gpu::PixelFormat format = gpu::PixelFormat::RGBA32F);
inline gpu::Image runKernel(const gpu::Kernel& kernel, const gpu::Image& input, const gpu::Params& params,
                            gpu::PixelFormat format = gpu::PixelFormat::RGBA32F)
{
    return runKernel(kernel, std::vector<gpu::Image>{input}, params, format);
}

} // namespace kiplo
