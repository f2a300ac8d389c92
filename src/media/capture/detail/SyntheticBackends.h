#pragma once
// Internal: sources without hardware — the synthetic camera (drawn scene or a picture / video
// file) and the synthetic microphone.

#include "media/capture/detail/DeviceBackend.h"
#include "media/capture/detail/SyntheticScene.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kiplo::media::detail {

// Renders frames on its own thread at the device's frame rate (activeVideoMinFrameDuration).
class SyntheticCameraBackend : public DeviceBackend {
public:
    // `source` (optional) runs before each frame with the stream time in seconds (from 0 at
    // every start); a picture source updates the scene there. It returns false when it has
    // nothing to show.
    using PictureSource = std::function<bool(SyntheticScene&, double seconds)>;

    SyntheticCameraBackend(std::shared_ptr<SyntheticScene> scene, PictureSource source = {},
                           std::function<bool()> available = {});
    ~SyntheticCameraBackend() override;

    bool start(CaptureDevice& device, const StreamRequest& request, FrameSink frames, AudioSink audio,
               CaptureError* error) override;
    void stop() override;
    void updateRequest(const StreamRequest& request) override;
    std::optional<StillImage> captureStill(CaptureDevice& device, const StillRequest& request,
                                           CaptureError* error) override;
    void freezeStill(StillRequest& request) const override;
    bool remakesStills() const override { return true; }
    bool deliversFaces() const override { return true; }
    bool isAvailable() const override { return !available_ || available_(); }

    // Runs before a still is rendered, on the capturing thread: a picture still on its way is
    // waited for there.
    void setStillPreparation(std::function<void(SyntheticScene&)> prepare) { prepareStill_ = std::move(prepare); }

    // What a frame of a still picture depends on. A frame whose facts match those the last
    // one was rendered with (gains and exposure within a fraction of a code) is that frame
    // again, not rendered anew.
    struct StillFrameFacts {
        uint64_t pictureVersion = 0;
        Dimensions size;
        VideoOrientation held = VideoOrientation::landscapeRight;
        bool depth = false, faces = false;
        float zoom = 1;
        double exposureGain = 1;
        WhiteBalanceGains gains;
        TorchMode torch = TorchMode::off;
        float torchLevel = 0;
        bool matches(const StillFrameFacts& rendered) const;
    };

private:
    void run(CaptureDevice* device);

    std::shared_ptr<SyntheticScene> scene_;
    std::atomic<uint64_t> rendered_{0};
    PictureSource source_;
    std::function<void(SyntheticScene&)> prepareStill_;
    std::function<bool()> available_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    bool stop_ = false;
    StreamRequest request_;
    FrameSink sink_;
    MediaTime startTime_;
};

// Plays a video file (looping) as the picture of a SyntheticScene, frame by frame at the file's
// own pace while the camera runs; started again, it goes on from the frame it stopped at.
SyntheticCameraBackend::PictureSource videoFileSource(const std::string& path);

// Produces 48 kHz stereo float PCM in blocks of 1024 frames on its own thread: silence, or a
// quiet 440 Hz tone.
class SyntheticMicrophoneBackend : public DeviceBackend {
public:
    explicit SyntheticMicrophoneBackend(bool tone);
    ~SyntheticMicrophoneBackend() override;

    bool start(CaptureDevice& device, const StreamRequest& request, FrameSink frames, AudioSink audio,
               CaptureError* error) override;
    void stop() override;

private:
    void run();

    bool tone_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    bool stop_ = false;
    AudioSink sink_;
};

} // namespace kiplo::media::detail
