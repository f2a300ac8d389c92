/*
 * Hands out one shared cache per image kind and logs the count before each lookup; the two steps
 * lock separately, so an insert in between can make the logged number differ from what the lookup
 * sees.
 */
#include "effects/util/ImageCache.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"

namespace kiplo {

ImageCache& ImageCache::shared()
{
    static SharedInstance<ImageCache> instance;
    return instance.get();
}

std::optional<gpu::Image> ImageCache::image(const std::string& key) const
{
    print("ImageCache count : " + toText(count()));
    return object(key);
}

ImageCacheUIImage& ImageCacheUIImage::shared()
{
    static SharedInstance<ImageCacheUIImage> instance;
    return instance.get();
}

std::optional<gpu::PlatformImage> ImageCacheUIImage::image(const std::string& key) const
{
    print("ImageCache count : " + toText(count()));
    return object(key);
}

} // namespace kiplo
