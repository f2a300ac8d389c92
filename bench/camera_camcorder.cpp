// The camcorder's frame paths on a 1080 × 1920 camera buffer (a portrait BGRA frame), each beside
// a plain copy of that buffer measured in the same run (the floor): wrapping the buffer as a
// texture (no copy: far below the floor), rendering an image of it into a pooled buffer for the
// recorder (over 300 frames, a consumer holding the two newest as a writer does, the pool never
// holds more than 5 buffers), and the LUT preview's contrast render into its drawable.
// Counters: ms (per frame), floor_ms (the copy), per_floor, and pool_buffers (distinct buffers
// handed out). Run on 4 cores: taskset -c 0-3 build/bench/bench_camera_camcorder

#include "BenchSupport.h"

#include "camera/camcorder/BufferManager.h"
#include "camera/camcorder/CamcorderGpuContext.h"
#include "camera/camcorder/MetalImageToPixelBuffer.h"
#include "camera/camcorder/PreviewMetalViewLUT.h"

#include <QApplication>

#include <chrono>
#include <cstring>
#include <deque>
#include <set>

using namespace kiplo;

namespace {

constexpr int kWidth = 1080, kHeight = 1920;

const gpu::PixelBuffer& cameraFrame() { return bench::testFrame(kWidth, kHeight, gpu::PixelFormat::BGRA8); }

double nowMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The floor: the frame copied row by row into a buffer made beforehand, per copy.
double copyFloorMs(int copies)
{
    const auto& src = cameraFrame();
    gpu::PixelBuffer dst(kWidth, kHeight, gpu::PixelFormat::BGRA8);
    const size_t rowBytes = size_t(kWidth) * 4;
    const double start = nowMs();
    for (int i = 0; i < copies; ++i) {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(dst.row(y), src.row(y), rowBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    return (nowMs() - start) / copies;
}

void reportAgainstFloor(benchmark::State& state, double elapsedMs)
{
    const double ms = elapsedMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double floor = copyFloorMs(50);
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floor;
    state.counters["per_floor"] = ms / floor;
}

void wrapCameraBuffer(benchmark::State& state)
{
    BufferManager manager;
    const auto& frame = cameraFrame();
    bool shared = true;
    const double start = nowMs();
    for (auto _ : state) {
        auto texture = manager.makeTexture(frame);
        shared = shared && texture && texture->buffer().sharesMemoryWith(frame);
        benchmark::DoNotOptimize(texture);
    }
    reportAgainstFloor(state, nowMs() - start);
    state.counters["copied"] = shared ? 0 : 1;
}

void renderToPooledBuffer(benchmark::State& state)
{
    MetalImageToPixelBuffer renderer;
    const auto context = CamcorderGpuContext::shared().context;
    const gpu::Image image = gpu::Image::fromBuffer(cameraFrame(), /*opaque*/ true);
    std::set<const uint8_t*> handedOut;
    std::deque<gpu::PixelBuffer> writer; // the two newest, as the recorder's writer holds them
    int missed = 0;
    double elapsed = 0;
    for (auto _ : state) {
        const double start = nowMs();
        for (int frame = 0; frame < 300; ++frame) {
            gpu::PixelBuffer buffer = renderer.render(image, context);
            if (buffer.isNull()) {
                ++missed;
                continue;
            }
            handedOut.insert(buffer.data());
            writer.push_back(std::move(buffer));
            if (writer.size() > 2)
                writer.pop_front();
        }
        elapsed += nowMs() - start;
    }
    state.SetItemsProcessed(state.iterations() * 300);
    reportAgainstFloor(state, elapsed / 300);
    state.counters["pool_buffers"] = double(handedOut.size());
    state.counters["missed"] = missed;
}

void previewContrastRender(benchmark::State& state)
{
    PreviewMetalViewLUT view;
    auto source = gpu::Texture::wrap(cameraFrame());
    auto drawable = gpu::Texture::wrap(gpu::PixelBuffer(kWidth, kHeight, gpu::PixelFormat::BGRA8));
    view.render(source, drawable); // the context is made at the first draw
    const double start = nowMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.render(source, drawable));
    reportAgainstFloor(state, nowMs() - start);
}

} // namespace

BENCHMARK(wrapCameraBuffer)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(renderToPooledBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(previewContrastRender)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv); // the preview is a widget
    return bench::runBenchmarks(argc, argv);
}
