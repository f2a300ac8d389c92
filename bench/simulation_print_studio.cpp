// The print studio: a batch of nine random developments of a 12-megapixel photo (4032 × 3024)
// at preview size, as the studio renders them when a photo is chosen, and one result again at
// full size for sharing. Reports the processor time of all threads per batch ("cpu_ms").

#include "BenchSupport.h"
#include "gpu/PlatformImage.h"
#include "simulation/studio/RandomPhotoPrintViewModel.h"

#include <QImage>

using namespace kiplo;
using kiplo::bench::Meter;

namespace {

constexpr int kWidth = 4032, kHeight = 3024;

gpu::PlatformImage photo()
{
    static const gpu::PlatformImage image = [] {
        const gpu::PixelBuffer frame = bench::makeTestFrame(kWidth, kHeight, gpu::PixelFormat::BGRA8);
        return gpu::PlatformImage::fromPixelBuffer(frame);
    }();
    return image;
}

std::shared_ptr<RandomPhotoPrintViewModel> studio()
{
    RandomPhotoPrintViewModel::Dependencies d;
    d.random = std::make_shared<CombinationRandom>(2024);
    return RandomPhotoPrintViewModel::make(std::move(d));
}

void BM_PrintStudio_BatchOfNine(benchmark::State& state)
{
    auto model = studio();
    const auto source = photo();
    Meter meter(state);
    for (auto _ : state) {
        const auto images = model->renderBatch(source, model->makeRandomCombinations(9));
        benchmark::DoNotOptimize(images.data());
    }
    meter.report(kWidth, kHeight);
}
BENCHMARK(BM_PrintStudio_BatchOfNine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PrintStudio_FullResolutionShare(benchmark::State& state)
{
    auto model = studio();
    const auto source = photo();
    const auto combination = model->makeRandomCombinations(1).front();
    Meter meter(state);
    for (auto _ : state) {
        const auto image = model->renderFullResolution(source, combination);
        benchmark::DoNotOptimize(image.get());
    }
    meter.report(kWidth, kHeight);
}
BENCHMARK(BM_PrintStudio_FullResolutionShare)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

// The prints log every step, read the stored print choice and draw text.
int main(int argc, char** argv)
{
    bench::requireInputs({.bundle = true});
    return bench::runHeadlessBenchmarks(argc, argv, [] { photo(); });
}
