// The slide-in panels' steps on a 1920 × 1440 photo, each rendered to BGRA as the hosts' render
// worker does, timed in turn with a floor (the photo rendered as it is): the film panel ("KD Gold
// 200.jpg" at 0.7), the cinema panel ("CINEMA" at 0.7), the Effect panel (grain 0.5, bloom 0.3,
// cinematic 0.4), the adjustment render (contrast 0.3,
// temperature 0.4, noise 0.2) and the overlay panel (texture 0 at 0.7), the overlay both as the
// first render of a texture (each round another texture, so it is decoded and scaled) and as a
// later render of the same one. Goal: each at most 40 ms; a later overlay render at most a third
// of a first. Needs the generated bundle (KIPLO_BUNDLE, else the build's; stops at once without it).

#include "BenchSupport.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_EditControl.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "gpu/Context.h"
#include "gpu/Image.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace kiplo;
using namespace kiplo::gpu;

namespace {

constexpr int kW = 1920, kH = 1440;
constexpr double kGoalMs = 40;
const QRect kPanelFrame(0, 0, 260, 560);

const Image& photo()
{
    static const Image image = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
    return image;
}

// Times `step` and the floor in turn, each rendered into a BGRA buffer.
void timeAgainstFloor(benchmark::State& state, const std::function<Image(const Image&)>& step)
{
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    const auto renderOnce = [&](const Image& image) {
        QElapsedTimer timer;
        timer.start();
        if (!kiplo::bench::benchContext()->renderInto(image, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> ms, floor;
    const double load = kiplo::bench::oneMinuteLoad();
    const double cpu = kiplo::bench::processCpuMs();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const Image result = step(photo());
        const double built = double(timer.nsecsElapsed()) / 1e6;
        ms.push_back(built + renderOnce(result));
        floor.push_back(renderOnce(photo()));
        state.SetIterationTime(ms.back() / 1000);
    }
    kiplo::bench::reportAgainstFloor(state, ms, floor, cpu, load, kGoalMs);
}

int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

void BM_FilterStep(benchmark::State& state)
{
    FilterView panel(kPanelFrame, nullptr);
    const int gold = indexOf(panel.preset(), "KD Gold 200.jpg");
    panel.chageEffect(gold);
    panel.sliderValueChanged(0.7f);
    const bool loaded = kiplo::bench::runEventsUntil([&] { return panel.loadedTableName() == "KD Gold 200.jpg"; }, 10000);
    if (gold < 0 || !loaded) {
        state.SkipWithError("the KD Gold 200 table did not load");
        return;
    }
    timeAgainstFloor(state, [&](const Image& in) { return panel.applyFilter(in); });
}

void BM_CinemaStep(benchmark::State& state)
{
    Kiplo_CinemaEffectCellectView panel(kPanelFrame, nullptr);
    int cinema = -1;
    for (std::size_t i = 0; i < panel.preset().size(); ++i)
        if (panel.preset()[i]->name == "CINEMA")
            cinema = int(i);
    panel.chageEffect(cinema);
    panel.sliderValueChanged(0.7f);
    if (panel.savedIndex() != cinema || cinema < 0) {
        state.SkipWithError("no CINEMA preset");
        return;
    }
    timeAgainstFloor(state, [&](const Image& in) { return panel.applyCinema(in); });
}

void BM_EffectStep(benchmark::State& state)
{
    KiploEffectControlView panel(kPanelFrame, nullptr);
    panel.show(); // the rulers build their wheels when first shown
    QApplication::processEvents();
    panel.slider1()->scrollToValue(0.5f);
    panel.slider2()->scrollToValue(0.3f);
    panel.slider3()->scrollToValue(0.4f);
    if (panel.slider1()->currentValue() != 0.5f || panel.slider3()->currentValue() != 0.4f) {
        state.SkipWithError("the Effect panel's rulers did not take their values");
        return;
    }
    timeAgainstFloor(state, [&](const Image& in) { return panel.applyEffect(in); });
}

void BM_AdjustmentStep(benchmark::State& state)
{
    EditControlList controls;
    for (const auto& c : EditControl_Photo_List::controls()) {
        auto own = std::make_shared<Kiplo_EditControl_Type>(*c);
        own->value = own->name == "Contrast" ? 0.3f : own->name == "Temperature" ? 0.4f : own->name == "Noise" ? 0.2f : 0.0f;
        controls.push_back(own);
    }
    const Kiplo_EditControl_Render render(controls);
    timeAgainstFloor(state, [&](const Image& in) { return render.render(in); });
}

// range(0): 1 for the first render of a texture (another texture each round), 0 for a later one.
void BM_OverlayStep(benchmark::State& state)
{
    Kiplo_OverlaySelectView panel(kPanelFrame, nullptr);
    panel.sliderValueChanged(0.7f);
    const bool first = state.range(0) == 1;
    state.SetLabel(first ? "first render of a texture" : "later render");
    panel.chooseTexture(0);
    panel.applyOverlay(photo());
    if (panel.textureDecodes() != 1 || panel.currentIndex() != 0) {
        state.SkipWithError("overlay texture 0 did not load");
        return;
    }
    int round = 0;
    timeAgainstFloor(state, [&](const Image& in) {
        if (first)
            panel.chooseTexture(++round % 2);
        return panel.applyOverlay(in);
    });
}

} // namespace

BENCHMARK(BM_FilterStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_CinemaStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_EffectStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_AdjustmentStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_OverlayStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The panels are widgets; making the cinema panel writes the video settings' defaults: a home
    // of the benchmark's own.
    QApplication app(argc, argv);
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    kiplo::bench::requireInputs({.bundle = true});
    return kiplo::bench::runBenchmarks(argc, argv);
}
