/*
 * Turns a movie's decoded pictures into finished ones in two steps. preparePicture runs the
 * caller's handler at once and returns a closure; calling it draws the handler's image into the
 * target size, renders it to pixels and scales them down where asked. Playback gets the two steps
 * apart through videoComposition, while composeFrame, and through it the export handler, runs them
 * back to back. Renders may overlap on several threads, so the render size is behind a mutex and
 * the counters are atomic.
 */
#include "media/video/GpuVideoComposition.h"

#include "gpu/Filters.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kiplo::media {

namespace {

constexpr gpu::Color kBlack{0, 0, 0, 1};

using std::chrono::steady_clock;

int64_t nanosSince(steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady_clock::now() - start).count();
}

bool empty(VideoSize size)
{
    return size.width <= 0 || size.height <= 0;
}

} // namespace

VideoSize fittedSize(VideoSize size, VideoSize box)
{
    if (empty(box) || empty(size))
        return size;
    // The 1.0 in the minimum rules out enlarging. 1920 x 1080 in a box of 1280 x 1280 takes the
    // factor 0.667 and gives 1280 x 720; the lower bound of 1 keeps a very thin picture from
    // losing a side.
    const double scale = std::min({1.0, double(box.width) / size.width, double(box.height) / size.height});
    if (scale >= 1)
        return size;
    return {std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale)))};
}

// An empty image becomes plain black at the target size, while an empty target gives an empty
// image. Unlike fittedSize, this also enlarges.
gpu::Image drawnInto(const gpu::Image& image, gpu::Size into)
{
    const int width = gpu::pixelsFor(into.width), height = gpu::pixelsFor(into.height);
    if (width <= 0 || height <= 0)
        return {};
    const gpu::Size target{double(width), double(height)};
    if (image.isEmpty())
        return gpu::Image::solid(kBlack, target);
    if (image.pixelWidth() == width && image.pixelHeight() == height)
        return image;
    const double scale = std::min(target.width / image.width(), target.height / image.height());
    // Whole pixels, centred on the pixel grid, so a picture drawn at its own size stays sharp.
    const int drawnWidth = std::clamp(int(std::lround(image.width() * scale)), 1, width);
    const int drawnHeight = std::clamp(int(std::lround(image.height() * scale)), 1, height);
    // Rounding can fill the target even when the aspects differ slightly; no black would show
    // then, so a plain resize is enough.
    if (drawnWidth == width && drawnHeight == height)
        return image.resized(target);
    gpu::Layer layer;
    layer.content = image;
    layer.size = {double(drawnWidth), double(drawnHeight)};
    // The position is the layer's centre. Integer division puts the left and top edges on whole
    // pixels: a height of 607 in 1080 starts at 473 / 2 = 236 and has its centre at 539.5, where a
    // centre of 540 would start at 236.5.
    layer.position = {(width - drawnWidth) / 2 + drawnWidth / 2.0, (height - drawnHeight) / 2 + drawnHeight / 2.0};
    return gpu::multilayerComposite(gpu::Image::solid(kBlack, target), {layer});
}

gpu::PixelBuffer scaledToFit(const gpu::PixelBuffer& pixels, VideoSize box)
{
    const VideoSize size{pixels.width(), pixels.height()};
    const VideoSize target = fittedSize(size, box);
    if (pixels.isNull() || target == size)
        return pixels;
    gpu::PixelBuffer out(target.width, target.height, gpu::PixelFormat::BGRA8);
    cv::Mat from(size.height, size.width, CV_8UC4, const_cast<uint8_t*>(pixels.data()), pixels.stride());
    // Both matrices wrap the buffers' memory without copying. This one already has the size and
    // type that cv::resize needs, so the result lands in out and not in a new allocation.
    cv::Mat to(target.height, target.width, CV_8UC4, out.data(), out.stride());
    // Exact halvings averaging 2 x 2 pixels while more than half is to go (an odd last row or
    // column left out), then one bilinear step: as smooth as an area average at any factor, at a
    // tenth of its time.
    cv::Mat halved[2];
    // The two matrices take turns, so a step does not write to the one that from still points at.
    // For a target of 400 x 225, 1920 x 1080 goes to 960 x 540 and 480 x 270, then stops as 480 is
    // below 800.
    for (int i = 0; from.cols >= 2 * target.width && from.rows >= 2 * target.height; i ^= 1) {
        const cv::Mat even = from(cv::Rect(0, 0, from.cols & ~1, from.rows & ~1));
        cv::resize(even, halved[i], cv::Size(even.cols / 2, even.rows / 2), 0, 0, cv::INTER_AREA);
        from = halved[i];
    }
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

Expected<std::shared_ptr<GpuVideoComposition>> GpuVideoComposition::make(std::shared_ptr<const MovieAsset> asset,
                                                                          std::shared_ptr<gpu::Context> context,
                                                                          std::shared_ptr<DispatchQueue> queue,
                                                                          FrameHandler handler)
{
    if (!asset)
        return unexpected(Error{"No movie was given"});
    if (!context)
        return unexpected(Error{"No render context"});
    if (!queue || !handler)
        return unexpected(Error{"No render queue or frame handler"});
    const VideoSize size = asset->size();
    if (size.width > kMaxSide || size.height > kMaxSide)
        return unexpected(Error{"The movie's pictures are " + std::to_string(size.width) + " x " +
                                std::to_string(size.height) + " pixels, more than " + std::to_string(kMaxSide) +
                                " on a side"});
    if (empty(size))
        return unexpected(Error{"The movie has no picture size"});
    // The private constructor is out of reach for std::make_shared. A shared_ptr has to own the
    // object for the later shared_from_this calls to work.
    std::shared_ptr<GpuVideoComposition> composition(new GpuVideoComposition());
    composition->asset_ = std::move(asset);
    composition->context_ = std::move(context);
    composition->queue_ = std::move(queue);
    composition->handler_ = std::move(handler);
    composition->renderSize_ = {double(size.width), double(size.height)};
    return composition;
}

// One pixel is enough, as drawnInto scales it up and fills the rest with the same black.
const gpu::Image& GpuVideoComposition::blackImage()
{
    static const gpu::Image black = gpu::Image::solid(kBlack, {1, 1});
    return black;
}

gpu::Size GpuVideoComposition::renderSize() const
{
    std::lock_guard lock(mutex_);
    return renderSize_;
}

// A render already prepared keeps the size it was given; the new one applies to pictures whose
// handler has yet to return.
void GpuVideoComposition::setRenderSize(gpu::Size size)
{
    std::lock_guard lock(mutex_);
    renderSize_ = size;
}

std::shared_ptr<const VideoComposition> GpuVideoComposition::videoComposition()
{
    auto made = std::make_shared<VideoComposition>();
    // This is a snapshot. The prepare call below passes no size, so preparePicture looks up the
    // render size afresh for each picture.
    made->renderSize = renderSize();
    made->queue = queue_;
    made->prepare = [self = shared_from_this()](const std::optional<VideoFrame>& source, MediaTime time,
                                                VideoSize fitInside) {
        return self->preparePicture(source, time, fitInside);
    };
    return made;
}

// The size is fixed here, so a later setRenderSize does not change an export under way; an empty
// size falls back to the render size at each frame. A failed render returns a null buffer, for
// which the exporter keeps the decoded frame.
Exporter::FrameHandler GpuVideoComposition::exportFrameHandler(VideoSize size)
{
    const std::optional<gpu::Size> into =
        empty(size) ? std::nullopt : std::optional(gpu::Size{double(size.width), double(size.height)});
    return [self = shared_from_this(), into](const gpu::PixelBuffer& frame, MediaTime time) {
        VideoFrame out;
        self->queue_->sync([&] { out = self->composeFrame(VideoFrame{frame, time}, time, {}, into, true); });
        return out.buffer;
    };
}

VideoFrame GpuVideoComposition::composeFrame(const std::optional<VideoFrame>& source, MediaTime time,
                                             VideoSize fitInside, std::optional<gpu::Size> into, bool isExport)
{
    return preparePicture(source, time, fitInside, into, isExport)();
}

VideoComposition::Render GpuVideoComposition::preparePicture(const std::optional<VideoFrame>& source, MediaTime time,
                                                             VideoSize fitInside, std::optional<gpu::Size> into,
                                                             bool isExport)
{
    const auto start = steady_clock::now();
    Request request;
    // A missing frame and one with a null buffer look the same to the handler: sourceFrame stays
    // empty.
    if (source && !source->buffer.isNull())
        request.sourceFrame = gpu::Image::fromBuffer(source->buffer, true);
    request.compositionTime = time;
    request.isExport = isExport;
    request.composition = this;
    gpu::Image image = handler_(request);
    if (image.pixelWidth() > kMaxSide || image.pixelHeight() > kMaxSide) {
        // exchange returns the previous value, so a single caller logs even when several arrive
        // together. The black image then takes the normal path and is drawn at the full size.
        if (!toldTooLarge_.exchange(true))
            log("❌ [GpuVideoComposition] A picture of " + std::to_string(image.pixelWidth()) + " x " +
                std::to_string(image.pixelHeight()) + " pixels is refused: at most " + std::to_string(kMaxSide) +
                " on a side");
        image = blackImage();
    }
    // Read after the handler has returned and without the mutex held during its run, so a handler
    // may call setRenderSize and have it apply to this very picture.
    const gpu::Size size = into ? *into : renderSize();
    const int64_t handlerNanos = nanosSince(start);
    // The render may run later on another thread, so it captures values, and self keeps the
    // composition and its context alive until then.
    return [self = shared_from_this(), image = std::move(image), size, fitInside, time, handlerNanos] {
        const auto begun = steady_clock::now();
        // Rendered at the render size, then scaled from its pixels: a scaling step at the end of
        // the handler's graph would make the renderer work through the whole graph in floats.
        std::string error;
        gpu::PixelBuffer pixels = self->context_->render(drawnInto(image, size), gpu::PixelFormat::BGRA8,
                                                         gpu::AlphaType::AlphaIsOne, &error);
        pixels = scaledToFit(pixels, fitInside);
        ++self->composed_;
        // Adds the two working spans without the wait between them. Overlapping renders each add
        // their own time, so the total can exceed the time elapsed.
        self->composingNanos_ += handlerNanos + nanosSince(begun);
        if (pixels.isNull())
            log("❌ [GpuVideoComposition] A picture could not be rendered: " + error);
        return VideoFrame{std::move(pixels), time};
    };
}

} // namespace kiplo::media
