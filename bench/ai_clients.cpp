// The web-service clients' own work beside the work it rides on, measured in the same run.
//
//   BM_PredictionCreateBody  the upscaling client's create body for an 8000 × 6000 photo (sent
//                            whole): Base64 and the JSON writing against the JPEG encoding at
//                            0.99 of the same photo. Goal: "ratio" (body / jpeg, medians) ≤ 0.25.
//   BM_GenerativeReply       handleResponse on a 24 MB reply of three objects one after another, each
//                            an 8 MB image, against one nlohmann parse of the same bytes read as a
//                            list (goal: "reply_ratio" ≤ 3); the request log's redaction of a 10 MB body against
//                            one dump(2) of it (goal: "redaction_ratio" ≤ 1).
//   BM_GenerativeErrorReply  handleResponse on a 60 MB error reply whose message is escaped all
//                            through and echoes the configured key, its first letter escaped five
//                            times, against one nlohmann parse of the same bytes (goal:
//                            "error_ratio" ≤ 1.5): the message is cut before the key is looked
//                            for, so the error costs what reading the reply costs.

#include "BenchSupport.h"

#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/ReplicateModels.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/ServiceError.h"
#include "gpu/PlatformImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <nlohmann/json.hpp>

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
    const Replicate_Upscale_API api(ReplicateAPI::Options{});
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

// Base64 of a PNG of noise: about 8 MB of text.
std::string imageData()
{
    QImage image(1500, 1400, QImage::Format_RGB888);
    std::mt19937 random(5);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            row[x] = uchar(random());
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return web::base64Encode(std::string_view(png.constData(), std::size_t(png.size())));
}

void BM_GenerativeReply(benchmark::State& state)
{
    const std::string data = imageData();
    std::string reply;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            reply += ",\r\n";
        reply += R"({"candidates":[{"content":{"role":"model","parts":[{"text":"image )" + std::to_string(i) +
                 R"("},{"inlineData":{"mimeType":"image/png","data":")" + data + R"("}}]},"finishReason":"STOP","index":0}]})";
    }
    nlohmann::ordered_json request = {{"contents", {{{"role", "user"}, {"parts", {{{"text", "x"}}, {{"inlineData", {{"mimeType", "image/jpeg"}, {"data", std::string(10'000'000, 'A')}}}}}}}}}};
    const std::string body = request.dump(2);
    // The parse of the same bytes: the objects one after another are no JSON text, so nlohmann
    // would stop after the first; as a list they are read whole.
    const std::string asList = "[" + reply + "]";
    std::vector<double> handleMs, parseMs, redactMs, dumpMs;
    int round = 0;
    for (auto _ : state) {
        // Each side first in turn: the second one of a round finds memory the first gave back.
        const auto handle = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const bool found = bool(GeminiImageApi::handleResponse(reply, 200, t0));
            handleMs.push_back(msSince(t0));
            return found;
        };
        const auto parse = [&] {
            if (round == 1 && !nlohmann::json::accept(asList))
                state.SkipWithError("the list form is no JSON");
            const auto t0 = std::chrono::steady_clock::now();
            auto parsed = nlohmann::json::parse(asList, nullptr, false);
            parseMs.push_back(msSince(t0));
            benchmark::DoNotOptimize(parsed);
        };
        bool found = true;
        if (round++ % 2 == 0) {
            found = handle();
            parse();
        } else {
            parse();
            found = handle();
        }
        if (!found) {
            state.SkipWithError("the reply gave no image");
            return;
        }
        auto t0 = std::chrono::steady_clock::now();
        const std::string redacted = GeminiImageApi::redactedRequest(body);
        redactMs.push_back(msSince(t0));
        benchmark::DoNotOptimize(redacted.data());
        t0 = std::chrono::steady_clock::now();
        const std::string dumped = request.dump(2);
        dumpMs.push_back(msSince(t0));
        benchmark::DoNotOptimize(dumped.data());
    }
    state.counters["reply_MB"] = double(reply.size()) / 1e6;
    state.counters["handle_ms"] = median(handleMs);
    state.counters["parse_ms"] = median(parseMs);
    state.counters["reply_ratio"] = median(handleMs) / std::max(1e-9, median(parseMs));
    state.counters["redact_ms"] = median(redactMs);
    state.counters["dump_ms"] = median(dumpMs);
    state.counters["redaction_ratio"] = median(redactMs) / std::max(1e-9, median(dumpMs));
    if (const double load = oneMinuteLoad(); load >= 0)
        state.counters["load"] = load;
}
BENCHMARK(BM_GenerativeReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_GenerativeErrorReply(benchmark::State& state)
{
    const std::string key = "bench-generative-key-0123456789_abcdefgh";
    setenv("KIPLO_GENERATIVEIMAGESERVICE_KEY", key.c_str(), 1);
    char first[4];
    std::snprintf(first, sizeof first, "%02X", static_cast<unsigned char>(key[0]));
    std::string message = "API key not valid: %25252525" + std::string(first) + key.substr(1) + ".";
    while (message.size() < 60'000'000)
        message += " caf\\u00e9 100%25 &amp;amp; \\x41";
    const std::string reply =
        nlohmann::json{{"error", {{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}}}}.dump();
    message = {};
    std::vector<double> handleMs, parseMs;
    int round = 0;
    for (auto _ : state) {
        // Each side first in turn: the second one of a round finds memory the first gave back.
        std::string said;
        const auto handle = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const auto result = GeminiImageApi::handleResponse(reply, 400, t0);
            handleMs.push_back(msSince(t0));
            said = result ? std::string() : web::describe(result.error());
        };
        const auto parse = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            auto parsed = nlohmann::json::parse(reply, nullptr, false);
            parseMs.push_back(msSince(t0));
            benchmark::DoNotOptimize(parsed);
        };
        if (round++ % 2 == 0) {
            handle();
            parse();
        } else {
            parse();
            handle();
        }
        if (said.rfind("API Error: API key not valid: <redacted>.", 0) != 0 || said.size() > 2000) {
            state.SkipWithError("the error is not the message cut with the key hidden");
            return;
        }
    }
    state.counters["reply_MB"] = double(reply.size()) / 1e6;
    state.counters["handle_ms"] = median(handleMs);
    state.counters["parse_ms"] = median(parseMs);
    state.counters["error_ratio"] = median(handleMs) / std::max(1e-9, median(parseMs));
    state.counters["goal"] = 1.5;
    if (const double load = oneMinuteLoad(); load >= 0)
        state.counters["load"] = load;
}
BENCHMARK(BM_GenerativeErrorReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace
} // namespace kiplo::bench

int main(int argc, char** argv)
{
    return kiplo::bench::runHeadlessBenchmarks(argc, argv, [] { kiplo::bench::largePhoto(); });
}
