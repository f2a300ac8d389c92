#pragma once
// Thumbnails decoded off the interface thread and kept by file name and size: the gallery
// grid's (from the stored thumbnails; a stored file is never rewritten under the same name, so a
// name identifies its picture for good) and any other list of pictures that never change, given
// a loader. The least recently used pictures go once the cache holds more than its byte limit.

#include "platform/MainThreadHop.h"
#include "platform/Signal.h"

#include <QImage>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kiplo {

class ThumbnailCache {
public:
    enum class State { loading, ready, missing };
    struct Lookup {
        State state = State::loading;
        QImage image; // for `ready`: the thumbnail with its shorter side `side` pixels
    };

    // Decodes `fileName` on a worker, at `side` pixels or more on its shorter side when it can
    // (a null image when it cannot be read); the cache scales it down to `side`.
    using Loader = std::function<QImage(const std::string& fileName, int side)>;

    // Without a loader: the gallery's stored thumbnails.
    explicit ThumbnailCache(std::size_t byteLimit = 96u << 20, Loader loader = {});
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // The thumbnail `fileName` scaled so that its shorter side is `side` pixels. While it is not
    // there yet, its decoding starts on a worker and `loaded` is told on the main thread when it
    // is. Main thread.
    Lookup lookup(const std::string& fileName, int side);
    Signal<> loaded;

    std::size_t count() const { return entries_.size(); }
    // Decodes started so far (each name and size once while it is kept).
    int decodeCount() const { return decodes_; }

private:
    struct Entry {
        State state;
        QImage image;
        std::list<std::string>::iterator age;
    };
    static std::string keyOf(const std::string& fileName, int side);
    void store(const std::string& key, State state, QImage image);
    void trim();

    std::size_t byteLimit_;
    Loader loader_;
    std::size_t bytes_ = 0;
    int decodes_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> ages_; // most recently used first
    std::unordered_set<std::string> pending_;
    Lifetime lifetime_;
};

} // namespace kiplo
