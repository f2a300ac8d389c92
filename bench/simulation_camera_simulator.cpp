// The camera simulator's render on every ruler step: applyCurrentEffect on each test photo with
// the lens the simulator pairs it with (Focus left out: it answers later), at intensity 1, grain
// 0.3, burn 0.5 and the print "Polaroid 03", as the interface thread runs it. Goal: each under
// 80 ms on 8 cores. Needs the generated bundle (KIPLO_BUNDLE, else the build's): stops at once
// without it.

#include "BenchSupport.h"
#include "lens/LensSimulatorModel.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/CameraSimulatorModel.h"
#include "simulation/simulator/TestImageManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

using namespace kiplo;
using kiplo::bench::Meter;

namespace {

// Test photo, lens index (None 0, ND 1, Cross 2, Focus 3, Bloom 4, Screw 5, Barrel 6,
// Fisheye 7, TiltShift 8, Vignette 9, Halation 10).
void BM_ApplyCurrentEffect(benchmark::State& state)
{
    const int64_t photo = state.range(0), lens = state.range(1);
    CameraSimulatorModel& model = CameraSimulatorModel::shared();
    model.imageManager.selectImage(photo);
    model.lensModel.effectIndex = lens;
    model.lensModel.intensity = 1.0f;
    model.filmSimulatorModel.filmSimulator_GrainStrength = 0.3;
    model.filmSimulatorModel.filmSimulator_Beauty = 0.0;
    model.filmSimulatorModel.filmSimulator_Burn = 0.5;
    QCoreApplication::processEvents();
    model.printSimulatorModel.selectedEffectIndex = 16; // "Polaroid 03"
    model.applyCurrentEffect(); // warm-up: tables, frames and caches
    QCoreApplication::processEvents();
    const QSize size = model.originalImage.value()->pixelSize();
    Meter meter(state);
    for (auto _ : state) {
        model.applyCurrentEffect();
        benchmark::DoNotOptimize(model.processedRenderImage.value());
        QCoreApplication::processEvents();
    }
    meter.report(size.width(), size.height());
    state.SetLabel(model.lensModel.selectedEffect.value()->name());
}

} // namespace

BENCHMARK(BM_ApplyCurrentEffect)
    ->ArgNames({"photo", "lens"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 2})
    ->Args({3, 4})
    ->Args({4, 5})
    ->Args({5, 6})
    ->Args({6, 10})
    ->Args({7, 7})
    ->Args({8, 8})
    ->Args({9, 9})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    // The models read and store their settings: a scratch home of the benchmark's own.
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    bench::requireInputs({.bundle = true});
    return bench::runBenchmarks(argc, argv);
}
