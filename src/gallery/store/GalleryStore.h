#pragma once
// The gallery store: Photo records in one SQLite file (<documents>/Gallery.sqlite), table
// "Photo" with one column per persisted property, the row id as the record's stored identity and
// the schema version in PRAGMA user_version. A file that is not a gallery store is reported and
// left untouched.
//
// GalleryStore is the container; ModelContext is a unit of work over its own connection
// (insert, delete, save as one transaction, rollback, fetches). A context is used on one thread
// at a time. The store's main context lives on the main thread, saves its own changes
// automatically and, after any other context of the process commits to the same file, refreshes
// its records in place (each changed property is announced) and re-evaluates its live queries.
// The capture code opens a store and a context of its own per call, on a worker.
//
// The first time a file is opened in a run, records still marked as processing (their run ended
// before the processed image was stored) lose the mark, one log line each.

#include "gallery/store/Photo.h"
#include "platform/Cancellable.h"
#include "platform/Expected.h"
#include "platform/Signal.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiplo {

class PhotoQuery;
namespace gallery {
struct StoreCommit;
}

// A failure of the store: the SQLite message (or our own) and the SQLite result code.
struct StoreError {
    std::string description;
    int code = 0;
    bool operator==(const StoreError&) const = default;
};

class GalleryStore : public std::enable_shared_from_this<GalleryStore> {
public:
    static constexpr int kSchemaVersion = 1;

    // <documents>/Gallery.sqlite
    static QString defaultPath();
    // Opens the store file, creating it (and its folder) when missing.
    static Expected<std::shared_ptr<GalleryStore>, StoreError> open(const QString& path = defaultPath());

    ~GalleryStore();
    GalleryStore(const GalleryStore&) = delete;
    GalleryStore& operator=(const GalleryStore&) = delete;

    // The absolute path of the store file.
    const std::string& path() const { return path_; }

    // The main-thread context, made on first use: call on the main thread only.
    std::shared_ptr<ModelContext> mainContext();
    // A new context with a connection of its own (autosave off).
    std::shared_ptr<ModelContext> makeContext();

    // Milliseconds the connections wait for another writer before failing.
    int busyTimeout() const { return busyTimeoutMs_; }

private:
    struct Token {};

public:
    GalleryStore(Token, std::string path);

private:
    std::string path_;
    int busyTimeoutMs_ = 5000;
    std::shared_ptr<ModelContext> mainContext_;
};

class ModelContext : public std::enable_shared_from_this<ModelContext> {
public:
    enum class Affinity { mainThread, anyOneThread };

    ~ModelContext();
    ModelContext(const ModelContext&) = delete;
    ModelContext& operator=(const ModelContext&) = delete;

    // The file of the container that made the context.
    const std::string& storePath() const { return path_; }
    Affinity affinity() const { return affinity_; }

    // Runs `work` on the context's thread: the main queue for the main context (inline when
    // already there), the calling thread otherwise.
    void perform(std::function<void()> work);

    // Adds a new record (one that belongs to no context); saved by the next save().
    void insert(const std::shared_ptr<Photo>& photo);
    // Deletes a record of this context; an unsaved insertion is simply dropped.
    void remove(const std::shared_ptr<Photo>& photo);
    bool hasChanges() const;
    // Writes every pending insertion, change and deletion in one transaction. On failure
    // nothing is written and the changes stay pending.
    Expected<void, StoreError> save();
    // Drops the pending work: insertions are forgotten, changed records take their stored
    // values back (announced), deletions are called off.
    void rollback();

    // Saves on the main queue after each change (the main context starts with it on; other
    // contexts ignore it).
    void setAutosaveEnabled(bool enabled);
    bool autosaveEnabled() const { return autosave_; }

    // The first record with this id (pending insertions included); null when there is none.
    Expected<std::shared_ptr<Photo>, StoreError> fetch(const QUuid& id);
    // Every record, newest first (by creation date, then most recently stored), with pending
    // insertions and without pending deletions.
    Expected<std::vector<std::shared_ptr<Photo>>, StoreError> fetchAll();
    // The number of stored records.
    Expected<std::int64_t, StoreError> fetchCount();

    // A live query of every record, newest first, re-evaluated after each change of this
    // context and each merged commit of another.
    std::shared_ptr<PhotoQuery> makePhotoQuery();

private:
    friend class GalleryStore;
    friend class Photo;
    struct Connection;
    struct Token {};

public:
    ModelContext(Token, const std::shared_ptr<GalleryStore>& store, Affinity affinity);

private:
    void recordDidChange(Photo& photo, Photo::Property property);
    void scheduleAutosave();
    void merge(const gallery::StoreCommit& commit);
    void reevaluateQueries();
    std::shared_ptr<Photo> registered(std::int64_t row);
    std::shared_ptr<Photo> materialise(std::int64_t row, const Photo::Fields& fields);
    Connection* connection(StoreError* error);
    bool isPending(const Photo& photo) const;
    std::vector<std::shared_ptr<Photo>> orderedWithPending(std::vector<std::shared_ptr<Photo>> stored) const;
    Expected<std::vector<std::int64_t>, StoreError> orderedRows();
    friend class PhotoQuery;

    std::string path_;
    int busyTimeoutMs_;
    std::uint64_t serial_;
    Affinity affinity_;
    std::unique_ptr<Connection> connection_;
    std::unordered_map<std::int64_t, std::weak_ptr<Photo>> registry_; // saved records by row
    std::vector<std::shared_ptr<Photo>> inserted_;
    std::vector<std::shared_ptr<Photo>> updated_;
    std::vector<std::shared_ptr<Photo>> deleted_;
    std::vector<std::weak_ptr<PhotoQuery>> queries_;
    Cancellable commitSubscription_;
    bool autosave_ = false;
    bool autosaveScheduled_ = false;
};

// The result of a live query. Read and observed on its context's thread.
class PhotoQuery {
public:
    const std::vector<std::shared_ptr<Photo>>& photos() const { return photos_; }
    // Called after each re-evaluation that changed the list (members or order).
    Cancellable onChange(std::function<void()> fn) { return changed_.connect(std::move(fn)); }
    // Re-reads the list now.
    void refresh();

private:
    friend class ModelContext;
    explicit PhotoQuery(std::shared_ptr<ModelContext> context) : context_(std::move(context)) {}
    std::shared_ptr<ModelContext> context_;
    std::vector<std::shared_ptr<Photo>> photos_;
    Signal<> changed_;
};

} // namespace kiplo
