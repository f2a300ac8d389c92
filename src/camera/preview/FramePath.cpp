#include "camera/preview/FramePath.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/preview/LiveLook.h"
#include "camera/recording/VideoRecorder.h"
#include "core/settings/CameraSettings.h"
#include "effects/FilmProcessing.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/capture/CaptureOutputs.h"
#include "media/vision/FaceDetector.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "ui/util/ViewAlpha.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

// The grey copy the face step reads: at most this many pixels along its longer side.
constexpr int kFaceCopyLongSide = 320;
// Depth mode: landmarks on every fifth frame, the synchroniser's faces on every tenth collection.
constexpr std::uint64_t kLandmarkEvery = 5;
constexpr std::uint64_t kCollectionFacesEvery = 10;

class OutputDelegate final : public media::SampleBufferDelegate {
public:
    explicit OutputDelegate(std::weak_ptr<FramePath> path) : path_(std::move(path)) {}
    void didOutput(media::CaptureOutput&, const media::SampleBuffer& buffer, media::CaptureConnection&) override
    {
        if (auto path = path_.lock())
            path->captureOutput(buffer);
    }
    media::Dimensions neededFrameSize(media::Dimensions full) override
    {
        const auto path = path_.lock();
        return path ? path->neededFrameSize(full) : full;
    }

private:
    std::weak_ptr<FramePath> path_;
};

class CollectionDelegate final : public media::OutputSynchronizerDelegate {
public:
    CollectionDelegate(std::weak_ptr<FramePath> path, FramePath::SynchronizedOutputs outputs)
        : path_(std::move(path)), outputs_(std::move(outputs))
    {
    }
    void didOutput(media::OutputSynchronizer&, const media::SynchronizedDataCollection& collection) override
    {
        if (auto path = path_.lock())
            path->dataOutputSynchronizer(collection, outputs_);
    }
    media::Dimensions neededFrameSize(media::Dimensions full) override
    {
        const auto path = path_.lock();
        return path ? path->neededFrameSize(full) : full;
    }

private:
    std::weak_ptr<FramePath> path_;
    FramePath::SynchronizedOutputs outputs_;
};

std::string sizeText(const gpu::PlatformImage& image)
{
    const QSizeF size = image.size();
    return "(" + toText(size.width()) + ", " + toText(size.height()) + ")";
}

} // namespace

FramePath::FramePath(const CameraOutlets& outlets, Peers peers, OwnerGuard owner)
    : outlets_(outlets), peers_(peers), owner_(std::move(owner)), faces_(std::make_shared<media::vision::FaceDetector>())
{
}

FramePath::~FramePath() = default;

std::shared_ptr<media::SampleBufferDelegate> FramePath::sampleBufferDelegate()
{
    return std::make_shared<OutputDelegate>(weak_from_this());
}

std::shared_ptr<media::OutputSynchronizerDelegate> FramePath::synchronizerDelegate(SynchronizedOutputs outputs)
{
    return std::make_shared<CollectionDelegate>(weak_from_this(), std::move(outputs));
}

void FramePath::setPreviewPixelSize(int width, int height)
{
    pixelWidth_ = std::max(0, width);
    pixelHeight_ = std::max(0, height);
}

void FramePath::updatePreviewPixelSize()
{
    const gpu::ImageView* view = outlets_.filterView;
    if (!view)
        return;
    const qreal dpr = view->devicePixelRatioF();
    setPreviewPixelSize(int(std::lround(view->width() * dpr)), int(std::lround(view->height() * dpr)));
}

media::Dimensions FramePath::neededFrameSize(media::Dimensions full) const
{
    if (full.isEmpty() || isPhotoTakeFrame.isSet() || peers_.still.collectingLongExposure())
        return full;
    if (peers_.recording.shutterHeld()) {
        // The recorder reduces each frame to its movie's long side.
        const double s = double(VideoRecorder::kWidth) / std::max(full.width, full.height);
        if (s >= 1)
            return full;
        return {int(std::ceil(full.width * s)), int(std::ceil(full.height * s))};
    }
    const int pw = pixelWidth_, ph = pixelHeight_;
    if (pw <= 0 || ph <= 0)
        return full;
    // The scale at which the crop covers the view, as applyPreviewLook finds it.
    const gpu::Rect crop = preview::previewCrop(peers_.ratio.ratio()).value_or(gpu::Rect{0, 0, 1, 1});
    const double s = std::max(pw / (crop.width * full.width), ph / (crop.height * full.height));
    if (s >= 1)
        return full;
    return {int(std::ceil(full.width * s)), int(std::ceil(full.height * s))};
}

void FramePath::requestFrameCapture() { isPhotoTakeFrame.request(peers_.session.orientation(), peers_.session.position()); }

gpu::Image FramePath::applyLiveLook(const gpu::Image& image) const { return preview::applyLiveLook(image, peers_.ratio.ratio()); }

void FramePath::captureOutput(const media::SampleBuffer& buffer)
{
    render(buffer);
    if (buffer.mediaType() == media::MediaType::video && buffer.hasImage())
        faceStep(buffer);
}

void FramePath::render(const media::SampleBuffer& buffer)
{
    // While paused only a frame asked for as a photo passes.
    if (peers_.still.previewPaused() && !isPhotoTakeFrame.isSet())
        return;
    const int screenSize = peers_.ratio.ratio();
    const double heightFactor = preview::recorderHeightFactor(screenSize);
    // The recording hand-off.
    RecordingTap& recording = peers_.recording;
    if (recording.shutterHeld() && camera_settings::longPressVideo()) {
        const auto indicator = recording.indicator();
        const auto recorder = recording.recorder();
        if (indicator && recorder) {
            // A frame the camera drew for the preview before the shutter was held is too small
            // to record; the next is drawn at the movie's size.
            if (buffer.hasImage() && buffer.frameScale() < 1 &&
                std::max(buffer.imageBuffer().width(), buffer.imageBuffer().height()) < VideoRecorder::kWidth)
                return;
            indicator->blinkDot();
            recorder->recordVideo(buffer, heightFactor);
            return; // while the shutter is held the recorder shows the frames
        }
        scheduleRecorderSetUp();
    } else if (const auto recorder = recording.recorder()) {
        if (recorder->isRecording()) {
            if (const auto indicator = recording.indicator())
                indicator->stopTimer();
            recorder->endVideoRecord();
        }
        // An ended movie still takes the sound that lagged its last pictures.
        if (buffer.isValid() && buffer.mediaType() == media::MediaType::audio)
            recorder->recordVideo(buffer, heightFactor);
    }
    // Sound ends here.
    if (!buffer.isValid() || buffer.mediaType() != media::MediaType::video)
        return;
    if (!buffer.hasImage())
        return;
    const auto frame = makePreviewTexture(buffer.imageBuffer());
    if (!frame)
        return;
    // A photo is taken from a whole frame: one the camera drew reduced before the request
    // leaves it for the next.
    const bool whole = buffer.frameScale() >= 1;
    if (const auto request = whole ? isPhotoTakeFrame.take() : std::nullopt)
        takeFrame(*frame, request->deviceOrientation, request->cameraPosition);
    // A long exposure collects the camera's frames as they come, before any look, and
    // freezes the preview on its last picture.
    if (peers_.still.collectingLongExposure()) {
        if (!whole)
            return;
        peers_.still.addLongExposureFrame(buffer.imageBuffer());
        log("longExposure capture");
        return;
    }
    // The look, built for the preview's pixels (a lazy graph: the view's worker renders it).
    const preview::FilmChoice film = preview::FilmChoice::current();
    const gpu::Image styled = preview::applyPreviewLook(*frame, film, screenSize, pixelWidth_, pixelHeight_);
    if (film.name != lastFilmName_) {
        lastFilmName_ = film.name;
        if (FilmProcessing::cachedLutName() != film.name)
            reportMissingTable(film.name);
    }
    showPreviewImage(styled);
}

std::optional<gpu::Image> FramePath::makePreviewTexture(const gpu::PixelBuffer& buffer)
{
    if (buffer.isNull() || buffer.width() <= 0 || buffer.height() <= 0 || buffer.format() != gpu::PixelFormat::BGRA8) {
        log("Failed to create preview texture");
        return std::nullopt;
    }
    return gpu::Image::fromBuffer(buffer, /*opaque*/ true);
}

void FramePath::showPreviewImage(const gpu::Image& image)
{
    if (gpu::ImageView* view = view_.load())
        view->setImage(image);
}

void FramePath::takeFrame(const gpu::Image& frame, int deviceOrientation, int cameraPosition)
{
    log("📸 [ViewController_Render] Applying rotation for deviceOrientation: " + std::to_string(deviceOrientation));
    gpu::Image original = frame;
    if (const auto orientation = preview::captureOrientation(deviceOrientation))
        original = original.oriented(*orientation);
    if (cameraPosition == 2) {
        original = original.mirrored(true);
        log("📸 [ViewController_Render] Applied front camera mirroring");
    }
    CapturedFrame captured{frame, Kiplo_GpuContextHelper::shared().uiImage(original), deviceOrientation, cameraPosition};
    capturedOriginalImage.set(captured.original);
    peers_.still.takeFrame(captured);
    log("📸 [ViewController_Render] Captured original image from frame: " +
        (captured.original ? sizeText(*captured.original) : std::string("none")));
}

void FramePath::scheduleRecorderSetUp()
{
    // One set-up waits at a time, however many frames arrive before it runs.
    if (recorderSetUpPending_.exchange(true))
        return;
    runOnMain(owner_, [this] {
        recorderSetUpPending_ = false;
        peers_.recording.setUpVideoRecorder(*this);
    });
}

void FramePath::faceStep(const media::SampleBuffer& buffer)
{
    if (!peers_.session.depthModeOn()) {
        setPortraitIconAlpha(0);
        return;
    }
    if (++frameCounter % kLandmarkEvery != 0)
        return;
    // Landmarks on a small grey copy, on the frame queue; a failed detection changes nothing.
    const gpu::PixelBuffer& pixels = buffer.imageBuffer();
    const QImage wrapped(pixels.data(), pixels.width(), pixels.height(), qsizetype(pixels.stride()), QImage::Format_RGB32);
    const QImage grey = wrapped.scaled(QSize(kFaceCopyLongSide, kFaceCopyLongSide), Qt::KeepAspectRatio, Qt::FastTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    QString error;
    const auto found = faces_->detectLandmarks(grey, &error);
    if (!error.isEmpty())
        return;
    setPortraitIconAlpha(found.empty() ? 0 : 1);
}

void FramePath::dataOutputSynchronizer(const media::SynchronizedDataCollection& collection, const SynchronizedOutputs& outputs)
{
    // Sound first, so recording keeps it.
    if (outputs.audio)
        for (const media::SampleBuffer& sound : collection.sampleBuffers(*outputs.audio))
            render(sound);
    if (outputs.video) {
        if (const auto* data = collection.sampleBufferData(*outputs.video)) {
            if (!data->sampleBuffer.hasImage())
                return;
            render(data->sampleBuffer);
        }
    }
    if (!peers_.session.depthModeOn()) {
        setPortraitIconAlpha(0);
        return;
    }
    if (++frameCounter % kCollectionFacesEvery != 0)
        return;
    // A collection without faces holds no face data (as the platform delivers it).
    const auto* faces = outputs.metadata ? collection.metadataObjectData(*outputs.metadata) : nullptr;
    setPortraitIconAlpha(faces && !faces->metadataObjects.empty() ? 1 : 0);
}

void FramePath::setPortraitIconAlpha(double alpha)
{
    runOnMain(owner_, [this, alpha] { setAlpha(outlets_.portrait_icon, alpha); });
}

void FramePath::reportMissingTable(const std::string& name)
{
    log("⚠️ [ViewController] no lookup table named \"" + name + "\": the previous look stays");
}

// ---- the frame-capture flag

void FrameCaptureFlag::request(int deviceOrientation, int cameraPosition)
{
    const std::uint32_t bits = 0x80000000u | (std::uint32_t(deviceOrientation) & 0xFFu) |
                               ((std::uint32_t(cameraPosition) & 0xFFu) << 8);
    bits_.store(bits, std::memory_order_release);
}

std::optional<FrameCaptureFlag::Request> FrameCaptureFlag::take()
{
    const std::uint32_t bits = bits_.exchange(0, std::memory_order_acq_rel);
    if (bits == 0)
        return std::nullopt;
    return Request{int(bits & 0xFFu), int((bits >> 8) & 0xFFu)};
}

} // namespace kiplo
