#include "gpu/Device.h"

#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kiplo::gpu {

namespace {

struct RawKernel {
    RawKernelFn fn;
    RawKernelCheck check;
    RawKernelSetup setup;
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
    if ((!fn_ && !setup_) || gridWidth <= 0 || gridHeight <= 0)
        return false;
    if (check_ && !check_(bindings, gridWidth, gridHeight))
        return false;
    if (setup_) {
        const RawKernelPass pass = setup_(bindings, gridWidth, gridHeight);
        if (!pass.rows)
            return false;
        parallelRows(gridHeight, pass.rows);
        if (pass.finish)
            pass.finish();
        return true;
    }
    parallelRows(gridHeight, [&](int y0, int y1) { fn_(bindings, gridWidth, gridHeight, y0, y1); });
    return true;
}

bool TextureBlur::isValid() const
{
    auto odd = [](int v) { return v > 0 && v % 2 == 1; };
    switch (kind) {
    case TextureBlurKind::Gaussian: return sigma > 0 && std::isfinite(sigma);
    case TextureBlurKind::Box:
    case TextureBlurKind::Tent: return odd(width) && odd(height);
    case TextureBlurKind::Median: return odd(diameter);
    }
    return false;
}

bool blurTexture(const Texture& src, Texture& dst, const TextureBlur& blur)
{
    if (src.isNull() || dst.isNull() || !blur.isValid())
        return false;
    if (src.width() != dst.width() || src.height() != dst.height() || src.format() != dst.format())
        return false;
    const PixelFormat f = src.format();
    if (f != PixelFormat::BGRA8 && f != PixelFormat::RGBA8 && f != PixelFormat::RGBA32F)
        return false;
    // Sizes beyond a few image sizes change nothing visible but would make huge kernels.
    const int side = std::max(src.width(), src.height());
    TextureBlur b = blur;
    b.sigma = std::min(b.sigma, 4.0f * float(side));
    b.width = std::min(b.width, 2 * side + 1);
    b.height = std::min(b.height, 2 * side + 1);
    b.diameter = std::min(b.diameter, 2 * side + 1);
    const cv::Mat in = detail::matOf(src.buffer());
    cv::Mat out = detail::matOf(dst.buffer());
    cv::Mat result;
    switch (b.kind) {
    case TextureBlurKind::Gaussian:
        cv::GaussianBlur(in, result, cv::Size(0, 0), b.sigma, b.sigma, cv::BORDER_REPLICATE);
        break;
    case TextureBlurKind::Box:
        cv::blur(in, result, cv::Size(b.width, b.height), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        break;
    case TextureBlurKind::Tent: {
        // A tent of w is two boxes of (w + 1) / 2.
        const cv::Size half((b.width + 1) / 2, (b.height + 1) / 2);
        cv::Mat once;
        cv::blur(in, once, half, cv::Point(-1, -1), cv::BORDER_REPLICATE);
        cv::blur(once, result, half, cv::Point(-1, -1), cv::BORDER_REPLICATE);
        break;
    }
    case TextureBlurKind::Median:
        if (in.depth() != CV_8U && b.diameter > 5)
            return false; // float medians only up to 5 × 5
        cv::medianBlur(in, result, b.diameter);
        break;
    }
    result.copyTo(out);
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
    auto p = std::make_shared<const ComputePipeline>(name, k.fn, k.check, k.setup);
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

void Device::registerRawKernelPass(const std::string& name, RawKernelSetup setup, RawKernelCheck check)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    r.kernels[name] = RawKernel{{}, std::move(check), std::move(setup)};
}

bool Device::hasRawKernel(const std::string& name)
{
    auto& r = rawRegistry();
    std::lock_guard lock(r.mutex);
    return r.kernels.count(name) != 0;
}

} // namespace kiplo::gpu
