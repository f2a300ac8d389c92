// Every lens effect on a 12-megapixel capture (4032 × 3024), at intensity 0.5 and 1, rendered to
// 8 bits as the capture does; Cross includes its bright-spot scan. Focus runs its whole
// synchronous path (depth map, face search, depth-of-field render) with the tiny test model of
// the source tree, so its figure is the lens's cost around a real model's prediction. Each
// reports megapixels per second and the processor time of all threads per iteration ("cpu_ms").

#include "BenchSupport.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "depth/DepthAnything.h"
#include "lens/LensEffectModel.h"
#include "lens/LensEffectModel_DepthBlur.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace kiplo;
using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

constexpr int kWidth = 4032, kHeight = 3024;

// An evening scene: a gradient with windows and a row of small lamps, so the bright-spot scan,
// the glow and the bloom have highlights to work on.
const PixelBuffer& photo()
{
    static const PixelBuffer b = [] {
        PixelBuffer p(kWidth, kHeight, PixelFormat::RGBA8);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = p.row(y);
            const float v = float(y) / kHeight;
            for (int x = 0; x < kWidth; ++x) {
                const float u = float(x) / kWidth;
                float light = 0;
                for (int i = 0; i < 12; ++i) {
                    const float dx = (u - (0.04f + 0.08f * float(i))) * kWidth, dy = (v - 0.2f) * kHeight;
                    light = std::max(light, std::exp(-(dx * dx + dy * dy) / 800.0f));
                }
                const bool window = (x / 60) % 3 == 0 && (y / 90) % 4 == 1 && v > 0.35f && v < 0.75f;
                const float base[3] = {0.15f + 0.5f * v, 0.12f + 0.3f * v * u, 0.3f - 0.2f * v};
                uint8_t* px = row + size_t(x) * 4;
                for (int c = 0; c < 3; ++c)
                    px[c] = uint8_t(std::lround(255 * std::min(1.0f, window ? 0.9f : base[c] + light)));
                px[3] = 255;
            }
        }
        return p;
    }();
    return b;
}

void runLens(benchmark::State& state, int index, float intensity)
{
    const auto effects = makeAllLensEffects();
    const auto& effect = effects.at(size_t(index));
    effect->intensity = intensity;
    const Image src = Image::fromBuffer(photo(), true);
    const auto context = Kiplo_GpuContextHelper::shared().context();
    PixelBuffer out(kWidth, kHeight, PixelFormat::BGRA8);
    state.SetLabel(effect->name());
    // One untimed render first: the first touch of the large blocks is not the effect's cost.
    if (!context->renderInto(effect->apply(src), out))
        state.SkipWithError("render failed");
    Meter meter(state);
    for (auto _ : state) {
        if (!context->renderInto(effect->apply(src), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(kWidth, kHeight);
}

void BM_Lens12MP(benchmark::State& state) { runLens(state, int(state.range(0)), float(state.range(1)) / 100.0f); }

std::string tinyModel() { return std::string(KIPLO_SOURCE_DIR) + "/tests/media/fixtures/tiny_depth.onnx"; }

void BM_Focus12MP(benchmark::State& state)
{
    DepthAnything& model = DepthAnythingV2Model::shared().depthAnything;
    model.setModelFactory(
        [] { return DepthAnythingV2SmallF16::load(tinyModel()); });
    LensEffectModel_DepthBlur probe;
    if (!probe.hasAutoFocusEffect()) {
        state.SkipWithError("no depth-of-field renderer");
        return;
    }
    // Loads the model without the main queue: the synchronous request is woken by the loading task.
    model.loadModel();
    QImage grey(8, 8, QImage::Format_RGB32);
    grey.fill(0xff808080);
    if (!model.depthImageSync(PlatformImage(grey))) {
        state.SkipWithError("the tiny depth model did not load");
        return;
    }
    runLens(state, 3, float(state.range(0)) / 100.0f);
}

} // namespace

// Lens index × intensity in percent; Focus (3) first loads the depth model.
BENCHMARK(BM_Lens12MP)
    ->ArgsProduct({{1, 2, 4, 5, 6, 7, 8, 9, 10}, {50, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Focus12MP)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The Cross lens logs every spot.
    setenv("KIPLO_QUIET", "1", 0);
    kiplo::bench::requireInputs({.bundle = true, .files = {tinyModel()}});
    return kiplo::bench::runBenchmarks(argc, argv);
}
