#pragma once
// Small GPU helpers of the simulated camera: the overlay-video frame source, the red halation
// pass and the 8 mm grade kernel.
//
// VideoOverlayComposer hands out the frames of a short overlay video one after another as GPU
// images, looping at the video's duration. Life: create, prepare(asset:) (also called
// setupAsset) once, then nextFrame() once per rendered picture.
//
// The blocking calls decode on the calling thread: the decoder stays open and sequential
// requests decode forward, so each frame costs one decode. The asynchronous forms run the same
// calls on the composer's own serial queue, in the order they were made, and deliver their
// results on the main queue; they keep the UI thread free. A composer is used by one owner;
// its calls never overlap (they are serialised internally).

#include "effects/FilmGatePasses.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "media/video/MediaTime.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kiplo {

namespace media {
class FrameGrabber;
}

// The shared error of the overlay helpers; only frameExtractionFailed is raised here.
enum class VideoCompositionError {
    metalDeviceCreationFailed,
    overlayFailed,
    resizeFailed,
    frameExtractionFailed,
};

// English description of an error ("The operation couldn't be completed…" style texts).
std::string describe(VideoCompositionError error);

// Thrown by nextFrame() when the frame at the play head cannot be decoded.
class VideoCompositionException : public std::runtime_error {
public:
    explicit VideoCompositionException(VideoCompositionError error);
    VideoCompositionError error() const { return error_; }

private:
    VideoCompositionError error_;
};

// Thrown by prepare() when the asset cannot be opened or its duration cannot be read.
class AssetLoadException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A video file to read frames from (the file is opened by prepare()).
struct OverlayVideoAsset {
    std::string path;
    static OverlayVideoAsset atPath(std::string p) { return OverlayVideoAsset{std::move(p)}; }
};

class VideoOverlayComposer {
public:
    // Idle: no generator, current time zero, duration zero.
    explicit VideoOverlayComposer(std::shared_ptr<gpu::Context> context,
                                  media::MediaTime frameInterval = media::MediaTime(1, 30));
    ~VideoOverlayComposer();
    VideoOverlayComposer(const VideoOverlayComposer&) = delete;
    VideoOverlayComposer& operator=(const VideoOverlayComposer&) = delete;

    // The render context it was made with (held for the composer's life).
    std::shared_ptr<gpu::Context> context() const;
    media::MediaTime currentTime() const;
    media::MediaTime frameInterval() const;
    media::MediaTime assetDuration() const;
    // True once prepare() has made the image generator (even when loading the duration failed).
    bool hasImageGenerator() const;

    // Makes the image generator on the asset (exact frames, track transform applied) and loads
    // the duration. Throws AssetLoadException when the file cannot be opened as a video; the
    // generator then stays set and the duration zero. Calling it again replaces the generator
    // and starts from time zero.
    void prepare(const OverlayVideoAsset& asset);
    void setupAsset(const OverlayVideoAsset& asset) { prepare(asset); }

    // The frame at the play head as a GPU image (values as stored, not opaque), then the play
    // head moves one interval on and wraps to zero at or after the duration. Nothing before
    // prepare(). Throws VideoCompositionException(frameExtractionFailed) when the frame cannot
    // be decoded; the play head then stays where it was.
    std::optional<gpu::Image> nextFrame();

    // --- asynchronous forms: run on the composer's queue, completion on the main queue --------
    // `error` is empty on success, else the error's description.
    void prepareAsync(const OverlayVideoAsset& asset, std::function<void(std::optional<std::string> error)> completion);
    void setupAssetAsync(const OverlayVideoAsset& asset,
                         std::function<void(std::optional<std::string> error)> completion)
    {
        prepareAsync(asset, std::move(completion));
    }
    struct FrameResult {
        std::optional<gpu::Image> image;  // nothing before preparation or on an error
        std::optional<std::string> error; // set when the frame could not be decoded
    };
    void nextFrameAsync(std::function<void(FrameResult)> completion);

    // Blocks until every asynchronous call made so far has finished (tests, shutdown).
    void waitIdle();

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

// The bundle's overlay video ("8mmOverlay" with the extension "mp4"); nothing when missing.
std::optional<OverlayVideoAsset> bundleOverlayAsset();

} // namespace kiplo
