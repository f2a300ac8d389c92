// The web-service clients' own work beside the work it rides on, measured in the same run.
//
//   BM_PredictionCreateBody  the upscaling client's create body for an 8000 × 6000 photo (sent
//                            whole): Base64 and the JSON writing against the JPEG encoding at
//                            0.99 of the same photo. Goal: "ratio" (body / jpeg, medians) ≤ 0.25.

#include "BenchSupport.h"

#include "ai/clients/ReplicateModels.h"
#include "gpu/PlatformImage.h"

#include <QImage>

#include <random>

namespace kiplo::bench {
namespace {

// A photo with gradients, edges and sensor-like noise, so its JPEG has a camera photo's size.
const gpu::PlatformImage& largePhoto()
{
    static const gpu::PlatformImage photo = [] {
        QImage image(8000, 6000, QImage::Format_RGB32);
        std::mt19937 random(11);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random() % 24);
                row[x] = qRgb((x / 31 + n) & 255, (y / 23 + ((x / 200 + y / 200) % 2) * 90 + n) & 255, (120 + n) & 255);
            }
        }
        return gpu::PlatformImage(image);
    }();
    return photo;
}

void BM_PredictionCreateBody(benchmark::State& state)
{
    const gpu::PlatformImage& photo = largePhoto();
    const Replicate_Upscale_API api;
    std::vector<double> jpegMs, bodyMs;
    std::size_t bodyBytes = 0, jpegBytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const QByteArray jpeg = photo.jpegData(0.99);
        jpegMs.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        auto body = api.requestBody("", ReplicateSpeedMode::juiced, std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
        bodyMs.push_back(msSince(t0));
        if (jpeg.isEmpty() || !body || body->empty()) {
            state.SkipWithError("the photo or its body could not be written");
            return;
        }
        jpegBytes = std::size_t(jpeg.size());
        bodyBytes = body->size();
    }
    state.counters["jpeg_ms"] = median(jpegMs);
    state.counters["body_ms"] = median(bodyMs);
    state.counters["ratio"] = median(bodyMs) / std::max(1e-9, median(jpegMs));
    state.counters["goal"] = 0.25;
    state.counters["jpeg_MB"] = double(jpegBytes) / 1e6;
    state.counters["body_MB"] = double(bodyBytes) / 1e6;
    if (const double load = oneMinuteLoad(); load >= 0)
        state.counters["load"] = load;
}
BENCHMARK(BM_PredictionCreateBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace kiplo::bench

int main(int argc, char** argv)
{
    return kiplo::bench::runHeadlessBenchmarks(argc, argv, [] { kiplo::bench::largePhoto(); });
}
