// The portrait effect as the portrait editor runs it (a 1200 × 900 preview on every slider step,
// and a 4000 × 3000 final picture) and the glitter pass on a 12-megapixel photo. Each reports
// megapixels per second and the processor time of all threads per iteration ("cpu_ms"). Needs
// the generated bundle (KIPLO_BUNDLE, else the build's; stops at once without it).

#include "BenchSupport.h"
#include "effects/classic/Effector.h"
#include "effects/portrait/PortaitEffect.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

void runPortrait(benchmark::State& state, int w, int h)
{
    const Image photo = Image::fromBuffer(bench::testFrame(w, h, PixelFormat::RGBA8), true);
    const Image mask = Image::fromBuffer(kiplo::bench::personMatte(w, h), true);
    PixelBuffer out(w, h, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!bench::benchContext()->renderInto(PortaitEffect::apply(photo, mask, 0.5f, 0.5f, 0.5f), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(w, h);
}

void BM_PortraitPreview1200x900(benchmark::State& s) { runPortrait(s, 1200, 900); }
void BM_PortraitFinal4000x3000(benchmark::State& s) { runPortrait(s, 4000, 3000); }

// The glitter effector on a 12-megapixel photo: texture, detection, glints, texture again.
void BM_Glitter12MP(benchmark::State& state)
{
    const Image photo = Image::fromBuffer(bench::testFrame(4032, 3024, PixelFormat::RGBA8), true);
    Effect_Glitter glitter;
    glitter.radius = 0.5f;
    Meter meter(state);
    for (auto _ : state) {
        std::optional<Image> result;
        glitter.apply(photo, [&result](const Image& i) { result = i; });
        benchmark::DoNotOptimize(result);
    }
    meter.report(4032, 3024);
}

} // namespace

BENCHMARK(BM_PortraitPreview1200x900)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PortraitFinal4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Glitter12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The effectors' log lines would flood the output; their stored strengths go to a scratch home.
    setenv("KIPLO_QUIET", "1", 0);
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    bench::requireInputs({.bundle = true});
    return bench::runBenchmarks(argc, argv);
}
