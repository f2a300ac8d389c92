#pragma once
// Shared helpers of the capture tests: a synthetic device set chosen per test, a running
// session with a video output, and simple image statistics.

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo::media::testing {

// Sets the camera environment for one test and restores it afterwards.
class CaptureEnv {
public:
    explicit CaptureEnv(const std::string& caps, const std::string& camera = "synthetic")
        : oldCaps_(qgetenv("KIPLO_SYNTHETIC_CAPS")), oldCamera_(qgetenv("KIPLO_CAMERA")),
          oldMic_(qgetenv("KIPLO_MICROPHONE"))
    {
        qputenv("KIPLO_SYNTHETIC_CAPS", QByteArray::fromStdString(caps));
        qputenv("KIPLO_CAMERA", QByteArray::fromStdString(camera));
        qunsetenv("KIPLO_MICROPHONE");
        resetCaptureDevices();
    }
    ~CaptureEnv()
    {
        restore("KIPLO_SYNTHETIC_CAPS", oldCaps_);
        restore("KIPLO_CAMERA", oldCamera_);
        restore("KIPLO_MICROPHONE", oldMic_);
        resetCaptureDevices();
    }

private:
    static void restore(const char* name, const QByteArray& v)
    {
        if (v.isNull())
            qunsetenv(name);
        else
            qputenv(name, v);
    }
    QByteArray oldCaps_, oldCamera_, oldMic_;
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
    // A frame rendered after every change made before the call.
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
