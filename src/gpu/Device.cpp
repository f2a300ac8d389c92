#include "gpu/Device.h"

#include "gpu/Kernel.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kiplo::gpu {

namespace {

struct RawKernel {
    RawKernelFn fn;
    RawKernelCheck check;
};

struct RawRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, RawKernel> kernels;
};

RawRegistry& rawRegistry()
{
    static RawRegistry r;
    return r;
}

} // namespace

DeviceBuffer DeviceBuffer::of(const void* data, size_t size)
{
    DeviceBuffer b(size);
    if (size && data)
        std::memcpy(b.data(), data, size);
    return b;
}

bool ComputePipeline::dispatch(RawBindings& bindings, int gridWidth, int gridHeight) const
{
    if (!fn_ || gridWidth <= 0 || gridHeight <= 0)
        return false;
    if (check_ && !check_(bindings, gridWidth, gridHeight))
        return false;
    parallelRows(gridHeight, [&](int y0, int y1) { fn_(bindings, gridWidth, gridHeight, y0, y1); });
    return true;
}

struct Device::Impl {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const ComputePipeline>> pipelines;
};

Device::Device() : impl_(std::make_unique<Impl>()) {}
Device::~Device() = default;

Device& Device::shared()
{
    static Device device;
    return device;
}

std::shared_ptr<const ComputePipeline> Device::pipeline(const std::string& name)
{
    {
        std::shared_lock lock(impl_->mutex);
        if (auto it = impl_->pipelines.find(name); it != impl_->pipelines.end())
            return it->second;
    }
    RawKernel k;
    {
        auto& r = rawRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.kernels.find(name);
        if (it == r.kernels.end())
            return nullptr;
        k = it->second;
    }
    auto p = std::make_shared<const ComputePipeline>(name, k.fn, k.check);
    std::unique_lock lock(impl_->mutex);
    auto [it, inserted] = impl_->pipelines.emplace(name, p);
    return it->second;
}

bool Device::hasCachedPipeline(const std::string& name) const
{
    std::shared_lock lock(impl_->mutex);
    return impl_->pipelines.count(name) != 0;
}

Texture Device::makeTexture(int width, int height, PixelFormat format) const
{
    if (width <= 0 || height <= 0)
        return {};
    return Texture::wrap(PixelBuffer(width, height, format));
}

std::shared_ptr<PixelBufferPool> Device::makePool(int width, int height, PixelFormat format, size_t maxBuffers) const
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return std::make_shared<PixelBufferPool>(width, height, format, maxBuffers);
}

void Device::registerRawKernel(const std::string& name, RawKernelFn fn, RawKernelCheck check)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    r.kernels[name] = RawKernel{std::move(fn), std::move(check)};
}

bool Device::hasRawKernel(const std::string& name)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    return r.kernels.count(name) != 0;
}

} // namespace kiplo::gpu
