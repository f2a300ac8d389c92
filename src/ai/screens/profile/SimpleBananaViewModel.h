#pragma once
// The profile portrait generator's state and operations: the cropped photo, the gender and the
// preset, the generated portrait, the processing flag and the error text; generating through the
// shared profile client, saving into the photo library, sharing as a JPEG file. Main thread.
//
// A generation's outcome is dropped when the photo changed while it ran, after reset(), and once
// the model is gone (its request is cancelled then).

#include "ai/clients/web/ServiceTask.h"
#include "ai/screens/PhotoLibrarySave.h"
#include "ai/screens/profile/ProfilePresets.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kiplo {

class ShareSheet;

class SimpleBananaViewModel {
public:
    static constexpr double kShareJpegQuality = 0.9;

    // The photo library as the save uses it; tests give their own.
    using PhotoLibraryAccess = ai::PhotoLibraryAccess;

    // `service`: the shared client (SimpleBananaAPIService::shared()), or a test's own.
    explicit SimpleBananaViewModel(std::shared_ptr<const SimpleBananaAPIService> service);
    ~SimpleBananaViewModel();
    SimpleBananaViewModel(const SimpleBananaViewModel&) = delete;
    SimpleBananaViewModel& operator=(const SimpleBananaViewModel&) = delete;

    Published<std::optional<gpu::PlatformImage>> selectedImage;
    Published<std::optional<gpu::PlatformImage>> generatedImage;
    // When and where the selected photo was taken (set with it); the saved portrait keeps it.
    media::PhotoOrigin selectedOrigin;
    Published<bool> isProcessing{false};
    Published<bool> showError{false};
    Published<std::string> errorMessage;
    Published<SimpleGender> selectedGender{SimpleGender::female};
    Published<int> selectedPromptIndex{0};
    Published<std::vector<SimpleProfilePrompt>> availablePrompts;
    // The preset sent by the last successful generation.
    Published<std::optional<int>> lastGeneratedPromptIndex;
    Published<bool> showSaveToast{false};

    std::shared_ptr<const SimpleBananaAPIService> apiService;
    std::shared_ptr<SimpleBananaPromptBuilder> promptBuilder;
    PhotoLibraryAccess photoLibrary = PhotoLibraryAccess::shared();
    // Where the share sheet opens from (the key window's top screen by default; the profile
    // screen sets itself).
    std::function<QWidget*()> sharePresenter;
    // Told when a share sheet opened, with it (the lab drives it).
    std::function<void(ShareSheet*)> shareSheetOpened;

    // The table of the gender; an index past it becomes 0.
    void loadPrompts();
    // One generation of the chosen preset for the photo. `done` is told on the main thread
    // whether this generation brought a portrait (not told when its outcome is dropped, nor when
    // a guard stops it before a request).
    void generateProfileImage(std::function<void(bool succeeded)> done = {});
    void clearResult();
    void reset();
    // The portrait into the photo library's main collection once access is granted, dated and
    // placed as the photo it was made from.
    void saveToPhotos();
    // The portrait as a JPEG file in a private folder, handed to the share sheet; the folder goes
    // when the sheet closes (or at once when none can open).
    void shareImage();
    // "Male" / "Female", "_", the preset's title with "_" for spaces (or "profile"), ".jpg".
    std::string shareFileName() const;
    bool isSaving() const { return saving_; }
    bool isSharing() const { return sharing_; }

private:
    bool validIndex(int index) const;
    void fail(std::string message);
    void generationEnded(int token, int sentIndex, const media::PhotoOrigin& source, web::ServiceTask::Result result,
                         const std::function<void(bool)>& done);

    web::ServiceTask task_;
    int token_ = 0;
    bool dropOutcome_ = false;
    media::PhotoOrigin generatedOrigin_; // the origin of the photo `generatedImage` was made from
    bool saving_ = false;
    bool sharing_ = false;
    std::vector<Cancellable> watches_;
    Lifetime lifetime_;
};

} // namespace kiplo
