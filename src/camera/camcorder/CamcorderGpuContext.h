#pragma once
// The camcorder's one render context, apart from the shared context of Kiplo_GpuContextHelper:
// the preview draws with it and the recorder renders its frames with it.

#include "gpu/Context.h"
#include "platform/Expected.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kiplo {

namespace gpu {
class Device;
}

class CamcorderGpuContext {
public:
    using ContextFactory = std::function<std::shared_ptr<gpu::Context>(const gpu::ContextOptions&)>;

    // "MyOptimizedContext".
    static constexpr const char* kLabel = "MyOptimizedContext";
    // Error code of a missing compute device ("Metal is not supported on this device.") and of a
    // context that could not be made.
    static constexpr int kNoDeviceCode = -1;
    static constexpr int kContextFailedCode = -2;

    static CamcorderGpuContext& shared();
    // On the process's compute device, contexts from gpu::Context::create.
    CamcorderGpuContext();
    // On `device` (none: no context), contexts from `factory` (empty: gpu::Context::create). A
    // context that cannot be made is logged and leaves `context` empty.
    CamcorderGpuContext(gpu::Device* device, ContextFactory factory);
    virtual ~CamcorderGpuContext() = default;

    // Not read by the camcorder; kept with the helper's spelling.
    std::atomic<bool> autoRestConttext{false};
    // Made with the instance; empty when that failed.
    std::shared_ptr<gpu::Context> context;
    gpu::Device* device = nullptr;
    const std::string label = kLabel;

    // A new context on the device.
    virtual Expected<std::shared_ptr<gpu::Context>, Error> makeContext();

private:
    gpu::Device* candidate_ = nullptr;
    ContextFactory factory_;
};

} // namespace kiplo
