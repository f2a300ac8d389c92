// The grid of cinema looks on a 4032 × 3024 photo in the 844 × 390 landscape window, thumbnails
// from its 720-pixel copy on the grid's worker.
//   BM_CinemaGridPaint: the grid's set-up (header, switch, 17 tiles over their placeholders) and
//     the frame that shows it, the fixed 0.3 s wait before it stepped over on the main queue's
//     clock ("first_paint_ms": from presenting to the first frame, the black screen); floor: the
//     same screen painted once more. Goal: at most 100 ms.
//   BM_CinemaGridThumbnails: from the tiles placed to all 17 thumbnails shown; floor: the 17 looks
//     applied and rendered one after another on the calling thread from the same copy (the bare
//     work). Goal: at most 3 s.
// Needs the generated bundle (KIPLO_BUNDLE, else the build's; stops at once without it).

#include "BenchSupport.h"
#include "effectview/photo/Kiplo_PhotoCinemaView.h"
#include "effectview/photo/PhotoCinemaViewPresenter.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/MainQueue.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kiplo;

namespace {

constexpr int kW = 4032, kH = 3024;
constexpr double kPaintGoalMs = 100;
constexpr double kThumbnailsGoalMs = 3000;
constexpr int kTimeoutMs = 120000;

const gpu::Image& photo()
{
    static const gpu::Image image = gpu::Image::fromBuffer(kiplo::bench::testFrame(kW, kH, gpu::PixelFormat::BGRA8), true);
    return image;
}

struct Stage {
    MainWindow window;
    Stage()
    {
        window.setRootScreen(new QWidget);
        window.resize(MainWindow::landscapeWidth, MainWindow::landscapeHeight);
        window.show();
        QApplication::processEvents();
    }
    QImage paint()
    {
        QImage frame(window.size(), QImage::Format_RGB32);
        window.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        return frame;
    }
};

void BM_CinemaGridPaint(benchmark::State& state)
{
    Stage stage;
    // The main queue on a clock of the benchmark's own, so the set-up's fixed wait is stepped over
    // and the set-up itself timed.
    const auto clock = std::make_shared<ManualScheduler>();
    MainQueue::setScheduler(clock);
    std::vector<double> ms, floor, firstPaint;
    const double load = kiplo::bench::oneMinuteLoad();
    const double cpu = kiplo::bench::processCpuMs();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Kiplo_PhotoCinemaView* grid = presentPhotoCinemaView(photo(), nullptr, true, {}, &stage.window.navigator());
        if (!grid) {
            state.SkipWithError("the grid was not presented");
            break;
        }
        stage.paint();
        firstPaint.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The catalogue, made on the grid's worker.
        const bool listed = kiplo::bench::runEventsUntil(
            [&] {
                clock->runPending();
                return !grid->preset().empty();
            },
            kTimeoutMs);
        if (!listed) {
            state.SkipWithError("the grid's catalogue did not come");
            break;
        }
        QElapsedTimer setup;
        setup.start();
        clock->advance(Kiplo_PhotoCinemaView::kSetupDelay);
        stage.paint();
        ms.push_back(double(setup.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1000);
        if (!grid->isSetUp()) {
            state.SkipWithError("the grid did not set up");
            break;
        }
        QElapsedTimer again;
        again.start();
        stage.paint();
        floor.push_back(double(again.nsecsElapsed()) / 1e6);
        stage.window.navigator().dismissAll();
        clock->runPending();
        QApplication::processEvents();
    }
    MainQueue::setScheduler(makeQtScheduler());
    kiplo::bench::reportAgainstFloor(state, ms, floor, cpu, load, kPaintGoalMs);
    state.counters["first_paint_ms"] = kiplo::bench::median(firstPaint);
}
BENCHMARK(BM_CinemaGridPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_CinemaGridThumbnails(benchmark::State& state)
{
    Stage stage;
    const gpu::Image copy = resizeRenderImage(photo(), kCinemaThumbnailSourceSide);
    std::vector<double> ms, floor;
    const double load = kiplo::bench::oneMinuteLoad();
    const double cpu = kiplo::bench::processCpuMs();
    for (auto _ : state) {
        Kiplo_PhotoCinemaView* grid = presentPhotoCinemaView(photo(), nullptr, true, copy, &stage.window.navigator());
        if (!grid || !kiplo::bench::runEventsUntil([&] { return grid->isSetUp(); }, kTimeoutMs)) {
            state.SkipWithError("the grid did not set up");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        if (!kiplo::bench::runEventsUntil([&] { return grid->thumbnailCount() == grid->numberOfItems(); }, kTimeoutMs)) {
            state.SkipWithError("the thumbnails did not all come");
            return;
        }
        stage.paint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1000);
        stage.window.navigator().dismissAll();
        QApplication::processEvents();

        QElapsedTimer bare;
        bare.start();
        Kiplo_photoCinemaPreset_Manager manager;
        const auto flat = Kiplo_GpuContextHelper::shared().ciImage(copy);
        for (const CinemaPresetPtr& look : manager.presets)
            if (!Kiplo_GpuContextHelper::shared().uiImage(manager.applyPreset(flat ? *flat : copy, *look, 1.0f)))
                state.SkipWithError("a look did not render");
        floor.push_back(double(bare.nsecsElapsed()) / 1e6);
    }
    kiplo::bench::reportAgainstFloor(state, ms, floor, cpu, load, kThumbnailsGoalMs);
}
BENCHMARK(BM_CinemaGridThumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIPLO_QUIET", "1");
    QTemporaryDir home;
    qputenv("KIPLO_HOME", home.path().toUtf8());
    kiplo::bench::requireInputs({.bundle = true});
    QApplication app(argc, argv);
    return kiplo::bench::runBenchmarks(argc, argv);
}
