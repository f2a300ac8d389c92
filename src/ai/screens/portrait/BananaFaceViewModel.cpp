/*
 * Carries a portrait from picking through editing to saving and reports progress, results and
 * messages through its value members. An edit request shrinks the photo on a worker, sends it with
 * the composed prompt and keeps the answer for a later save. Two counters decide whether a late
 * answer still counts: pick_ for reads and generation_ for edits. Callbacks that touch the model
 * depend on an owner guard tied to lifetime_.
 */
#include "ai/screens/portrait/BananaFaceViewModel.h"

#include "ai/clients/GeminiImageService.h"
#include "platform/Log.h"
#include "ui/controls/ImagePicker.h"

#include <memory>

namespace kiplo {

BananaFaceViewModel::BananaFaceViewModel() = default;

// Ended before the members are destroyed, so work still under way finds its owner gone.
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
    // Taken only for a real item, so a call without one leaves a read under way valid.
    const int pick = ++pick_;
    const OwnerGuard owner(lifetime_);
    ImagePickCallbacks callbacks;
    callbacks.onSelectionStarted = owner.guard([this] { ++reading_; });
    // Not wrapped in the guard as a whole: done must run even when the model is gone, and just the
    // counter needs a living owner.
    callbacks.onSelectionCompleted = [owner, this, done = std::move(done)] {
        if (owner.alive())
            --reading_;
        if (done)
            done();
    };
    callbacks.prepare = [](const gpu::PlatformImage& photo) { return gpu::PlatformImage(photo.uprightBitmap()); };
    // Shared by two callbacks of one pick: one fills it, the other copies it along with the photo,
    // so a superseded pick cannot overwrite origin.
    auto picked = std::make_shared<media::PhotoOrigin>();
    callbacks.origin = [picked](const media::PhotoOrigin& o) { *picked = o; };
    callbacks.failed = owner.guard([this, pick](const ImagePickFailure& failure) {
        if (pick != pick_)
            return;
        // A file without a picture is logged and raises no error message; other failures reach
        // errorMessage, with "no picture" standing in for an empty reason.
        if (failure.kind == ImagePickFailure::Kind::notAnImage)
            log("[BananaFaceViewModel] The picked file holds no picture: " + failure.reason);
        else
            errorMessage = "Failed to load image: " + (failure.reason.empty() ? std::string("no picture") : failure.reason);
    });
    // A later pick wins over one still being read.
    const ImagePicker::Selection photo([this] { return originalImage.value(); },
                                       owner.guard([this, pick, picked](const std::optional<gpu::PlatformImage>& image) {
                                           if (pick != pick_ || !image)
                                               return;
                                           // Whatever runs for the photo before is of another photo now.
                                           ++generation_;
                                           // Cleared here because the overtaken request returns
                                           // before it would do so; left set, generateEdit would
                                           // refuse the new photo.
                                           isLoading = false;
                                           origin = *picked;
                                           originalImage = *image;
                                           editedImage = std::nullopt;
                                       }));
    ImagePicker::load(*item, photo, std::move(callbacks));
}

void BananaFaceViewModel::generateEdit()
{
    const auto photo = originalImage.value();
    if (!photo || isLoading.value())
        return;
    isLoading = true;
    errorMessage = std::nullopt;
    const int token = ++generation_;
    // Prompt and origin are captured now, so options changed during the request do not affect it.
    const std::string prompt = promptBuilder.buildPrompt(selectedOptions.value(), supplementary());
    const OwnerGuard owner(lifetime_);
    runOnWorker(
        owner, [photo = *photo] { return GeminiImageService::downscaleImage(photo, kLongestSide); },
        [this, owner, token, prompt, source = origin](gpu::PlatformImage reduced) {
            // Checked before the service is called, so a photo replaced during shrinking sends no
            // request.
            if (token != generation_)
                return;
            GeminiImageService(std::string()).generateImage(
                prompt, reduced, owner.guard([this, token, source](Expected<gpu::PlatformImage, web::ServiceError> result) {
                    // Leaves isLoading alone, since a newer request may own it by now.
                    if (token != generation_)
                        return; // superseded: a newer photo, or reset
                    isLoading = false;
                    // A null picture counts as a failure and is reported as no image generated.
                    if (result && !result->isNull()) {
                        editedOrigin_ = source;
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
    ai::saveToPhotoLibrary(photoLibrary, OwnerGuard(lifetime_), image->uprightBitmap(), editedOrigin_,
                           [this](ai::LibrarySave outcome, const std::string& reason) {
                               // Cleared for every outcome, so a failed save can be tried again.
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
    // Makes a running edit's answer stale; since that answer then skips clearing isLoading, the
    // next line does it.
    ++generation_;
    isLoading = false;
    originalImage = std::nullopt;
    origin = {};
    editedImage = std::nullopt;
    selectedOptions = BananaFaceSelection();
    supplementaryPrompt = std::string();
    errorMessage = std::nullopt;
    successMessage = std::nullopt;
}

} // namespace kiplo
