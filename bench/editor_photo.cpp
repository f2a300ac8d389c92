// The photo editor's model on a 4032 × 3024 photo with every panel in use (filter "KD Ektar
// 100.jpg" at 0.8, the cinema preset "CINEMA", grain, bloom, vignette, contrast, highlight,
// sharpness, the first overlay, print 1, frame 4:5 with padding 1 and corner 2), as the editor runs
// it: changes stored on the main thread, the chain on the render worker, results landing on the
// main thread.
//
// BM_PhotoEditorRerender: one change until its 1280-pixel preview (chain and pixels) has landed;
//   goal: median under 50 ms on 8 cores. Peer: the same chain called directly on the same copy and
//   rendered to pixels on the calling thread, without the editor's worker, stores and hops.
// BM_PhotoEditorBurst: 30 changes 5 ms apart until the preview with the last one has landed,
//   measured from the last change; goal: under 100 ms. Floor: one change alone, in the same run.
// BM_PhotoEditorSave: without the frame, the full-size save until the album saver has answered;
//   goal: under 2 s, and the resident memory after the 10th save within 150 MB of that after the
//   2nd. Floor: the saver given the unprocessed photo of the same size.
//
// Each reports its median ("ms"), its floor measured in turn with it ("floor_ms", "ratio"), the
// process time of all threads per iteration, floor included ("cpu_ms": what an idle machine's
// cores would share) and the machine's one-minute load when it started ("load"). Needs the
// generated bundle.

#include "BenchSupport.h"
#include "core/album/KiploAlbumSaver.h"
#include "editor/photo/VRXViewModel.h"
#include "engine/VRXEffectManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kiplo;
using bench::median;
using bench::msSince;
using bench::oneMinuteLoad;
using bench::reportAgainstFloor;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotoW = 4032, kPhotoH = 3024;
constexpr int kTimeoutMs = 30000;

// Runs the event loop until `done` holds, woken by every event (a landing, a timer); false after
// the timeout.
bool runUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
{
    return bench::runEventsUntil(done, timeoutMs);
}

// Every panel in use, on the shared photo manager; `frame` off for the save.
void useEveryPanel(VRXEffectManager_Photo& m, bool frame)
{
    m.filterProcessor.currentPreset = "KD Ektar 100.jpg";
    m.filterProcessor.currentIntensity = 0.8;
    m.cinemaProcessor.currentPreset = "CINEMA";
    m.cinemaProcessor.currentIntensity = 1.0;
    m.effectProcessor.grainIntensity = 0.3;
    m.effectProcessor.bloomIntensity = 0.3;
    m.effectProcessor.vignetteIntensity = 0.4;
    m.basicProcessor.contrast = 0.2;
    m.basicProcessor.highlight = 0.2;
    m.basicProcessor.sharpness = 0.3;
    m.overlayProcessor.currentOverlayIndex = 0;
    m.overlayProcessor.currentIntensity = 0.7;
    m.printProcessor.selectedEffectIndex = 1;
    m.frameProcessor.currentRatio = frame ? 7 : 0; // 4:5
    m.frameProcessor.currentPadding = frame ? 1 : 0;
    m.frameProcessor.currentCorner = frame ? 2 : 0;
}

gpu::Image testPhoto()
{
    return gpu::Image::fromBuffer(bench::testFrame(kPhotoW, kPhotoH, gpu::PixelFormat::RGBA8), false);
}

// The model on the test photo, its first preview landed and the stores settled.
struct Editor {
    std::unique_ptr<VRXViewModel> model;
    int marks = 0; // the manager's reprocess marks seen on the main thread
    Cancellable counting;

    explicit Editor(bool frame)
    {
        VRXEffectManager_Photo& m = VRXEffectManager_Photo::shared();
        useEveryPanel(m, frame);
        runUntil([] { return false; }, 200); // the stores
        model = std::make_unique<VRXViewModel>(testPhoto());
        counting = m.needsReprocess.subscribeDropFirst([this](const bool& v) { marks += v && MainQueue::isMainThread(); });
        runUntil([&] { return model->resizedImage.value() && !model->isRendering(); });
    }
    ~Editor() { VRXViewModel::renderQueue().waitIdle(); }
    bool ready() const { return model->resizedImage.value() && model->currentImage.value(); }
    bool landed() const { return !model->isRendering(); }
};

// One stored change until its preview has landed; the grain moves between two values.
double changeOnce(Editor& e, double grain)
{
    const int before = e.marks;
    const auto t0 = Clock::now();
    e.model->effectManager.effectProcessor.grainIntensity = grain;
    runUntil([&] { return e.marks > before && e.landed(); });
    return msSince(t0);
}

// The peer of a preview: the chain called directly on the copy and rendered to pixels.
double directChain(VRXEffectManager_Photo& manager, const gpu::Image& copy)
{
    const auto t0 = Clock::now();
    gpu::Image out;
    manager.applyEffects(copy, [&out](const gpu::Image& image) { out = image; });
    benchmark::DoNotOptimize(Kiplo_GpuContextHelper::shared().ciImage(out));
    return msSince(t0);
}

void BM_PhotoEditorRerender(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    Editor e(true);
    if (!e.ready()) {
        state.SkipWithError("the first preview did not land");
        return;
    }
    const gpu::Image copy = *e.model->resizedImage.value();
    if (copy.pixelWidth() != 1280 || copy.pixelHeight() != 960) {
        state.SkipWithError("the preview copy is not 1280 x 960");
        return;
    }
    changeOnce(e, 0.31); // warm: the overlay scaled, tables decoded
    std::vector<double> ms, floor;
    double grain = 0.3;
    const double cpuStart = bench::processCpuMs();
    for (auto _ : state) {
        grain = grain == 0.3 ? 0.31 : 0.3;
        const double t = changeOnce(e, grain);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        floor.push_back(directChain(e.model->effectManager, copy));
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 50);
    state.counters["runs"] = e.model->previewRuns();
}
BENCHMARK(BM_PhotoEditorRerender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PhotoEditorBurst(benchmark::State& state)
{
    constexpr int kChanges = 30;
    constexpr int kIntervalMs = 5;
    const double load = oneMinuteLoad();
    Editor e(true);
    if (!e.ready()) {
        state.SkipWithError("the first preview did not land");
        return;
    }
    changeOnce(e, 0.31);
    std::vector<double> ms, floor, runs;
    const double cpuStart = bench::processCpuMs();
    int burst = 0;
    for (auto _ : state) {
        ++burst;
        const int before = e.marks;
        const int runsBefore = e.model->previewRuns();
        int made = 0;
        Clock::time_point last;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            e.model->effectManager.effectProcessor.grainIntensity = 0.2 + 0.01 * made + 0.001 * (burst % 2);
            last = Clock::now();
            if (++made == kChanges)
                ticks.stop();
        });
        ticks.start(kIntervalMs);
        runUntil([&] { return made == kChanges && e.marks >= before + kChanges && e.landed(); });
        const double t = msSince(last);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        runs.push_back(e.model->previewRuns() - runsBefore);
        floor.push_back(changeOnce(e, 0.5 + 0.001 * (burst % 2)));
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 100);
    state.counters["runs_per_burst"] = median(runs);
}
BENCHMARK(BM_PhotoEditorBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PhotoEditorSave(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    Editor e(false);
    if (!e.ready()) {
        state.SkipWithError("the first preview did not land");
        return;
    }
    const QString album = qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO";
    QImage plainPixels(kPhotoW, kPhotoH, QImage::Format_RGB32);
    plainPixels.fill(QColor(120, 130, 140));
    const gpu::PlatformImage plain(plainPixels);
    QSize saved;
    std::vector<double> ms, floor;
    double rssAfter2nd = 0, rssAfter10th = 0;
    int saves = 0;
    const double cpuStart = bench::processCpuMs();
    for (auto _ : state) {
        e.model->showSaveResult = false;
        const auto t0 = Clock::now();
        e.model->saveImage();
        if (!runUntil([&] { return e.model->showSaveResult.value(); })) {
            state.SkipWithError("the save did not end");
            return;
        }
        const double t = msSince(t0);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        if (e.model->saveError.value()) {
            state.SkipWithError(("save failed: " + *e.model->saveError.value()).c_str());
            return;
        }
        ++saves;
        // The newest file of the album: this save, at full size.
        const QStringList files = QDir(album).entryList(QDir::Files, QDir::Time);
        saved = files.isEmpty() ? QSize() : QImageReader(album + "/" + files.first()).size();
        if (saves == 2)
            rssAfter2nd = bench::statusMiB("VmRSS");
        if (saves == 10)
            rssAfter10th = bench::statusMiB("VmRSS");
        // The floor: the saver alone with a photo of the same size.
        bool answered = false;
        const auto f0 = Clock::now();
        KiploAlbumSaver::shared().saveImage(plain, [&](bool, std::optional<AlbumSaverError>) { answered = true; });
        runUntil([&] { return answered; });
        floor.push_back(msSince(f0));
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 2000);
    state.counters["rss_growth_MiB"] = rssAfter10th - rssAfter2nd;
    state.counters["saved_w"] = saved.width();
    state.counters["saved_h"] = saved.height();
}
BENCHMARK(BM_PhotoEditorSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir pictures;
    setenv("KIPLO_PICTURES", pictures.path().toLocal8Bit().constData(), 1);
    return bench::runHeadlessBenchmarks(argc, argv, [] { bench::requireInputs({.bundle = true}); });
}
