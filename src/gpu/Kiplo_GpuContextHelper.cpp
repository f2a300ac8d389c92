/*
 * Hands out one shared render context and uses it to turn GPU images into bitmap-backed or
 * platform images. Each conversion first takes its own reference to the context through
 * `currentOrLog()`, then renders without holding the lock. `resetContext()` swaps the shared
 * pointer under that same lock, so a swap during a render affects later callers only. The free
 * functions at the end build, resize and capture images without touching the context.
 */
#include "gpu/Kiplo_GpuContextHelper.h"

#include "gpu/Device.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Log.h"

#include <QWidget>
#include <utility>

namespace kiplo {

namespace {
constexpr const char* kNoContext = "❌ [Kiplo_GpuContextHelper] No render context";
}

Kiplo_GpuContextHelper& Kiplo_GpuContextHelper::shared()
{
    // The first call also creates the context, so threads arriving meanwhile wait for the
    // constructor to finish.
    static Kiplo_GpuContextHelper helper;
    return helper;
}

Kiplo_GpuContextHelper::Kiplo_GpuContextHelper(ContextFactory factory) : factory_(std::move(factory))
{
    auto ctx = makeContext();
    if (!ctx)
        log("❌ [Kiplo_GpuContextHelper] Failed to create render context: the device refused a new context");
    context_ = std::move(ctx);
}

std::shared_ptr<gpu::Context> Kiplo_GpuContextHelper::makeContext() const
{
    // An empty `std::function` tests false, which is how the default argument selects
    // `gpu::Context::create()`.
    return factory_ ? factory_() : gpu::Context::create();
}

std::shared_ptr<gpu::Context> Kiplo_GpuContextHelper::context() const
{
    std::lock_guard lock(contextMutex_);
    return context_;
}

gpu::Device& Kiplo_GpuContextHelper::device() const { return gpu::Device::shared(); }

std::shared_ptr<gpu::Context> Kiplo_GpuContextHelper::currentOrLog() const
{
    auto ctx = context();
    if (!ctx)
        log(kNoContext);
    return ctx;
}

void Kiplo_GpuContextHelper::resetContext()
{
    log("🔄 [Kiplo_GpuContextHelper] resetContext");
    // Created before the lock is taken, so callers of `context()` never wait for it.
    auto fresh = makeContext();
    if (!fresh)
        return;
    std::shared_ptr<gpu::Context> old;
    {
        std::lock_guard lock(contextMutex_);
        old = std::exchange(context_, std::move(fresh));
    }
    // `old` is released here, outside the lock; renders still holding it keep it alive.
}

gpu::Image Kiplo_GpuContextHelper::flattenImage(const gpu::Image& image)
{
    auto ctx = currentOrLog();
    if (!ctx)
        return image;
    gpu::Image flat = ctx->flatten(image);
    // An empty result counts as a failure only if the input had content; the caches are then left
    // alone.
    if (flat.isEmpty() && !image.isEmpty())
        return image;
    ctx->clearCaches();
    log("🧹 [Kiplo_GpuContextHelper] Context memory cleared");
    return flat;
}

std::optional<gpu::PlatformImage> Kiplo_GpuContextHelper::uiImage(const gpu::Image& image)
{
    auto ctx = currentOrLog();
    if (!ctx)
        return std::nullopt;
    std::string error;
    gpu::PlatformImage platform = gpu::renderPlatformImage(*ctx, image, 1.0, &error);
    // Drops this call's reference early; otherwise the old context would outlive the
    // `resetContext()` below.
    ctx.reset();
    if (platform.isNull()) {
        log("❌ [Kiplo_GpuContextHelper] Failed to convert GPU image to UIImage: " + error);
        return std::nullopt;
    }
    if (autoRestConttext.load())
        resetContext();
    return platform;
}

std::optional<gpu::Image> Kiplo_GpuContextHelper::ciImage(const gpu::Image& image)
{
    auto ctx = currentOrLog();
    if (!ctx)
        return std::nullopt;
    std::string error;
    gpu::Image out = ctx->flatten(image, &error);
    if (out.isEmpty()) {
        log("❌ [Kiplo_GpuContextHelper] Failed to convert GPU image to CIImage: " + error);
        return std::nullopt;
    }
    return out;
}

gpu::Image makeRenderImage(const gpu::PlatformImage& image)
{
    if (image.isNull())
        return {};
    return gpu::Image::fromQImage(image.bitmap(), true);
}

gpu::Size resizedSizeForLongSide(gpu::Size size, double longSide)
{
    const double w = size.width, h = size.height;
    // Also keeps the divisions below from dividing by zero.
    if (w <= 0 || h <= 0)
        return {0, 0};
    // With `longSide` 1000, 4000 × 3000 gives 1000 × 750, and 3000 × 4000 gives 750 × 1000.
    if (w >= h)
        return {longSide, longSide * h / w};
    return {longSide * w / h, longSide};
}

gpu::Image resizeRenderImage(const gpu::Image& image, double longSide)
{
    if (image.isEmpty())
        return image;
    return image.resized(resizedSizeForLongSide(image.size(), longSide));
}

gpu::Image snapshotRenderImage(QWidget* view)
{
    if (!view || view->width() <= 0 || view->height() <= 0)
        return {};
    return gpu::Image::fromWidget(view);
}

} // namespace kiplo
