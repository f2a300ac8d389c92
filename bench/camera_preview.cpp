// The camera preview's frame path: a 1920 × 1440 BGRA camera frame through the screen's
// render() on its frame queue, then the preview view's own render at 960 × 716 device pixels,
// "KD Gold 200.jpg" at 0.7, screen ratios 0 (4:3) and 2 (1:1). Goals: at most 41.7 ms of wall
// time per frame on two cores (24 frames per second), the frame queue's own work at most 2 ms,
// and at most half the processor time of the same look rendered at the frame's full size.
//
// BM_CameraFramePath times the path as the screen runs it (crop, reduction to the view's
// pixels, then the film) and, in the same run, frame by frame in turn, the same look at full
// size (the film on every camera pixel, reduced by the view afterwards). Counters: cpu_ms (all
// threads, per frame), fullsize_cpu_ms, cpu_per_fullsize (goal ≤ 0.5), queue_ms (goal ≤ 2),
// wall_per_budget (wall time / 41.7 ms, goal ≤ 1). BM_CameraFramePath_FullSize times the
// full-size look alone. Run under `taskset -c 0,1` for the two-core figures.
//
// BM_LivePreview runs the preview as the application does for 6 s after 1 s of warming: a
// camera at 1920 × 1440, 24 frames a second, into the screen's frame path on a frame queue and
// the preview view at 960 × 716 device pixels. /moving: the synthetic back camera's moving scene
// (goal: at most 1 core, at least 24 frames shown a second on two cores); /still: a still photo
// as the camera (goal: at most 0.5 core). Counters: cores (processor time over wall time),
// shown_fps, cpu_ms_per_shown, copy_floor_ms (a plain copy of one camera frame, measured in the
// same run), cpu_per_copy (processor time per shown frame over that floor), load. /whole:1 runs
// the same without telling the frame path the preview's size, so the camera draws whole frames
// (the peer of the reduction).
//
// BM_SyntheticFrame: one frame of the moving scene drawn at 1920 × 1440 (/preview:0) or at the
// preview's 960 × 720 (/preview:1), on 4-lane vectors (/lanes:4) or the widest the processor runs
// (/lanes:0); cpu_ms per frame and cpu_per_copy beside the same copy floor.

#include "camera/ViewController.h"
#include "camera/layout/PreviewControls.h"
#include "camera/session/MidasCamera.h"
#include "camera/preview/FramePath.h"
#include "core/film/FilterSettings.h"
#include "effects/FilmProcessing.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureTypes.h"
#include "media/capture/SyntheticCamera.h"
#include "media/capture/detail/SyntheticScene.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <QImage>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "BenchSupport.h"

using namespace kiplo;

namespace {

constexpr int kViewWidth = 960;
constexpr int kViewHeight = 716;
constexpr double kFrameBudgetMs = 1000.0 / 24;

struct Setup {
    QTemporaryDir home;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<ViewController> screen;
    DispatchQueue frameQueue{"bench.camera.frames"};
    media::SampleBuffer frame;
    bool tableFound = false;

    Setup()
    {
        setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
        FilterSettings::shared().setFilterName("KD Gold 200.jpg");
        FilterSettings::shared().setFilterOpacity(0.7);
        tableFound = FilmProcessing::loadBundleTable("KD Gold 200.jpg").has_value();
        screen = std::make_unique<ViewController>();
        gpu::ImageView* view = screen->filterView;
        view->setContentMode(gpu::ContentMode::AspectFill);
        view->setContext(Kiplo_GpuContextHelper::shared().context());
        view->resize(kViewWidth, kViewHeight);
        MainQueue::setScheduler(scheduler);
        frame = media::SampleBuffer::video(bench::testFrame(1920, 1440, gpu::PixelFormat::BGRA8), media::MediaTime(0, 600),
                                           media::MediaTime(1, 24));
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

struct FrameCost {
    double wallMs = 0, cpuMs = 0, queueMs = 0;
};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One frame through render() on the frame queue, then until the view has shown its picture.
// `reduced`: the frame path knows the view's pixels (as in the application); otherwise the
// film runs on the whole frame and the view reduces the result.
FrameCost runFrame(bool reduced)
{
    Setup& s = setup();
    s.screen->parts().framePath.setPreviewPixelSize(reduced ? kViewWidth : 0, reduced ? kViewHeight : 0);
    gpu::ImageView* view = s.screen->filterView;
    const int shown = view->renderedCount();
    FrameCost cost;
    const double cpu0 = bench::processCpuMs(), wall0 = nowMs();
    s.frameQueue.async([&] {
        const double q0 = nowMs();
        s.screen->parts().framePath.render(s.frame);
        cost.queueMs = nowMs() - q0;
    });
    s.frameQueue.waitIdle();
    while (view->renderedCount() == shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    cost.wallMs = nowMs() - wall0;
    cost.cpuMs = bench::processCpuMs() - cpu0;
    return cost;
}

void prepare(benchmark::State& state)
{
    if (!setup().tableFound) {
        state.SkipWithError("the film table \"KD Gold 200.jpg\" is missing from the bundle");
        return;
    }
    setup().screen->parts().previewControls.screenSize = int(state.range(0));
    runFrame(true); // the table is loaded and the pools filled before timing
    runFrame(false);
}

void BM_CameraFramePath(benchmark::State& state)
{
    prepare(state);
    FrameCost reduced, full;
    int n = 0;
    for (auto _ : state) {
        const FrameCost r = runFrame(true);
        state.SetIterationTime(r.wallMs / 1000);
        const FrameCost f = runFrame(false);
        reduced.cpuMs += r.cpuMs;
        reduced.queueMs += r.queueMs;
        reduced.wallMs += r.wallMs;
        full.cpuMs += f.cpuMs;
        ++n;
    }
    if (n == 0)
        return;
    state.counters["cpu_ms"] = reduced.cpuMs / n;
    state.counters["fullsize_cpu_ms"] = full.cpuMs / n;
    state.counters["cpu_per_fullsize"] = reduced.cpuMs / full.cpuMs;
    state.counters["queue_ms"] = reduced.queueMs / n;
    state.counters["wall_per_budget"] = reduced.wallMs / n / kFrameBudgetMs;
}

void BM_CameraFramePath_FullSize(benchmark::State& state)
{
    prepare(state);
    FrameCost full;
    int n = 0;
    for (auto _ : state) {
        const FrameCost f = runFrame(false);
        state.SetIterationTime(f.wallMs / 1000);
        full.cpuMs += f.cpuMs;
        full.queueMs += f.queueMs;
        full.wallMs += f.wallMs;
        ++n;
    }
    if (n == 0)
        return;
    state.counters["cpu_ms"] = full.cpuMs / n;
    state.counters["queue_ms"] = full.queueMs / n;
    state.counters["wall_per_budget"] = full.wallMs / n / kFrameBudgetMs;
}

// One camera frame copied into a fresh buffer, the least a frame can cost (ms of processor time).
double copyFloorMs()
{
    const gpu::PixelBuffer source = bench::testFrame(1920, 1440, gpu::PixelFormat::BGRA8);
    constexpr int kCopies = 48;
    const double cpu0 = bench::processCpuMs();
    for (int i = 0; i < kCopies; ++i) {
        gpu::PixelBuffer copy = gpu::PixelBuffer::uninitialized(source.width(), source.height(), source.format());
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(copy.row(y), source.row(y), size_t(source.width()) * 4);
        benchmark::DoNotOptimize(copy.data());
    }
    return (bench::processCpuMs() - cpu0) / kCopies;
}

void BM_LivePreview(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.tableFound) {
        state.SkipWithError("the film table \"KD Gold 200.jpg\" is missing from the bundle");
        return;
    }
    const bool still = state.range(0) == 1, whole = state.range(1) == 1;
    // A still photo as the camera: a picture of the scene written as a JPEG.
    const QString photo = s.home.filePath("still.jpg");
    if (still) {
        const gpu::PixelBuffer pixels = media::SyntheticCamera::renderScene({1920, 1440});
        const QImage image(pixels.data(), pixels.width(), pixels.height(), qsizetype(pixels.stride()), QImage::Format_RGB32);
        if (!image.save(photo, "JPEG", 92)) {
            state.SkipWithError("the still photo could not be written");
            return;
        }
    }
    setenv("KIPLO_CAMERA", still ? ("file:" + photo.toStdString()).c_str() : "synthetic", 1);
    media::resetCaptureDevices();
    s.screen->parts().previewControls.screenSize = 0;
    FramePath& path = s.screen->parts().framePath;
    path.setPreviewPixelSize(whole ? 0 : kViewWidth, whole ? 0 : kViewHeight);
    gpu::ImageView* view = s.screen->filterView;
    const double copyMs = copyFloorMs();
    for (auto _ : state) {
        MidasCamera camera(media::SessionPreset::photo, media::DevicePosition::back);
        if (!camera.configureDevice(media::DevicePosition::back, {})) {
            state.SkipWithError("no camera");
            return;
        }
        camera.enableVideoDataOutput(media::deliverOn(s.frameQueue), path.sampleBufferDelegate());
        camera.captureSession->startRunning();
        const auto run = [&](double seconds) {
            const double start = nowMs();
            while (nowMs() - start < seconds * 1000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                s.scheduler->runPending();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        };
        run(1);
        const int shown0 = view->renderedCount();
        const double cpu0 = bench::processCpuMs(), wall0 = nowMs();
        run(6);
        const double cpuMs = bench::processCpuMs() - cpu0, wallMs = nowMs() - wall0;
        const int shown = view->renderedCount() - shown0;
        camera.stop();
        s.frameQueue.waitIdle();
        state.SetIterationTime(wallMs / 1000);
        state.counters["cores"] = cpuMs / wallMs;
        state.counters["shown_fps"] = shown * 1000.0 / wallMs;
        state.counters["cpu_ms_per_shown"] = cpuMs / std::max(1, shown);
        state.counters["copy_floor_ms"] = copyMs;
        state.counters["cpu_per_copy"] = cpuMs / std::max(1, shown) / copyMs;
        state.counters["load"] = bench::oneMinuteLoad();
    }
    unsetenv("KIPLO_CAMERA");
    media::resetCaptureDevices();
    path.setPreviewPixelSize(kViewWidth, kViewHeight);
}

void BM_SyntheticFrame(benchmark::State& state)
{
    const bool preview = state.range(0) == 1;
    media::detail::SyntheticScene::shadingLanes(int(state.range(1)));
    media::detail::SyntheticScene scene(media::detail::SceneKind::outdoor, 1.0);
    media::detail::DeviceState device;
    device.iso = 100;
    device.exposureDuration = media::MediaTime(1, 100);
    device.gains = scene.neutralGains();
    media::detail::FrameBundle frame;
    const media::Dimensions full{1920, 1440}, shown = preview ? media::Dimensions{960, 720} : full;
    scene.renderFrame(device, full, 0, false, false, frame, shown); // the base drawn before timing
    const double copyMs = copyFloorMs();
    double seconds = 0;
    bench::Meter meter(state);
    for (auto _ : state) {
        seconds += 1.0 / 24;
        scene.renderFrame(device, full, seconds, false, false, frame, shown);
        benchmark::DoNotOptimize(frame.image.data());
    }
    meter.report(shown.width, shown.height);
    state.counters["cpu_per_copy"] = state.counters["cpu_ms"] / copyMs;
    state.counters["lanes"] = media::detail::SyntheticScene::shadingLanes();
    media::detail::SyntheticScene::shadingLanes(0);
}

} // namespace

BENCHMARK(BM_SyntheticFrame)->ArgNames({"preview", "lanes"})->Args({0, 4})->Args({0, 0})->Args({1, 4})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LivePreview)->ArgNames({"still", "whole"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFramePath)->ArgName("ratio")->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CameraFramePath_FullSize)->ArgName("ratio")->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::Inputs inputs;
    inputs.bundle = true;
    bench::requireInputs(inputs);
    const int status = bench::runBenchmarks(argc, argv);
    setup().screen.reset();
    return status;
}
