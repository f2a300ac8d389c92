/*
 * Supplies the requests and texts of three screens that send a photo to an image service: removing
 * people, restoring and upscaling. The first two share one makeRequest, which shrinks the photo
 * and sends it with the screen's fixed prompt, while upscaling sends the photo unshrunk with an
 * empty prompt. Each makeRequest runs on the interface thread and only builds a call; the work
 * happens later on the worker, inside withPreview, which adds the reduced copy for the pane. The
 * remaining overrides log how loading the demo pictures went.
 */
#include "ai/screens/features/GenerativeDemoScreens.h"

#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/ImageResizer.h"
#include "ai/clients/ReplicateModels.h"
#include "platform/Log.h"
#include "resources/AiScreenImageNames.h"

namespace kiplo {

namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QString named(std::string_view name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

// The words for success and failure are parameters because the screens log in different languages;
// a line comes out as the prefix plus one word, such as "Before image: Loaded" after its tag.
void logDemoImages(const char* intro, const char* beforeLine, const char* afterLine, const char* loaded,
                   const char* failed, bool before, bool after)
{
    log(intro);
    log(std::string(beforeLine) + (before ? loaded : failed));
    log(std::string(afterLine) + (after ? loaded : failed));
}

// Logs both names without saying which failed: one missing picture is enough to bring up the
// placeholder, and the lines from demoImagesLoaded tell which it was.
void logPlaceholder(const char* line, const ai::DemoTexts& demo)
{
    log(line);
    log("🔍 [DEBUG] beforeImageName: " + demo.beforeImageName.toStdString());
    log("🔍 [DEBUG] afterImageName: " + demo.afterImageName.toStdString());
}

} // namespace

// ---- remove people and restore

GenerativeDemoScreen::GenerativeDemoScreen(std::string source, ai::FeatureTexts texts, ai::DemoTexts demo,
                                           GenerativeRequestTexts request, ReplicateAPI::Options options)
    : DemoFeatureScreen(std::move(source), std::move(texts), std::move(demo)), request_(std::move(request)),
      replicateAPI_(std::make_shared<ReplicateAPI>(std::move(options)))
{
}

// Called by startAction before the screen is marked as processing. The start line is therefore
// logged at the click, the other lines when the worker gets there.
web::ServiceTask::Call GenerativeDemoScreen::makeRequest(const gpu::PlatformImage& photo)
{
    log(request_.startLine + (useGemini ? "Gemini API" : "Replicate API"));
    // Everything the call needs is captured by value, the client through its shared_ptr. Capturing
    // the screen instead would be wrong, since the call may still run after the screen is
    // destroyed.
    return withPreview([photo, texts = request_, gemini = useGemini, replicate = replicateAPI_](std::stop_token stop) {
        // Shrunk and encoded here, off the interface thread.
        const gpu::PlatformImage resized = ImageResizer::resize(photo, kSizeLimit);
        // Logs the size after shrinking: a photo of 4000 x 3000 points appears as 2000.0x1500.0.
        log(texts.sizeLine + ai::pointSizeText(resized.size()));
        // Both branches get the stop token, so cancelling the task reaches whichever client is in
        // use.
        auto result = gemini ? GeminiImageApi::generateImage(texts.prompt, resized, kJpegQuality, kTemperature, kTopP, stop)
                             : replicate->transformImage(resized, texts.prompt, ReplicateSpeedMode::juiced,
                                                         kReplicateMaxSize, stop);
        // Only an error is logged as a failure here; requestEnded additionally turns down an image
        // without pixels.
        if (result)
            log(texts.doneLine);
        else
            log(texts.failedLine + web::describe(result.error()));
        // Goes back to the wrapper made by withPreview, which derives the pane's copy from it on
        // this same thread.
        return result;
    });
}

// The braces fill the text structures by position. DemoTexts takes before, after, symbol, title,
// description; GenerativeRequestTexts takes start, size, prompt, done, failed. All of these are
// strings, so reordering the fields would still compile and silently swap them.
AiEdit_RemovePeople::AiEdit_RemovePeople(ReplicateAPI::Options options)
    : GenerativeDemoScreen("removePeople",
                           {QStringLiteral("person.2.slash"), QStringLiteral("REMOVE PEOPLE"), QStringLiteral("REMOVING..."),
                            QStringLiteral("Failed to remove people.")},
                           {named(resources::kRemovePeopleDemo.before), named(resources::kRemovePeopleDemo.after),
                            QStringLiteral("person.2.slash"), QStringLiteral("Remove People Demo"),
                            QStringLiteral("Automatically remove people and restore background naturally")},
                           {"🔍 [API] Starting person removal - Using ", "📏 [REMOVE] Resized image dimensions: ",
                            "Remove all people, vehicles, and motorcycles in background",
                            "✅ [API] Person removal completed!", "❌ [API] Person removal failed: "},
                           std::move(options))
{
    setObjectName(QStringLiteral("AiEdit_RemovePeople"));
}

// Differs from the remove-people screen in its texts and in logging the demo pictures through the
// two overrides below.
AiEdit_Restore::AiEdit_Restore(ReplicateAPI::Options options)
    : GenerativeDemoScreen("restore",
                           {QStringLiteral("photo.artframe"), QStringLiteral("RESTORE PHOTO"), QStringLiteral("RESTORING..."),
                            QStringLiteral("Failed to restore photo.")},
                           {named(resources::kRestoreDemo.before), named(resources::kRestoreDemo.after),
                            QStringLiteral("photo.artframe"), QStringLiteral("Photo Restoration Demo"),
                            QStringLiteral("Restore old photos and recover their colors")},
                           {"🔍 [API] Starting photo restoration - Using ", "📏 [RESTORE] Resized image dimensions: ",
                            "Restore and colorize this damaged photo. Fix blemishes, reconstruct missing parts, and apply "
                            "realistic colors based on the context",
                            "✅ [API] Photo restoration completed!", "❌ [API] Photo restoration failed: "},
                           std::move(options))
{
    setObjectName(QStringLiteral("AiEdit_Restore"));
}

// Runs from appeared once both pictures have been assigned, so has_value reflects this loading and
// not the previous one.
void AiEdit_Restore::demoImagesLoaded()
{
    logDemoImages("🔍 [DEBUG] Attempting to load Restore demo images...", "🔍 [DEBUG] Before image: ",
                  "🔍 [DEBUG] After image: ", "Loaded", "Failed", demoBeforeImage.value().has_value(),
                  demoAfterImage.value().has_value());
}

// Comes after demoImagesLoaded when the screen appears. It can come again when a new photo clears
// a result and the placeholder returns.
void AiEdit_Restore::placeholderShown()
{
    logPlaceholder("❌ [DEBUG] Restore placeholder shown - Demo images failed to load", demoTexts());
}

// ---- upscale

AiEdit_Upscale::AiEdit_Upscale(ReplicateAPI::Options options)
    : DemoFeatureScreen("upscale",
                        {QStringLiteral("aspectratio"), QStringLiteral("UPSCALE IMAGE"), QStringLiteral("UPSCALING..."),
                         QStringLiteral("Failed to upscale image.")},
                        {named(resources::kUpscaleDemo.before), named(resources::kUpscaleDemo.after),
                         QStringLiteral("aspectratio"), QStringLiteral("Image Upscale Demo"),
                         QStringLiteral("이미지 해상도를 높이고 품질을 향상시킵니다")}),
      upscaleAPI_(std::make_shared<Replicate_Upscale_API>(std::move(options)))
{
    setObjectName(QStringLiteral("AiEdit_Upscale"));
}

AiEdit_Upscale::~AiEdit_Upscale() = default;

// Unlike the generative screens, there is no resizing step, so the service receives the photo's
// full size and may return a much larger image. That makes the reduced copy from withPreview
// matter most here.
web::ServiceTask::Call AiEdit_Upscale::makeRequest(const gpu::PlatformImage& photo)
{
    // Holds the photo and the client, not the screen, for the same reason as the generative call.
    return withPreview([photo, api = upscaleAPI_](std::stop_token stop) {
        log("🔍 [API] 이미지 업스케일 시작");
        // At its own size: maximum size 0.
        auto result = api->transformImage(photo, "", ReplicateSpeedMode::juiced, 0, stop);
        if (result)
            log("✅ [API] 이미지 업스케일 완료!");
        else
            log("❌ [API] 이미지 업스케일 실패: " + web::describe(result.error()));
        return result;
    });
}

// Reports each picture separately; the comparison needs both, so a single failure here leads to
// the placeholder.
void AiEdit_Upscale::demoImagesLoaded()
{
    logDemoImages("🔍 [DEBUG] Upscale 데모 이미지 로드 시도...", "🔍 [DEBUG] Before 이미지: ", "🔍 [DEBUG] After 이미지: ",
                  "로드됨", "실패", demoBeforeImage.value().has_value(), demoAfterImage.value().has_value());
}

void AiEdit_Upscale::placeholderShown()
{
    logPlaceholder("❌ [DEBUG] Upscale 플레이스홀더 표시됨 - 데모 이미지 로드 실패", demoTexts());
}

} // namespace kiplo
