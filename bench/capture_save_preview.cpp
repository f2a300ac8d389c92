// The save preview on a 4032 × 3024 processed photo, with its gallery and album in a temporary
// home and automatic saving off (the preview's own library copy included):
// - BM_SavePreviewSave12MP: Save to the alert ("save_ms": the render, the in-place save's hand-over
//   and gallery record, the JPEG 0.99 into the album), beside one JPEG 0.99 of the photo in the
//   same run ("floor_ms") and their ratio; "max_stall_ms" is the longest the interface thread was
//   busy without returning to its event loop meanwhile (the wall time of one pass, so time taken
//   by other processes counts too), "median_stall_ms" the median over the saves, and
//   "max_stall_cpu_ms" the longest pass's own processor time (what a loaded machine adds left out).
// - BM_SavePreviewFirstFrame: presenting to the first picture of the GPU view ("first_frame_ms"),
//   beside the bitmap's arrival ("bitmap_ms") and their ratio: below 1, the first frame does not
//   wait for the bitmap.
// Needs the generated bundle (KIPLO_BUNDLE, or bundle/ beside the build's executables).

#include "BenchSupport.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/screens/SavePreview.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/Permissions.h"
#include "ui/controls/AlertOverlay.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <vector>

using namespace kiplo;
using bench::median;
using bench::msSince;
using bench::threadCpuMs;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 4032, kH = 3024;

gpu::Image photo()
{
    return gpu::Image::fromBuffer(media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, 0.4), true);
}

// The longest single pass of the event loop: its wall time (how long the interface thread did not
// come back, other processes' time included) and its processor time (the thread's own work).
struct Stall {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs the event loop until `done`; returns its longest pass.
Stall runUntil(const std::function<bool()>& done)
{
    Stall longest;
    while (!done()) {
        const auto start = Clock::now();
        const double cpu = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest.wallMs = std::max(longest.wallMs, msSince(start));
        longest.cpuMs = std::max(longest.cpuMs, threadCpuMs() - cpu);
        QThread::usleep(200);
    }
    return longest;
}

bool everythingSaved()
{
    return capture::InPlaceLane::shared().isIdle() && capture::PhotoLibraryWriter::shared().isIdle();
}

SavePreview* show(const gpu::Image& edited)
{
    SavePreview::Parts parts;
    parts.fadeDuration = 0;
    auto* preview = new SavePreview(std::nullopt, edited, SavePreviewActions::direct(), parts);
    preview->resize(844, 390);
    preview->show();
    preview->screenDidAppear();
    return preview;
}

void BM_SavePreviewSave12MP(benchmark::State& state)
{
    const gpu::Image edited = photo();
    std::vector<double> saveMs, floorMs, stalls, cpuStalls;
    for (auto _ : state) {
        QPointer<SavePreview> preview = show(edited);
        runUntil([&] { return preview->loadedImage().has_value(); });
        const gpu::PlatformImage bitmap = *preview->loadedImage();
        const auto floorStart = Clock::now();
        benchmark::DoNotOptimize(bitmap.jpegData(0.99));
        floorMs.push_back(msSince(floorStart));
        runUntil(everythingSaved);

        const auto start = Clock::now();
        preview->save();
        const Stall stall = runUntil([&] { return preview->alert() != nullptr; });
        stalls.push_back(stall.wallMs);
        cpuStalls.push_back(stall.cpuMs);
        const double ms = msSince(start);
        saveMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        if (preview->saveError())
            state.SkipWithError(preview->saveError()->c_str());
        delete preview.data();
        runUntil(everythingSaved);
    }
    state.counters["save_ms"] = median(saveMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(floorMs) > 0 ? median(saveMs) / median(floorMs) : 0;
    state.counters["max_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_stall_ms"] = median(stalls);
    state.counters["max_stall_cpu_ms"] = *std::max_element(cpuStalls.begin(), cpuStalls.end());
}
BENCHMARK(BM_SavePreviewSave12MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SavePreviewFirstFrame(benchmark::State& state)
{
    const gpu::Image edited = photo();
    std::vector<double> firstMs, bitmapMs;
    for (auto _ : state) {
        const auto start = Clock::now();
        QPointer<SavePreview> preview = show(edited);
        double first = -1, bitmap = -1;
        runUntil([&] {
            if (first < 0 && preview->previewView()->renderedCount() > 0)
                first = msSince(start);
            if (bitmap < 0 && preview->loadedImage())
                bitmap = msSince(start);
            return first >= 0 && bitmap >= 0;
        });
        firstMs.push_back(first);
        bitmapMs.push_back(bitmap);
        state.SetIterationTime(first / 1000.0);
        delete preview.data();
    }
    state.counters["first_frame_ms"] = median(firstMs);
    state.counters["bitmap_ms"] = median(bitmapMs);
    state.counters["ratio"] = median(bitmapMs) > 0 ? median(firstMs) / median(bitmapMs) : 0;
}
BENCHMARK(BM_SavePreviewFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // A home of the run's own: gallery, album and settings start empty.
    QTemporaryDir home;
    setenv("KIPLO_HOME", QFile::encodeName(home.path()).constData(), 1);
    setenv("KIPLO_PICTURES", QFile::encodeName(home.path() + "/Pictures").constData(), 1);
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QString bundle = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/../bundle";
    if (QFileInfo::exists(bundle))
        setenv("KIPLO_BUNDLE", QFile::encodeName(bundle).constData(), 0);
    bench::requireInputs({.bundle = true});
    // The preview is a widget screen.
    QApplication app(argc, argv);
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    camera_settings::autoSaveSetting().set(false);
    return bench::runBenchmarks(argc, argv);
}
