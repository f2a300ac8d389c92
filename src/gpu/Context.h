#pragma once
// gpu::Context: renders image graphs into pixels. Thread-safe: any number of threads may render
// through one context at once. Shared ownership: a holder may replace its context ("reset")
// while other threads still render with the old one, which lives until their renders end.
//
// Within one render every node is evaluated once, however often the graph refers to it, and
// equal geometric steps built separately (the same resize, crop or orientation of the same
// bitmap) are evaluated once too.
// Across renders the context keeps a bounded cache of resized and re-oriented bitmaps (overlay
// textures reused frame after frame) and of persistent images, which clearCaches() releases.

#include "gpu/Image.h"
#include "gpu/PixelBuffer.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class QImage;

namespace kiplo::gpu {

struct ContextOptions {
    // Upper bound of the cross-render cache, in bytes.
    size_t cacheLimitBytes = size_t(256) << 20;
    // Largest side a render may produce; larger images fail to render.
    int maxSide = 16384;
};

struct RenderStats {
    size_t renders = 0;
    size_t cacheHits = 0;
    size_t cachedBytes = 0;
    size_t stepsComputed = 0; // graph steps evaluated, over all renders
    size_t byteRenders = 0;   // 8-bit renders worked on bytes (stored pixels and steps over them)
};

class Context {
public:
    // A new context, or null when it cannot be created (callers must handle that).
    static std::shared_ptr<Context> create(const ContextOptions& options = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Renders `image` into a new buffer of its pixel size. Formats: BGRA8, RGBA8 (clamped to
    // 0..1 and rounded), RGBA16F, RGBA32F, Gray8, GrayF32 (luma of straight colour).
    // `alpha` chooses how the output's colour relates to its alpha; AlphaIsOne keeps the image's
    // own values. Returns a null buffer on failure, with the reason in `error` when given.
    PixelBuffer render(const Image& image, PixelFormat format = PixelFormat::RGBA8,
                       AlphaType alpha = AlphaType::AlphaIsOne, std::string* error = nullptr) const;
    // Renders into an existing buffer (e.g. from a pool) of the image's pixel size.
    bool renderInto(const Image& image, PixelBuffer& target, AlphaType alpha = AlphaType::AlphaIsOne,
                    std::string* error = nullptr) const;
    // Renders into a QImage (Format_RGBA8888, or Format_RGBA8888_Premultiplied when the image is
    // premultiplied). A null QImage on failure.
    QImage renderQImage(const Image& image, std::string* error = nullptr) const;
    // Renders and wraps the pixels as a bitmap image (the image flattened). Empty on failure.
    Image flatten(const Image& image, std::string* error = nullptr) const;

    // Releases everything cached between renders, and the memory kept for the next render.
    void clearCaches();
    RenderStats stats() const;

    // Internal: the shared state (used by the renderer).
    struct State;

private:
    explicit Context(const ContextOptions& options);
    std::unique_ptr<State> state_;
};

// The shared reference to a context that a holder may replace ("reset") while other threads
// still render with the context they took: get() hands out a reference that keeps that context
// alive for the length of the render. (A mutex, not std::atomic<std::shared_ptr>: the latter's
// load in libstdc++ 12 releases its lock with relaxed ordering, which ThreadSanitizer reports.)
class ContextHolder {
public:
    explicit ContextHolder(std::shared_ptr<Context> context = nullptr) : context_(std::move(context)) {}
    std::shared_ptr<Context> get() const
    {
        std::lock_guard lock(mutex_);
        return context_;
    }
    void set(std::shared_ptr<Context> context)
    {
        std::shared_ptr<Context> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(context_, std::move(context));
        }
        // `old` is released here, outside the lock (its destructor may free large caches).
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Context> context_;
};

} // namespace kiplo::gpu
