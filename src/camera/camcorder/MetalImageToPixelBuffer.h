#pragma once
// Renders GPU images into BGRA pixel buffers for the camcorder's recorder, taken from a pool of
// at least 3 and at most 5 buffers of the image's size. A buffer always has the size of the image
// rendered into it: the pool is made again whenever the size changes, and while it cannot be
// made for the new size images get no buffer (the next image tries again).

#include "camera/camcorder/BufferSupport.h"
#include "gpu/Context.h"
#include "gpu/Image.h"

#include <memory>
#include <string>

namespace kiplo {

class MetalImageToPixelBuffer {
public:
    static constexpr int kMinimumBufferCount = 3;
    static constexpr int kAllocationThreshold = 5;

    static MetalImageToPixelBuffer& shared();
    // Pools from `factory` (empty: makeBgraPool with the counts above).
    explicit MetalImageToPixelBuffer(camcorder::PoolFactory factory = {});
    virtual ~MetalImageToPixelBuffer() = default;

    // The pool for `currentSize`; none while it could not be made.
    std::shared_ptr<gpu::PixelBufferPool> pixelBufferPool;
    // The size the pool was last asked for.
    gpu::Size currentSize;

    // Keeps the pool when it is there for this size; otherwise drops it and makes one, logging
    // "PixelBufferPool 생성에 실패했습니다. 상태: " and the status when that fails.
    virtual void preparePool(int width, int height);
    // The image rendered by `context` into a pooled buffer of its pixel size; a null buffer
    // (with a log line) for an image without pixels ("Invalid image dimensions"), without a pool,
    // with every buffer in use, or on a failed render.
    virtual gpu::PixelBuffer render(const gpu::Image& image, const std::shared_ptr<gpu::Context>& context);

private:
    camcorder::PoolFactory factory_;
};

// The image as the render log shows it: its size, alpha type and whether it is a bitmap.
std::string describe(const gpu::Image& image);

} // namespace kiplo
