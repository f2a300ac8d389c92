/*
 * Picks a compute device and builds a render context while the instance is being constructed,
 * turning each failure into a logged error rather than an exception.
 */
#include "camera/camcorder/CamcorderGpuContext.h"

#include "gpu/Device.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

namespace kiplo {

CamcorderGpuContext& CamcorderGpuContext::shared()
{
    static SharedInstance<CamcorderGpuContext> instance;
    return instance.get();
}

CamcorderGpuContext::CamcorderGpuContext() : CamcorderGpuContext(&gpu::Device::shared(), {}) {}

CamcorderGpuContext::CamcorderGpuContext(gpu::Device* device_, ContextFactory factory)
    : candidate_(device_), factory_(std::move(factory))
{
    // Virtual calls made during construction stay in this class, so a subclass's override of
    // makeContext does not run here.
    auto made = makeContext();
    if (made)
        context = std::move(*made);
    else
        log("❌ [CamcorderGpuContext] " + made.error().message);
}

Expected<std::shared_ptr<gpu::Context>, Error> CamcorderGpuContext::makeContext()
{
    if (!candidate_)
        return unexpected(Error{"Metal is not supported on this device.", kNoDeviceCode});
    // Set before the context is tried, so `device` is filled in even when creation fails.
    device = candidate_;
    const gpu::ContextOptions options; // BGRA frames: the 8-bit path needs nothing of its own
    auto made = factory_ ? factory_(options) : gpu::Context::create(options);
    if (!made)
        return unexpected(Error{"The render context could not be created.", kContextFailedCode});
    return made;
}

} // namespace kiplo
