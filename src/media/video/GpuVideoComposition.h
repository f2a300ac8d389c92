#pragma once
// GpuVideoComposition: a movie's pictures made by a frame handler on GPU images. For every
// picture that a player item or an export renders, the handler gets the decoded upright picture
// (or none) with its time and returns an image; the composition draws that image into its render
// size (the aspect kept, centred on black when the two differ) and renders it to pixels with its
// context.
//
// Threads: the handler runs only on the composition's serial render queue, one picture at a
// time, for playback and export alike; share one queue between compositions and the chain
// behind the handlers never runs twice at once. The handler only builds the picture's graph; the
// pixels are rendered afterwards, on the queue for composeFrame and an export, on the player's
// render stage for playback (several pictures at once). The render size may be read and set
// from any thread; a picture takes the size in force when its handler has returned.

#include "gpu/Context.h"
#include "gpu/Image.h"
#include "media/video/Exporter.h"
#include "media/video/MovieAsset.h"
#include "media/video/VideoComposition.h"
#include "platform/Expected.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kiplo {
class DispatchQueue;
}

namespace kiplo::media {

class GpuVideoComposition : public std::enable_shared_from_this<GpuVideoComposition> {
public:
    // What the handler is asked for.
    struct Request {
        std::optional<gpu::Image> sourceFrame; // the decoded upright picture, opaque; none without one
        MediaTime compositionTime;
        bool isExport = false;                      // asked by an export (exportFrameHandler)
        GpuVideoComposition* composition = nullptr; // the composition asking
    };
    using FrameHandler = std::function<gpu::Image(const Request&)>;

    // Pictures larger than this on a side are refused: movies whose pictures are, and handler
    // images that are (those pictures come out black, with one log line per composition).
    static constexpr int kMaxSide = 8192;

    // A composition of `asset` at its upright size. Fails, saying why, without a context, a queue
    // or a handler, or when the movie's pictures are larger than kMaxSide on a side.
    static Expected<std::shared_ptr<GpuVideoComposition>> make(std::shared_ptr<const MovieAsset> asset,
                                                               std::shared_ptr<gpu::Context> context,
                                                               std::shared_ptr<DispatchQueue> queue,
                                                               FrameHandler handler);

    // The all-black image handlers return for pictures they cannot make.
    static const gpu::Image& blackImage();

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

    gpu::Size renderSize() const;
    void setRenderSize(gpu::Size size);

    // A new video composition for a player item: its pictures come from this composition at the
    // render size in force for each picture.
    std::shared_ptr<const VideoComposition> videoComposition();

    // For an export (`Exporter::setFrameHandler`): each frame goes through the handler (asked with
    // isExport) on the render queue, the exporter's thread waiting meanwhile, and is drawn into
    // exactly `size` pixels whatever the render size is by then.
    Exporter::FrameHandler exportFrameHandler(VideoSize size);

    // One picture: the handler on `source`, drawn into `into` (none: the render size after the
    // handler returned), rendered, then scaled down to fit inside `fitInside` (empty: no
    // scaling). Call it on the render queue. A null buffer when the picture cannot be rendered.
    VideoFrame composeFrame(const std::optional<VideoFrame>& source, MediaTime time, VideoSize fitInside,
                            std::optional<gpu::Size> into = std::nullopt, bool isExport = false);
    // The same in two steps: the handler now (on the render queue, in the pictures' order), the
    // returned render (drawing, rendering, scaling) later on any thread, once.
    VideoComposition::Render preparePicture(const std::optional<VideoFrame>& source, MediaTime time,
                                            VideoSize fitInside, std::optional<gpu::Size> into = std::nullopt,
                                            bool isExport = false);

    // Pictures made so far, and the time spent making them (handler, drawing and rendering; not
    // the wait between the two steps).
    int64_t composedFrames() const { return composed_.load(); }
    double composingSeconds() const { return double(composingNanos_.load()) / 1e9; }

private:
    GpuVideoComposition() = default;

    std::shared_ptr<const MovieAsset> asset_;
    std::shared_ptr<gpu::Context> context_;
    std::shared_ptr<DispatchQueue> queue_;
    FrameHandler handler_;
    mutable std::mutex mutex_; // guards renderSize_
    gpu::Size renderSize_;
    std::atomic<int64_t> composed_{0};
    std::atomic<int64_t> composingNanos_{0};
    std::atomic<bool> toldTooLarge_{false};
};

// `image` drawn into `into` (its aspect kept, centred on black where they differ): the picture a
// composition renders.
gpu::Image drawnInto(const gpu::Image& image, gpu::Size into);
// `size` scaled down, the aspect kept, to fit inside `box` (unchanged when it fits or `box` is empty).
VideoSize fittedSize(VideoSize size, VideoSize box);
// BGRA8 pixels scaled down (area-averaged) to fit inside `box`; the same buffer when they fit.
gpu::PixelBuffer scaledToFit(const gpu::PixelBuffer& pixels, VideoSize box);

} // namespace kiplo::media
