#pragma once
// Exporting movies: a re-encode that passes every frame through a handler (the editors'
// per-frame effect chain), and a stream-copy remux that adds a location item.

#include "media/video/VideoWriter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {

struct ExportSettings {
    ContainerType container = ContainerType::Mpeg4;
    VideoCodec codec = VideoCodec::H264;
    VideoSize size;            // 0 × 0: the source's upright size
    int64_t videoBitRate = 0;  // 0: the encoder's default quality
    bool includeAudio = true;  // when the source has an audio track
    AudioSettings audio{44100, 2, 128000};
    bool fastStart = true;     // the movie header before the media data (MPEG-4 and QuickTime)
    bool lowMemory = false;    // the encoder holds few pictures (VideoSettings::lowMemory)
};

enum class ExportStatus : int {
    Unknown = 0,
    Exporting = 1,
    Completed = 2,
    Failed = 3,
    Cancelled = 4,
};

// Re-encodes `source` into `destination`. Frames are decoded upright (the source's rotation
// applied), handed to the frame handler with their time, and the returned frame is encoded
// (a null result keeps the decoded frame). The audio track is re-encoded as AAC.
// The destination appears only when the export completes; a failed or cancelled export leaves
// nothing behind.
//
// Threads: start() runs the export on a global queue, which the process's end waits for (as it
// begins, the end cancels a running export: its outcome would reach no one); the progress handler
// and the completion are called on that queue's thread. Frames are decoded, handled and encoded
// side by side: the frame handler runs on a thread of the exporter, one frame at a time and in
// order, a few frames ahead of the encoding. cancel() may be called from any thread. run() does the same work,
// its encoding loop on the calling thread.
class Exporter {
public:
    using FrameHandler = std::function<gpu::PixelBuffer(const gpu::PixelBuffer& frame, MediaTime time)>;
    using ProgressHandler = std::function<void(double fraction)>; // 0…1
    using Completion = std::function<void(ExportStatus status, const std::string& error)>;

    Exporter(const std::string& source, const std::string& destination, const ExportSettings& settings = {});
    ~Exporter(); // cancels a running export and waits for it
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;

    void setFrameHandler(FrameHandler handler);

    // Opens the source; false with error() when it cannot be read. Called by start()/run().
    bool prepare();
    void start(ProgressHandler progress, Completion completion);
    // Blocking export; true when completed.
    bool run(ProgressHandler progress = {});
    void cancel();

    ExportStatus status() const { return status_.load(); }
    double progress() const { return progress_.load(); }
    std::string error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::atomic<ExportStatus> status_{ExportStatus::Unknown};
    std::atomic<double> progress_{0.0};
};

// "+37.5665+126.9780/": latitude and longitude in ISO 6709 form, four decimals.
std::string iso6709Location(double latitude, double longitude);

// Copies every audio and video stream of `source` unchanged into `destination` (rotation
// and timing kept) and adds `iso6709` as the movie's location: the '©xyz' user-data item, and
// in a .mov also the QuickTime metadata item "com.apple.quicktime.location.ISO6709".
// Written through a temporary file in the destination folder; `destination` may equal
// `source` (replaced only on success). Blocking: call it off the UI thread.
bool remuxWithLocation(const std::string& source, const std::string& destination, ContainerType container,
                       const std::string& iso6709, std::string* error = nullptr);

// The location item of a movie, from either key; nothing when it has none.
std::optional<std::string> readLocation(const std::string& path);

} // namespace kiplo::media
