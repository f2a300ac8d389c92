#pragma once
// The prediction-service client: a photo and a prompt in, the model's output image out. One
// transformImage does the whole road: shrink, encode as a JPEG data URL, create a prediction,
// poll its status every 3 s (at most 60 times) and download the output. The model clients
// (ReplicateModels.h) replace the endpoint, the body, the status request and the output reading.
//
// Calls block: run them off the main thread (web::ServiceTask). The base URL and the token come
// from the configuration at each call ("predictionService.baseUrl", "predictionService.token");
// the token travels only in the Authorization header of the create and status requests.

#include "ai/clients/web/ServiceError.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kiplo {

namespace web {
class Sleeper;
struct ServiceBase;
}

enum class ReplicateSpeedMode : std::uint8_t {
    base = 0,
    lightlyJuiced = 1,
    juiced = 2,
    extraJuiced = 3,
    blinkOfAnEye = 4,
    realTime = 5,
};
// The "speed_mode" label; values past 5 are "Real Time".
std::string label(ReplicateSpeedMode mode);

class ReplicateAPI {
public:
    using ImageResult = Expected<gpu::PlatformImage, web::ServiceError>;
    using Reply = Expected<nlohmann::json, web::ServiceError>;

    // What tests and tools change; the application uses the defaults.
    struct Options {
        std::shared_ptr<web::Sleeper> sleeper; // none: the clock
        double timeout = 60;                   // idle seconds of every request
        std::int64_t replyCap = 64LL * 1024 * 1024;
        // Each status read: the poll's number (1–60) and the status text.
        std::function<void(int poll, const std::string& status)> onStatus;
    };

    explicit ReplicateAPI(Options options);
    virtual ~ReplicateAPI();

    // The create endpoint: the configured base + "/v1/predictions".
    virtual std::string baseURL() const;
    // The create body; the image member only with image bytes (a JPEG).
    virtual nlohmann::json buildInput(const std::string& prompt, ReplicateSpeedMode speedMode,
                                      std::optional<std::string_view> imageBytes) const;

    // maxSize: 0 sends the photo at its own size, below 0 means 1024, else the longer side's
    // limit in pixels (ImageResizer.h).
    ImageResult transformImage(const gpu::PlatformImage& photo, const std::string& prompt, ReplicateSpeedMode speedMode,
                               int maxSize, std::stop_token stop = {});
    ImageResult waitForCompletion(const std::string& id, std::stop_token stop = {});
    // The last status reply's output, downloaded and decoded.
    virtual ImageResult fetchResultImage(const nlohmann::json& reply, std::stop_token stop = {});
    Reply createPrediction(const std::string& prompt, ReplicateSpeedMode speedMode,
                           std::optional<std::string_view> imageBytes, std::stop_token stop = {});
    virtual Reply getPrediction(const std::string& id, std::stop_token stop = {});

    gpu::PlatformImage resizeImage(const gpu::PlatformImage& image, double limit) const;

    // The create body as sent (compact JSON): buildInput written once.
    Expected<std::string, web::ServiceError> requestBody(const std::string& prompt, ReplicateSpeedMode speedMode,
                                                         std::optional<std::string_view> imageBytes) const;

protected:
    // The configured base URL; "" when none or not valid.
    static std::string apiBase();
    // A status request to base + "/v1/predictions/" + id: 200 only. `tag` names the client in
    // the log lines; none: no lines.
    Reply statusRequest(const std::string& id, const char* tag, std::stop_token stop) const;
    // The output URL of a final reply (text, first of an array of texts, or with `urlObject` an
    // object's "url"), downloaded with every check; `tag` names the client in the log lines.
    ImageResult fetchOutput(const nlohmann::json& reply, const char* tag, bool urlObject, std::stop_token stop) const;

private:
    Reply request(const std::string& method, const std::string& url, std::optional<std::string_view> body, bool created,
                  std::stop_token stop) const;
    Options options_;
};

} // namespace kiplo
