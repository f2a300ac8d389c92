#pragma once
// The portrait edit as an observable model (no screen uses it): the picked photo, the chosen
// options and free text, the generated edit and the messages; loading a picked file, generating
// through the generative-image service, saving into the photo library, resetting. Main thread.
//
// Each generation carries a token: one superseded by reset() or a newly loaded photo is dropped
// (loading ends at once), as is any outcome once the model is gone. A save reports only after the
// library has answered.

#include "ai/screens/PhotoLibrarySave.h"
#include "ai/screens/portrait/BananaFaceOptions.h"
#include "gpu/PlatformImage.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace kiplo {

class BananaFaceViewModel {
public:
    static constexpr double kLongestSide = 1024;

    BananaFaceViewModel();
    ~BananaFaceViewModel();
    BananaFaceViewModel(const BananaFaceViewModel&) = delete;
    BananaFaceViewModel& operator=(const BananaFaceViewModel&) = delete;

    Published<std::optional<gpu::PlatformImage>> originalImage;
    Published<std::optional<gpu::PlatformImage>> editedImage;
    // When and where the picked photo was taken; the saved edit keeps it.
    media::PhotoOrigin origin;
    Published<BananaFaceSelection> selectedOptions;
    Published<std::string> supplementaryPrompt;
    Published<bool> isLoading{false};
    Published<std::optional<std::string>> errorMessage;
    Published<std::optional<std::string>> successMessage;
    // A bound view's; the model neither reads nor writes them.
    Published<bool> showImagePicker{false};
    Published<std::optional<QString>> selectedPhotoItem;
    Published<std::string> currentLanguage{"en"};

    BananaFacePromptBuilder promptBuilder;
    ai::PhotoLibraryAccess photoLibrary = ai::PhotoLibraryAccess::shared();

    bool canGenerate() const { return originalImage.value().has_value() && !isLoading.value(); }
    bool hasSelections() const { return !selectedOptions.value().empty() || !supplementaryPrompt.value().empty(); }
    std::string currentPrompt() const;

    // The picked file, read and decoded upright off the interface thread (the shared picker's
    // load). A file that cannot be read, is cut short or too large: "Failed to load image:
    // <reason>"; one that is no picture at all changes nothing (one log line). A later pick wins over one still being read. `done` (optional) once
    // this pick has ended, whatever came of it.
    void loadImage(const std::optional<QString>& item, std::function<void()> done = {});
    bool isLoadingPhoto() const { return reading_ > 0; }
    // The photo at 1024 pixels at most and the instruction of the options sent to the service.
    void generateEdit();
    // The edit into the photo library, dated and placed as the photo it was made from: "Image
    // saved to Photos!" once it holds it, else
    // "Failed to save image: <reason>".
    void saveEditedImage();
    bool isSaving() const { return saving_; }
    // Photo, edit, options, text and messages cleared; a generation under way is let go.
    void reset();

private:
    std::optional<std::string> supplementary() const;

    media::PhotoOrigin editedOrigin_; // the origin of the photo `editedImage` was made from
    int generation_ = 0; // the token of the generation whose outcome counts
    int pick_ = 0;       // the latest pick
    int reading_ = 0;
    bool saving_ = false;
    Lifetime lifetime_;
};

} // namespace kiplo
