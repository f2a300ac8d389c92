// The editors' effect panels as a tab switch shows them: each panel built over the photo
// manager, synced and painted once (goal: under 30 ms on 8 cores), the overlay panel's first
// paint with its texture thumbnails not yet decoded (goal: under 100 ms; the thumbnails are
// decoded on workers and counted apart), and one scroll step of the texture grid repainted
// (goal: under 8 ms). Each reports its ratio to a floor measured in the same run, in turn with
// it: an empty panel card of the same size for the panels, and a scroll step of the filter
// panel's rolling list for the grid. Needs the generated bundle (KIPLO_BUNDLE, else the build's):
// stops at once without it.

#include "BenchSupport.h"
#include "editor/kit/EditorPanel.h"
#include "editor/kit/TextureThumbnails.h"
#include "editor/kit/VisualEffectGridScrollView.h"
#include "editor/panels/EffectPanels.h"
#include "editor/panels/KiploOverlaySettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "engine/VRXEffectManager.h"
#include "platform/SharedInstance.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace kiplo;
using bench::median;
using bench::msSince;

namespace {

constexpr QSize kPanelSize(240, 520);
using Clock = std::chrono::steady_clock;



// Shown (which syncs it) and painted once.
void showAndPaint(QWidget& w, QImage& canvas)
{
    w.resize(kPanelSize);
    w.show();
    w.render(&canvas);
}

// The floor: an empty panel card of the same size, shown and painted.
double floorOnce(QImage& canvas)
{
    const auto t0 = Clock::now();
    std::unique_ptr<QWidget> card(KiploEffectSettingView::effectPanelCard(new QWidget));
    showAndPaint(*card, canvas);
    return msSince(t0);
}

void reportRatio(benchmark::State& state, const std::vector<double>& measured, const std::vector<double>& floor)
{
    const double m = median(measured), f = median(floor);
    state.counters["panel_ms"] = m;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? m / f : 0.0;
}

void BM_PanelShownAndPainted(benchmark::State& state)
{
    const auto tab = allEffectCategories()[size_t(state.range(0))];
    VRXEffectManager& manager = VRXEffectManager_Photo::shared();
    QImage canvas(kPanelSize, QImage::Format_ARGB32_Premultiplied);
    // Warm-up: lists, tables, fonts and (for the overlay) the thumbnails.
    {
        std::unique_ptr<EditorPanel> warm(makeEffectPanel(tab, manager));
        showAndPaint(*warm, canvas);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::vector<double> panelMs, floorMs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::unique_ptr<EditorPanel> panel(makeEffectPanel(tab, manager));
        showAndPaint(*panel, canvas);
        panelMs.push_back(msSince(t0));
        state.PauseTiming();
        panel.reset();
        floorMs.push_back(floorOnce(canvas));
        QApplication::processEvents();
        state.ResumeTiming();
    }
    reportRatio(state, panelMs, floorMs);
    state.SetLabel(rawValue(tab));
}
BENCHMARK(BM_PanelShownAndPainted)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The overlay panel with no thumbnail decoded yet: built, shown and painted with its tiles
// waiting; "thumbs_ms" is how long the workers then take until the tiles in view have arrived.
void BM_OverlayFirstPaint(benchmark::State& state)
{
    QImage canvas(kPanelSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> panelMs, floorMs, thumbsMs;
    for (auto _ : state) {
        state.PauseTiming();
        resetSharedInstances(); // no thumbnail kept
        VRXEffectManager& manager = VRXEffectManager_Photo::shared();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        KiploOverlaySettingView panel(manager.overlayProcessor);
        showAndPaint(panel, canvas);
        panelMs.push_back(msSince(t0));
        state.PauseTiming();
        const int paints = panel.grid()->itemPaints();
        while (textureThumbnails().count() < size_t(paints) && msSince(t0) < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        thumbsMs.push_back(msSince(t0));
        floorMs.push_back(floorOnce(canvas));
        state.ResumeTiming();
    }
    reportRatio(state, panelMs, floorMs);
    state.counters["thumbs_ms"] = median(thumbsMs);
}
BENCHMARK(BM_OverlayFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One scroll step of the texture grid repainted, beside the same step of the filter list.
void BM_GridScrollStep(benchmark::State& state)
{
    VRXEffectManager& manager = VRXEffectManager_Photo::shared();
    KiploOverlaySettingView overlay(manager.overlayProcessor);
    KiploFilterSettingView filter(manager.filterProcessor);
    QImage canvas(kPanelSize, QImage::Format_ARGB32_Premultiplied);
    showAndPaint(overlay, canvas);
    showAndPaint(filter, canvas);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    RollingScrollView* grid = overlay.grid();
    RollingScrollView* list = filter.list();
    QImage gridCanvas(grid->size(), QImage::Format_ARGB32_Premultiplied);
    QImage listCanvas(list->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> gridMs, listMs;
    double step = 12;
    for (auto _ : state) {
        if (grid->scrollOffset() + step > grid->maxScrollOffset() || grid->scrollOffset() + step < 0)
            step = -step;
        const auto t0 = Clock::now();
        grid->setScrollOffset(grid->scrollOffset() + step);
        grid->render(&gridCanvas);
        gridMs.push_back(msSince(t0));
        state.PauseTiming();
        const auto t1 = Clock::now();
        list->setScrollOffset(list->scrollOffset() + (list->scrollOffset() + step > list->maxScrollOffset() ? -step : step));
        list->render(&listCanvas);
        listMs.push_back(msSince(t1));
        state.ResumeTiming();
    }
    const double g = median(gridMs), l = median(listMs);
    state.counters["grid_ms"] = g;
    state.counters["list_ms"] = l;
    state.counters["ratio"] = l > 0 ? g / l : 0.0;
}
BENCHMARK(BM_GridScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    // The panels read the stored effect settings: a scratch home of the benchmark's own.
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::requireInputs({.bundle = true});
    return bench::runBenchmarks(argc, argv);
}
