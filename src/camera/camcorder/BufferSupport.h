#pragma once
// What the camcorder's buffer services share: a texture cache that wraps BGRA pixel buffers as
// textures of the compute device without copying them, and pools of BGRA pixel buffers made for
// one size, with the status of a pool that could not be made.

#include "gpu/Device.h"
#include "gpu/PixelBuffer.h"
#include "platform/Expected.h"

#include <functional>
#include <memory>
#include <optional>

namespace kiplo::camcorder {

// Wraps pixel buffers as textures (plane 0, BGRA8) without copying their pixels; the texture
// shares the buffer's memory.
class TextureCache {
public:
    // Null without a device.
    static std::shared_ptr<TextureCache> create(gpu::Device* device);

    // A texture of `width` × `height` over the buffer; none when the buffer is empty, not BGRA8
    // or smaller than that.
    std::optional<gpu::Texture> texture(const gpu::PixelBuffer& buffer, int width, int height) const;
    // Lets go of the textures the cache no longer needs (it keeps none of its own).
    void flush() {}
};

// The texture of a whole camera buffer through `cache` (made on `device` first when missing;
// none without one). A buffer that cannot be wrapped logs "Failed to create preview texture",
// flushes the cache and gives none.
std::optional<gpu::Texture> previewTexture(std::shared_ptr<TextureCache>& cache, gpu::Device* device,
                                           const gpu::PixelBuffer& buffer);

// Status codes of a pool that could not be made, numbered as the platform numbers them.
namespace poolstatus {
constexpr int invalidArgument = -6661;  // a side below 1 or above 16384
constexpr int allocationFailed = -6662; // the first buffers could not be allocated
} // namespace poolstatus

// Makes a pool of BGRA8 buffers of one size, or gives the status of the failure.
using PoolFactory = std::function<Expected<std::shared_ptr<gpu::PixelBufferPool>, int>(int width, int height)>;

// A pool holding at least `minimumBufferCount` buffers (allocated now) and never more than
// `allocationThreshold`: past that, taking a buffer fails until one comes back.
Expected<std::shared_ptr<gpu::PixelBufferPool>, int> makeBgraPool(int width, int height, int minimumBufferCount,
                                                                  int allocationThreshold);

// A pool from `factory`, or null after the line "PixelBufferPool 생성에 실패했습니다. 상태: " with
// the status.
std::shared_ptr<gpu::PixelBufferPool> makePoolOrLog(const PoolFactory& factory, int width, int height);

} // namespace kiplo::camcorder
