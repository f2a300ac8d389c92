// The layered engine's colour steps on a 1920 × 1080 frame, rendered to BGRA as a preview shows
// them: the four GPU adjustments, the filter "KD Ektar 100.jpg" at 0.8, grain 0.3 and vignette
// 0.5 through their processors; and, apart, the basic processor's Core Image steps. Needs the
// generated bundle (KIPLO_BUNDLE, else the build's; stops at once without it).

#include "BenchSupport.h"
#include "VideoChainSettings.h"
#include "engine/VRXBasicProcessor.h"
#include "engine/KiploPhotoEditViewModel.h"
#include "engine/VRXEffectManager.h"
#include "engine/VRXEffectProcessor.h"
#include "engine/VRXLookProcessors.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdlib>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

constexpr int kW = 1920, kH = 1080;

Image through(VRXEffectorBase& p, const Image& in)
{
    Image out;
    p.applyEffect(in, [&](const Image& image) { out = image; });
    return out;
}

void BM_EngineColourSteps1080p(benchmark::State& state)
{
    VRXBasicProcessor basic("bench_basic");
    basic.brightness = 0.2;
    basic.contrast = 0.3;
    basic.saturation = -0.2;
    basic.exposure = 0.1;
    VRXFilterProcessor filter("bench_filter");
    filter.currentPreset = "KD Ektar 100.jpg";
    filter.currentIntensity = 0.8;
    filter.loadLookupImage("KD Ektar 100.jpg");
    VRXEffectProcessor effect("bench_effect");
    effect.grainIntensity = 0.3;
    effect.vignetteIntensity = 0.5;
    if (!filter.lookupImage()) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        const Image styled = through(effect, through(filter, through(basic, src)));
        if (!kiplo::bench::benchContext()->renderInto(styled, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kW, kH);
}

void BM_EngineBasicCoreImageSteps1080p(benchmark::State& state)
{
    VRXBasicProcessor basic("bench_basic_ci");
    basic.highlight = 0.4;
    basic.shadow = 0.3;
    basic.temperature = 0.2;
    basic.tint = -0.1;
    basic.sharpness = 0.3;
    basic.noise = 0.2;
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!kiplo::bench::benchContext()->renderInto(through(basic, src), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kW, kH);
}

// The video editor's whole chain on successive 1920 × 1080 frames: brightness and contrast, the
// filter at 0.8, grain 0.3, the first overlay texture at 0.7 and a 4:5 frame with a small margin
// and corner 2; the frame rendered to BGRA. "texture_loads" counts the overlay's loads and scales
// (one for the run).
void BM_VideoChain1080p(benchmark::State& state)
{
    std::atomic<int> loads{0};
    const LogSink previous = setLogSink([&loads](const std::string& line) {
        if (line.rfind("baseSize: ", 0) == 0)
            ++loads;
    });
    {
        VRXEffectManager_Video manager;
        kiplo::bench::useWholeVideoChain(manager);
        const Image src = Image::fromBuffer(kiplo::bench::testFrame(kW, kH, PixelFormat::BGRA8), true);
        const Image first = manager.applyEffects(src);
        if (!manager.filterProcessor.lookupImage() || first.isEmpty()) {
            state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        } else {
            PixelBuffer out(first.pixelWidth(), first.pixelHeight(), PixelFormat::BGRA8);
            Meter meter(state);
            for (auto _ : state) {
                if (!kiplo::bench::benchContext()->renderInto(manager.applyEffects(src), out))
                    state.SkipWithError("render failed");
                benchmark::DoNotOptimize(out.data());
            }
            meter.report(kW, kH);
            state.counters["texture_loads"] = double(loads.load());
        }
    }
    setLogSink(previous);
}

// The photo edit view model's render of a 1920 × 1440 working copy with every step on (edit
// adjustments with the Core Image steps, filter, cinema preset, grain, bloom, vignette, overlay and
// the date print), as the editor runs it on the interface thread after each change; the frame step
// runs later on the main queue and is left out.
void BM_PhotoEditApplyAll(benchmark::State& state)
{
    KiploEffectSettings record;
    record.editSettings.brightness = 0.1;
    record.editSettings.contrast = 0.2;
    record.editSettings.saturation = 0.1;
    record.editSettings.exposure = 0.1;
    record.editSettings.highlight = 0.2;
    record.editSettings.shadow = 0.3;
    record.editSettings.temperature = 0.2;
    record.editSettings.tint = 0.1;
    record.editSettings.sharpness = 0.2;
    record.editSettings.noise = 0.02;
    record.editSettings.vignette = 0.2;
    record.filterSettings = {0.8, "KD Ektar 100.jpg"};
    record.cinemaSettings = {0.7, "CINEMA"};
    record.effectSettings = {0.3, 0.3, 0.4};
    record.printSettings.effectClassIndex = 1;
    record.overlaySettings = {0.7, 0};
    KiploSettingsManager().saveSettings(record);
    KiploPhotoEditViewModel model;
    model.load(Image::fromBuffer(kiplo::bench::testFrame(1920, 1440, PixelFormat::BGRA8), true));
    QCoreApplication::processEvents();
    const auto working = model.resizedImage.value();
    if (!working || !model.lookupImage) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    PixelBuffer out(1920, 1440, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        model.applyAllEffects(*working);
        const auto current = model.currentImage.value();
        if (!current || !kiplo::bench::benchContext()->renderInto(*current, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        QCoreApplication::processEvents(); // the queued frame steps, outside the timing
        state.ResumeTiming();
    }
    meter.report(1920, 1440);
}

} // namespace

BENCHMARK(BM_PhotoEditApplyAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoChain1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineColourSteps1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineBasicCoreImageSteps1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // The processors save their parameters: keep them in a home of the benchmark's own.
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    kiplo::bench::requireInputs({.bundle = true});
    return kiplo::bench::runBenchmarks(argc, argv);
}
