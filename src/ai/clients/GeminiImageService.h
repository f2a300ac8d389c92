#pragma once
// A completion face on the typed generative-image request for screens without asynchronous
// calls, and the downscaler those screens apply first.

#include "ai/clients/web/ServiceError.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <functional>
#include <string>

namespace kiplo {

class GeminiImageService {
public:
    using Completion = std::function<void(Expected<gpu::PlatformImage, web::ServiceError>)>;

    explicit GeminiImageService(std::string apiKey) : apiKey(std::move(apiKey)) {}

    // GeminiImageApi::generateImage(prompt, image, 0.9, 0.7, 0.95) on a worker; `completion` runs
    // once on the main queue, after this has returned, whatever the outcome.
    void generateImage(const std::string& prompt, const gpu::PlatformImage& image, Completion completion) const;

    // The longer side in points at most `maxSize`: the same image when within, else area-averaged
    // (gpu::scaledByArea, as every photo sent is shrunk) at scale 1 (the input when that fails).
    static gpu::PlatformImage downscaleImage(const gpu::PlatformImage& image, double maxSize);

    // Not read: the request sends the configured key.
    const std::string apiKey;
};

// Nothing creates or calls it.
class ProfilePromptMaker {
public:
    int maxRetries = 3;
};

} // namespace kiplo
