// The print effects on a 4032 × 3024 photo rendered to 8 bits, as the capture pipeline runs them:
// the first apply of a day and size (the overlay drawn and cached) and a repeated apply (the
// cached overlay reused), beside rendering the photo alone. A repeated apply should cost little
// more than the photo alone: the cached overlays are rendered pixels, not pending graphs.
// Needs the generated bundle (KIPLO_BUNDLE or bundle/ beside the binary).

#include "BenchSupport.h"
#include "effects/util/ImageCache.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/PrintEffectLists.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QGuiApplication>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

constexpr int kW = 4032, kH = 3024;

const Image& photo()
{
    static const Image image = Image::fromBuffer(bench::testFrame(kW, kH, PixelFormat::RGBA8), true);
    return image;
}

std::shared_ptr<BasicEffectClass> printNamed(const std::string& name)
{
    for (auto&& list : {DatePrintEffectList().effects(), FilmOverlayEffectList().effects(), PolaroidEffectList().effects()})
        for (const auto& p : list)
            if (p->name() == name)
                return p;
    return nullptr;
}

void clearCaches()
{
    ImageCache::shared().removeAll();
    ImageCacheUIImage::shared().removeAll();
}

void runPrint(benchmark::State& state, const std::string& name, bool repeated)
{
    const auto print = printNamed(name);
    if (!print) {
        state.SkipWithError("no such print");
        return;
    }
    const QDateTime day = QDateTime::currentDateTime();
    clearCaches();
    // The output's size (a crop may make it smaller than the photo), and the cached overlay
    // for the repeated runs.
    const Image first = print->apply(photo(), day);
    PixelBuffer target(first.pixelWidth(), first.pixelHeight(), PixelFormat::BGRA8);
    if (!repeated)
        clearCaches();
    Meter meter(state);
    for (auto _ : state) {
        if (!repeated) {
            state.PauseTiming();
            clearCaches();
            state.ResumeTiming();
        }
        const Image printed = print->apply(photo(), day);
        if (!bench::benchContext()->renderInto(printed, target))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(target.data());
    }
    meter.report(kW, kH);
}

void BM_PhotoAlone(benchmark::State& state)
{
    PixelBuffer out(kW, kH, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!bench::benchContext()->renderInto(photo(), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kW, kH);
}

} // namespace

BENCHMARK(BM_PhotoAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date01_First, std::string("Date 01"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date01_Repeated, std::string("Date 01"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date03_First, std::string("Date 03"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date03_Repeated, std::string("Date 03"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, FilmOverlay23_First, std::string("FilmOverlay 23"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, FilmOverlay23_Repeated, std::string("FilmOverlay 23"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Polaroid03_First, std::string("Polaroid 03"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Polaroid03_Repeated, std::string("Polaroid 03"), true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The prints' log lines would flood the output; their text needs a (headless) application.
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    photo(); // made before any timing
    return bench::runBenchmarks(argc, argv);
}
