#pragma once
// The camera screen's frame path: every sample buffer of the capture session goes through
// render(). While the shutter is held for video it feeds the recorder; a frame asked for as a
// photo is taken there; every other video frame gets the live look and goes to the preview.
// Video buffers arrive on the frame queue, audio buffers on the main queue, synchronised
// collections (depth mode) on the queue of the depth set-up.
//
// The frame queue only builds the lazy image graph (crop, reduction to the preview's pixels,
// film) and hands it to the preview view, which keeps the newest and renders it on its own
// worker; the main thread only shows finished pictures.

#include "camera/Guarded.h"
#include "camera/PartInterfaces.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo::gpu {
class ImageView;
class PixelBuffer;
} // namespace kiplo::gpu
namespace kiplo::media {
class AudioDataOutput;
class MetadataOutput;
class OutputSynchronizerDelegate;
class SampleBuffer;
class SampleBufferDelegate;
class SynchronizedDataCollection;
class VideoDataOutput;
namespace vision {
class FaceDetector;
}
} // namespace kiplo::media

namespace kiplo {

struct CameraOutlets;

// `isPhotoTakeFrame`: the request for a photo from the next preview frame. Set on the main
// thread with the device orientation and camera position of that moment; taken by exactly one
// frame, in one atomic exchange.
class FrameCaptureFlag {
public:
    struct Request {
        int deviceOrientation = 1;
        int cameraPosition = 1;
    };
    void request(int deviceOrientation, int cameraPosition);
    bool isSet() const { return bits_.load(std::memory_order_acquire) != 0; }
    // The request, cleared; none when there is none.
    std::optional<Request> take();

private:
    std::atomic<std::uint32_t> bits_{0};
};

class FramePath final : public FrameSink, public PreviewDisplay, public std::enable_shared_from_this<FramePath> {
public:
    struct Peers {
        const CameraAccess& session;
        const ScreenSteps& ratio;
        StillFrames& still;
        RecordingTap& recording;
    };

    FramePath(const CameraOutlets& outlets, Peers peers, OwnerGuard owner);
    ~FramePath() override;
    FramePath(const FramePath&) = delete;
    FramePath& operator=(const FramePath&) = delete;

    // Depth-mode frames seen by the frame path (both entry points).
    std::atomic<std::uint64_t> frameCounter{0};
    FrameCaptureFlag isPhotoTakeFrame;
    // The original of the last frame taken as a photo (written on the frame queue).
    Guarded<std::optional<gpu::PlatformImage>> capturedOriginalImage;

    // The preview view the frames go to (the outlet; null as the screen goes).
    void attachView(gpu::ImageView* view) { view_ = view; }

    // ---- FrameSink: the delegate of the video and audio data outputs, and of the depth set-up's
    // synchroniser (each holds the path weakly)
    std::shared_ptr<media::SampleBufferDelegate> sampleBufferDelegate() override;
    using SynchronizedOutputs = FrameSink::SynchronizedOutputs;
    std::shared_ptr<media::OutputSynchronizerDelegate> synchronizerDelegate(SynchronizedOutputs outputs) override;

    // Asks for a photo from the next frame, with the orientation and camera position of now.
    void requestFrameCapture();

    // The largest camera frame the path needs of frames `full` large (camera thread): the
    // preview's pixels through the screen ratio's crop; the whole frame while a photo is asked
    // for or a long exposure collects, the recording's size while the shutter is held. Without a preview size, the whole frame.
    media::Dimensions neededFrameSize(media::Dimensions full) const;

    // A sample buffer: render(), then the face step for video frames.
    void captureOutput(const media::SampleBuffer& buffer);
    // A synchronised collection (depth mode): its sound and its frame through render(), then
    // the portrait icon from every tenth collection's faces.
    void dataOutputSynchronizer(const media::SynchronizedDataCollection& collection, const SynchronizedOutputs& outputs);
    void render(const media::SampleBuffer& buffer);
    // The frame wrapped without a copy, alpha one; none (after a log line) for a buffer that is
    // not a BGRA picture.
    std::optional<gpu::Image> makePreviewTexture(const gpu::PixelBuffer& buffer);
    // ---- PreviewDisplay
    // Hands the image to the preview view (from any thread; the view keeps the newest).
    void showPreviewImage(const gpu::Image& image) override;
    // The film of the shared filter settings, then the crop of the screen ratio (the recorder's
    // look; the preview builds the same look at its own size).
    gpu::Image applyLiveLook(const gpu::Image& image) const override;

    // The preview view's size in device pixels (main thread, on every resize), set directly or
    // read from the view.
    void setPreviewPixelSize(int width, int height);
    void updatePreviewPixelSize() override;

private:
    void takeFrame(const gpu::Image& frame, int deviceOrientation, int cameraPosition);
    void scheduleRecorderSetUp();
    void faceStep(const media::SampleBuffer& buffer);
    void setPortraitIconAlpha(double alpha);
    void reportMissingTable(const std::string& name);

    const CameraOutlets& outlets_;
    Peers peers_;
    OwnerGuard owner_;
    std::atomic<gpu::ImageView*> view_{nullptr};
    std::atomic<int> pixelWidth_{0}, pixelHeight_{0};
    std::atomic<bool> recorderSetUpPending_{false};
    std::shared_ptr<media::vision::FaceDetector> faces_;
    // Frame queue only.
    std::string lastFilmName_;
};

} // namespace kiplo
