// The depth effects: the depth-of-field render of a 12-megapixel photo and of the editor's
// 1200 × 900 preview (blur, mask smoothing, dark blur; timed to the completion), and depth
// estimation with the tiny test model (the model's fixed input and the conversion back to the
// photo's size). BM_GaussianBlur20_12MP, the image layer's large blur, is the reference in the
// same run. A depth model in the bundle (KIPLO_BUNDLE, else the build's) is timed too, when there
// is one. The tiny test model and the face cascades are needed: without them the program stops
// at once.
// The depth editor's renders: the face-focused effect with the editor's defaults on its
// 1200 × 800 preview and on a 12-megapixel photo (the share render), face detection included,
// on a scene with one drawn face.

#include "BenchSupport.h"
#include "../tests/media/vision_test_support.h"
#include "depth/AutoFocusDepthEffect.h"
#include "depth/DepthAnything.h"
#include "depth/DepthBlurEffect.h"
#include "media/vision/FaceDetector.h"
#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>

using namespace kiplo;
using kiplo::bench::Meter;

namespace {

// A photo with detail everywhere (so the blur has work) and a depth map with a near subject in
// the middle, a far background and a floor growing nearer.
QImage scene(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int v = ((x / 24 + y / 24) % 2) ? 210 : 50;
            row[x] = qRgb(v, (x * 255) / w, 255 - (y * 255) / h);
        }
    }
    return image;
}

QImage depthOf(int w, int h)
{
    // The depth service's bitmap layout: opaque 32-bit grey.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w * 0.2), dy = (y - h / 2.0) / (h * 0.35);
            const int v = dx * dx + dy * dy < 1 ? 220 : 40 + (150 * y) / h;
            row[x] = qRgb(v, v, v);
        }
    }
    return image;
}

class Owner : public DepthBlurOwner {
public:
    explicit Owner(std::shared_ptr<DepthBlurEffect> e) : effect_(std::move(e)) {}
    std::shared_ptr<DepthBlurEffect> depthBlurEffect() const override { return effect_; }

private:
    std::shared_ptr<DepthBlurEffect> effect_;
};

// What the editor renders: base radius 5, smoothness 4, range 0.75, dark blur.
void runDepthBlur(benchmark::State& state, int w, int h)
{
    const QImage photo = scene(w, h), depth = depthOf(w, h);
    auto effect = DepthBlurEffect::create();
    if (!effect) {
        state.SkipWithError("no renderer");
        return;
    }
    auto owner = std::make_shared<Owner>(effect);
    auto render = [&] {
        std::promise<bool> done;
        effect->renderWithMaskSmoothing(depth, owner, true, photo, 4.0f, 5.0f, 0.75f, 220.0f / 255.0f,
                                        [&done](QImage result, QImage) { done.set_value(!result.isNull()); });
        return done.get_future().get();
    };
    // The first render maps the memory that later ones reuse, as in an editing session.
    render();
    Meter meter(state);
    for (auto _ : state)
        if (!render())
            state.SkipWithError("render failed");
    meter.report(w, h);
}

void BM_DepthBlur12MP(benchmark::State& state) { runDepthBlur(state, 4032, 3024); }

// The editor's render: faces found by the Haar cascades, the largest one's depth as the focus,
// the mask-smoothing render at the editor's defaults (radius 5, smoothness 4, range 0.75, dark
// blur). The synchronous form does the same work without the hop to the main thread.
void runAutoFocus(benchmark::State& state, int w, int h, bool repeat)
{
    auto effect = AutoFocusDepthEffect::create();
    if (!effect) {
        state.SkipWithError("no renderer");
        return;
    }
    // Decoded photos are 32-bit.
    gpu::PlatformImage photo(kiplo::testing::personScene(w, h).convertToFormat(QImage::Format_RGB32));
    const gpu::PlatformImage depth(depthOf(w, h));
    auto render = [&] {
        std::promise<AutoFocusDepthEffect::Result> done;
        effect->processWithAutoFocus(photo, depth, {}, true,
                                     [&done](AutoFocusDepthEffect::Result r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    };
    if (render().faces.empty()) {
        state.SkipWithError("the drawn face was not found");
        return;
    }
    Meter meter(state);
    for (auto _ : state) {
        if (!repeat) {
            // New pixels each time, so the faces are searched again.
            state.PauseTiming();
            photo = gpu::PlatformImage(photo.bitmap().copy());
            state.ResumeTiming();
        }
        if (render().image.isNull())
            state.SkipWithError("render failed");
    }
    meter.report(w, h);
}

void BM_AutoFocusPreview(benchmark::State& state) { runAutoFocus(state, 1200, 800, false); }
void BM_AutoFocus12MP(benchmark::State& state) { runAutoFocus(state, 4032, 3024, false); }
// A setting changed in the editor: the same preview again, its faces already known.
void BM_AutoFocusPreviewSamePhoto(benchmark::State& state) { runAutoFocus(state, 1200, 800, true); }
void BM_DepthBlurPreview(benchmark::State& state) { runDepthBlur(state, 1200, 900); }

std::string fixture()
{
    return std::string(KIPLO_SOURCE_DIR) + "/tests/media/fixtures/tiny_depth.onnx";
}

void runEstimate(benchmark::State& state, const DepthAnything::ModelFactory& factory, int w, int h)
{
    DepthAnything service;
    service.setModelFactory(factory);
    service.loadModel();
    // Waits without the main queue: the synchronous request is woken by the loading task.
    if (!service.depthImageSync(gpu::PlatformImage(scene(8, 8)))) {
        state.SkipWithError("no usable depth model (for the bundle's: DepthAnythingV2SmallF16.onnx, see the README)");
        return;
    }
    const gpu::PlatformImage photo(scene(w, h));
    (void)service.predictDepth(photo); // the first run maps memory that later ones reuse
    Meter meter(state);
    for (auto _ : state) {
        auto depth = service.predictDepth(photo);
        if (!depth)
            state.SkipWithError("prediction failed");
        benchmark::DoNotOptimize(depth);
    }
    meter.report(w, h);
}

DepthAnything::ModelFactory tinyModel()
{
    return [] { return DepthAnythingV2SmallF16::load(fixture()); };
}

void BM_DepthEstimate518x392(benchmark::State& state) { runEstimate(state, tinyModel(), 518, 392); }
void BM_DepthEstimate12MP(benchmark::State& state) { runEstimate(state, tinyModel(), 4032, 3024); }
void BM_DepthEstimateBundleModel12MP(benchmark::State& state)
{
    runEstimate(state, [] { return DepthAnythingV2SmallF16::load(); }, 4032, 3024);
}

// A copy of the image layer's benchmark, for the ratio in one run.
void BM_GaussianBlur20_12MP(benchmark::State& state)
{
    const QImage photo = scene(4032, 3024).convertToFormat(QImage::Format_RGBA8888);
    gpu::PixelBuffer source(4032, 3024, gpu::PixelFormat::RGBA8);
    for (int y = 0; y < 3024; ++y)
        std::memcpy(source.row(y), photo.constScanLine(y), 4032 * 4);
    const gpu::Image src = gpu::Image::fromBuffer(source, true);
    gpu::PixelBuffer out(4032, 3024, gpu::PixelFormat::RGBA8);
    auto context = gpu::Context::create();
    context->renderInto(gpu::gaussianBlur(src, 20), out);
    Meter meter(state);
    for (auto _ : state) {
        if (!context->renderInto(gpu::gaussianBlur(src, 20), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(4032, 3024);
}

} // namespace

BENCHMARK(BM_GaussianBlur20_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthBlur12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthBlurPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoFocusPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoFocusPreviewSamePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoFocus12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthEstimate518x392)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthEstimate12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The renderer and the service log every step; the figures are what matters here.
    setenv("KIPLO_QUIET", "1", 0);
    QCoreApplication app(argc, argv); // the service posts its notices through the main queue
    bench::requireInputs({.files = {fixture()}});
    QString error;
    if (!media::vision::FaceDetector().load(&error))
        bench::stopWhenMissing({error.toStdString()});
    // The bundle's own model is optional: timed when it is there, named as left out otherwise.
    bench::useBuildBundle();
    if (Bundle::path(QStringLiteral("DepthAnythingV2SmallF16"), QStringLiteral("onnx")))
        benchmark::RegisterBenchmark("BM_DepthEstimateBundleModel12MP", BM_DepthEstimateBundleModel12MP)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    else
        std::fprintf(stderr, "No depth model in the bundle %s: BM_DepthEstimateBundleModel12MP left out\n",
                     qPrintable(Bundle::root()));
    return bench::runBenchmarks(argc, argv);
}
