/*
 * Holds the state of one portrait as values a screen can watch: photo, gender and preset go in, an
 * image or an error text comes out. generateProfileImage() copies what it needs into a
 * ServiceTask, whose outcome returns through generationEnded(); saving and sharing then work on
 * the finished image. A token and a drop flag decide whether an outcome still counts, and busy
 * flags hold back a second action of the same kind. The callbacks are bound to lifetime_, which
 * the destructor ends.
 */
#include "ai/screens/profile/SimpleBananaViewModel.h"

#include "platform/Log.h"
#include "ui/controls/PrivateShareFile.h"
#include "ui/controls/ShareSheet.h"

#include <QString>

#include <algorithm>

namespace kiplo {

namespace {
const char* const kNoPhoto = "Please select an image first";
const char* const kNoStyle = "Please select a style";
const char* const kAccessDenied = "Photo library access denied. Please enable it in Settings.";
const char* const kSaveFailed = "Failed to save image";
const char* const kShareFailed = "Failed to share image";
} // namespace

SimpleBananaViewModel::SimpleBananaViewModel(std::shared_ptr<const SimpleBananaAPIService> service)
    : apiService(std::move(service)), promptBuilder(SimpleBananaPromptBuilder::shared()), sharePresenter(kiplo::sharePresenter)
{
    // A photo changed while a portrait is made: that portrait is of the old photo.
    watches_.push_back(selectedImage.subscribeDropFirst([this](const auto&) {
        // Marked just while a request runs; generationEnded() reads the mark, and the next
        // generation clears it.
        if (isProcessing.value())
            dropOutcome_ = true;
    }));
    loadPrompts();
}

SimpleBananaViewModel::~SimpleBananaViewModel()
{
    // Ended before the cancel, so that the cancelled request's outcome is not delivered to an
    // object being destroyed.
    lifetime_.end();
    task_.cancel();
}

bool SimpleBananaViewModel::validIndex(int index) const
{
    // With eight presets the indices 0 to 7 pass, while -1 and 8 fail.
    return index >= 0 && std::size_t(index) < availablePrompts.value().size();
}

void SimpleBananaViewModel::loadPrompts()
{
    availablePrompts = profilePrompts(selectedGender.value());
    // An index that fits the new list is kept, and one past its end becomes 0: with eight presets,
    // 9 turns into 0. A negative index counts as 0 in this test and so stays as it is;
    // generateProfileImage() then answers it with kNoStyle.
    if (std::size_t(std::max(0, selectedPromptIndex.value())) >= availablePrompts.value().size())
        selectedPromptIndex = 0;
}

void SimpleBananaViewModel::fail(std::string message)
{
    // The text is set before the flag, because a subscriber to showError reads it at once.
    errorMessage = std::move(message);
    showError = true;
}

// `done` hears true for a new portrait and false for a failed request. It is not called when the
// start is refused, when the photo changed meanwhile, or after a cancel or reset().
void SimpleBananaViewModel::generateProfileImage(std::function<void(bool)> done)
{
    const auto photo = selectedImage.value();
    if (!photo)
        return fail(kNoPhoto);
    const int index = selectedPromptIndex.value();
    if (!validIndex(index))
        return fail(kNoStyle);
    if (isProcessing.value())
        return;
    isProcessing = true;
    errorMessage = std::string();
    dropOutcome_ = false;
    // Identifies this run: reset() raises the counter, so a late outcome no longer matches it.
    const int token = ++token_;
    const std::string prompt = availablePrompts.value()[std::size_t(index)].prompt;
    // Prompt, photo, index and origin are copied at the start, so choices made during the request
    // do not alter what is sent or what the result is recorded with.
    task_ = web::ServiceTask::run(
        OwnerGuard(lifetime_),
        [service = apiService, prompt, photo = *photo](std::stop_token stop) {
            return service->generateImage(prompt, photo, stop);
        },
        [this, token, index, source = selectedOrigin, done = std::move(done)](web::ServiceTask::Result result) {
            generationEnded(token, index, source, std::move(result), done);
        });
}

void SimpleBananaViewModel::generationEnded(int token, int sentIndex, const media::PhotoOrigin& source,
                                            web::ServiceTask::Result result,
                                            const std::function<void(bool)>& done)
{
    if (token != token_)
        return; // reset() let it go
    // Ends quietly, with neither an alert nor a call to `done`, so the screen stays on its step.
    if (dropOutcome_) {
        dropOutcome_ = false;
        log("[SimpleBananaViewModel] The photo changed while the portrait was made: its outcome is dropped");
        isProcessing = false;
        return;
    }
    if (result && !result->isNull()) {
        // Set before the image is published, so that a save started by a subscriber already has
        // the right origin.
        generatedOrigin_ = source;
        generatedImage = *result;
        // The index that was sent: if preset 2 was requested and 5 is selected by now, 2 is
        // recorded.
        lastGeneratedPromptIndex = sentIndex;
        isProcessing = false;
        if (done)
            done(true);
        return;
    }
    // A cancelled request is no error to the user, so it just ends the busy state.
    if (!result && result.error().kind() == web::ServiceError::Kind::cancelled) {
        isProcessing = false;
        return;
    }
    // An image without pixels is no portrait.
    errorMessage = result ? describe(GenerativeAPIError::noResponse()) : web::describe(result.error());
    showError = true;
    isProcessing = false;
    if (done)
        done(false);
}

void SimpleBananaViewModel::clearResult()
{
    // The selected photo, its origin and the preset index stay, unlike in reset(), so another
    // portrait can be made from them.
    generatedImage = std::nullopt;
    isProcessing = false;
    errorMessage = std::string();
    showError = false;
}

void SimpleBananaViewModel::reset()
{
    // A request still running is let go: its outcome reaches no one.
    ++token_;
    task_.cancel();
    // If a request was running, isProcessing is still true here, so this write also sets
    // dropOutcome_; generateProfileImage() clears it for the next run.
    selectedImage = std::nullopt;
    selectedOrigin = {};
    generatedImage = std::nullopt;
    isProcessing = false;
    errorMessage = std::string();
    showError = false;
    selectedPromptIndex = 0;
}

void SimpleBananaViewModel::saveToPhotos()
{
    const auto image = generatedImage.value();
    if (!image || saving_)
        return;
    saving_ = true;
    // The portrait is saved with the origin of the photo it was made from, even if another photo
    // has been selected since.
    ai::saveToPhotoLibrary(photoLibrary, OwnerGuard(lifetime_), image->uprightBitmap(), generatedOrigin_,
                           [this](ai::LibrarySave outcome, const std::string& reason) {
                               saving_ = false;
                               if (outcome == ai::LibrarySave::saved) {
                                   showSaveToast = true;
                                   log("Image saved successfully");
                                   return;
                               }
                               // A denied access has its own text and ignores the reason.
                               // Otherwise a reason such as "disk full" gives "Failed to save
                               // image: disk full", and an empty one leaves the plain sentence.
                               const std::string failure = outcome == ai::LibrarySave::denied ? kAccessDenied
                                                         : reason.empty() ? std::string(kSaveFailed)
                                                                          : std::string(kSaveFailed) + ": " + reason;
                               log("❌ [SimpleBananaViewModel] " + failure);
                               fail(failure);
                           });
}

std::string SimpleBananaViewModel::shareFileName() const
{
    std::string name = selectedGender.value() == SimpleGender::male ? "Male" : "Female";
    const int index = selectedPromptIndex.value();
    if (validIndex(index)) {
        std::string title = availablePrompts.value()[std::size_t(index)].title;
        // Spaces become underscores: for the male gender a title "Soft Light" gives
        // "Male_Soft_Light.jpg". Without a valid preset the name is "Male_profile.jpg".
        std::replace(title.begin(), title.end(), ' ', '_');
        name += "_" + title + ".jpg";
    } else {
        name += "_profile.jpg";
    }
    return name;
}

void SimpleBananaViewModel::shareImage()
{
    const auto image = generatedImage.value();
    if (!image || sharing_)
        return;
    sharing_ = true;
    PrivateShareOptions options;
    options.fileName = QString::fromStdString(shareFileName());
    // The encoder holds its own copy of the image, so clearing the portrait meanwhile does not
    // affect the shared file.
    options.encode = [image = *image] { return image.jpegData(kShareJpegQuality); };
    options.presenter = sharePresenter;
    sharePrivateFile(
        OwnerGuard(lifetime_), std::move(options),
        [this](PrivateShareOutcome outcome, ShareSheet* sheet, const QString& reason) {
            // With the sheet open, sharing_ stays true until the close callback at the end lowers
            // it; the other outcomes open no sheet and must release it here, or no later share
            // could start.
            if (outcome != PrivateShareOutcome::presented)
                sharing_ = false;
            switch (outcome) {
            case PrivateShareOutcome::presented:
                if (shareSheetOpened)
                    shareSheetOpened(sheet);
                break;
            case PrivateShareOutcome::notWritten:
                // This failure alone raises an alert; the two below are just logged.
                log("❌ [SimpleBananaViewModel] The share file could not be written: " + reason.toStdString());
                fail(kShareFailed);
                break;
            case PrivateShareOutcome::notEncoded: log("[SimpleBananaViewModel] The portrait could not be encoded"); break;
            case PrivateShareOutcome::noPresenter: log("[SimpleBananaViewModel] No screen to share from"); break;
            }
        },
        OwnerGuard(lifetime_).guard([this](ShareSheet::Outcome, const QString&) { sharing_ = false; }));
}

} // namespace kiplo
