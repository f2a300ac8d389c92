/*
 * Fits two models into the request sequence of ReplicateAPI by overriding the steps that differ
 * between them. The base class calls baseURL and buildInput when it creates a prediction, then
 * getPrediction for each poll and fetchResultImage after success. Both classes pass a log tag to
 * statusRequest, so their status requests are logged, unlike those of the base class.
 */
#include "ai/clients/ReplicateModels.h"

#include "ai/clients/web/JsonText.h"

#include <nlohmann/json.hpp>

namespace kiplo {

std::string Replicate_Upscale_API::baseURL() const
{
    return apiBase() + "/v1/models/recraft-ai/recraft-crisp-upscale/predictions";
}

// The prompt and speed mode have no names because this model's body does not use them.
nlohmann::json Replicate_Upscale_API::buildInput(const std::string&, ReplicateSpeedMode,
                                                 std::optional<std::string_view> imageBytes) const
{
    nlohmann::json body = nlohmann::json::object();
    // The assignment creates the "input" object on the way, so without bytes that member is
    // missing too, not merely empty.
    if (imageBytes)
        body["input"]["image"] = web::jpegDataUrl(*imageBytes);
    return body;
}

ReplicateAPI::ImageResult Replicate_Upscale_API::fetchResultImage(const nlohmann::json& reply, std::stop_token stop)
{
    return fetchOutput(reply, "[UPSCALE]", false, stop);
}

ReplicateAPI::Reply Replicate_Upscale_API::getPrediction(const std::string& id, std::stop_token stop)
{
    return statusRequest(id, "[UPSCALE]", stop);
}

std::string Replicate_Flux_Pro_API::baseURL() const
{
    return apiBase() + "/v1/models/black-forest-labs/flux-kontext-dev/predictions";
}

nlohmann::json Replicate_Flux_Pro_API::buildInput(const std::string& prompt, ReplicateSpeedMode speedMode,
                                                  std::optional<std::string_view> imageBytes) const
{
    nlohmann::json input = {
        {"prompt", prompt},
        {"go_fast", false},
        {"speed_mode", label(speedMode)},
        {"output_format", "jpg"},
        {"output_quality", 100},
        {"guidance", 2.5},
    };
    if (imageBytes)
        input["input_image"] = web::jpegDataUrl(*imageBytes);
    nlohmann::json body = nlohmann::json::object();
    body["input"] = std::move(input);
    return body;
}

ReplicateAPI::ImageResult Replicate_Flux_Pro_API::fetchResultImage(const nlohmann::json& reply, std::stop_token stop)
{
    // The true lets this model answer with an object that holds the address under "url", besides
    // the plain text and list forms.
    return fetchOutput(reply, "[API]", true, stop);
}

ReplicateAPI::Reply Replicate_Flux_Pro_API::getPrediction(const std::string& id, std::stop_token stop)
{
    return statusRequest(id, "[API]", stop);
}

} // namespace kiplo
