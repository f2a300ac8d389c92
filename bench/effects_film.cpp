// The LUT film chain as its callers run it: the live preview (a 1920 × 1080 camera frame, grain
// radius 0, bloom 0, rendered for display every frame), the film look of a capture (lookup and
// grain) and captures with grain and bloom at 12 and 24 megapixels, also after the renderer sat
// idle; a film switch; the beauty pass's surface blur next to a Gaussian blur. Each reports
// megapixels per second and the processor time of all threads per iteration ("cpu_ms", and per
// megapixel); the captures also the most memory a render added ("peak_MiB", measured from a
// cleared render pool). Needs the generated bundle (KIPLO_BUNDLE, else the build's; stops at once without it).

#include "BenchSupport.h"
#include "effects/FilmProcessing.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

// One film call and its render per iteration, as the caller does it. With `idle`, the renderer
// sits idle for that long before each render (not timed).
void runFilm(benchmark::State& state, const char* film, int w, int h, PixelFormat in, float radius, float bloom,
             std::chrono::seconds idle = std::chrono::seconds(0))
{
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(w, h, in), true);
    PixelBuffer out(w, h, PixelFormat::BGRA8);
    // The first call loads the table; the live preview then calls with the same film.
    if (FilmProcessing::applyFilm(film, src, radius, 0.7f, bloom).isEmpty() || FilmProcessing::cachedLutName() != film) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    // Captures measure their memory from an empty render pool; the first render after that (a
    // warm-up, not timed) finds the pool empty, the timed ones find what the previous left.
    const bool capture = w * h > 4'000'000;
    if (capture)
        kiplo::bench::benchContext()->clearCaches();
    Meter meter(state, capture);
    if (!kiplo::bench::benchContext()->renderInto(FilmProcessing::applyFilm(film, src, radius, 0.7f, bloom), out))
        state.SkipWithError("render failed");
    meter.restart();
    for (auto _ : state) {
        if (idle.count()) {
            state.PauseTiming();
            std::this_thread::sleep_for(idle);
            state.ResumeTiming();
        }
        const Image filmed = FilmProcessing::applyFilm(film, src, radius, 0.7f, bloom);
        if (!kiplo::bench::benchContext()->renderInto(filmed, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(w, h);
}

void BM_LivePreviewFilm1080p_Gold(benchmark::State& s) { runFilm(s, "KD Gold 200.jpg", 1920, 1080, PixelFormat::BGRA8, 0, 0); }
void BM_LivePreviewFilm1080p_Nature(benchmark::State& s) { runFilm(s, "Nature.png", 1920, 1080, PixelFormat::BGRA8, 0, 0); }
void BM_LivePreviewFilm1080p_Ektar(benchmark::State& s) { runFilm(s, "KD Ektar 100.jpg", 1920, 1080, PixelFormat::BGRA8, 0, 0); }
void BM_LivePreviewFilm1080p_TMax(benchmark::State& s) { runFilm(s, "KD TMax 100.jpg", 1920, 1080, PixelFormat::BGRA8, 0, 0); }
// The film look of a capture without bloom (lookup and grain): what the bloom adds is measured
// against it.
void BM_FilmLook12MP(benchmark::State& s) { runFilm(s, "KD Gold 200.jpg", 4032, 3024, PixelFormat::RGBA8, 0.5f, 0); }
void BM_CaptureFilm12MP_GrainBloom(benchmark::State& s) { runFilm(s, "KD Gold 200.jpg", 4032, 3024, PixelFormat::RGBA8, 0.5f, 0.3f); }
void BM_CaptureFilm24MP_GrainBloom(benchmark::State& s) { runFilm(s, "KD Gold 200.jpg", 5664, 4248, PixelFormat::RGBA8, 0.5f, 0.3f); }
// A capture after the renderer sat idle for 11 s (longer than the pool keeps unused blocks).
void BM_CaptureFilm12MP_AfterIdle(benchmark::State& s)
{
    runFilm(s, "KD Gold 200.jpg", 4032, 3024, PixelFormat::RGBA8, 0.5f, 0.3f, std::chrono::seconds(11));
}
void BM_CaptureFilm12MP_Ektar(benchmark::State& s) { runFilm(s, "KD Ektar 100.jpg", 4032, 3024, PixelFormat::RGBA8, 0.5f, 0.3f); }

// A film switch: the table is decoded once per switch.
void BM_FilmSwitch1080p(benchmark::State& state)
{
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(1920, 1080, PixelFormat::BGRA8), true);
    PixelBuffer out(1920, 1080, PixelFormat::BGRA8);
    const char* films[] = {"KD Gold 200.jpg", "FJ C200.jpg"};
    int i = 0;
    Meter meter(state);
    for (auto _ : state) {
        const Image filmed = FilmProcessing::applyFilm(films[i++ % 2], src, 0, 0.7f, 0);
        if (!kiplo::bench::benchContext()->renderInto(filmed, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(1920, 1080);
}

// The skin-smoothing surface blur of the beauty pass on a 12-megapixel capture.
void runSurfaceBlur(benchmark::State& state, int radius)
{
    SurfaceBlurFilter filter(radius);
    filter.inputImage = Image::fromBuffer(kiplo::bench::testFrame(4032, 3024, PixelFormat::RGBA8), true);
    PixelBuffer out(4032, 3024, PixelFormat::BGRA8);
    Meter meter(state);
    if (!kiplo::bench::benchContext()->renderInto(filter.outputImage(), out)) // warm-up
        state.SkipWithError("render failed");
    meter.restart();
    for (auto _ : state) {
        if (!kiplo::bench::benchContext()->renderInto(filter.outputImage(), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(4032, 3024);
}

// The Gaussian blur of radius 20 on the same capture, the yardstick of the surface blur.
void BM_GaussianBlur20_12MP(benchmark::State& state)
{
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(4032, 3024, PixelFormat::RGBA8), true);
    PixelBuffer out(4032, 3024, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!kiplo::bench::benchContext()->renderInto(gpu::gaussianBlur(src, 20), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(4032, 3024);
}

void BM_SurfaceBlur12MP_r5(benchmark::State& s) { runSurfaceBlur(s, 5); }
void BM_SurfaceBlur12MP_r15(benchmark::State& s) { runSurfaceBlur(s, 15); }

} // namespace

BENCHMARK(BM_GaussianBlur20_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfaceBlur12MP_r5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfaceBlur12MP_r15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_Gold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_Nature)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_Ektar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_TMax)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLook12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFilm12MP_GrainBloom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFilm24MP_GrainBloom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFilm12MP_AfterIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CaptureFilm12MP_Ektar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmSwitch1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The film's log lines would flood the output.
    setenv("KIPLO_QUIET", "1", 0);
    kiplo::bench::requireInputs({.bundle = true});
    return kiplo::bench::runBenchmarks(argc, argv);
}
