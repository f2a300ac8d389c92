#pragma once
// Pixel buffers: CPU memory in place of the platform's pixel buffers and GPU textures.
// A buffer is a shared, 64-byte aligned block with a row stride; copies of a PixelBuffer
// share the same pixels (like a retained platform buffer). Use clone() for a deep copy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kiplo::gpu {

enum class PixelFormat : uint8_t {
    BGRA8,   // 4 × uint8, B G R A in memory (camera frames, 8-bit kernel output)
    RGBA8,   // 4 × uint8, R G B A in memory
    Gray8,   // 1 × uint8
    RGBA16F, // 4 × half float
    RGBA32F, // 4 × float
    GrayF32, // 1 × float (depth maps)
};

size_t bytesPerPixel(PixelFormat f);
int channelCount(PixelFormat f);
const char* pixelFormatName(PixelFormat f);

class PixelBuffer {
public:
    PixelBuffer() = default;
    // Allocates width × height pixels (zeroed) with rows padded to 64 bytes.
    PixelBuffer(int width, int height, PixelFormat format);
    // The same without zeroing the pixels (only the rows' padding is zeroed), for a buffer whose
    // every pixel is about to be written.
    static PixelBuffer uninitialized(int width, int height, PixelFormat format);
    // Wraps memory owned elsewhere; `keepAlive` holds it for the buffer's lifetime.
    static PixelBuffer wrap(void* data, int width, int height, size_t stride, PixelFormat format,
                            std::shared_ptr<void> keepAlive);

    bool isNull() const { return !data_; }
    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return stride_; }
    PixelFormat format() const { return format_; }

    uint8_t* data() { return static_cast<uint8_t*>(data_); }
    const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
    uint8_t* row(int y) { return data() + size_t(y) * stride_; }
    const uint8_t* row(int y) const { return data() + size_t(y) * stride_; }

    PixelBuffer clone() const;
    // True when both share the same memory.
    bool sharesMemoryWith(const PixelBuffer& other) const { return data_ && data_ == other.data_; }

private:
    PixelBuffer(int width, int height, PixelFormat format, bool zeroed);
    friend class PixelBufferPool;
    std::shared_ptr<void> owner_;
    void* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    size_t stride_ = 0;
    PixelFormat format_ = PixelFormat::BGRA8;
};

// A pool of equally shaped buffers, reused once every holder has let go of them.
class PixelBufferPool {
public:
    PixelBufferPool(int width, int height, PixelFormat format, size_t maxBuffers = 8);
    // A free buffer of the pool's shape, or a null buffer when all `maxBuffers` are in use.
    PixelBuffer acquire();
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }

private:
    int width_, height_;
    PixelFormat format_;
    size_t maxBuffers_;
    std::mutex mutex_;
    std::vector<PixelBuffer> buffers_;
};

} // namespace kiplo::gpu
