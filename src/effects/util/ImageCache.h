#pragma once
// Two tiny keyed caches of rendered frame images: `ImageCache` for GPU images and
// `ImageCacheUIImage` for platform images. Each keeps the two most recently inserted keys;
// storing under a key already held keeps the first image. Safe from any thread (prints run on
// the capture queue and the main thread at once); the lock is never held while drawing.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

template <class T>
class KeyedImageCache {
public:
    // The number of keys kept.
    static constexpr size_t countLimit = 2;

    // Stores `image` under `key` unless the key is held already; drops the oldest key first
    // when the cache is full.
    void setImage(const T& image, const std::string& key)
    {
        std::lock_guard lock(mutex_);
        if (cache_.count(key))
            return;
        while (keys_.size() >= countLimit) {
            cache_.erase(keys_.front());
            keys_.pop_front();
        }
        keys_.push_back(key);
        cache_.emplace(key, image);
    }
    // The image under `key` without logging (the platform-image users read the cache so).
    std::optional<T> object(const std::string& key) const
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it == cache_.end())
            return std::nullopt;
        return it->second;
    }
    // Keys in insertion order, oldest first.
    std::vector<std::string> keys() const
    {
        std::lock_guard lock(mutex_);
        return {keys_.begin(), keys_.end()};
    }
    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return keys_.size();
    }
    void removeAll()
    {
        std::lock_guard lock(mutex_);
        cache_.clear();
        keys_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, T> cache_;
    std::deque<std::string> keys_;
};

class ImageCache : public KeyedImageCache<gpu::Image> {
public:
    static ImageCache& shared();
    // Logs "ImageCache count : " with the number of keys, then looks the key up.
    std::optional<gpu::Image> image(const std::string& key) const;
};

class ImageCacheUIImage : public KeyedImageCache<gpu::PlatformImage> {
public:
    static ImageCacheUIImage& shared();
    // Logs "ImageCache count : " with the number of keys, then looks the key up.
    std::optional<gpu::PlatformImage> image(const std::string& key) const;
};

} // namespace kiplo
