#pragma once
// The typed generative-image client: one content-generation request carrying an instruction and
// the photo inline, and the reading of the reply in any of its shapes (one object, a list of
// objects, or objects one after another). The base and the key come from the configuration
// ("generativeImageService.baseUrl", "generativeImageService.key"); the key travels only in the
// "x-goog-api-key" header. Calls block: run them off the main thread (web::ServiceTask).

#include "ai/clients/web/ServiceError.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo::GeminiImageApi {

using ImageResult = Expected<gpu::PlatformImage, web::ServiceError>;

inline constexpr const char* kModel = "gemini-2.5-flash-image";

// The generated image. temperature and topP are rounded to two decimals (halves away from zero).
ImageResult generateImage(const std::string& instruction, const gpu::PlatformImage& photo, double jpegQuality,
                          double temperature, double topP, std::stop_token stop = {});

// The outcome of a reply: `status` 0 for a reply without an HTTP status line; `sentAt` the moment
// the request went out.
ImageResult handleResponse(const std::string& body, int status, std::chrono::steady_clock::time_point sentAt);

// The complete top-level objects of `text`, in order, as views into it (one pass; objects inside
// an outer list are not split out).
std::vector<std::string_view> splitJsonObjects(std::string_view text);

// Two decimals, halves away from zero.
double roundedToHundredths(double value);

// The request log's text: every "data": "<100 or more non-quote characters>" with its value
// replaced by "[BASE64_IMAGE_DATA...]".
std::string redactedRequest(std::string_view body);

} // namespace kiplo::GeminiImageApi
