/*
 * Keeps a photo record's values in one Fields struct and announces changes to them. The setters
 * write a value and pass through didSet, which tells the owning context before the observers.
 * Values that arrive from the store take replaceFields instead, which reaches the observers
 * without telling the context. Metadata is held as JSON text; its decoded form is a cache built on
 * first request and dropped when setExifDictionary or replaceFields changes the text.
 */
#include "gallery/store/Photo.h"

#include "gallery/store/ExifJson.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/store/GalleryStore.h"
#include "platform/Log.h"

#include <functional>

namespace kiplo {

std::string uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

Photo::Photo(std::string imageFileName, std::string thumbnailFileName, std::optional<std::string> originalFileName,
             QDateTime createdDate)
{
    fields_.id = QUuid::createUuid();
    fields_.imageFileName = std::move(imageFileName);
    fields_.thumbnailFileName = std::move(thumbnailFileName);
    fields_.originalFileName = std::move(originalFileName);
    fields_.createdDate = std::move(createdDate);
    // Both copies start equal, so a new record shows no property as changed against committed_.
    committed_ = fields_;
}

std::shared_ptr<Photo> Photo::make(std::string imageFileName, std::string thumbnailFileName,
                                   std::optional<std::string> originalFileName, QDateTime createdDate)
{
    return std::make_shared<Photo>(std::move(imageFileName), std::move(thumbnailFileName), std::move(originalFileName),
                                   std::move(createdDate));
}

// The context is told first, so an observer that turns to it finds the write already reported. The
// weak pointer locks to null before insertion and after the context is gone; then only the
// observers hear of the write. Setters do not compare values, so writing the same value again is
// announced too.
void Photo::didSet(Property property)
{
    if (auto context = context_.lock())
        context->recordDidChange(*this, property);
    changed_.fire(property);
}

void Photo::setId(const QUuid& id)
{
    fields_.id = id;
    didSet(Property::id);
}

void Photo::setImageFileName(std::string name)
{
    fields_.imageFileName = std::move(name);
    didSet(Property::imageFileName);
}

void Photo::setThumbnailFileName(std::string name)
{
    fields_.thumbnailFileName = std::move(name);
    didSet(Property::thumbnailFileName);
}

void Photo::setOriginalFileName(std::optional<std::string> name)
{
    fields_.originalFileName = std::move(name);
    didSet(Property::originalFileName);
}

void Photo::setCreatedDate(QDateTime date)
{
    fields_.createdDate = std::move(date);
    didSet(Property::createdDate);
}

void Photo::setEffectRecipe(std::optional<std::string> recipe)
{
    fields_.effectRecipe = std::move(recipe);
    didSet(Property::effectRecipe);
}

void Photo::setIsFavorite(bool favorite)
{
    fields_.isFavorite = favorite;
    didSet(Property::isFavorite);
}

void Photo::setIsProcessing(bool processing)
{
    fields_.isProcessing = processing;
    didSet(Property::isProcessing);
}

void Photo::setExifData(std::optional<Data> data)
{
    fields_.exifData = std::move(data);
    didSet(Property::exifData);
}

// Only a successful decode fills the cache. After a parse failure or a top level that is not an
// object, the next call parses the text again, and a parse failure is logged again.
std::optional<Dict> Photo::exifDictionary()
{
    if (cachedExifDictionary_)
        return cachedExifDictionary_;
    if (!fields_.exifData)
        return std::nullopt;
    auto parsed = gallery::parseJson(*fields_.exifData);
    if (!parsed) {
        log("⚠️ [Photo] Failed to deserialize EXIF data: " + parsed.error());
        return std::nullopt;
    }
    // Refused entries do not fail the decode: the remaining entries are still returned and cached.
    // As the cached path returns earlier, these lines are not logged again for a cached
    // dictionary.
    for (const auto& key : parsed->refused)
        log("⚠️ [Photo] " + uuidText(id()) + ": EXIF entry " + key + " nests deeper than "
            + std::to_string(kJsonNestingLimit) + " levels; left out");
    if (const Dict* dict = parsed->value.asDict()) {
        cachedExifDictionary_ = *dict;
        return cachedExifDictionary_;
    }
    return std::nullopt;
}

void Photo::setExifDictionary(const Dict& dictionary)
{
    auto text = gallery::writeJson(dictionary, true);
    if (!text) {
        log("⚠️ [Photo] Failed to serialize EXIF dictionary: " + text.error());
        return;
    }
    const size_t bytes = text->size();
    // Must come before setExifData: that call notifies observers, and one that reads
    // exifDictionary() from its callback would otherwise get the old dictionary. The new one is
    // not cached here, so the next read decodes the stored text.
    cachedExifDictionary_.reset();
    setExifData(Data(text->begin(), text->end()));
    log("📸 [Photo] EXIF data saved successfully: " + std::to_string(bytes) + " bytes");
}

gpu::PlatformImage Photo::originalImage() const
{
    if (!fields_.originalFileName)
        return {};
    return ImageFileManager::shared().loadOriginal(fields_.originalFileName);
}

Cancellable Photo::observe(std::function<void(Property)> observer) { return changed_.connect(std::move(observer)); }

std::optional<Photo::PersistentIdentifier> Photo::persistentModelID() const
{
    // Row 0 stands for "not saved yet", here as well as in the comparison and the hash below.
    if (row_ == 0)
        return std::nullopt;
    return PersistentIdentifier{storePath_, row_};
}

std::shared_ptr<ModelContext> Photo::modelContext() const { return context_.lock(); }

bool operator==(const Photo& a, const Photo& b)
{
    if (&a == &b)
        return true;
    // Row numbers can repeat between store files, so the path must match too. Testing a.row_
    // against 0 is enough, since the rows must also be equal; two different unsaved records
    // therefore never compare equal.
    return a.row_ != 0 && a.row_ == b.row_ && a.storePath_ == b.storePath_;
}

// Follows operator==: an unsaved record hashes by address, a saved one by row and store path, so
// equal records hash alike. The hash changes when the first save assigns the row, so a record must
// not sit in a hashed container across that save.
std::size_t Photo::hashValue() const
{
    if (row_ == 0)
        return std::hash<const void*>()(this);
    return std::hash<std::int64_t>()(row_) ^ (std::hash<std::string>()(storePath_) << 1);
}

// A new Property needs a case here and in copyProperty, and a higher kPropertyCount. Without its
// case it would compare as unchanged, and replaceFields would skip it.
bool Photo::differs(const Fields& a, const Fields& b, Property p)
{
    switch (p) {
    case Property::id: return a.id != b.id;
    case Property::imageFileName: return a.imageFileName != b.imageFileName;
    case Property::thumbnailFileName: return a.thumbnailFileName != b.thumbnailFileName;
    case Property::originalFileName: return a.originalFileName != b.originalFileName;
    case Property::createdDate: return a.createdDate != b.createdDate;
    case Property::effectRecipe: return a.effectRecipe != b.effectRecipe;
    case Property::isFavorite: return a.isFavorite != b.isFavorite;
    case Property::isProcessing: return a.isProcessing != b.isProcessing;
    case Property::exifData: return a.exifData != b.exifData;
    }
    return false;
}

void Photo::copyProperty(Fields& to, const Fields& from, Property p)
{
    switch (p) {
    case Property::id: to.id = from.id; break;
    case Property::imageFileName: to.imageFileName = from.imageFileName; break;
    case Property::thumbnailFileName: to.thumbnailFileName = from.thumbnailFileName; break;
    case Property::originalFileName: to.originalFileName = from.originalFileName; break;
    case Property::createdDate: to.createdDate = from.createdDate; break;
    case Property::effectRecipe: to.effectRecipe = from.effectRecipe; break;
    case Property::isFavorite: to.isFavorite = from.isFavorite; break;
    case Property::isProcessing: to.isProcessing = from.isProcessing; break;
    case Property::exifData: to.exifData = from.exifData; break;
    }
}

// Bit i of keepMask protects Property(i): with a mask of 64 (bit 6), isFavorite keeps its present
// value and the others are taken from `fields`. Neither committed_ nor dirty_ is touched here.
void Photo::replaceFields(const Fields& fields, std::uint32_t keepMask)
{
    std::vector<Property> changed;
    for (int i = 0; i < kPropertyCount; ++i) {
        const auto p = Property(i);
        if (keepMask & (1u << i))
            continue;
        if (differs(fields_, fields, p)) {
            copyProperty(fields_, fields, p);
            changed.push_back(p);
        }
    }
    // A second pass, so that all values are in place before the first observer runs. It fires the
    // signal directly, because didSet would report the values to the context as new writes.
    for (Property p : changed) {
        if (p == Property::exifData)
            cachedExifDictionary_.reset();
        changed_.fire(p);
    }
}

} // namespace kiplo
