/*
 * Decodes a video frame by frame at a play head that advances by a fixed interval and loops. The
 * state sits in a shared Impl whose mutex makes preparing, decoding and the getters take turns.
 * The blocking calls go straight to it; the asynchronous ones run the same methods on a serial
 * queue, turn exceptions into text and post the result to the main queue. Preparation must come
 * first, or there are no frames to hand out.
 */
#include "simulation/VideoOverlayComposer.h"

#include "media/video/VideoReader.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <mutex>

namespace kiplo {

using media::MediaTime;

std::string describe(VideoCompositionError error)
{
    switch (error) {
    case VideoCompositionError::metalDeviceCreationFailed:
        return "The compute device could not be created.";
    case VideoCompositionError::overlayFailed:
        return "The overlay could not be composited.";
    case VideoCompositionError::resizeFailed:
        return "The overlay could not be resized.";
    case VideoCompositionError::frameExtractionFailed:
        return "The overlay frame could not be extracted.";
    }
    // Reached only by a value outside the enumerators, as the switch has no default.
    return "Unknown video composition error.";
}

VideoCompositionException::VideoCompositionException(VideoCompositionError error)
    : std::runtime_error(describe(error)), error_(error)
{
}

struct VideoOverlayComposer::Impl {
    mutable std::mutex mutex; // guards everything below; held for the length of one call
    std::shared_ptr<gpu::Context> context;
    std::unique_ptr<media::FrameGrabber> imageGenerator;
    MediaTime currentTime = MediaTime::zero();
    MediaTime frameInterval{1, 30};
    MediaTime assetDuration = MediaTime::zero();

    std::once_flag queueOnce;
    std::unique_ptr<DispatchQueue> queue;

    DispatchQueue& workQueue()
    {
        // Created on the first asynchronous call, exactly once even if threads race. The mutex is
        // not taken, so fetching the queue does not wait for a decode in progress.
        std::call_once(queueOnce, [this] { queue = std::make_unique<DispatchQueue>("kiplo.overlay-composer"); });
        return *queue;
    }

    void prepare(const OverlayVideoAsset& asset)
    {
        std::lock_guard lock(mutex);
        media::VideoReaderOptions options;
        options.applyRotation = true;
        options.colour = media::ColourConversion::Standard;
        imageGenerator = std::make_unique<media::FrameGrabber>();
        // Time and duration are reset before the open, so a failed prepare leaves zeros and not
        // the previous video's values.
        currentTime = MediaTime::zero();
        assetDuration = MediaTime::zero();
        if (!imageGenerator->open(asset.path, options))
            throw AssetLoadException("Cannot load the overlay video \"" + asset.path + "\": " + imageGenerator->error());
        const MediaTime duration = imageGenerator->duration();
        if (!duration.isValid())
            throw AssetLoadException("The overlay video \"" + asset.path + "\" has no duration");
        assetDuration = duration;
    }

    std::optional<gpu::Image> nextFrame()
    {
        std::lock_guard lock(mutex);
        if (!imageGenerator)
            return std::nullopt;
        // A failed decode throws before the play head moves, so the next call asks for the same
        // time again.
        auto buffer = imageGenerator->copyImage(currentTime);
        if (!buffer || buffer->isNull())
            throw VideoCompositionException(VideoCompositionError::frameExtractionFailed);
        gpu::Image image = gpu::Image::fromBuffer(*buffer, /*opaque*/ false);
        currentTime = currentTime + frameInterval;
        // With an interval of 1/30 s and a duration of 3 s, the frame at 89/30 is the last: the
        // next time, 90/30, equals the duration and wraps to zero. With a duration of zero, each
        // step wraps and the play head stays at the start.
        if (currentTime >= assetDuration)
            currentTime = MediaTime::zero();
        return image;
    }
};

VideoOverlayComposer::VideoOverlayComposer(std::shared_ptr<gpu::Context> context, MediaTime frameInterval)
    : d_(std::make_shared<Impl>())
{
    d_->context = std::move(context);
    // An interval of zero would never move the play head and a negative one would move it
    // backwards, so for these and invalid ones the 1/30 s default stays.
    if (frameInterval.isValid() && frameInterval.value > 0)
        d_->frameInterval = frameInterval;
}

VideoOverlayComposer::~VideoOverlayComposer() = default;

std::shared_ptr<gpu::Context> VideoOverlayComposer::context() const
{
    std::lock_guard lock(d_->mutex);
    return d_->context;
}

MediaTime VideoOverlayComposer::currentTime() const
{
    // Shares the mutex with the decoding calls, so a getter can block until a running prepare or
    // decode ends.
    std::lock_guard lock(d_->mutex);
    return d_->currentTime;
}

MediaTime VideoOverlayComposer::frameInterval() const
{
    std::lock_guard lock(d_->mutex);
    return d_->frameInterval;
}

MediaTime VideoOverlayComposer::assetDuration() const
{
    std::lock_guard lock(d_->mutex);
    return d_->assetDuration;
}

bool VideoOverlayComposer::hasImageGenerator() const
{
    std::lock_guard lock(d_->mutex);
    return d_->imageGenerator != nullptr;
}

void VideoOverlayComposer::prepare(const OverlayVideoAsset& asset) { d_->prepare(asset); }

std::optional<gpu::Image> VideoOverlayComposer::nextFrame() { return d_->nextFrame(); }

void VideoOverlayComposer::prepareAsync(const OverlayVideoAsset& asset,
                                        std::function<void(std::optional<std::string>)> completion)
{
    // The job holds its own reference to the state, which therefore outlives the composer if it is
    // destroyed while work is queued.
    auto d = d_;
    d->workQueue().async([d, asset, completion = std::move(completion)] {
        std::optional<std::string> error;
        try {
            d->prepare(asset);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Without a completion the job still runs, but its error is dropped.
        if (completion)
            MainQueue::async([completion, error] { completion(error); });
    });
}

void VideoOverlayComposer::nextFrameAsync(std::function<void(FrameResult)> completion)
{
    auto d = d_;
    d->workQueue().async([d, completion = std::move(completion)] {
        FrameResult result;
        try {
            // Before preparation this gives neither an image nor an error, so a completion must
            // allow for both being empty.
            result.image = d->nextFrame();
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        if (completion)
            MainQueue::async([completion, result = std::move(result)] { completion(result); });
    });
}

void VideoOverlayComposer::waitIdle()
{
    // Waits for the queued jobs, not for the completions they post to the main queue, which may
    // still be pending on return.
    d_->workQueue().waitIdle();
}

std::optional<OverlayVideoAsset> bundleOverlayAsset()
{
    const auto path = Bundle::path(QStringLiteral("8mmOverlay"), QStringLiteral("mp4"));
    if (!path)
        return std::nullopt;
    return OverlayVideoAsset::atPath(path->toStdString());
}

} // namespace kiplo
