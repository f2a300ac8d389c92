#pragma once
// The remove-people and restore screens: a photo, shrunk to 2000 on its longer side, sent with a
// fixed instruction to the generative-image service; the demo comparison before the first
// result. The upscale screen: the photo at its own size sent to the prediction service's
// upscaling model.

#include "ai/clients/ReplicateAPI.h"
#include "ai/screens/features/DemoFeatureScreen.h"

#include <memory>

namespace kiplo {

class Replicate_Upscale_API;

// What a generative demo screen sends and says: its log lines' words and its instruction.
struct GenerativeRequestTexts {
    std::string startLine;  // + "Gemini API"
    std::string sizeLine;   // + "2000.0x1500.0"
    std::string prompt;
    std::string doneLine;
    std::string failedLine; // + the error's description
};

class GenerativeDemoScreen : public ai::DemoFeatureScreen {
    Q_OBJECT
public:
    static constexpr double kSizeLimit = 2000;
    static constexpr double kJpegQuality = 0.95, kTemperature = 0.2, kTopP = 0.95;
    static constexpr int kReplicateMaxSize = 1200;

    // Always the generative-image service; the prediction service's branch stays switched off.
    const bool useGemini = true;

protected:
    GenerativeDemoScreen(std::string source, ai::FeatureTexts texts, ai::DemoTexts demo,
                         GenerativeRequestTexts request, ReplicateAPI::Options options);
    web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) override;

private:
    GenerativeRequestTexts request_;
    std::shared_ptr<ReplicateAPI> replicateAPI_;
};

class AiEdit_RemovePeople : public GenerativeDemoScreen {
    Q_OBJECT
public:
    explicit AiEdit_RemovePeople(ReplicateAPI::Options options = {});
};

class AiEdit_Restore : public GenerativeDemoScreen {
    Q_OBJECT
public:
    explicit AiEdit_Restore(ReplicateAPI::Options options = {});

protected:
    void demoImagesLoaded() override;
    void placeholderShown() override;
};

class AiEdit_Upscale : public ai::DemoFeatureScreen {
    Q_OBJECT
public:
    // `options`: the upscaling client's (tests give a sleeper that does not wait).
    explicit AiEdit_Upscale(ReplicateAPI::Options options = {});
    ~AiEdit_Upscale() override;

protected:
    web::ServiceTask::Call makeRequest(const gpu::PlatformImage& photo) override;
    void demoImagesLoaded() override;
    void placeholderShown() override;

private:
    std::shared_ptr<Replicate_Upscale_API> upscaleAPI_;
};

} // namespace kiplo
