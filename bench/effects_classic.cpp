// The portrait effect as the portrait editor runs it (a 1200 × 900 preview on every slider step,
// and a 4000 × 3000 final picture) and the glitter pass on a 12-megapixel photo. Each reports
// megapixels per second and the processor time of all threads per iteration ("cpu_ms"). Needs
// the generated bundle (KIPLO_BUNDLE or bundle/ beside the binary).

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

// A scene with a person-like disc, lamps and gradients.
PixelBuffer makePhoto(int w, int h)
{
    PixelBuffer b(w, h, PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        const float v = float(y) / float(h);
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / float(w);
            const float lamp = std::exp(-((u - 0.8f) * (u - 0.8f) + (v - 0.2f) * (v - 0.2f)) * 400);
            const float stripes = 0.05f * std::sin(float(x) * 0.7f) * std::sin(float(y) * 0.5f);
            uint8_t* p = row + size_t(x) * 4;
            p[0] = uint8_t(std::lround(255 * std::min(1.0f, 0.3f + 0.5f * u + lamp + stripes)));
            p[1] = uint8_t(std::lround(255 * std::min(1.0f, 0.35f + 0.3f * v + lamp)));
            p[2] = uint8_t(std::lround(255 * std::min(1.0f, 0.5f - 0.2f * u * v + lamp)));
            p[3] = 255;
        }
    }
    return b;
}

// Red 1 inside an upright ellipse (the person).
PixelBuffer makeMask(int w, int h)
{
    PixelBuffer b(w, h, PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            const float dx = (float(x) / float(w) - 0.45f) / 0.15f, dy = (float(y) / float(h) - 0.6f) / 0.4f;
            const uint8_t m = dx * dx + dy * dy <= 1 ? 255 : 0;
            uint8_t* p = row + size_t(x) * 4;
            p[0] = p[1] = p[2] = m;
            p[3] = 255;
        }
    }
    return b;
}

std::shared_ptr<Context> context()
{
    static auto ctx = Context::create();
    return ctx;
}

void runPortrait(benchmark::State& state, int w, int h)
{
    const Image photo = Image::fromBuffer(makePhoto(w, h), true);
    const Image mask = Image::fromBuffer(makeMask(w, h), true);
    PixelBuffer out(w, h, PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!context()->renderInto(PortaitEffect::apply(photo, mask, 0.5f, 0.5f, 0.5f), out))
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
    const Image photo = Image::fromBuffer(makePhoto(4032, 3024), true);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
