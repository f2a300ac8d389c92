// The queue's gallery records: the original saved under the task's id, its processing mark, and
// the record pointed at the processed photo (capture/CaptureProcessingQueue.h).
#include "capture/CaptureProcessingQueueImpl.h"

#include "capture/CaptureMetadata.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace kiplo {

using namespace capture::queue;

namespace {

// The gallery store of this home, a context of its own for each call.
Expected<std::shared_ptr<ModelContext>, StoreError> openContext()
{
    auto store = GalleryStore::open();
    if (!store)
        return unexpected(store.error());
    // The context goes back to the caller, who must hold it for as long as the fetched record is
    // in use.
    return (*store)->makeContext();
}

// The record with `id` in a context of its own; none when it cannot be had (logged). Worker.
std::optional<std::pair<std::shared_ptr<ModelContext>, std::shared_ptr<Photo>>> recordToUpdate(const QUuid& id)
{
    auto context = openContext();
    if (!context) {
        log("❌ [CaptureProcessingQueue] Failed to update photo: " + context.error().description);
        return std::nullopt;
    }
    auto found = (*context)->fetch(id);
    // A fetch has two ways to give nothing: the outer result fails when the store does, and a null
    // record inside a good result means that no photo has this id. Each has its own log line, and
    // both end as none.
    if (!found) {
        log("❌ [CaptureProcessingQueue] Failed to update photo: " + found.error().description);
        return std::nullopt;
    }
    if (!*found) {
        log("❌ [CaptureProcessingQueue] Photo not found for update: " + idText(id));
        return std::nullopt;
    }
    // The context travels with the photo so that the manager updates the record in the same
    // context it was fetched from.
    return std::pair(*context, *found);
}

// The manager's outcome as the record's new display image, reported on the main thread.
GalleryManager::Completion<void> reportUpdate(const QUuid& id, std::shared_ptr<ModelContext> context,
                                              std::shared_ptr<Photo> photo,
                                              std::function<void(std::optional<std::string>)> completion)
{
    // The body never uses `context`: capturing it, like `photo`, keeps both alive until the
    // manager has reported, since the callers' own copies end when their worker block returns.
    return [context = std::move(context), photo = std::move(photo), id, completion](GalleryManager::Result<void> result) {
        std::optional<std::string> file;
        if (!result) {
            log("❌ [CaptureProcessingQueue] Failed to update photo: " + describe(result.error()));
        } else {
            log("✅ [CaptureProcessingQueue] Photo updated with processed image (ID: " + idText(id) + ")");
            // The record's own thread: the manager reports on it.
            file = photo->imageFileName();
        }
        // Only the file name crosses to the main thread, never the record. After a failure `file`
        // is still unset, which is how the completion learns of it.
        MainQueue::async([completion, file] { completion(file); });
    };
}

} // namespace

namespace capture::queue {

std::optional<std::string> touchRecord(const QUuid& id, std::optional<bool> mark)
{
    auto context = openContext();
    if (!context) {
        log("❌ [CaptureProcessingQueue] Failed to update photo: " + context.error().description);
        return std::nullopt;
    }
    auto found = (*context)->fetch(id);
    // Unlike recordToUpdate, a record that does not exist is passed over without a log line here;
    // only a failing fetch is logged.
    if (!found || !*found) {
        if (!found)
            log("❌ [CaptureProcessingQueue] Failed to update photo: " + found.error().description);
        return std::nullopt;
    }
    const std::shared_ptr<Photo>& photo = *found;
    // An unset mark only reads. A given one is saved only when it differs: true on a record
    // already processing writes nothing, while false on that record is set and saved. A save that
    // fails is logged, and the name is returned all the same.
    if (mark && photo->isProcessing() != *mark) {
        photo->setIsProcessing(*mark);
        if (auto saved = (*context)->save(); !saved)
            log("❌ [CaptureProcessingQueue] Failed to update photo: " + saved.error().description);
    }
    return photo->imageFileName();
}

void updateRecordWith(const QUuid& id, GalleryManager::ProcessedFiles files,
                      std::function<void(std::optional<std::string>)> completion)
{
    workers().async([id, files = std::move(files), completion] {
        auto record = recordToUpdate(id);
        if (!record) {
            // The files were written before the record was looked up. With no record to point at
            // them they would stay on disk unused, so they go before the failure is told.
            GalleryManager::deleteFiles(files);
            return MainQueue::async([completion] { completion(std::nullopt); });
        }
        auto [context, photo] = std::move(*record);
        GalleryManager(context).updateWithProcessedFiles(photo, files, reportUpdate(id, context, photo, completion));
    });
}

} // namespace capture::queue

void CaptureProcessingQueue::saveOriginalToGallery(const gpu::PlatformImage& original, const CaptureSettings& settings,
                                                   const QUuid& id, std::function<void(std::optional<QUuid>)> completion,
                                                   std::function<QByteArray()> originalJpeg)
{
    const std::string filterClass = capture::filterClassName(settings.filmFilterName);
    const std::string recipe = capture::effectRecipeName(settings.lensEffectIndex, allLensEffects());
    AnyDictionary metadata = makePhotoMetadata(settings, recipe, filterClass);
    // Everything taken from `settings` is copied first, because the reference may not outlive this
    // call. The block doesn't capture `this` either, so it can finish after the queue object is
    // gone.
    workers().async([original, recipe, metadata = std::move(metadata), id, completion, originalJpeg,
                     taken = settings.timestamp] {
        // Shared by both failures, the store that won't open and the save the manager refuses. The
        // manager's callback takes a copy, as it may run after this block has returned.
        const auto fail = [completion](const std::string& why) {
            log("❌ [CaptureProcessingQueue] Failed to save original to Gallery: " + why);
            MainQueue::async([completion] { completion(std::nullopt); });
        };
        auto context = openContext();
        if (!context)
            return fail(context.error().description);
        GalleryManager(*context).saveOriginalFast(
            original, recipe, metadata,
            [context = *context, completion, fail](GalleryManager::Result<std::shared_ptr<Photo>> result) {
                if (!result)
                    return fail(describe(result.error()));
                // The id is read here, so that the main thread gets a plain value and not the
                // record.
                const QUuid saved = (*result)->id();
                log("✅ [CaptureProcessingQueue] Original saved to Gallery (ID: " + idText(saved) + ")");
                MainQueue::async([completion, saved] { completion(saved); });
            },
            id, originalJpeg, taken);
    });
}

void CaptureProcessingQueue::updatePhotoWithProcessedImage(const QUuid& id, const gpu::PlatformImage& processedImage,
                                                           std::function<void(bool)> completion)
{
    // No JPEG source is given, so an empty function reaches the manager. The outcome shrinks to
    // whether there is a file name: "a.jpg" gives true, none gives false.
    updateRecord(id, processedImage, nullptr, [completion](std::optional<std::string> file) { completion(file.has_value()); });
}

void CaptureProcessingQueue::updateRecord(const QUuid& id, const gpu::PlatformImage& processedImage,
                                          std::function<QByteArray()> processedJpeg,
                                          std::function<void(std::optional<std::string>)> completion)
{
    // The counterpart of updateRecordWith for a picture still in memory: no gallery files exist
    // yet, so a missing record leaves nothing to delete. `processedJpeg` may be empty.
    workers().async([id, processedImage, processedJpeg, completion] {
        auto record = recordToUpdate(id);
        if (!record)
            return MainQueue::async([completion] { completion(std::nullopt); });
        auto [context, photo] = std::move(*record);
        GalleryManager(context).updateWithProcessedImage(photo, processedImage,
                                                         reportUpdate(id, context, photo, completion), processedJpeg);
    });
}

AnyDictionary CaptureProcessingQueue::makePhotoMetadata(const CaptureSettings& settings,
                                                        const std::optional<std::string>& recipe,
                                                        const std::string& filterClass) const
{
    // The qualifier is needed: without it the name would find this member first and call itself
    // without end.
    return capture::makePhotoMetadata(settings, recipe, filterClass);
}

void CaptureProcessingQueue::saveToPhotoLibrary(const gpu::PlatformImage& image, std::optional<Location> location,
                                                capture::PhotoLibraryWriter::Completion completion)
{
    // Qualified for the same reason as in makePhotoMetadata. The call is made on the caller's
    // thread, with no hop to a worker here.
    capture::saveToPhotoLibrary(image, std::move(location), std::move(completion));
}

} // namespace kiplo
