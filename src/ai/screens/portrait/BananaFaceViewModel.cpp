#include "ai/screens/portrait/BananaFaceViewModel.h"

#include "ai/clients/GeminiImageService.h"
#include "gpu/PhotoReader.h"
#include "platform/Log.h"

namespace kiplo {

BananaFaceViewModel::BananaFaceViewModel() = default;

BananaFaceViewModel::~BananaFaceViewModel() { lifetime_.end(); }

std::optional<std::string> BananaFaceViewModel::supplementary() const
{
    const std::string& text = supplementaryPrompt.value();
    return text.empty() ? std::nullopt : std::optional(text);
}

std::string BananaFaceViewModel::currentPrompt() const
{
    return promptBuilder.buildPrompt(selectedOptions.value(), supplementary());
}

void BananaFaceViewModel::loadImage(const std::optional<QString>& item, std::function<void()> done)
{
    if (!item) {
        if (done)
            done();
        return;
    }
    const int pick = ++pick_;
    ++reading_;
    using Read = Expected<gpu::PlatformImage, gpu::PhotoError>;
    runOnWorker(
        OwnerGuard(lifetime_),
        [path = *item]() -> Read {
            auto read = gpu::readPhoto(path);
            if (read && !read->isNull())
                return gpu::PlatformImage(read->uprightBitmap());
            return read;
        },
        [this, pick, done = std::move(done)](Read read) {
            --reading_;
            if (pick == pick_) {
                using gpu::PhotoProblem;
                if (read && !read->isNull()) {
                    // Whatever runs for the photo before is of another photo now.
                    ++generation_;
                    isLoading = false;
                    originalImage = *read;
                    editedImage = std::nullopt;
                } else if (!read && (read.error().problem == PhotoProblem::unreadable
                                     || read.error().problem == PhotoProblem::tooLarge)) {
                    errorMessage = "Failed to load image: " + describe(read.error());
                } else {
                    log("[BananaFaceViewModel] The picked file holds no picture: "
                        + (read ? std::string("it is empty") : describe(read.error())));
                }
            }
            if (done)
                done();
        });
}

void BananaFaceViewModel::generateEdit()
{
    const auto photo = originalImage.value();
    if (!photo || isLoading.value())
        return;
    isLoading = true;
    errorMessage = std::nullopt;
    const int token = ++generation_;
    const std::string prompt = promptBuilder.buildPrompt(selectedOptions.value(), supplementary());
    const OwnerGuard owner(lifetime_);
    runOnWorker(
        owner, [photo = *photo] { return GeminiImageService::downscaleImage(photo, kLongestSide); },
        [this, owner, token, prompt](gpu::PlatformImage reduced) {
            if (token != generation_)
                return;
            GeminiImageService(std::string()).generateImage(
                prompt, reduced, owner.guard([this, token](Expected<gpu::PlatformImage, web::ServiceError> result) {
                    if (token != generation_)
                        return; // superseded: a newer photo, or reset
                    isLoading = false;
                    if (result && !result->isNull()) {
                        editedImage = *result;
                        successMessage = std::string("Image generated successfully!");
                    } else {
                        errorMessage = result ? GeminiImageApi::describe(GeminiImageApi::GeminiError::noImageGenerated()) : web::describe(result.error());
                    }
                }));
        });
}

void BananaFaceViewModel::saveEditedImage()
{
    const auto image = editedImage.value();
    if (!image || saving_)
        return;
    saving_ = true;
    ai::saveToPhotoLibrary(photoLibrary, OwnerGuard(lifetime_), image->uprightBitmap(),
                           [this](ai::LibrarySave outcome, const std::string& reason) {
                               saving_ = false;
                               if (outcome == ai::LibrarySave::saved) {
                                   successMessage = std::string("Image saved to Photos!");
                                   return;
                               }
                               const std::string why = outcome == ai::LibrarySave::denied ? "Photo library access denied"
                                                     : reason.empty() ? "The library kept nothing"
                                                                      : reason;
                               errorMessage = "Failed to save image: " + why;
                               log("❌ [BananaFaceViewModel] Failed to save image: " + why);
                           });
}

void BananaFaceViewModel::reset()
{
    ++generation_;
    isLoading = false;
    originalImage = std::nullopt;
    editedImage = std::nullopt;
    selectedOptions = BananaFaceSelection();
    supplementaryPrompt = std::string();
    errorMessage = std::nullopt;
    successMessage = std::nullopt;
}

} // namespace kiplo
