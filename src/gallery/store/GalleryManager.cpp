/*
 * Writes a photo's image files and creates or updates the record that names them. File work runs
 * on a background queue; record work then runs through the model context's perform(). Files are
 * written before the record is saved, and a step that fails deletes the files written so far,
 * while settle() is called on new files once the record holding them is saved. A photo can be
 * stored in two stages, first the original marked as processing and later the processed files, or
 * in one go with its metadata. Metadata passes through makeJSONSafe(), which recurses through the
 * helpers at the top.
 */
#include "gallery/store/GalleryManager.h"

#include "gallery/store/ExifJson.h"
#include "gallery/store/ImageFileManager.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QByteArray>

namespace kiplo {

namespace {

// A record's date: the moment its photo was taken when known, else now (UTC).
QDateTime dateOfRecord(const std::optional<QDateTime>& taken)
{
    // An invalid date is treated like a missing one.
    return taken && taken->isValid() ? taken->toUTC() : QDateTime::currentDateTimeUtc();
}

constexpr size_t kLargestEncodedData = 10000; // bytes; larger data is not written as text
constexpr const char* kGPSDictionary = "{GPS}";
constexpr const char* kFilmRollCustomData = "FilmRollCustomData";

std::string isoText(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate).toStdString(); }

std::string base64(const Data& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())).toBase64().toStdString();
}

// Declared ahead because the two functions recurse into each other: safeValue() calls
// safeElement() for array members, which gets back to safeValue() through makeJSONSafe().
std::optional<Value> safeElement(const AnyValue& value);

// Converts the value of a dictionary key. No result means that the caller leaves the key out.
std::optional<Value> safeValue(const AnyValue& value)
{
    return std::visit(
        [&](const auto& v) -> std::optional<Value> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>
                          || std::is_same_v<T, double>) {
                return Value(v);
            } else if constexpr (std::is_arithmetic_v<T>) {
                // Floats and integers of the other widths become doubles, so a 32-bit 7 is stored
                // as 7.0. A 64-bit unsigned value above 2^53 may be rounded.
                return Value(double(v));
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                return Value(isoText(v));
            } else if constexpr (std::is_same_v<T, Data>) {
                // The limit is exclusive: 9999 bytes are encoded, while 10000 are dropped together
                // with their key.
                if (v.size() < kLargestEncodedData)
                    return Value(base64(v));
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, AnyArray>) {
                Array out;
                // Elements without a safe form are skipped, so those after them move up and the
                // array gets shorter.
                for (const auto& element : v)
                    if (auto e = safeElement(element))
                        out.push_back(std::move(*e));
                return Value(std::move(out));
            } else if constexpr (std::is_same_v<T, AnyDictionary>) {
                return std::optional<Value>(std::in_place, GalleryManager::makeJSONSafe(v));
            } else {
                // Described and opaque values end here; the first give their text, the second
                // nothing.
                if (auto text = value.description())
                    return Value(std::move(*text));
                return std::nullopt;
            }
        },
        value.storage());
}

// Converts a member of an array, by rules that differ from safeValue(): 64-bit integers also
// become doubles, a nested array becomes its text, and large data becomes its description instead
// of being dropped. An array holding 1 and the array [1, 2] comes out as 1.0 and the string "[1,
// 2]".
std::optional<Value> safeElement(const AnyValue& value)
{
    return std::visit(
        [&](const auto& v) -> std::optional<Value> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, AnyDictionary>) {
                return std::optional<Value>(std::in_place, GalleryManager::makeJSONSafe(v));
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                return Value(v);
            } else if constexpr (std::is_arithmetic_v<T>) {
                return Value(double(v));
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                return Value(isoText(v));
            } else {
                // Data at or over the limit falls through to the description, for example "20000
                // bytes".
                if constexpr (std::is_same_v<T, Data>)
                    if (v.size() < kLargestEncodedData)
                        return Value(base64(v));
                if (auto text = value.description())
                    return Value(std::move(*text));
                return std::nullopt;
            }
        },
        value.storage());
}

// Takes both Dict and AnyDictionary, and lists the keys without their values.
template <class Map>
std::string keyList(const Map& map)
{
    std::string out = "[";
    bool first = true;
    for (const auto& entry : map) {
        out += (first ? "\"" : ", \"") + entry.first + "\"";
        first = false;
    }
    return out + "]";
}

// A coordinate for the log, to 0.01° (about a kilometre): enough to see that a position is
// there without writing where the user was.
std::string roughCoordinate(const Value& v)
{
    // 48.8584 is logged as 48.86.
    if (auto d = v.toDouble())
        return QString::number(*d, 'f', 2).toStdString();
    return v.describe();
}

// Skips absent names, so callers can pass optional files such as a missing original or thumbnail
// without checking.
void deleteAll(std::initializer_list<std::optional<std::string>> names)
{
    for (const auto& name : names)
        if (name)
            ImageFileManager::shared().deleteFiles(name);
}

DispatchQueue& pool() { return DispatchQueue::global(QoS::defaultQoS); }

// Turns a failed save into "no file", for files a photo can do without; the reason is lost here.
std::optional<std::string> nameOf(const ImageFileManager::Saved& saved)
{
    return saved ? std::optional<std::string>(*saved) : std::nullopt;
}

} // namespace

std::string describe(GalleryError error)
{
    switch (error) {
    case GalleryError::imageDataConversionFailed: return "Failed to convert image to data";
    case GalleryError::photoNotFound: return "Photo not found";
    }
    return {};
}

GalleryFailure failureOf(const ImageFileManager::SaveError& error)
{
    // An encoding failure means that the image itself could not be turned into data. Other kinds
    // are reported as a store error that carries the reason.
    if (error.kind == ImageFileManager::SaveError::Kind::encoding)
        return GalleryError::imageDataConversionFailed;
    return StoreError{"The photo's file cannot be written: " + error.reason, 0};
}

std::string describe(const GalleryFailure& failure)
{
    if (const auto* e = std::get_if<GalleryError>(&failure))
        return describe(*e);
    return std::get<StoreError>(failure).description;
}

GalleryManager::GalleryManager(std::shared_ptr<ModelContext> modelContext) : modelContext_(std::move(modelContext)) {}

// Keys whose value has no safe form are missing from the result, so it can be smaller than the
// input or empty. Nested dictionaries come back through here by way of safeValue().
Dict GalleryManager::makeJSONSafe(const AnyDictionary& dictionary)
{
    Dict out;
    for (const auto& [key, value] : dictionary)
        if (auto safe = safeValue(value))
            out.emplace(key, std::move(*safe));
    return out;
}

// First stage of a two-stage save: stores the original as display image, thumbnail and original,
// and marks the record as processing. The completion runs on the background queue when a file
// fails, and inside the context's perform() otherwise, so callers must not count on one thread.
void GalleryManager::saveOriginalFast(gpu::PlatformImage image, std::optional<std::string> effectRecipe,
                                      std::optional<AnyDictionary> metadata,
                                      Completion<std::shared_ptr<Photo>> completion, std::optional<QUuid> id,
                                      std::function<QByteArray()> originalJpeg, std::optional<QDateTime> taken)
{
    // Taken before the work is queued, so time spent waiting does not shift the date of a photo
    // without a known one.
    const QDateTime created = dateOfRecord(taken);
    pool().async([context = modelContext_, image = std::move(image), effectRecipe = std::move(effectRecipe),
                  metadata = std::move(metadata), completion = std::move(completion), id,
                  originalJpeg = std::move(originalJpeg), created] {
        log("📸 [GalleryManager] Saving original image only (fast save)...");
        auto& files = ImageFileManager::shared();
        const auto fail = [&](const ImageFileManager::SaveError& error,
                              std::initializer_list<std::optional<std::string>> written) {
            // The files go first, so they have been deleted by the time the caller hears of the
            // failure.
            deleteAll(written);
            completion(unexpected(failureOf(error)));
        };
        // The thumbnail while the original's JPEG is being made elsewhere.
        const QByteArray thumbnail = ImageFileManager::thumbnailData(image);
        // The call may wait for an encoder running elsewhere. An empty result is not an error: the
        // image is then encoded here.
        const QByteArray jpeg = originalJpeg ? originalJpeg() : QByteArray();
        const auto imageName = jpeg.isEmpty() ? files.saveImage(image, 0.95) : files.saveImageData(jpeg);
        if (!imageName)
            return fail(imageName.error(), {});
        // The thumbnail is saved with the image's name as an argument, so the image has to be
        // written first.
        const auto thumbnailName = files.saveThumbnailData(thumbnail, *imageName);
        if (!thumbnailName)
            return fail(thumbnailName.error(), {*imageName});
        // Given bytes are the display image's too: the original is the same file.
        const auto originalName = jpeg.isEmpty() ? files.saveOriginal(image, 0.99) : files.saveOriginalAs(*imageName, jpeg, 0.99);
        if (!originalName)
            return fail(originalName.error(), {*imageName, *thumbnailName});
        // Converted here rather than inside perform(), which keeps the work on the context short.
        std::optional<Dict> safe;
        if (metadata)
            safe = makeJSONSafe(*metadata);

        context->perform([=] {
            auto photo = Photo::make(*imageName, *thumbnailName, *originalName, created);
            // Without a usable id the record keeps the one it was made with.
            if (id && !id->isNull())
                photo->setId(*id);
            photo->setEffectRecipe(effectRecipe);
            // Stays set until updateWithProcessedFiles() clears it after the second stage.
            photo->setIsProcessing(true);
            if (safe)
                photo->setExifDictionary(*safe);
            context->insert(photo);
            // A failed save undoes both halves: the record leaves the context and its three files
            // are deleted, so neither is left without the other.
            if (auto saved = context->save(); !saved) {
                context->remove(photo);
                deleteAll({*imageName, *thumbnailName, *originalName});
                return completion(unexpected(GalleryFailure(saved.error())));
            }
            // Comes after the save because until then the failure branch may still delete these
            // files.
            ImageFileManager::settle({*imageName, *thumbnailName, *originalName});
            log("✅ [GalleryManager] Original photo saved with ID: " + uuidText(photo->id()) + " (isProcessing: true)");
            completion(photo);
        });
    });
}

// Writes the files and does not touch the record. The caller must pass the result either to
// updateWithProcessedFiles() or to deleteFiles(), or the files stay behind with no record naming
// them.
GalleryManager::Result<GalleryManager::ProcessedFiles>
GalleryManager::writeProcessedFiles(const gpu::PlatformImage& image, const std::function<QByteArray()>& processedJpeg)
{
    auto& files = ImageFileManager::shared();
    // The thumbnail while the image's JPEG is being made elsewhere.
    const QByteArray thumbnail = ImageFileManager::thumbnailData(image);
    const QByteArray jpeg = processedJpeg ? processedJpeg() : QByteArray();
    const auto imageName = jpeg.isEmpty() ? files.saveImage(image, 0.99) : files.saveImageData(jpeg);
    if (!imageName)
        return unexpected(failureOf(imageName.error()));
    // A failed thumbnail does not fail the whole step. The name stays empty, and the record then
    // keeps its old thumbnail.
    return ProcessedFiles{*imageName, nameOf(files.saveThumbnailData(thumbnail, *imageName))};
}

void GalleryManager::deleteFiles(const ProcessedFiles& files)
{
    deleteAll({files.image, files.thumbnail});
    ImageFileManager::settle({files.image, files.thumbnail});
}

// Second stage in one call: writes the processed files on the background queue and hands them to
// updateWithProcessedFiles().
void GalleryManager::updateWithProcessedImage(std::shared_ptr<Photo> photo, gpu::PlatformImage processedImage,
                                              Completion<void> completion, std::function<QByteArray()> processedJpeg)
{
    // Copies the manager into the task, and with it the shared pointer to the context, so the task
    // does not depend on the caller's object still existing.
    pool().async([self = *this, photo = std::move(photo), image = std::move(processedImage),
                  completion = std::move(completion), processedJpeg = std::move(processedJpeg)]() mutable {
        log("📸 [GalleryManager] Updating photo with processed image...");
        // Checked before anything is written, so there are no files to clean up.
        if (!photo)
            return completion(unexpected(GalleryFailure(GalleryError::photoNotFound)));
        auto files = writeProcessedFiles(image, processedJpeg);
        if (!files)
            return completion(unexpected(files.error()));
        self.updateWithProcessedFiles(std::move(photo), std::move(*files), std::move(completion));
    });
}

// Takes charge of files already on disk: they end up either named by the record or deleted. The
// completion is called in both cases.
void GalleryManager::updateWithProcessedFiles(std::shared_ptr<Photo> photo, ProcessedFiles files, Completion<void> completion)
{
    if (!photo) {
        deleteFiles(files);
        return completion(unexpected(GalleryFailure(GalleryError::photoNotFound)));
    }
    // The record is read and written on its context's thread.
    modelContext_->perform([context = modelContext_, photo = std::move(photo), files = std::move(files),
                            completion = std::move(completion)] {
        // The old names are copied before the setters run; they are needed to restore the record
        // if the save fails, and to delete the old files if it succeeds.
        const std::string oldImage = photo->imageFileName();
        const std::string oldThumbnail = photo->thumbnailFileName();
        const bool wasProcessing = photo->isProcessing();
        // Without a new thumbnail the old one stays on the record, and the matching check after
        // the save keeps its file from being deleted.
        if (files.thumbnail)
            photo->setThumbnailFileName(*files.thumbnail);
        photo->setImageFileName(files.image);
        photo->setIsProcessing(false);
        if (auto saved = context->save(); !saved) {
            // The record keeps its files and its mark.
            photo->setThumbnailFileName(oldThumbnail);
            photo->setImageFileName(oldImage);
            photo->setIsProcessing(wasProcessing);
            deleteFiles(files);
            return completion(unexpected(GalleryFailure(saved.error())));
        }
        ImageFileManager::settle({files.image, files.thumbnail});
        // The old files go last. Deleting them before the save would leave a record restored after
        // a failure pointing at files that no longer exist.
        ImageFileManager::shared().deleteFiles(oldImage);
        if (files.thumbnail)
            ImageFileManager::shared().deleteFiles(oldThumbnail);
        log("✅ [GalleryManager] Photo updated with processed image (isProcessing: false)");
        completion({});
    });
}

// Stores a finished photo in one go. The image and its thumbnail are required; the original is
// optional, and failing to write it is logged while the photo is still saved without it. Unlike
// saveOriginalFast(), it does not mark the record as processing.
void GalleryManager::savePhotoWithExif(gpu::PlatformImage processedImage, gpu::PlatformImage originalImage,
                                       std::optional<std::string> effectRecipe, std::optional<AnyDictionary> metadata,
                                       Completion<void> completion, std::optional<QUuid> id,
                                       std::optional<QDateTime> taken)
{
    const QDateTime created = dateOfRecord(taken);
    pool().async([context = modelContext_, image = std::move(processedImage), original = std::move(originalImage),
                  effectRecipe = std::move(effectRecipe), metadata = std::move(metadata),
                  completion = std::move(completion), id, created] {
        auto& files = ImageFileManager::shared();
        const auto imageName = files.saveImage(image, 0.99);
        if (!imageName)
            return completion(unexpected(failureOf(imageName.error())));
        const auto thumbnailName = files.saveThumbnail(image, *imageName);
        if (!thumbnailName) {
            // The image is already on disk and no record will name it, so it is removed before the
            // failure is reported.
            deleteAll({*imageName});
            return completion(unexpected(failureOf(thumbnailName.error())));
        }
        std::optional<std::string> originalName;
        if (!original.isNull()) {
            log("📸 [GalleryManager] Attempting to save original image...");
            const QSizeF size = original.size();
            log("  - Original image dimensions: " + toText(size.width()) + " x " + toText(size.height()));
            originalName = nameOf(files.saveOriginal(original, 0.99));
            log(originalName ? "📸 [GalleryManager] Successfully saved original image"
                             : "📸 [GalleryManager] Failed to save original image");
        } else {
            log("📸 [GalleryManager] No original image provided to save");
        }

        std::optional<Dict> safe;
        if (metadata) {
            safe = makeJSONSafe(*metadata);
            // Looks in the converted dictionary, where a nested GPS dictionary is still a
            // dictionary and its numbers can be read as doubles.
            if (const Value* gps = find(*safe, kGPSDictionary); gps && gps->isDict()) {
                const Dict& dict = *gps->asDict();
                log("📍 [GalleryManager] GPS data found: " + keyList(dict));
                const Value* latitude = find(dict, "Latitude");
                const Value* longitude = find(dict, "Longitude");
                if (latitude && longitude)
                    log("📍 [GalleryManager] Location: " + roughCoordinate(*latitude) + ", "
                        + roughCoordinate(*longitude));
            }
            // The JSON text is made just to log its size. If the dictionary cannot be written as
            // JSON, the line is left out and the save goes on.
            if (auto compact = gallery::writeJson(*safe, false))
                log("📸 [GalleryManager] EXIF data size: " + std::to_string(compact->size()) + " bytes");
        } else {
            log("⚠️ [GalleryManager] No EXIF data provided");
        }

        context->perform([=] {
            auto photo = Photo::make(*imageName, *thumbnailName, originalName, created);
            if (id && !id->isNull())
                photo->setId(*id);
            photo->setEffectRecipe(effectRecipe);
            if (metadata) {
                log("📸 [GalleryManager] Setting EXIF data on Photo model");
                log("  - EXIF keys: " + keyList(*metadata));
                if (auto it = metadata->find(kFilmRollCustomData);
                    it != metadata->end() && it->second.get<AnyDictionary>())
                    log("  - FilmRollCustomData: " + it->second.description().value_or(""));
                // safe has a value whenever metadata has one, since both depend on the same test,
                // so it can be dereferenced here.
                photo->setExifDictionary(*safe);
            } else {
                log("⚠️ [GalleryManager] No EXIF data to set on Photo model");
            }
            context->insert(photo);
            if (auto saved = context->save(); !saved) {
                context->remove(photo);
                // originalName may be empty here, and deleteAll() then passes over it.
                deleteAll({*imageName, *thumbnailName, originalName});
                return completion(unexpected(GalleryFailure(saved.error())));
            }
            ImageFileManager::settle({*imageName, *thumbnailName, originalName});
            completion({});
        });
    });
}

} // namespace kiplo
