// The post-capture queue on 4032 × 3024 frames of the synthetic back camera, with its gallery and
// album in a temporary home:
// - BM_CaptureEnqueue: the record and enqueue on the interface thread ("enqueue_ms"), beside one
//   copy of the frame's pixels ("floor_ms": what an enqueue that copied the photo would cost at
//   least) and their ratio.
// - BM_CaptureQueue12MP/plain and /styled: enqueue to the task's end (record updated, JPEG in the
//   album), "task_ms", beside the gallery's and the library's own writes for one capture ("floor_ms":
//   the fast save, the update and one JPEG 0.99 of the frame written to a file), and their ratio.
// - BM_CaptureBurst/10 and /40: photos queued 0.2 s apart and run to the end; "peak_rss_mb" is the
//   most resident memory the process had meanwhile; /40 also reports "over_10_mb", its peak above
//   the /10 peak of the same run.
// Needs the generated bundle (KIPLO_BUNDLE, or bundle/ beside the build's executables).

#include "BenchSupport.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/PhotoLibraryWriter.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "gpu/PlatformImageConversions.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <vector>

using namespace kiplo;
using bench::median;
using bench::msSince;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 4032, kH = 3024;



gpu::PlatformImage frame(int i)
{
    return gpu::PlatformImage::fromPixelBuffer(
        media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, i * 0.2));
}

capture::CaptureChoices choices(bool styled)
{
    capture::CaptureChoices c;
    c.filmFilterName = styled ? "KD Ektar 100.jpg" : "Nature.png";
    c.filmOpacity = 0.7f;
    c.filmGrainStrength = styled ? 0.4 : 0;
    c.printEffectIndex = styled ? 1 : 0;
    return c;
}

// Runs the event loop (and the main queue) until `done` holds.
void runUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(200);
    }
}

CaptureProcessingQueue& queue() { return CaptureProcessingQueue::shared(); }

bool idle() { return queue().isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); }

// Enqueues one frame and waits for its task to end; the wall time, or a negative one on failure.
double runOne(const gpu::PlatformImage& original, bool styled)
{
    bool ended = false, failed = false;
    auto subscription = queue().taskFinished.connect([&](const CaptureProcessingQueue::TaskOutcome& o) {
        ended = true;
        failed = o.failed || !o.galleryUpdated || !o.librarySaved;
    });
    const auto t0 = Clock::now();
    queue().enqueue(gpu::imageFromPlatformImage(original, true), original,
                    CaptureSettings(choices(styled), std::nullopt, std::nullopt));
    runUntil([&] { return ended; });
    const double ms = msSince(t0);
    runUntil(idle);
    return failed ? -1 : ms;
}

// The gallery's and the library's own writes for one capture.
double floorOfOne(const gpu::PlatformImage& original)
{
    const auto t0 = Clock::now();
    auto store = *GalleryStore::open();
    auto context = store->makeContext();
    std::promise<std::shared_ptr<Photo>> saved;
    GalleryManager(context).saveOriginalFast(original, std::string("None"), std::nullopt,
                                             [&](GalleryManager::Result<std::shared_ptr<Photo>> r) { saved.set_value(r ? *r : nullptr); });
    auto photo = saved.get_future().get();
    std::promise<void> updated;
    GalleryManager(context).updateWithProcessedImage(photo, original, [&](GalleryManager::Result<void>) { updated.set_value(); });
    updated.get_future().get();
    QFile out(QDir::temp().filePath("kiplo-bench-floor.jpg"));
    if (out.open(QIODevice::WriteOnly))
        out.write(original.jpegData(0.99));
    out.close();
    out.remove();
    return msSince(t0);
}

void BM_CaptureEnqueue(benchmark::State& state)
{
    const gpu::PlatformImage original = frame(0);
    const gpu::Image processed = gpu::imageFromPlatformImage(original, true);
    runOne(original, false); // warm-up
    std::vector<double> enqueueMs, floorMs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        queue().enqueue(processed, original, CaptureSettings(choices(false), std::nullopt, std::nullopt));
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000.0);
        enqueueMs.push_back(ms);
        const auto t1 = Clock::now();
        gpu::PixelBuffer copy(kW, kH, gpu::PixelFormat::BGRA8);
        for (int y = 0; y < kH; ++y)
            std::memcpy(copy.row(y), original.bitmap().constScanLine(y), size_t(kW) * 4);
        benchmark::DoNotOptimize(copy.data());
        floorMs.push_back(msSince(t1));
        runUntil(idle);
    }
    state.counters["enqueue_ms"] = median(enqueueMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(floorMs) > 0 ? median(enqueueMs) / median(floorMs) : 0;
}
BENCHMARK(BM_CaptureEnqueue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void runQueue(benchmark::State& state, bool styled)
{
    const gpu::PlatformImage original = frame(1);
    if (runOne(original, styled) < 0) // warm-up: tables, fonts, the render pool
        return state.SkipWithError("the capture failed (is the bundle there? set KIPLO_BUNDLE)");
    std::vector<double> taskMs, floorMs;
    for (auto _ : state) {
        const double ms = runOne(original, styled);
        if (ms < 0)
            return state.SkipWithError("the capture failed");
        state.SetIterationTime(ms / 1000.0);
        taskMs.push_back(ms);
        floorMs.push_back(floorOfOne(original));
    }
    state.counters["task_ms"] = median(taskMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(floorMs) > 0 ? median(taskMs) / median(floorMs) : 0;
}
void BM_CaptureQueue12MP_plain(benchmark::State& state) { runQueue(state, false); }
void BM_CaptureQueue12MP_styled(benchmark::State& state) { runQueue(state, true); }
BENCHMARK(BM_CaptureQueue12MP_plain)->Name("BM_CaptureQueue12MP/plain")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CaptureQueue12MP_styled)->Name("BM_CaptureQueue12MP/styled")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

double g_peakOf10 = 0; // the /10 peak of this run

void BM_CaptureBurst(benchmark::State& state)
{
    const int photos = int(state.range(0));
    // Four scenes made beforehand; every photo is a fresh copy of one, as a camera hands over
    // a new picture each time.
    std::vector<gpu::PlatformImage> scenes;
    for (int i = 0; i < 4; ++i)
        scenes.push_back(frame(i));
    runUntil(idle);
    bench::resetPeakMemory();
    int finished = 0, failed = 0;
    auto subscription = queue().taskFinished.connect([&](const CaptureProcessingQueue::TaskOutcome& o) {
        ++finished;
        failed += o.failed;
    });
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < photos; ++i) {
            runUntil([&] { return msSince(start) >= i * 200.0; });
            const gpu::PlatformImage original(scenes[size_t(i % 4)].bitmap().copy());
            queue().enqueue(gpu::imageFromPlatformImage(original, true), original,
                            CaptureSettings(choices(i % 2 == 1), std::nullopt, std::nullopt));
            QCoreApplication::processEvents();
        }
        runUntil([&] { return finished == photos && idle(); });
    }
    const double peak = bench::statusMiB("VmHWM");
    state.counters["peak_rss_mb"] = peak;
    state.counters["failed"] = failed;
    if (photos == 10)
        g_peakOf10 = peak;
    else if (g_peakOf10 > 0)
        state.counters["over_10_mb"] = peak - g_peakOf10;
}
BENCHMARK(BM_CaptureBurst)->Arg(10)->Arg(40)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // A home of the run's own: gallery, album and settings start empty.
    QTemporaryDir home;
    setenv("KIPLO_HOME", QFile::encodeName(home.path()).constData(), 1);
    setenv("KIPLO_PICTURES", QFile::encodeName(home.path() + "/Pictures").constData(), 1);
    const QString bundle = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/../bundle";
    if (QFileInfo::exists(bundle))
        setenv("KIPLO_BUNDLE", QFile::encodeName(bundle).constData(), 0);
    return bench::runHeadlessBenchmarks(argc, argv, [] {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    });
}
