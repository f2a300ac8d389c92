// The LUT film chain as its callers run it: the live preview (a 1920 × 1080 camera frame, grain
// radius 0, bloom 0, rendered for display every frame) and a 12-megapixel capture with grain and
// bloom. Each reports megapixels per second and the processor time of all threads per
// iteration ("cpu_ms"). Needs the generated bundle (KIPLO_BUNDLE or bundle/ beside the binary).

#include "BenchSupport.h"
#include "effects/FilmProcessing.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

// One film call and its render per iteration, as the caller does it.
void runFilm(benchmark::State& state, const char* film, int w, int h, PixelFormat in, float radius, float bloom)
{
    const Image src = Image::fromBuffer(kiplo::bench::testFrame(w, h, in), true);
    PixelBuffer out(w, h, PixelFormat::BGRA8);
    // The first call loads the table; the live preview then calls with the same film.
    if (FilmProcessing::applyFilm(film, src, radius, 0.7f, bloom).isEmpty() || FilmProcessing::cachedLutName() != film) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    Meter meter(state);
    for (auto _ : state) {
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
void BM_CaptureFilm12MP_GrainBloom(benchmark::State& s) { runFilm(s, "KD Gold 200.jpg", 4032, 3024, PixelFormat::RGBA8, 0.5f, 0.3f); }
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
    for (auto _ : state) {
        if (!kiplo::bench::benchContext()->renderInto(filter.outputImage(), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(4032, 3024);
}

void BM_SurfaceBlur12MP_r5(benchmark::State& s) { runSurfaceBlur(s, 5); }
void BM_SurfaceBlur12MP_r15(benchmark::State& s) { runSurfaceBlur(s, 15); }

} // namespace

BENCHMARK(BM_SurfaceBlur12MP_r5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfaceBlur12MP_r15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_Gold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_Nature)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_Ektar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreviewFilm1080p_TMax)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFilm12MP_GrainBloom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFilm12MP_Ektar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmSwitch1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The film's log lines would flood the output.
    setenv("KIPLO_QUIET", "1", 0);
    return kiplo::bench::runBenchmarks(argc, argv);
}
