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

#include "gpu/Image.h"

#include <atomic>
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

class ViewController;

class FramePath : public std::enable_shared_from_this<FramePath> {
public:
    explicit FramePath(ViewController& screen);
    ~FramePath();
    FramePath(const FramePath&) = delete;
    FramePath& operator=(const FramePath&) = delete;

    // The delegate of the video and audio data outputs (holds the path weakly).
    std::shared_ptr<media::SampleBufferDelegate> sampleBufferDelegate();
    // The outputs a synchroniser delivers for, taken when the depth set-up makes it.
    struct SynchronizedOutputs {
        std::shared_ptr<media::VideoDataOutput> video;
        std::shared_ptr<media::AudioDataOutput> audio;
        std::shared_ptr<media::MetadataOutput> metadata;
    };
    std::shared_ptr<media::OutputSynchronizerDelegate> synchronizerDelegate(SynchronizedOutputs outputs);

    // A sample buffer: render(), then the face step for video frames.
    void captureOutput(const media::SampleBuffer& buffer);
    // A synchronised collection (depth mode): its sound and its frame through render(), then
    // the portrait icon from every tenth collection's faces.
    void dataOutputSynchronizer(const media::SynchronizedDataCollection& collection, const SynchronizedOutputs& outputs);
    void render(const media::SampleBuffer& buffer);
    // The frame wrapped without a copy, alpha one; none (after a log line) for a buffer that is
    // not a BGRA picture.
    std::optional<gpu::Image> makePreviewTexture(const gpu::PixelBuffer& buffer);
    // Hands the image to the preview view (from any thread; the view keeps the newest).
    void showPreviewImage(const gpu::Image& image);

    // The preview view's size in device pixels (main thread, on every resize).
    void setPreviewPixelSize(int width, int height);

private:
    void takeFrame(const gpu::Image& frame, int deviceOrientation, int cameraPosition);
    void scheduleRecorderSetUp();
    void faceStep(const media::SampleBuffer& buffer);
    void setPortraitIconAlpha(double alpha);
    void reportMissingTable(const std::string& name);

    ViewController& screen_;
    std::atomic<gpu::ImageView*> view_{nullptr};
    std::atomic<int> pixelWidth_{0}, pixelHeight_{0};
    std::atomic<bool> recorderSetUpPending_{false};
    std::shared_ptr<media::vision::FaceDetector> faces_;
    // Frame queue only.
    std::string lastFilmName_;
    friend class ViewController;
};

} // namespace kiplo
