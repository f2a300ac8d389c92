#pragma once
// The one shared render context of the process and the conversions between GPU images and
// platform images. Every renderer, preview and editor renders through `context()`.
//
// Holders of the context keep it alive: resetContext() replaces the shared reference while
// other threads may still render with the old context, which lives until they let go of it.

#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QWidget;

namespace kiplo::gpu {
class Device;
}

namespace kiplo {

class Kiplo_GpuContextHelper {
public:
    using ContextFactory = std::function<std::shared_ptr<gpu::Context>()>;

    // The shared helper, created on first use (from any thread).
    static Kiplo_GpuContextHelper& shared();

    // A helper whose contexts come from `factory` (default: gpu::Context::create()). When the
    // first context cannot be created the failure is logged and the helper has no context.
    explicit Kiplo_GpuContextHelper(ContextFactory factory = {});

    // When true, every platform-image conversion is followed by resetContext().
    std::atomic<bool> autoRestConttext{false};

    // The current context (null only when its creation failed). Keep the returned pointer for
    // the length of a render.
    std::shared_ptr<gpu::Context> context() const;
    // The process's compute device.
    gpu::Device& device() const;

    // Replaces the context with a new one; when that cannot be created the old one stays.
    void resetContext();
    // Renders `image` into a bitmap-backed image and clears the context's caches. The input
    // unchanged when there is no context or the render fails.
    gpu::Image flattenImage(const gpu::Image& image);
    // The rendered pixels as a platform image (scale 1, upright). Empty without a context or on
    // a failed render.
    std::optional<gpu::PlatformImage> uiImage(const gpu::Image& image);
    // The rendered pixels as a standalone image (the context's caches are kept). Empty without
    // a context or on a failed render.
    std::optional<gpu::Image> ciImage(const gpu::Image& image);

private:
    std::shared_ptr<gpu::Context> makeContext() const;
    std::shared_ptr<gpu::Context> currentOrLog() const;

    ContextFactory factory_;
    // Guards only the pointer: renders run on a copy, outside the lock.
    mutable std::mutex contextMutex_;
    std::shared_ptr<gpu::Context> context_;
};

// A GPU image of the platform image's stored bitmap, marked opaque (its values are used as
// they stand). An empty image gives the empty GPU image.
gpu::Image makeRenderImage(const gpu::PlatformImage& image);

// The longer side scaled to `longSide`, the aspect kept: (L, L·h/w) when w ≥ h (ties
// included), else (L·w/h, L). A zero-sized input gives a zero size.
gpu::Size resizedSizeForLongSide(gpu::Size size, double longSide);
// `image` resized so its longer side is `longSide` pixels. An empty image stays empty.
gpu::Image resizeRenderImage(const gpu::Image& image, double longSide);

// A GPU image of the widget as drawn, its pixel size the widget's size truncated to whole
// pixels; the parts the widget leaves clear stay transparent (the values are tagged
// alpha-is-one so they are never converted). An empty image for a widget of zero size.
// GUI thread only.
gpu::Image snapshotRenderImage(QWidget* view);

} // namespace kiplo
