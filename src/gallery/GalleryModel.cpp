/*
 * Keeps a finished image in steps that each depend on the one before: files are written on a
 * background queue, the record is inserted and saved through the context, and only then is the
 * photo library tried. A failure before that last step removes what was already written and ends
 * the chain. Each outcome of addPhoto passes through one helper to the main queue. The context
 * comes from the application store, bound by bindGalleryModelToApplicationStore; without one
 * addPhoto fails.
 */
#include "gallery/GalleryModel.h"

#include "gallery/store/ImageFileManager.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

namespace kiplo {

namespace {

// Keeps the outcome of one attempt to open the store, a failure included, so later calls get the
// same answer instead of opening it again.
struct ApplicationStore {
    Expected<std::shared_ptr<GalleryStore>, StoreError> store = openStore();

    static Expected<std::shared_ptr<GalleryStore>, StoreError> openStore()
    {
        // Checked first so that GalleryStore::open() is not tried when there is nowhere to write.
        if (const QString why = Paths::runningWithoutStores(); !why.isEmpty())
            return unexpected(StoreError{"The home cannot be written: " + why.toStdString(), 0});
        return GalleryStore::open();
    }
};

} // namespace

GalleryModel& GalleryModel::shared()
{
    static SharedInstance<GalleryModel> instance;
    return instance.get();
}

std::shared_ptr<ModelContext> GalleryModel::modelContext() const
{
    std::lock_guard lock(mutex_);
    return modelContext_;
}

void GalleryModel::setModelContext(std::shared_ptr<ModelContext> context)
{
    {
        std::lock_guard lock(mutex_);
        if (modelContext_ == context)
            return;
        modelContext_ = context;
    }
    // Fired after the lock is released, so an observer that calls modelContext() does not wait on
    // a mutex this call still holds.
    changed_.fire(context);
}

Cancellable GalleryModel::observeModelContext(std::function<void(const std::shared_ptr<ModelContext>&)> observer)
{
    return changed_.connect(std::move(observer));
}

void GalleryModel::addPhoto(gpu::PlatformImage image, std::optional<std::string> effectRecipe, double compressionQuality,
                            Completion completion)
{
    auto deliver = [completion = std::move(completion)](Expected<void, GalleryFailure> result) {
        MainQueue::async([completion, result] {
            if (completion)
                completion(result);
        });
    };
    // The context is read on the calling thread, before the work is queued: a later
    // setModelContext does not redirect this photo, and the shared pointer keeps its context alive
    // until the work is done.
    DispatchQueue::global().async([context = modelContext(), image = std::move(image),
                                   effectRecipe = std::move(effectRecipe), compressionQuality, deliver] {
        if (!context)
            return deliver(unexpected(GalleryFailure(GalleryError::imageDataConversionFailed)));
        auto& files = ImageFileManager::shared();
        const auto imageName = files.saveImage(image, compressionQuality);
        if (!imageName)
            return deliver(unexpected(failureOf(imageName.error())));
        const auto thumbnailName = files.saveThumbnail(image, *imageName);
        if (!thumbnailName) {
            // No record names the display image yet, so it would stay on disk unreferenced.
            files.deleteFiles(*imageName);
            return deliver(unexpected(failureOf(thumbnailName.error())));
        }
        context->perform([context, image, effectRecipe, imageName, thumbnailName, deliver] {
            auto photo = Photo::make(*imageName, *thumbnailName, std::nullopt, QDateTime::currentDateTimeUtc());
            photo->setEffectRecipe(effectRecipe);
            context->insert(photo);
            if (auto saved = context->save(); !saved) {
                // Takes the unsaved record out again; otherwise a later save could store it with
                // its files already deleted.
                context->remove(photo);
                ImageFileManager::shared().deleteFiles(*imageName);
                ImageFileManager::shared().deleteFiles(*thumbnailName);
                return deliver(unexpected(GalleryFailure(saved.error())));
            }
            // Comes after the save, when a stored record names both files; on the failure path
            // they are deleted instead.
            ImageFileManager::settle({*imageName, *thumbnailName});
            // Success is reported even if access is denied or the library fails, because the photo
            // is already stored, but only once that attempt has ended.
            saveToPhotoLibrary(image, [deliver] { deliver({}); });
        });
    });
}

void GalleryModel::saveToPhotoLibrary(gpu::PlatformImage image, std::function<void()> completion)
{
    using media::PhotoAuthorizationStatus;
    media::PhotoLibrary::requestAuthorization([image = std::move(image),
                                               completion = std::move(completion)](PhotoAuthorizationStatus status) {
        if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited) {
            if (completion)
                completion();
            return;
        }
        media::PhotoLibrary::shared().addImage(image.uprightBitmap(), {},
                                               [completion](std::optional<media::Asset>,
                                                            std::optional<media::PhotoLibraryError> error) {
                                                   if (error)
                                                       log("Failed to save to Photos app: " + error->description.toStdString());
                                                   if (completion)
                                                       completion();
                                               });
    });
}

Expected<std::shared_ptr<GalleryStore>, StoreError> applicationGalleryStore()
{
    static SharedInstance<ApplicationStore> instance;
    return instance.get().store;
}

void bindGalleryModelToApplicationStore()
{
    // A home that cannot be written was said once at the start.
    if (!Paths::runningWithoutStores().isEmpty())
        return;
    auto store = applicationGalleryStore();
    // The model gets no context here in that case, so the failure shows up again as an error from
    // addPhoto.
    if (!store) {
        log("❌ [GalleryStore] The gallery store cannot be opened: " + store.error().description);
        return;
    }
    GalleryModel::shared().setModelContext((*store)->mainContext());
}

} // namespace kiplo
