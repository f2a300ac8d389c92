/*
 * Allocates or wraps pixel memory and shares it through a reference-counted owner. One private
 * constructor allocates for both the zeroed and the uninitialized form, taking blocks from the
 * render pool or from aligned_alloc by size. The buffer pool builds on the same count: it keeps a
 * reference to what it made and takes a count of one to mean free.
 */
#include "gpu/PixelBuffer.h"

#include "gpu/detail/BlockPool.h"

#include <cstdlib>
#include <cstring>

namespace kiplo::gpu {

size_t bytesPerPixel(PixelFormat f)
{
    switch (f) {
    case PixelFormat::BGRA8:
    case PixelFormat::RGBA8: return 4;
    case PixelFormat::Gray8: return 1;
    case PixelFormat::RGBA16F: return 8;
    case PixelFormat::RGBA32F: return 16;
    case PixelFormat::GrayF32: return 4;
    }
    return 4;
}

int channelCount(PixelFormat f)
{
    return (f == PixelFormat::Gray8 || f == PixelFormat::GrayF32) ? 1 : 4;
}

const char* pixelFormatName(PixelFormat f)
{
    switch (f) {
    case PixelFormat::BGRA8: return "BGRA8";
    case PixelFormat::RGBA8: return "RGBA8";
    case PixelFormat::Gray8: return "Gray8";
    case PixelFormat::RGBA16F: return "RGBA16F";
    case PixelFormat::RGBA32F: return "RGBA32F";
    case PixelFormat::GrayF32: return "GrayF32";
    }
    return "?";
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format) : PixelBuffer(width, height, format, true) {}

PixelBuffer PixelBuffer::uninitialized(int width, int height, PixelFormat format)
{
    return PixelBuffer(width, height, format, false);
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, bool zeroed)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), format_(format)
{
    if (width_ == 0 || height_ == 0)
        return;
    const size_t rowBytes = size_t(width_) * bytesPerPixel(format);
    // Rounds up to a multiple of 64: 100 BGRA8 pixels take 400 bytes and get a stride of 448. This
    // makes the total a multiple of 64 as well, which aligned_alloc may demand for that alignment.
    stride_ = (rowBytes + 63) & ~size_t(63);
    const size_t total = stride_ * size_t(height_);
    // Large buffers (a movie's frames, photos) go back to the render pool and are handed out
    // again: a stream of them never leaves the allocator's heaps fragmented.
    std::shared_ptr<void> block = total >= detail::kPooledBlockFrom
                                      ? detail::pooledBlock(total)
                                      : std::shared_ptr<void>(std::aligned_alloc(64, total), [](void* q) { std::free(q); });
    void* p = block.get();
    if (!p) {
        width_ = height_ = 0;
        stride_ = 0;
        return;
    }
    // A pooled block can carry old contents and aligned_alloc clears nothing, so zeroing has to
    // happen here.
    if (zeroed)
        std::memset(p, 0, total);
    else if (stride_ > rowBytes)
        for (int y = 0; y < height_; ++y)
            std::memset(static_cast<uint8_t*>(p) + size_t(y) * stride_ + rowBytes, 0, stride_ - rowBytes);
    owner_ = std::move(block);
    data_ = p;
}

PixelBuffer PixelBuffer::wrap(void* data, int width, int height, size_t stride, PixelFormat format,
                              std::shared_ptr<void> keepAlive)
{
    PixelBuffer b;
    // The signs are tested before the cast to size_t, which would turn a negative width into a
    // huge one.
    if (!data || width <= 0 || height <= 0 || stride < size_t(width) * bytesPerPixel(format))
        return b;
    b.owner_ = std::move(keepAlive);
    b.data_ = data;
    b.width_ = width;
    b.height_ = height;
    b.stride_ = stride;
    b.format_ = format;
    return b;
}

PixelBuffer PixelBuffer::clone() const
{
    PixelBuffer copy(width_, height_, format_);
    if (copy.isNull())
        return copy;
    // A wrapped source can have a different stride from the padded one of the copy, so rows are
    // copied one by one.
    const size_t rowBytes = size_t(width_) * bytesPerPixel(format_);
    for (int y = 0; y < height_; ++y)
        std::memcpy(copy.row(y), row(y), rowBytes);
    return copy;
}

PixelBufferPool::PixelBufferPool(int width, int height, PixelFormat format, size_t maxBuffers)
    : width_(width), height_(height), format_(format), maxBuffers_(maxBuffers)
{
}

PixelBuffer PixelBufferPool::acquire()
{
    std::lock_guard lock(mutex_);
    // A buffer whose memory is held only by the pool is free again.
    for (auto& b : buffers_) {
        // With a count of one, new references can only come from this entry, under the lock. The
        // buffer goes out with the pixels its last holder left, not cleared.
        if (b.owner_.use_count() == 1)
            return b;
    }
    if (buffers_.size() >= maxBuffers_)
        return {};
    buffers_.emplace_back(width_, height_, format_);
    return buffers_.back();
}

} // namespace kiplo::gpu
