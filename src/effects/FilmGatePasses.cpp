/*
 * Runs two named kernels with 8-bit BGRA output and treats failure differently: the halation tells
 * its caller that no image came, the 8 mm grade falls back on its input.
 */
#include "effects/FilmGatePasses.h"

#include "effects/KernelCall.h"
#include "gpu/Kernel.h"

namespace kiplo {

std::optional<gpu::Image> applyHalationRed(const gpu::Image& image, float radius)
{
    const gpu::Kernel kernel = gpu::Kernel::named("Common_Halation_RED");
    if (!kernel)
        return std::nullopt;
    const gpu::Params params = {{"radius", radius}};
    // Reported by hand because this pass bypasses runKernel, which would hide an empty result
    // behind the input.
    reportFilterCall("Common_Halation_RED", params, image, gpu::PixelFormat::BGRA8);
    gpu::Image out = kernel.apply(image, params, gpu::PixelFormat::BGRA8);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

gpu::Image apply8mmKernel(const gpu::Image& image)
{
    return runKernel(gpu::Kernel::named("VRX_8mm"), image, {}, gpu::PixelFormat::BGRA8);
}

} // namespace kiplo
