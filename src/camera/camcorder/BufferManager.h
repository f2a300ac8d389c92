#pragma once
// The camcorder's camera buffers as textures of the compute device, for the preview: each BGRA
// frame wrapped without a copy.

#include "camera/camcorder/BufferSupport.h"

#include <memory>
#include <mutex>
#include <optional>

namespace kiplo {

class BufferManager {
public:
    static BufferManager& shared();
    // On the process's compute device.
    BufferManager();
    // On `device` (none: no texture can be made).
    explicit BufferManager(gpu::Device* device);
    virtual ~BufferManager() = default;

    // Made on first use.
    std::shared_ptr<camcorder::TextureCache> textureCache;
    gpu::Device* device = nullptr;

    // Makes the texture cache on `device`; without a device nothing changes.
    virtual void makeTextureCache();
    // A texture over the whole buffer, sharing its pixels; none without a cache, and none with
    // "Failed to create preview texture" for an empty or non-BGRA buffer.
    virtual std::optional<gpu::Texture> makeTexture(const gpu::PixelBuffer& buffer);

private:
    std::mutex mutex_; // the cache is made once, whichever queue asks first
};

} // namespace kiplo
