// The print effects on a 4032 × 3024 photo rendered to 8 bits, as the capture pipeline runs them:
// the first apply of a day and size (the overlay drawn and cached) and a repeated apply (the
// cached overlay reused), beside rendering the photo alone. A repeated apply should cost little
// more than the photo alone: the cached overlays are rendered pixels, not pending graphs.
// Needs the generated bundle (KIPLO_BUNDLE, else the build's): stops at once without it.

#include "BenchSupport.h"
#include "effects/util/ImageCache.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/PrintEffectLists.h"
#include "simulation/print/Print8mmFrame.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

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

// The print named `name` applied once with empty caches (its overlay made and cached) and a
// target of its output's size (a crop may make it smaller than the photo); null print when there
// is no such print.
struct PreparedPrint {
    std::shared_ptr<BasicEffectClass> print;
    QDateTime day;
    PixelBuffer target;
};

PreparedPrint preparePrint(benchmark::State& state, const std::string& name)
{
    PreparedPrint p{printNamed(name), QDateTime::currentDateTime(), {}};
    if (!p.print) {
        state.SkipWithError("no such print");
        return p;
    }
    clearCaches();
    const Image first = p.print->apply(photo(), p.day);
    p.target = PixelBuffer(first.pixelWidth(), first.pixelHeight(), PixelFormat::BGRA8);
    return p;
}

void runPrint(benchmark::State& state, const std::string& name, bool repeated)
{
    auto [print, day, target] = preparePrint(state, name);
    if (!print)
        return;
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

// A repeated apply and the photo alone, rendered in turn, so that both see the same machine: the
// "ratio" counter is the print's time over the photo's (both medians of the run).
void runRatio(benchmark::State& state, const std::string& name)
{
    auto [print, day, target] = preparePrint(state, name);
    if (!print)
        return;
    PixelBuffer alone(kW, kH, PixelFormat::BGRA8);
    std::vector<double> photoMs, printMs;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!bench::benchContext()->renderInto(photo(), alone))
            state.SkipWithError("render failed");
        const auto t1 = Clock::now();
        const Image printed = print->apply(photo(), day);
        if (!bench::benchContext()->renderInto(printed, target))
            state.SkipWithError("render failed");
        const auto t2 = Clock::now();
        photoMs.push_back(ms(t1 - t0));
        printMs.push_back(ms(t2 - t1));
        benchmark::DoNotOptimize(target.data());
        benchmark::DoNotOptimize(alone.data());
    }
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double p = median(photoMs), q = median(printMs);
    state.counters["photo_ms"] = p;
    state.counters["print_ms"] = q;
    state.counters["ratio"] = p > 0 ? q / p : 0.0;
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

// "8mm Frame" on successive video frames: the overlay video plays one frame per apply, decoded on
// the composer's queue and handed over on the main queue, which runs between frames as it would
// in the application.
void BM_8mmFrame_Successive(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const Image frame = Image::fromBuffer(bench::testFrame(w, h, PixelFormat::RGBA8), true);
    Print_8mmFrame print;
    PixelBuffer target(w, h, PixelFormat::BGRA8);
    const QDateTime day = QDateTime::currentDateTime();
    // Warm-up: the composer made and the video set up.
    for (int i = 0; i < 5; ++i) {
        bench::benchContext()->renderInto(print.apply(frame, day), target);
        if (auto composer = print.overlayComposer())
            composer->waitIdle();
        QCoreApplication::processEvents();
    }
    if (!print.overlayComposer()) {
        state.SkipWithError("no overlay composer");
        return;
    }
    Meter meter(state);
    for (auto _ : state) {
        if (!bench::benchContext()->renderInto(print.apply(frame, day), target))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(target.data());
        QCoreApplication::processEvents();
    }
    meter.report(w, h);
}

// The 8 mm grade alone at the same size, for comparison.
void BM_8mmGradeAlone(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const Image frame = Image::fromBuffer(bench::testFrame(w, h, PixelFormat::RGBA8), true);
    PixelBuffer target(w, h, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!bench::benchContext()->renderInto(apply8mmKernel(frame), target))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(target.data());
    }
    meter.report(w, h);
}

// The capture's print step through the shared print choice, at the camera's photo size.
void BM_PrintChoice(benchmark::State& state)
{
    PrintSimulatorModel model;
    const int64_t index = state.range(0);
    const Image first = model.applyEffectWithoutSaving(photo(), index);
    PixelBuffer target(first.pixelWidth(), first.pixelHeight(), PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!bench::benchContext()->renderInto(model.applyEffectWithoutSaving(photo(), index), target))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(target.data());
        QCoreApplication::processEvents();
    }
    meter.report(kW, kH);
}

} // namespace

BENCHMARK(BM_8mmFrame_Successive)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_8mmGradeAlone)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintChoice)->ArgName("index")->Arg(4)->Arg(2)->Arg(19)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date01_First, std::string("Date 01"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date01_Repeated, std::string("Date 01"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date03_First, std::string("Date 03"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Date03_Repeated, std::string("Date 03"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, FilmOverlay23_First, std::string("FilmOverlay 23"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, FilmOverlay23_Repeated, std::string("FilmOverlay 23"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Polaroid03_First, std::string("Polaroid 03"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runPrint, Polaroid03_Repeated, std::string("Polaroid 03"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runRatio, Date01, std::string("Date 01"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runRatio, Date03, std::string("Date 03"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runRatio, FilmOverlay23, std::string("FilmOverlay 23"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(runRatio, Polaroid03, std::string("Polaroid 03"))->Unit(benchmark::kMillisecond)->UseRealTime();

// The prints log every step, read the stored print choice and draw text.
int main(int argc, char** argv)
{
    bench::requireInputs({.bundle = true});
    return bench::runHeadlessBenchmarks(argc, argv, [] { photo(); });
}
