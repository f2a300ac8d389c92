#pragma once
// Shared helpers of the camera tests: the camera set chosen per test, a frame counter, and a
// way to hold the user-initiated global queue so that work posted there waits.

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "platform/Dispatch.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace kiplo::camera::testing {

// Sets the capture environment for one test (cameras, synthetic capabilities, microphone) and
// restores it afterwards.
class CameraEnv {
public:
    explicit CameraEnv(const std::string& caps, const std::string& camera = "synthetic",
                       const std::string& microphone = "silence");
    ~CameraEnv();
    CameraEnv(const CameraEnv&) = delete;
    CameraEnv& operator=(const CameraEnv&) = delete;

private:
    QByteArray oldCaps_, oldCamera_, oldMic_;
};

// Counts the video frames a delegate receives and keeps the size of the first.
struct FrameCounter {
    std::atomic<int> frames{0};
    std::mutex mutex;
    media::Dimensions firstSize;
    std::shared_ptr<media::SampleBufferDelegate> delegate();
};

// Occupies every worker of the user-initiated global queue until release() (or the end of the
// scope): work posted there meanwhile waits behind it.
class GlobalQueueHold {
public:
    GlobalQueueHold();
    ~GlobalQueueHold();
    void release();

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        int waiting = 0;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

} // namespace kiplo::camera::testing
