#pragma once
// GalleryModel: the shared entry for keeping a finished image in the gallery from outside the
// capture road (the print studio keeps its prints through it). addPhoto writes the image and its
// thumbnail, stores a record in the model's context and then also adds the image to the photo
// library when access allows.
//
// At launch the shell binds the model to the application's gallery store (its main context), so
// what is kept here shows in the gallery at once.

#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Expected.h"
#include "platform/Signal.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo {

class GalleryModel {
public:
    using Completion = std::function<void(Expected<void, GalleryFailure>)>;

    static GalleryModel& shared();
    GalleryModel() = default;

    std::shared_ptr<ModelContext> modelContext() const;
    // Announces the new context to the observers; assigning the context it already holds (or
    // none when it holds none) announces nothing.
    void setModelContext(std::shared_ptr<ModelContext> context);
    Cancellable observeModelContext(std::function<void(const std::shared_ptr<ModelContext>&)> observer);

    // Display image (JPEG at `compressionQuality`, 0…1) and thumbnail, a finished record without
    // an original, then the photo library. Fails with imageDataConversionFailed without a
    // context or when a file cannot be written, or with the store's error; a failed call leaves
    // no file behind and the photo library untouched. The completion runs on the main queue.
    void addPhoto(gpu::PlatformImage image, std::optional<std::string> effectRecipe, double compressionQuality,
                  Completion completion);
    // Adds the image to the photo library (no album, date or location) when access is granted
    // in full or limited; a failed change is logged and not passed on. The completion runs on
    // the main queue.
    static void saveToPhotoLibrary(gpu::PlatformImage image, std::function<void()> completion);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ModelContext> modelContext_;
    Signal<const std::shared_ptr<ModelContext>&> changed_;
};

// The application's gallery store (the default file), opened on first use; the shell binds
// GalleryModel::shared() to its main context at launch. Main thread.
Expected<std::shared_ptr<GalleryStore>, StoreError> applicationGalleryStore();
// Binds GalleryModel::shared() to the application store's main context; logs when the store
// cannot be opened.
void bindGalleryModelToApplicationStore();

} // namespace kiplo
