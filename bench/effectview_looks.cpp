// The editors' cinema presets and adjustment render on a 1920 × 1080 frame, rendered to BGRA
// as a preview shows them: each preset whole and its look alone (the difference is the tone
// overlay and the saturation step), and the adjustment render with every video control set and
// with none. Needs the generated bundle (KIPLO_BUNDLE, else the build's; stops at once without it).

#include "BenchSupport.h"
#include "effectview/controls/Kiplo_EditControl.h"
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "gpu/Filters.h"
#include "gpu/Context.h"
#include "gpu/Image.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

constexpr int kW = 1920, kH = 1080;

// A daylight-like frame with a few bright lamps.
Kiplo_photoCinemaPreset_Manager& manager()
{
    static Kiplo_photoCinemaPreset_Manager m;
    return m;
}

void runPreset(benchmark::State& state, bool lookOnly)
{
    Kiplo_PhotoCinemaPreset& preset = *manager().presets.at(size_t(state.range(0)));
    state.SetLabel(preset.name);
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        Image styled;
        if (lookOnly) {
            styled = src;
            if (preset.cinemaEffect) {
                preset.cinemaEffect->vintage = preset.vintage;
                preset.cinemaEffect->_isPhoto = true;
                styled = preset.cinemaEffect->apply(src, 1.0f);
            }
        } else {
            styled = manager().applyPreset(src, preset, 1.0f);
        }
        if (!kiplo::bench::benchContext()->renderInto(styled, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kW, kH);
}

// The tone overlay alone (then saturation), as the presets run it before their look.
void BM_ToneOverlay1080p(benchmark::State& state)
{
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        Image toned = VideoEditor_Filter_Temperature::blendOverlay(src, -0.75f, 0.35f);
        if (state.range(0))
            toned = gpu::saturation(toned, 1.2f);
        if (!kiplo::bench::benchContext()->renderInto(toned, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kW, kH);
}

void BM_CinemaPreset1080p(benchmark::State& s) { runPreset(s, false); }
void BM_CinemaLookOnly1080p(benchmark::State& s) { runPreset(s, true); }

// `which` < 0: every control set (allSet) or none; otherwise only that control of the table.
void runControls(benchmark::State& state, bool allSet, int which = -1)
{
    EditControlList controls;
    for (const auto& c : EditControl_Video_List::controls()) {
        auto own = std::make_shared<Kiplo_EditControl_Type>(*c);
        const bool set = which < 0 ? allSet : int(controls.size()) == which;
        own->value = set ? (own->minValue < 0 ? -0.4f : 0.4f) : 0.0f;
        if (set && which >= 0)
            state.SetLabel(own->name);
        controls.push_back(own);
    }
    const Kiplo_EditControl_Render render(controls);
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!kiplo::bench::benchContext()->renderInto(render.render(src), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kW, kH);
}

void BM_EditControls1080p_AllVideoControls(benchmark::State& s) { runControls(s, true); }
void BM_EditControls1080p_AllZero(benchmark::State& s) { runControls(s, false); }
void BM_EditControl1080p(benchmark::State& s) { runControls(s, true, int(s.range(0))); }

} // namespace

BENCHMARK(BM_ToneOverlay1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CinemaPreset1080p)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CinemaLookOnly1080p)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditControls1080p_AllVideoControls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditControls1080p_AllZero)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditControl1080p)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The stamp looks draw their text with Qt's fonts.
    QGuiApplication app(argc, argv);
    // Making the preset manager writes the video editor's missing settings: keep them in a
    // home of the benchmark's own.
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    kiplo::bench::requireInputs({.bundle = true});
    return kiplo::bench::runBenchmarks(argc, argv);
}
