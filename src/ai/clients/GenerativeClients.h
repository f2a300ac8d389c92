#pragma once
// The single-request generative clients: one content-generation request with a prompt and the
// photo (JPEG 0.8), the first inline image of the reply. SimpleBananaAPIService sends the
// caller's prompt (the profile portraits), BestPhotoAPIService a fixed one that removes people
// from the background. Calls block: run them off the main thread (web::ServiceTask).

#include "ai/clients/web/ServiceError.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace kiplo {

namespace web {
// The shared road of both clients: base + "/" + model + ":generateContent", the key header, the
// body with `temperature`, the reply read by extractImageBase64.
Expected<gpu::PlatformImage, ServiceError> sendGenerativeRequest(const std::string& apiKey, const std::string& baseUrl,
                                                                 const std::string& model, const std::string& prompt,
                                                                 const gpu::PlatformImage& image, double temperature,
                                                                 const char* tag, std::stop_token stop);
} // namespace web

// The Base64 text of the reply's image: an object is searched alone; a list whose every element
// is an object gives the first element's image. None otherwise.
std::optional<std::string> extractImageBase64(const std::string& text);
// The first "inlineData"."data" text among the first candidate's parts; none otherwise.
std::optional<std::string> findInlineImageData(const nlohmann::json& object);

class SimpleBananaAPIService {
public:
    using APIError = GenerativeAPIError;
    using ImageResult = Expected<gpu::PlatformImage, web::ServiceError>;

    SimpleBananaAPIService(std::string apiKey, std::string baseUrl, std::string model);
    // The profile generator's client: the configured key, the configured base + "/v1beta/models",
    // "gemini-2.5-flash-image-preview".
    static SimpleBananaAPIService fromConfiguration();
    // The one instance the profile generator uses: fromConfiguration(), made anew only when the
    // configured key or base changed since.
    static std::shared_ptr<const SimpleBananaAPIService> shared();

    // The prompt as given (temperature 0.7).
    ImageResult generateImage(const std::string& prompt, const gpu::PlatformImage& image, std::stop_token stop = {}) const;

    const std::string apiKey;
    const std::string baseUrl;
    const std::string model;
};

class BestPhotoAPIService {
public:
    using APIError = GenerativeAPIError;
    using ImageResult = Expected<gpu::PlatformImage, web::ServiceError>;

    // The fixed instruction: five lines joined by line feeds (398 bytes).
    static const std::string kRemovePeoplePrompt;

    BestPhotoAPIService(std::string apiKey, std::string baseUrl, std::string model);
    static BestPhotoAPIService fromConfiguration();

    // The fixed instruction (temperature 0.4).
    ImageResult removePeople(const gpu::PlatformImage& image, std::stop_token stop = {}) const;

    const std::string apiKey;
    const std::string baseUrl;
    const std::string model;
};

// A profile portrait preset.
struct SimpleProfilePrompt {
    std::string title;
    std::string description;
    std::string prompt;
    std::string thumbnailName;
};

// A style preset of the style screen.
struct StyleOption {
    std::string id;
    std::string name;
    std::string prompt;
    std::string thumbnailImage;
    std::string description;
};

// Kept beside the profile generator's client; nothing calls it.
class SimpleBananaPromptBuilder {
public:
    // The one instance, held by the profile generator.
    static std::shared_ptr<SimpleBananaPromptBuilder> shared();
};

} // namespace kiplo
