// The camera screen's capture session delivers the synthetic camera's frames at the 24 per second
// it asks for, late frames dropped: frames counted over a window (argument: seconds) through the
// wrapper, beside a bare session held at the same frame duration on the same camera in the same
// run, the two taking turns. Counters: fps, fps_per_24 (the asked rate is the floor),
// fps_per_peer (the bare session), dropped. On a loaded machine both rates fall together; the
// ratio to the peer stays near 1.

#include "BenchSupport.h"
#include "camera/session/MidasCamera.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using namespace kiplo;
using namespace kiplo::media;

namespace {

struct Setup {
    QTemporaryDir home;
    Setup()
    {
        setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
        setenv("KIPLO_CAMERA", "synthetic", 1);
        setenv("KIPLO_SYNTHETIC_CAPS", "front,back", 1);
        setenv("KIPLO_MICROPHONE", "silence", 1);
        setenv("KIPLO_QUIET", "1", 1);
    }
};

// Frames that reach the delegate, captured within `seconds` of the first one (by presentation
// time, so the first frame's start-up does not stretch the window).
struct Window {
    std::mutex mutex;
    std::optional<double> first;
    int counted = 0;
    double seconds = 0;

    std::shared_ptr<SampleBufferDelegate> delegate()
    {
        return SampleBufferDelegate::make([this](CaptureOutput&, const SampleBuffer& buffer, CaptureConnection&) {
            const double pts = buffer.presentationTime().seconds();
            std::lock_guard lock(mutex);
            if (!first)
                first = pts;
            if (pts - *first < seconds - 1e-6)
                ++counted;
        });
    }
    void waitFor()
    {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (first)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 0.2));
    }
};

// Frames a bare session held at 1/24 s delivers within `seconds`.
int bareSessionFrames(double seconds)
{
    DispatchQueue frames("bench.bare.frames");
    Window window;
    window.seconds = seconds;
    CaptureSession session;
    auto device = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
    session.setSessionPreset(SessionPreset::photo);
    session.addInput(CaptureDeviceInput::create(device));
    auto output = VideoDataOutput::create();
    output->setSampleBufferDelegate(window.delegate(), deliverOn(frames));
    session.addOutput(output);
    device->lockForConfiguration();
    device->setActiveVideoMinFrameDuration(MediaTime(1, 24));
    device->setActiveVideoMaxFrameDuration(MediaTime(1, 24));
    device->unlockForConfiguration();
    session.startRunning();
    window.waitFor();
    session.stopRunning();
    frames.waitIdle();
    std::lock_guard lock(window.mutex);
    return window.counted;
}

// Frames the camera screen's wrapper delivers within `seconds`, and the frames it dropped.
std::pair<int, uint64_t> wrapperFrames(double seconds)
{
    DispatchQueue frames("bench.wrapper.frames");
    Window window;
    window.seconds = seconds;
    MidasCamera camera(SessionPreset::photo, DevicePosition::back);
    if (!camera.configureDevice(DevicePosition::back, {}))
        return {0, 0};
    camera.enableVideoDataOutput(deliverOn(frames), window.delegate());
    camera.captureSession->startRunning();
    window.waitFor();
    const uint64_t dropped = camera.videoDataOutput->droppedFrameCount();
    camera.stop();
    frames.waitIdle();
    std::lock_guard lock(window.mutex);
    return {window.counted, dropped};
}

// The wrapper and the bare session take turns in windows of 2 s, so a change of the machine's
// load falls on both.
void wrapperFrameRate(benchmark::State& state)
{
    static Setup setup;
    const double seconds = double(state.range(0));
    constexpr double kTurn = 2.0;
    const int turns = std::max(1, int(seconds / kTurn));
    int own = 0, peer = 0;
    uint64_t dropped = 0;
    for (auto _ : state) {
        own = peer = 0;
        dropped = 0;
        for (int i = 0; i < turns; ++i) {
            peer += bareSessionFrames(kTurn);
            const auto [frames, drops] = wrapperFrames(kTurn);
            own += frames;
            dropped += drops;
        }
    }
    const double fps = own / (turns * kTurn);
    state.counters["fps"] = fps;
    state.counters["fps_per_24"] = fps / 24.0;
    state.counters["fps_per_peer"] = peer > 0 ? double(own) / peer : 0;
    state.counters["dropped"] = double(dropped);
}

} // namespace

BENCHMARK(wrapperFrameRate)->ArgName("seconds")->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) { return kiplo::bench::runBenchmarks(argc, argv); }
