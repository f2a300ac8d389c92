#pragma once
// Shared helpers of the capture tests: a synthetic device set chosen per test, a running
// session with a video output, and simple image statistics.

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiplo::media::testing {

// Sets the camera environment for one test and restores it afterwards.
class CaptureEnv {
public:
    explicit CaptureEnv(const std::string& caps, const std::string& camera = "synthetic")
        : variables_(std::in_place, caps, camera)
    {
        resetCaptureDevices();
    }
    ~CaptureEnv()
    {
        variables_.reset();
        resetCaptureDevices();
    }

private:
    struct Variables {
        Variables(const std::string& caps, const std::string& camera)
            : caps("KIPLO_SYNTHETIC_CAPS", caps.c_str()), camera("KIPLO_CAMERA", camera.c_str()),
              microphone("KIPLO_MICROPHONE", nullptr)
        {
        }
        kiplo::testing::ScopedEnv caps, camera, microphone;
    };
    std::optional<Variables> variables_;
};

// Mean of the B, G, R channels of a BGRA8 buffer (optionally inside a normalised rectangle).
struct ChannelMeans {
    double b = 0, g = 0, r = 0;
    double luma() const { return 0.114 * b + 0.587 * g + 0.299 * r; }
};
ChannelMeans channelMeans(const gpu::PixelBuffer& bgra, RectF area = {0, 0, 1, 1});

// Collects the frames a video data output delivers.
struct FrameCollector {
    std::mutex mutex;
    std::vector<SampleBuffer> frames;
    std::atomic<int> count{0};
    std::atomic<int> drops{0};
    // What the delegate says it needs of the frames (empty: all of them).
    Dimensions needed;
    void setNeeded(Dimensions size);
    std::shared_ptr<SampleBufferDelegate> delegate();
    SampleBuffer last();
};

// A session running the device at a preset with a video data output delivering to `collector`.
struct RunningCamera {
    DispatchQueue queue{"capture.test.frames"};
    CaptureSession session;
    std::shared_ptr<CaptureDevice> device;
    std::shared_ptr<VideoDataOutput> output = VideoDataOutput::create();
    FrameCollector collector;

    bool start(const std::shared_ptr<CaptureDevice>& dev, SessionPreset preset = SessionPreset::vga640x480);
    // Waits for `n` more frames than have arrived so far; false when they do not come.
    bool waitFrames(int n);
    // A frame rendered after every change made before the call (automatic exposure's included).
    SampleBuffer freshFrame();
    ~RunningCamera();
};

// Runs fn under the device's configuration lock.
template <class F>
void configure(CaptureDevice& dev, F&& fn)
{
    ASSERT_TRUE(dev.lockForConfiguration());
    fn();
    dev.unlockForConfiguration();
}

} // namespace kiplo::media::testing
