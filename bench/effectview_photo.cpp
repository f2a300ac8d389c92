// The photo effect editor on a 4032 × 3024 photo with every panel in use (a film at its stored
// intensity, the cinema preset 3, grain and bloom, contrast and sharpness, the first overlay, the
// date print 1 and a 4:5 frame), as the screen runs it: reports on the interface thread, the chain
// on its render worker, results landing on the interface thread.
//
// BM_EffectViewPreview: one change report until its 1920 × 1440 preview (chain and pixels) has
//   landed; goal: median under 150 ms on 8 cores. Floor: the same chain run directly on the same
//   copy and rendered to pixels on the calling thread.
// BM_EffectViewBurst: 30 reports 5 ms apart until the preview of the last one has landed,
//   measured from the last report; goal: within two previews ("goal_ms" is twice the floor).
//   Floor: one change alone, in the same run.
// BM_EffectViewSave: the full-size render handed to the host (useDefaultSave off); goal: under
//   2 s, and the resident memory after the 10th save within 150 MB of that after the 2nd
//   ("rss_growth_MiB"). Floor: the unprocessed photo rendered to a platform image.
//
// Each reports its median ("ms"), its floor ("floor_ms", "ratio"), the process time of all
// threads per iteration ("cpu_ms") and the one-minute load when it started ("load"). Needs the
// generated bundle.

#include "BenchSupport.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/photo/Kiplo_Photo_EffectView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "simulation/print/PrintEffectLists.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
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
constexpr int kTimeoutMs = 60000;

bool runUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
{
    return bench::runEventsUntil(done, timeoutMs);
}

struct Host : Delegate_Kiplo_Photo_EffectView {
    std::optional<gpu::PlatformImage> saved;
    int renders = 0;
    void saveImage(const gpu::PlatformImage& image, const std::string&) override { saved = image; }
    void photoEffectViewDidClose() override {}
    void photoEffectViewDidCrop(const gpu::Image&) override {}
    void photoEffectViewDidRender(const gpu::Image&) override { ++renders; }
};

// The screen on the test photo with every panel in use, its previews settled.
struct Editor {
    QWidget window;
    Host host;
    Kiplo_Photo_EffectView* screen = nullptr;

    Editor()
    {
        window.resize(844, 390);
        screen = new Kiplo_Photo_EffectView(&window);
        screen->setGeometry(0, 0, 844, 390);
        screen->delegate = &host;
        screen->useDefaultSave = false;
        screen->originalImage =
            gpu::Image::fromBuffer(bench::testFrame(kPhotoW, kPhotoH, gpu::PixelFormat::RGBA8), false);
        for (const auto& print : DatePrintEffectList().effects())
            screen->effectList.push_back(print);
        window.show();
        runUntil([&] { return screen->filmFrameControl() && host.renders > 0 && !screen->isRendering(); });
        for (int entry = 0; entry < 7; ++entry) // every tile but Save
            screen->menuView()->selectItem(entry);
        screen->filterView()->chageEffect(5);
        screen->cinemaView()->chageEffect(3);
        screen->effectView()->slider1()->scrollToValue(0.3f);
        screen->effectView()->slider2()->scrollToValue(0.3f);
        screen->filmFrameControl()->selectPreset(1);
        screen->overlayView()->chooseTexture(0);
        const auto& controls = screen->editControl()->editControlRender.controls;
        controls[2]->value = 0.2f; // contrast
        controls[8]->value = 0.3f; // sharpness
        screen->frameMakerView()->selectedRatio = FrameSizeRatio{4, 5, false};
        runUntil([] { return false; }, 800); // the tables in, the panels settled
        settle();
    }
    ~Editor()
    {
        photoEffectRenderQueue().waitIdle();
        delete screen;
        runUntil([] { return false; }, 100);
    }
    bool ready() const { return screen->resizedImage && screen->filterImage; }
    void settle() { runUntil([&] { return !screen->isRendering(); }); }
    double changeOnce()
    {
        const auto shown = screen->shownRequest();
        const auto t0 = Clock::now();
        screen->effectChanged();
        runUntil([&] { return screen->shownRequest() > shown && !screen->isRendering(); });
        return msSince(t0);
    }
    // The chain called directly on the preview copy, rendered to pixels.
    double directChain() const
    {
        const PhotoEffectChain chain = screen->currentChain();
        const gpu::Image copy = *screen->resizedImage;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Kiplo_GpuContextHelper::shared().ciImage(chain.run(copy)));
        return msSince(t0);
    }
};

void BM_EffectViewPreview(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    Editor e;
    if (!e.ready()) {
        state.SkipWithError("the first preview did not land");
        return;
    }
    if (e.screen->resizedImage->width() != 1920 || e.screen->resizedImage->height() != 1440) {
        state.SkipWithError("the preview copy is not 1920 x 1440");
        return;
    }
    e.changeOnce(); // warm
    std::vector<double> ms, floor;
    const double cpuStart = bench::processCpuMs();
    for (auto _ : state) {
        const double t = e.changeOnce();
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        floor.push_back(e.directChain());
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 150);
}
BENCHMARK(BM_EffectViewPreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EffectViewBurst(benchmark::State& state)
{
    constexpr int kReports = 30;
    constexpr int kIntervalMs = 5;
    const double load = oneMinuteLoad();
    Editor e;
    if (!e.ready()) {
        state.SkipWithError("the first preview did not land");
        return;
    }
    e.changeOnce();
    std::vector<double> ms, floor, runs;
    const double cpuStart = bench::processCpuMs();
    for (auto _ : state) {
        const int runsBefore = e.screen->previewRuns();
        int made = 0;
        Clock::time_point last;
        std::uint64_t lastRequest = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            e.screen->effectChanged();
            last = Clock::now();
            if (++made == kReports)
                ticks.stop();
        });
        ticks.start(kIntervalMs);
        runUntil([&] { return made == kReports; });
        // The run holding the last report is the last one started from now on.
        runUntil([&] { return !e.screen->isRendering(); });
        lastRequest = e.screen->shownRequest();
        const double t = msSince(last);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        runs.push_back(e.screen->previewRuns() - runsBefore);
        benchmark::DoNotOptimize(lastRequest);
        floor.push_back(e.changeOnce());
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 2 * median(floor));
    state.counters["runs_per_burst"] = median(runs);
}
BENCHMARK(BM_EffectViewBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EffectViewSave(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    Editor e;
    if (!e.ready()) {
        state.SkipWithError("the first preview did not land");
        return;
    }
    const gpu::Image plain = *e.screen->originalImage;
    std::vector<double> ms, floor;
    double rssAfter2nd = 0, rssAfter10th = 0;
    int saves = 0;
    QSize saved;
    const double cpuStart = bench::processCpuMs();
    for (auto _ : state) {
        e.host.saved.reset();
        const auto t0 = Clock::now();
        e.screen->saveButtonTapped();
        if (!runUntil([&] { return !e.screen->isSaving(); }) || !e.host.saved) {
            state.SkipWithError("the save handed nothing over");
            return;
        }
        const double t = msSince(t0);
        ms.push_back(t);
        state.SetIterationTime(t / 1000);
        saved = e.host.saved->bitmap().size();
        e.host.saved.reset();
        ++saves;
        if (saves == 2)
            rssAfter2nd = bench::statusMiB("VmRSS");
        if (saves == 10)
            rssAfter10th = bench::statusMiB("VmRSS");
        const auto f0 = Clock::now();
        benchmark::DoNotOptimize(Kiplo_GpuContextHelper::shared().uiImage(plain));
        floor.push_back(msSince(f0));
    }
    reportAgainstFloor(state, ms, floor, cpuStart, load, 2000);
    state.counters["rss_growth_MiB"] = rssAfter10th - rssAfter2nd;
    state.counters["saved_w"] = saved.width();
    state.counters["saved_h"] = saved.height();
}
BENCHMARK(BM_EffectViewSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::requireInputs({.bundle = true});
    return bench::runBenchmarks(argc, argv);
}
