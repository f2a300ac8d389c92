/*
 * Turns camera pixel buffers into preview textures through one cache guarded by a mutex;
 * makeTexture creates the cache on demand, and makeTextureCache replaces it.
 */
#include "camera/camcorder/BufferManager.h"

#include "platform/SharedInstance.h"

namespace kiplo {

BufferManager& BufferManager::shared()
{
    static SharedInstance<BufferManager> instance;
    return instance.get();
}

BufferManager::BufferManager() : BufferManager(&gpu::Device::shared()) {}

BufferManager::BufferManager(gpu::Device* device_) : device(device_) {}

void BufferManager::makeTextureCache()
{
    std::lock_guard lock(mutex_);
    if (auto cache = camcorder::TextureCache::create(device))
        textureCache = std::move(cache);
}

std::optional<gpu::Texture> BufferManager::makeTexture(const gpu::PixelBuffer& buffer)
{
    // A local copy lets the wrapping run outside the lock and keeps this cache alive if
    // makeTextureCache swaps in another meanwhile.
    std::shared_ptr<camcorder::TextureCache> cache;
    {
        std::lock_guard lock(mutex_);
        if (!textureCache)
            textureCache = camcorder::TextureCache::create(device);
        cache = textureCache;
    }
    return camcorder::previewTexture(cache, device, buffer);
}

} // namespace kiplo
