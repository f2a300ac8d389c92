#pragma once
// Photo: the persisted record of one photo of the in-app gallery. It names the photo's three
// image files (kept by ImageFileManager), its creation date, effect recipe, favourite and
// processing marks and its metadata as JSON text.
//
// A record is a shared object that belongs to the model context that inserted or fetched it and
// is used on that context's thread. Every write announces the property to the record's
// observers; so does a refresh of a main-thread context after another context's commit. Two
// records are equal when they are the same stored row (the same unsaved object before saving).

#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Signal.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {

class ModelContext;

// The canonical text of a UUID: upper case, 36 characters with hyphens.
std::string uuidText(const QUuid& uuid);

class Photo {
public:
    // The persisted properties, in the stored order of the schema.
    enum class Property { id, imageFileName, thumbnailFileName, originalFileName, createdDate, effectRecipe,
                          isFavorite, isProcessing, exifData };
    static constexpr int kPropertyCount = 9;

    // The stored identity of a saved record: its store file and row.
    struct PersistentIdentifier {
        std::string storePath;
        std::int64_t row = 0;
        bool operator==(const PersistentIdentifier&) const = default;
    };

    // A new record: a fresh id, both marks false, no recipe and no metadata.
    Photo(std::string imageFileName, std::string thumbnailFileName, std::optional<std::string> originalFileName,
          QDateTime createdDate);
    static std::shared_ptr<Photo> make(std::string imageFileName, std::string thumbnailFileName,
                                       std::optional<std::string> originalFileName, QDateTime createdDate);
    Photo(const Photo&) = delete;
    Photo& operator=(const Photo&) = delete;

    const QUuid& id() const { return fields_.id; }
    const std::string& imageFileName() const { return fields_.imageFileName; }
    const std::string& thumbnailFileName() const { return fields_.thumbnailFileName; }
    const std::optional<std::string>& originalFileName() const { return fields_.originalFileName; }
    const QDateTime& createdDate() const { return fields_.createdDate; }
    const std::optional<std::string>& effectRecipe() const { return fields_.effectRecipe; }
    bool isFavorite() const { return fields_.isFavorite; }
    bool isProcessing() const { return fields_.isProcessing; }
    const std::optional<Data>& exifData() const { return fields_.exifData; }

    void setId(const QUuid& id);
    void setImageFileName(std::string name);
    void setThumbnailFileName(std::string name);
    void setOriginalFileName(std::optional<std::string> name);
    void setCreatedDate(QDateTime date);
    void setEffectRecipe(std::optional<std::string> recipe);
    void setIsFavorite(bool favorite);
    void setIsProcessing(bool processing);
    // Assigning the text directly leaves an earlier decoded dictionary in the cache.
    void setExifData(std::optional<Data> data);

    // The metadata decoded from exifData, once; absent without metadata, for text that is not
    // JSON (logged) or whose top level is not an object (silent).
    std::optional<Dict> exifDictionary();
    // Stores `dictionary` as pretty-printed JSON text and clears the cache. A value JSON cannot
    // hold (binary data, a number that is not finite, text that is not UTF-8) is logged and
    // nothing changes.
    void setExifDictionary(const Dict& dictionary);

    // The unprocessed original read from the Originals folder (read anew at every call);
    // empty without an original file name or when the file cannot be read.
    gpu::PlatformImage originalImage() const;

    // Called with each property that is written or refreshed, on the thread that changed it.
    Cancellable observe(std::function<void(Property)> observer);

    // The stored identity; empty before the record is first saved.
    std::optional<PersistentIdentifier> persistentModelID() const;
    // The context that holds the record (null when not inserted or after its context is gone).
    std::shared_ptr<ModelContext> modelContext() const;
    // True once a saved deletion removed the record from its store.
    bool isDeleted() const { return deleted_; }

    friend bool operator==(const Photo& a, const Photo& b);
    // Hash of the identity (stable once the record is saved).
    std::size_t hashValue() const;

    // The persisted values of a record (the store reads and writes them as one).
    struct Fields {
        QUuid id;
        std::string imageFileName;
        std::string thumbnailFileName;
        std::optional<std::string> originalFileName;
        QDateTime createdDate;
        std::optional<std::string> effectRecipe;
        bool isFavorite = false;
        bool isProcessing = false;
        std::optional<Data> exifData;
        bool operator==(const Fields&) const = default;
    };

private:
    friend class ModelContext;

    // Reports a write: the owning context records it, then the observers hear of it.
    void didSet(Property property);
    // Replaces the stored values (refresh or rollback), announcing each property that changed.
    void replaceFields(const Fields& fields, std::uint32_t keepMask);
    static bool differs(const Fields& a, const Fields& b, Property p);
    static void copyProperty(Fields& to, const Fields& from, Property p);

    Fields fields_;
    Fields committed_; // the values last read from or written to the store
    std::int64_t row_ = 0;
    std::string storePath_;
    std::uint32_t dirty_ = 0; // one bit per Property changed since committed_
    bool deleted_ = false;
    std::weak_ptr<ModelContext> context_;
    std::optional<Dict> cachedExifDictionary_;
    Signal<Property> changed_;
};

} // namespace kiplo

template <>
struct std::hash<kiplo::Photo> {
    std::size_t operator()(const kiplo::Photo& p) const { return p.hashValue(); }
};
