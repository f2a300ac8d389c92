#pragma once
// The prediction service's models addressed by owner and name: the upscaling model (the photo
// alone) and the image-editing model (the photo with a prompt). They keep ReplicateAPI's road and
// replace the endpoint, the body, the status request and the reading of the output.

#include "ai/clients/ReplicateAPI.h"

namespace kiplo {

// "recraft-ai/recraft-crisp-upscale": body {"input":{"image":<data URL>}} ({} without bytes);
// output a text or the first of a list of texts; lines tagged "[UPSCALE]".
class Replicate_Upscale_API : public ReplicateAPI {
public:
    using ReplicateAPI::ReplicateAPI;
    std::string baseURL() const override;
    nlohmann::json buildInput(const std::string& prompt, ReplicateSpeedMode speedMode,
                              std::optional<std::string_view> imageBytes) const override;
    ImageResult fetchResultImage(const nlohmann::json& reply, std::stop_token stop = {}) override;
    Reply getPrediction(const std::string& id, std::stop_token stop = {}) override;
};

// "black-forest-labs/flux-kontext-dev": the prompt, the speed mode and "input_image"; output a
// text, the first of a list of texts, or an object's "url".
class Replicate_Flux_Pro_API : public ReplicateAPI {
public:
    using ReplicateAPI::ReplicateAPI;
    std::string baseURL() const override;
    nlohmann::json buildInput(const std::string& prompt, ReplicateSpeedMode speedMode,
                              std::optional<std::string_view> imageBytes) const override;
    ImageResult fetchResultImage(const nlohmann::json& reply, std::stop_token stop = {}) override;
    Reply getPrediction(const std::string& id, std::stop_token stop = {}) override;
};

} // namespace kiplo
