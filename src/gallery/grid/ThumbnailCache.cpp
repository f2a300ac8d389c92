/*
 * Answers thumbnail lookups from memory and starts a worker decode for a key it does not hold. The
 * result comes back to the cache, is stored as ready or missing, and `loaded` prompts callers to
 * look up again. A list in order of use decides what trim() drops.
 */
#include "gallery/grid/ThumbnailCache.h"

#include "gallery/store/ImageFileManager.h"

namespace kiplo {

namespace {

std::size_t bytesOf(const QImage& image) { return std::size_t(image.sizeInBytes()); }

// Scales `image` so its shorter side is `side` (never enlarging).
QImage coverScaled(const QImage& image, int side)
{
    if (image.isNull())
        return image;
    const int shorter = std::min(image.width(), image.height());
    if (shorter <= side)
        return image;
    // The shorter side lands on `side` and the proportions stay: 400×300 with side 150 becomes
    // 200×150.
    const QSize target = image.size().scaled(side, side, Qt::KeepAspectRatioByExpanding);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

ThumbnailCache::ThumbnailCache(std::size_t byteLimit, Loader loader)
    : byteLimit_(byteLimit), loader_(loader ? std::move(loader) : [](const std::string& fileName, int) {
          const gpu::PlatformImage thumbnail = ImageFileManager::shared().loadThumbnail(fileName);
          return thumbnail.isNull() ? QImage() : thumbnail.uprightBitmap();
      })
{
}

ThumbnailCache::~ThumbnailCache() = default;

std::string ThumbnailCache::keyOf(const std::string& fileName, int side)
{
    return fileName + '@' + std::to_string(side);
}

ThumbnailCache::Lookup ThumbnailCache::lookup(const std::string& fileName, int side)
{
    // Zero or negative sides become 1, before the key is built.
    side = std::max(1, side);
    const std::string key = keyOf(fileName, side);
    if (auto it = entries_.find(key); it != entries_.end()) {
        // Splicing moves the node to the front without invalidating the iterator kept in the
        // entry.
        ages_.splice(ages_.begin(), ages_, it->second.age);
        return {it->second.state, it->second.image};
    }
    // insert() succeeds only for a key not already being decoded, so repeated lookups while it
    // loads start no second worker job.
    if (pending_.insert(key).second) {
        ++decodes_;
        runOnWorker(lifetime_,
            [fileName, side, load = loader_] { return coverScaled(load(fileName, side), side); },
            [this, key](QImage image) {
                pending_.erase(key);
                // Failures are stored too, so an unreadable file is not decoded again while its
                // entry is kept.
                const State state = image.isNull() ? State::missing : State::ready;
                store(key, state, std::move(image));
                loaded();
            });
    }
    return {State::loading, {}};
}

void ThumbnailCache::store(const std::string& key, State state, QImage image)
{
    ages_.push_front(key);
    bytes_ += bytesOf(image);
    entries_[key] = Entry{state, std::move(image), ages_.begin()};
    trim();
}

void ThumbnailCache::trim()
{
    // The newest entry stays even when it alone exceeds the limit; otherwise its next lookup would
    // decode it again.
    while (bytes_ > byteLimit_ && ages_.size() > 1) {
        const std::string oldest = ages_.back();
        ages_.pop_back();
        auto it = entries_.find(oldest);
        bytes_ -= bytesOf(it->second.image);
        entries_.erase(it);
    }
}

} // namespace kiplo
