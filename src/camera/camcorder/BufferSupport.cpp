/*
 * Wraps BGRA pixel buffers as textures that share their memory, and makes pools of such buffers.
 * Failures come back as an empty result or a status code, and the two logging helpers turn them
 * into a log line and an empty result.
 */
#include "camera/camcorder/BufferSupport.h"

#include "platform/Log.h"

#include <vector>

namespace kiplo::camcorder {

std::shared_ptr<TextureCache> TextureCache::create(gpu::Device* device)
{
    return device ? std::make_shared<TextureCache>() : nullptr;
}

std::optional<gpu::Texture> TextureCache::texture(const gpu::PixelBuffer& buffer, int width, int height) const
{
    if (buffer.isNull() || buffer.format() != gpu::PixelFormat::BGRA8 || width < 1 || height < 1
        || width > buffer.width() || height > buffer.height())
        return std::nullopt;
    if (width == buffer.width() && height == buffer.height())
        return gpu::Texture::wrap(buffer);
    // A view of the buffer's top-left corner, sharing its memory.
    auto keep = std::make_shared<gpu::PixelBuffer>(buffer);
    // The view keeps the buffer's own stride, so each row starts where the full buffer's row does
    // even though fewer pixels are used. `keep` is passed along as the owner of the memory.
    return gpu::Texture::wrap(gpu::PixelBuffer::wrap(keep->data(), width, height, buffer.stride(), buffer.format(), keep));
}

std::optional<gpu::Texture> previewTexture(std::shared_ptr<TextureCache>& cache, gpu::Device* device,
                                           const gpu::PixelBuffer& buffer)
{
    // The cache is passed by reference, so one made here stays with the caller for the next frame.
    if (!cache)
        cache = TextureCache::create(device);
    if (!cache)
        return std::nullopt;
    auto texture = cache->texture(buffer, buffer.width(), buffer.height());
    if (!texture) {
        log("Failed to create preview texture");
        cache->flush();
    }
    return texture;
}

Expected<std::shared_ptr<gpu::PixelBufferPool>, int> makeBgraPool(int width, int height, int minimumBufferCount,
                                                                  int allocationThreshold)
{
    constexpr int kMaxSide = 16384;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || allocationThreshold < 1)
        return unexpected(poolstatus::invalidArgument);
    auto pool = std::make_shared<gpu::PixelBufferPool>(width, height, gpu::PixelFormat::BGRA8, size_t(allocationThreshold));
    // The first buffers are made now, so the first frames do not wait for them.
    std::vector<gpu::PixelBuffer> first;
    // The count is capped at the threshold, since taking more would fail: a minimum of 5 with a
    // threshold of 3 makes 3. Holding them all in `first` forces separate buffers; they are let go
    // on return.
    for (int i = 0; i < std::min(minimumBufferCount, allocationThreshold); ++i) {
        first.push_back(pool->acquire());
        if (first.back().isNull())
            return unexpected(poolstatus::allocationFailed);
    }
    return pool;
}

std::shared_ptr<gpu::PixelBufferPool> makePoolOrLog(const PoolFactory& factory, int width, int height)
{
    // The factory must not be empty, as calling an empty std::function throws.
    auto made = factory(width, height);
    if (made)
        return std::move(*made);
    log("PixelBufferPool 생성에 실패했습니다. 상태: " + std::to_string(made.error()));
    return nullptr;
}

} // namespace kiplo::camcorder
