#pragma once
// GalleryManager writes captures into the gallery store: it makes the Photo record, writes its
// image files through ImageFileManager and saves the record in the context it was built with.
//
// The capture road: saveOriginalFast stores the unprocessed image at once, marked as processing;
// updateWithProcessedImage later replaces the display image and thumbnail and clears the mark.
// The older one-step road: savePhotoWithExif stores a finished record.
//
// The three saves run on the global queue and report once through their completion, which runs
// on the context's thread (the main thread for a main context, else the worker that ran the
// work). A failed call removes the files it wrote, so no file is left that no record names.

#include "gallery/store/AnyValue.h"
#include "gallery/store/Photo.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/ImageFileManager.h"
#include "gpu/PlatformImage.h"
#include "platform/Expected.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kiplo {

enum class GalleryError { imageDataConversionFailed, photoNotFound };
// "Failed to convert image to data", "Photo not found".
std::string describe(GalleryError error);

// What a gallery save reports: its own error or the store's.
using GalleryFailure = std::variant<GalleryError, StoreError>;
std::string describe(const GalleryFailure& failure);
// What a save reports for a file that was not saved: a picture without JPEG data, or the store's
// failure with the system's reason ("The photo's file cannot be written: No space left on device").
GalleryFailure failureOf(const ImageFileManager::SaveError& error);

class GalleryManager {
public:
    template <class T>
    using Result = Expected<T, GalleryFailure>;
    template <class T>
    using Completion = std::function<void(Result<T>)>;

    explicit GalleryManager(std::shared_ptr<ModelContext> modelContext);

    // Display image (JPEG 0.95), thumbnail and original (0.99) of the unprocessed image, and a
    // record marked as processing with the recipe and the JSON-safe form of the metadata. The
    // record takes `id` when given (the capture's own), else a new one. A caller that has the
    // image's JPEG 0.99 already gives `originalJpeg` (asked on the manager's worker): those bytes
    // are both the display image and the original, and the image is not encoded again. The record
    // is dated `taken` (the moment the photo was taken), else now.
    void saveOriginalFast(gpu::PlatformImage image, std::optional<std::string> effectRecipe,
                          std::optional<AnyDictionary> metadata, Completion<std::shared_ptr<Photo>> completion,
                          std::optional<QUuid> id = std::nullopt, std::function<QByteArray()> originalJpeg = {},
                          std::optional<QDateTime> taken = std::nullopt);
    // Replaces the display image (0.99) and thumbnail of a record of this manager's context and
    // clears its processing mark; the replaced files are deleted once the record is saved. A
    // caller that has the image's JPEG 0.99 already gives `processedJpeg` (asked on the manager's
    // worker) and the image is not encoded again.
    void updateWithProcessedImage(std::shared_ptr<Photo> photo, gpu::PlatformImage processedImage,
                                  Completion<void> completion, std::function<QByteArray()> processedJpeg = {});
    // The same in two parts, so the files can be written while the record is still being made:
    // the processed image's display image (its JPEG 0.99, as above) and thumbnail written (calling
    // thread; a failure leaves neither), then a record pointed at them. A failed update deletes
    // the files it was given; files no update takes are the caller's to delete (deleteFiles).
    struct ProcessedFiles {
        std::string image;
        std::optional<std::string> thumbnail; // none when it could not be made: the old one stays
    };
    static Result<ProcessedFiles> writeProcessedFiles(const gpu::PlatformImage& processedImage,
                                                      const std::function<QByteArray()>& processedJpeg = {});
    static void deleteFiles(const ProcessedFiles& files);
    void updateWithProcessedFiles(std::shared_ptr<Photo> photo, ProcessedFiles files, Completion<void> completion);
    // A finished record: display image and thumbnail of the processed image, the original when
    // given (a failed original is only logged), the recipe and the JSON-safe metadata. The record
    // takes `id` when given, else a new one, and is dated `taken`, else now.
    void savePhotoWithExif(gpu::PlatformImage processedImage, gpu::PlatformImage originalImage,
                           std::optional<std::string> effectRecipe, std::optional<AnyDictionary> metadata,
                           Completion<void> completion, std::optional<QUuid> id = std::nullopt,
                           std::optional<QDateTime> taken = std::nullopt);

    // A copy holding only values a JSON writer takes: numbers of other kinds become doubles
    // (inside arrays every number but a Bool), dates ISO 8601 text in UTC, binary data under
    // 10 000 bytes Base64 text (larger data is left out, or described inside an array), other
    // values their description; values without one are left out.
    static Dict makeJSONSafe(const AnyDictionary& dictionary);

private:
    std::shared_ptr<ModelContext> modelContext_;
};

} // namespace kiplo
