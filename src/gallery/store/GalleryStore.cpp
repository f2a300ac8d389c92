/*
 * Keeps photo records in a SQLite file and hands them to the program as live objects.
 * GalleryStore::open prepares the file once; after that each ModelContext reads and writes through
 * its own connection, opened on first use. A context collects inserts, changes and deletions in
 * three lists, and save() writes them in one transaction. The commit is then posted by file path
 * and row number, and the main context merges it on the main thread. After changes, a context
 * refreshes its PhotoQuery lists. A context has no lock of its own, so its calls must stay on one
 * thread.
 */
#include "gallery/store/GalleryStore.h"

#include "gallery/store/ImageFileManager.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace kiplo {

namespace gallery {

// One committed transaction of a context, as other contexts of the process learn of it.
struct StoreCommit {
    // The canonical path of the store file. It is the key under which subscribers are found, so it
    // must match theirs character for character.
    std::string path;
    // Serial number of the context that saved, by which that context recognises and skips its own
    // commit.
    std::uint64_t source = 0;
    std::vector<std::int64_t> changedRows; // inserted or updated
    std::vector<std::int64_t> deletedRows;
};

} // namespace gallery

namespace {

using gallery::StoreCommit;

// Column names in the order of Photo::Property.
constexpr const char* kColumnNames[Photo::kPropertyCount] = {
    "id", "imageFileName", "thumbnailFileName", "originalFileName", "createdDate", "effectRecipe",
    "isFavorite", "isProcessing", "exifData"};
// Must list the same names in the same order as kColumnNames: save() binds values by position and
// readFields reads them by position, so a swapped pair would put data in the wrong column without
// an SQL error.
constexpr const char* kColumns =
    "id, imageFileName, thumbnailFileName, originalFileName, createdDate, effectRecipe, isFavorite, isProcessing, exifData";

constexpr const char* kSchema = R"sql(
CREATE TABLE Photo (
    id                TEXT NOT NULL,
    imageFileName     TEXT NOT NULL,
    thumbnailFileName TEXT NOT NULL,
    originalFileName  TEXT,
    createdDate       INTEGER NOT NULL,
    effectRecipe      TEXT,
    isFavorite        INTEGER NOT NULL DEFAULT 0,
    isProcessing      INTEGER NOT NULL DEFAULT 0,
    exifData          BLOB
);
CREATE INDEX Photo_byCreatedDate ON Photo (createdDate);
CREATE INDEX Photo_byId ON Photo (id);
PRAGMA user_version = 1;
)sql";

// The process's view of the store files: who hears of commits, and which files were opened in
// this run.
class StoreRegistry {
public:
    Cancellable subscribe(const std::string& path, std::function<void(const StoreCommit&)> fn)
    {
        // The lock covers both finding the signal and connecting to it. The signal is made by the
        // first subscriber to a path, so post() finds nothing for a path no one has subscribed to.
        std::lock_guard lock(mutex_);
        auto& signal = signals_[path];
        if (!signal)
            signal = std::make_shared<Signal<const StoreCommit&>>();
        return signal->connect(std::move(fn));
    }

    void post(const StoreCommit& commit)
    {
        // The signal is fetched under the lock but fired outside it. A subscriber may therefore
        // call back into the registry without deadlocking on the mutex, and the shared pointer
        // keeps the signal alive meanwhile.
        std::shared_ptr<Signal<const StoreCommit&>> signal;
        {
            std::lock_guard lock(mutex_);
            if (auto it = signals_.find(commit.path); it != signals_.end())
                signal = it->second;
        }
        if (signal)
            signal->fire(commit);
    }

    // True the first time a file is named in this run.
    bool firstOpening(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        return opened_.insert(path).second;
    }

private:
    // Guards both containers below; contexts on different threads post and subscribe through the
    // same registry.
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Signal<const StoreCommit&>>> signals_;
    std::set<std::string> opened_;
};

StoreRegistry& registry()
{
    static SharedInstance<StoreRegistry> instance;
    return instance.get();
}

// Serials start at 1, so 0, the default of StoreCommit::source, matches no context. The counter is
// atomic because contexts may be made on several threads at once.
std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

// Why the store at `path` cannot be written, in the system's words: its folder (where SQLite
// makes its journal and shared-memory files) or the file itself refused ("Read-only file
// system"). Empty when both can be written.
std::string writeProblem(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // Creating a file needs both write and search permission on the folder. ENOENT is passed over,
    // since a missing path is not a refusal to write and SQLite's own error describes it better.
    if (::access(folder.constData(), W_OK | X_OK) != 0 && errno != ENOENT)
        return std::strerror(errno);
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    if (::access(file.constData(), W_OK) != 0 && errno != ENOENT)
        return std::strerror(errno);
    return {};
}

// The system's reason for SQLite's last failure on `handle` with the store at `path`, when a
// system call failed.
std::string systemReason(sqlite3* handle, int code, const std::string& path)
{
    // An extended SQLite code carries its primary code in the low byte: SQLITE_IOERR_WRITE is 778
    // (0x30A), and 778 & 0xFF gives 10, SQLITE_IOERR. Only the four primary codes tested next go
    // on to the search for a system reason.
    const int primary = code & 0xFF;
    if (!handle || (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR && primary != SQLITE_FULL
                    && primary != SQLITE_READONLY))
        return {};
    // SQLite's last system error is often a lesser one that followed the cause: on a read-only
    // file system it retries its journal files read-only and keeps "No such file or directory".
    if (primary != SQLITE_FULL && !path.empty())
        if (std::string problem = writeProblem(path); !problem.empty())
            return problem;
    // Reached when both the folder and the file accept writing, or for a full disk, where the
    // permission check is skipped because it could not explain the failure.
    int error = sqlite3_system_errno(handle);
    // SQLite keeps no system error for a full disk; on this system "full" has one cause.
    if (error == 0 && primary == SQLITE_FULL)
        error = ENOSPC;
    return error != 0 ? std::string(std::strerror(error)) : std::string();
}

// SQLite's message, with the system's reason where one exists ("unable to open database file:
// Permission denied").
StoreError storeError(const std::exception& e, sqlite3* handle = nullptr, const std::string& path = {})
{
    // Exceptions that do not come from SQLite are reported with their own text and code 0.
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e);
    if (!sqlite)
        return {e.what(), 0};
    const std::string reason = systemReason(handle, sqlite->getErrorCode(), path);
    return {std::string(sqlite->what()) + (reason.empty() ? "" : ": " + reason), sqlite->getErrorCode()};
}

// A connection that could not be made: SQLite's message with the system's reason, found by
// opening the file once more the same way.
StoreError openingError(const std::exception& e, const std::string& path, int flags)
{
    // SQLite usually hands back a handle even when opening fails, because the error is read from
    // it, so the probe is closed in either case; closing a null handle does nothing. If the second
    // attempt succeeds, the cause has gone, and a null handle is passed on so that no system
    // reason is added.
    sqlite3* probe = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &probe, flags, nullptr);
    StoreError error = storeError(e, code != SQLITE_OK ? probe : nullptr, path);
    sqlite3_close(probe);
    return error;
}

// Reads one record whose id column stands at index `first`: 1 when the query selects rowid before
// kColumns, 0 when it selects kColumns alone. NULL columns leave their optional fields unset.
Photo::Fields readFields(SQLite::Statement& q, int first)
{
    Photo::Fields f;
    f.id = QUuid::fromString(QString::fromStdString(q.getColumn(first).getString()));
    f.imageFileName = q.getColumn(first + 1).getString();
    f.thumbnailFileName = q.getColumn(first + 2).getString();
    if (!q.getColumn(first + 3).isNull())
        f.originalFileName = q.getColumn(first + 3).getString();
    // The stored number is an instant without a time zone, so a date saved in local time comes
    // back as the same instant in UTC.
    f.createdDate = QDateTime::fromMSecsSinceEpoch(q.getColumn(first + 4).getInt64(), QTimeZone::utc());
    if (!q.getColumn(first + 5).isNull())
        f.effectRecipe = q.getColumn(first + 5).getString();
    f.isFavorite = q.getColumn(first + 6).getInt64() != 0;
    f.isProcessing = q.getColumn(first + 7).getInt64() != 0;
    if (const auto column = q.getColumn(first + 8); !column.isNull()) {
        // SQLite's blob pointer is valid only until the statement moves on or is reset, so the
        // bytes are taken into the record here.
        const auto* bytes = static_cast<const std::uint8_t*>(column.getBlob());
        f.exifData = Data(bytes, bytes + column.getBytes());
    }
    return f;
}

// An absent text is bound as NULL, which readFields turns back into an unset optional; an empty
// string stays distinct from it.
void bindText(SQLite::Statement& q, int index, const std::optional<std::string>& text)
{
    if (text)
        q.bind(index, *text);
    else
        q.bind(index);
}

// The writing counterpart of readFields, shared by INSERT and UPDATE in save(). `index` is the SQL
// parameter number, which starts at 1, while Photo::Property starts at 0. A new property needs a
// case here, a read in readFields, and a place in both column lists and the schema.
void bindProperty(SQLite::Statement& q, int index, const Photo::Fields& f, Photo::Property p)
{
    switch (p) {
    case Photo::Property::id: q.bind(index, uuidText(f.id)); break;
    case Photo::Property::imageFileName: q.bind(index, f.imageFileName); break;
    case Photo::Property::thumbnailFileName: q.bind(index, f.thumbnailFileName); break;
    case Photo::Property::originalFileName: bindText(q, index, f.originalFileName); break;
    case Photo::Property::createdDate: q.bind(index, static_cast<std::int64_t>(f.createdDate.toMSecsSinceEpoch())); break;
    case Photo::Property::effectRecipe: bindText(q, index, f.effectRecipe); break;
    case Photo::Property::isFavorite: q.bind(index, f.isFavorite ? 1 : 0); break;
    case Photo::Property::isProcessing: q.bind(index, f.isProcessing ? 1 : 0); break;
    case Photo::Property::exifData:
        if (f.exifData)
            q.bind(index, f.exifData->data(), int(f.exifData->size()));
        else
            q.bind(index);
        break;
    }
}

// Checks that the file holds a gallery store, creating the schema in an empty file (`created`
// says so).
std::optional<StoreError> prepareSchema(SQLite::Database& db, const std::string& path, bool& created)
{
    // The first read fails on a file that is not a database; SQLite leaves it as it is.
    int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version == 0) {
        // The version was read without a lock, so another process may have created the schema
        // since. IMMEDIATE takes the write lock at once, and the second read under it decides who
        // creates the tables.
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        version = db.execAndGet("PRAGMA user_version").getInt();
        if (version == 0) {
            // Version 0 is also what an unrelated database usually reports, so a file that already
            // has tables is refused. Returning here destroys the transaction, which rolls back,
            // and the file keeps its contents.
            if (db.execAndGet("SELECT count(*) FROM sqlite_master").getInt() > 0)
                return StoreError{"The file is a database of another kind, not a gallery store: " + path, 0};
            db.exec(kSchema);
            version = GalleryStore::kSchemaVersion;
            created = true;
        }
        tx.commit();
    }
    // Refused before any write, as a later schema may have rules this code does not know. A lower
    // version other than 0 passes on to the column check.
    if (version > GalleryStore::kSchemaVersion)
        return StoreError{"The gallery store was written by a newer version (schema " + std::to_string(version)
                              + "): " + path,
                          0};
    // Column 1 of table_info is the column's name. Extra columns are accepted. Without a Photo
    // table the query yields no rows, and the error then names `id`, the first column looked for.
    std::set<std::string> columns;
    SQLite::Statement info(db, "PRAGMA table_info(Photo)");
    while (info.executeStep())
        columns.insert(info.getColumn(1).getString());
    for (const char* name : kColumnNames)
        if (!columns.count(name))
            return StoreError{"The file is not a gallery store (no Photo." + std::string(name) + "): " + path, 0};
    return std::nullopt;
}

// Records whose run ended before their processed image was stored keep the unprocessed one.
void clearStaleProcessingMarks(SQLite::Database& db)
{
    // The ids are collected before the update because afterwards no row would show which records
    // had been marked; they serve the log. With none found, the store is not written at all.
    std::vector<std::string> ids;
    SQLite::Statement q(db, "SELECT id FROM Photo WHERE isProcessing <> 0 ORDER BY rowid");
    while (q.executeStep())
        ids.push_back(q.getColumn(0).getString());
    if (ids.empty())
        return;
    db.exec("UPDATE Photo SET isProcessing = 0 WHERE isProcessing <> 0");
    for (const auto& id : ids)
        log("⚠️ [GalleryStore] Photo " + id + " was left processing by an earlier run; its mark is cleared");
}

// Removes the files a save cut short by a kill left in the folders beside the store: old enough
// that no save still writes them, held by no save of this process, named by no record. A store
// without records removes nothing (a store file made anew beside older files must not cost them).
void removeLeftoverFiles(SQLite::Database& db, const QString& folder)
{
    // The candidates first, the names after: a save that stores its record meanwhile is named.
    const auto candidates = ImageFileManager::leftovers(folder, ImageFileManager::kLeftoverAge);
    if (candidates.empty())
        return;
    // File names from all three columns together, since one file folder scan covers images,
    // thumbnails and originals alike. originalFileName may be NULL and is then skipped.
    std::set<std::string> named;
    try {
        SQLite::Statement q(db, "SELECT imageFileName, thumbnailFileName, originalFileName FROM Photo");
        while (q.executeStep())
            for (int i = 0; i < 3; ++i)
                if (!q.getColumn(i).isNull())
                    named.insert(q.getColumn(i).getString());
    } catch (const std::exception& e) {
        // A partly read set would make files of living records look unnamed, so a failed read ends
        // the clean-up without removing anything.
        log("⚠️ [GalleryStore] Leftover files are kept: the records cannot be read: " + std::string(e.what()));
        return;
    }
    if (named.empty())
        return;
    for (const auto& file : candidates) {
        // A candidate with an empty name can belong to no record and goes straight to removal.
        if (!file.name.empty() && named.count(file.name))
            continue;
        if (OwnFiles::removeFile(file.path))
            log("🧹 [GalleryStore] Removed " + file.shownPath.toStdString()
                + ", which an interrupted save left and no record names");
        else
            log("⚠️ [GalleryStore] Cannot remove the leftover " + file.shownPath.toStdString() + ": "
                + std::strerror(errno));
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GalleryStore

QString GalleryStore::defaultPath() { return QDir(Paths::documents()).filePath(QStringLiteral("Gallery.sqlite")); }

// Prepares the file in a fixed order: folder, private file, connection, schema check, journal
// mode, then the work of the first opening. The connection made here serves only this preparation
// and closes on return; contexts open their own from the path. Failures of SQLite come back as a
// StoreError instead of an exception.
Expected<std::shared_ptr<GalleryStore>, StoreError> GalleryStore::open(const QString& path)
{
    const QFileInfo info(path);
    if (const QString why = Paths::createFolder(info.absolutePath()); !why.isEmpty())
        return unexpected(StoreError{"Cannot make the folder of the gallery store: " + why.toStdString(), 0});
    std::string canonical;
    const std::string file = info.absoluteFilePath().toStdString();
    const int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    std::unique_ptr<SQLite::Database> opened;
    // A new store is the user's alone: its records hold positions. SQLite's own files (its
    // journal) take the store file's mode.
    const auto unmade = OwnFiles::makePrivateFile(info.absoluteFilePath());
    try {
        // With the timeout of 5000 ms, a lock held by another connection is waited for up to five
        // seconds before SQLite reports the store as busy.
        opened = std::make_unique<SQLite::Database>(file, flags, 5000);
    } catch (const std::exception& e) {
        // No store file could be made: why, rather than the missing file SQLite then reports.
        if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e); unmade && sqlite)
            return unexpected(StoreError{std::string(e.what()) + ": " + unmade->toStdString(), sqlite->getErrorCode()});
        return unexpected(openingError(e, file, flags));
    }
    SQLite::Database& db = *opened;
    try {
        bool created = false;
        if (auto error = prepareSchema(db, file, created))
            return unexpected(*error);
        // Write-ahead logging lets contexts read while another one is writing. It is set after the
        // schema check, because the mode is recorded in the file and a foreign database must not
        // be altered.
        db.exec("PRAGMA journal_mode = WAL");
        // Taken once the file exists, since canonicalFilePath is empty for a missing one. Links
        // are resolved, so two spellings of one path share the same subscribers and the same
        // first-opening mark.
        canonical = QFileInfo(info.absoluteFilePath()).canonicalFilePath().toStdString();
        // Later openings in the same run must skip this: a photo marked as processing may then
        // belong to a capture still under way, and its mark would be cleared too early.
        if (registry().firstOpening(canonical)) {
            clearStaleProcessingMarks(db);
            if (!created)
                removeLeftoverFiles(db, info.absolutePath());
        }
    } catch (const std::exception& e) {
        return unexpected(storeError(e, db.getHandle(), file));
    }
    return std::make_shared<GalleryStore>(Token{}, std::move(canonical));
}

GalleryStore::GalleryStore(Token, std::string path) : path_(std::move(path)) {}

GalleryStore::~GalleryStore() = default;

// Made on the first call and returned again on later ones, so main-thread users share one set of
// record objects. Nothing locks mainContext_, so calls must not overlap. The store must be owned
// by a shared_ptr, as shared_from_this requires.
std::shared_ptr<ModelContext> GalleryStore::mainContext()
{
    if (mainContext_)
        return mainContext_;
    auto context = std::make_shared<ModelContext>(ModelContext::Token{}, shared_from_this(),
                                                  ModelContext::Affinity::mainThread);
    context->autosave_ = true;
    // The subscription is stored in the context itself, so its callback holds the context weakly;
    // a strong pointer would keep the context alive for ever.
    std::weak_ptr<ModelContext> weak = context;
    context->commitSubscription_ =
        registry().subscribe(path_, [weak, self = context->serial_](const StoreCommit& commit) {
            // save() has already brought its own context up to date. The serial was copied into
            // the callback, so this test touches no context state from the saving thread.
            if (commit.source == self)
                return;
            // The callback runs on the thread that saved, while merge() must run on the main
            // thread. The commit is copied because the reference ends with post().
            MainQueue::async([weak, commit] {
                if (auto context = weak.lock())
                    context->merge(commit);
            });
        });
    mainContext_ = context;
    return context;
}

// Each call gives a separate context with its own connection and record objects. It is not
// subscribed to commits, so it sees the saves of others when it fetches, and autosave does not run
// for it.
std::shared_ptr<ModelContext> GalleryStore::makeContext()
{
    return std::make_shared<ModelContext>(ModelContext::Token{}, shared_from_this(), ModelContext::Affinity::anyOneThread);
}

// ---------------------------------------------------------------------------------------------
// ModelContext

struct ModelContext::Connection {
    // Opened without the CREATE flag, so a store file that has disappeared gives an error rather
    // than a new empty database without tables.
    Connection(const std::string& path, int busyTimeoutMs) : db(path, SQLite::OPEN_READWRITE, busyTimeoutMs) {}
    SQLite::Database db;
};

ModelContext::ModelContext(Token, const std::shared_ptr<GalleryStore>& store, Affinity affinity)
    : path_(store->path()), busyTimeoutMs_(store->busyTimeout()), serial_(nextSerial()),
      affinity_(affinity)
{
}

// Defined here because freeing connection_ needs the complete Connection type, which only this
// file has.
ModelContext::~ModelContext() = default;

// Opens the connection on first use and keeps it. A failed attempt leaves connection_ empty, so
// the next call tries again. The context owns the returned pointer; `error` is filled only when
// the result is null.
ModelContext::Connection* ModelContext::connection(StoreError* error)
{
    if (!connection_) {
        try {
            connection_ = std::make_unique<Connection>(path_, busyTimeoutMs_);
        } catch (const std::exception& e) {
            if (error)
                *error = openingError(e, path_, SQLite::OPEN_READWRITE);
            return nullptr;
        }
    }
    return connection_.get();
}

// Runs the work before returning when the caller is already on the right thread. A main context
// called from elsewhere queues it instead, so the caller must not rely on its effects after the
// call.
void ModelContext::perform(std::function<void()> work)
{
    if (affinity_ == Affinity::mainThread && !MainQueue::isMainThread())
        MainQueue::async(std::move(work));
    else
        work();
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    autosave_ = enabled;
    // Catches up on changes made while autosave was off.
    if (enabled)
        scheduleAutosave();
}

// Gathers changes into one save: ten changes made in one main-queue task set the flag once and
// queue one block, which saves all ten together.
void ModelContext::scheduleAutosave()
{
    if (!autosave_ || affinity_ != Affinity::mainThread || autosaveScheduled_)
        return;
    autosaveScheduled_ = true;
    std::weak_ptr<ModelContext> weak = shared_from_this();
    MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before saving, so a change made by a listener during the save can queue the next
        // one.
        self->autosaveScheduled_ = false;
        if (!self->autosave_ || !self->hasChanges())
            return;
        // A failed save leaves the changes in their lists, and the next change schedules another
        // attempt.
        if (auto saved = self->save(); !saved)
            log("❌ [GalleryStore] Autosave failed: " + saved.error().description);
    });
}

// True while a deletion waits to be saved. Records waiting as inserted or updated do not count.
bool ModelContext::isPending(const Photo& photo) const
{
    return std::any_of(deleted_.begin(), deleted_.end(), [&](const auto& p) { return p.get() == &photo; });
}

// Notes which columns an UPDATE must write, one bit per property: isFavorite is property 6, so it
// sets 1 << 6 = 64. A record not yet stored needs no bit, because its INSERT writes every column
// from the current fields.
void ModelContext::recordDidChange(Photo& photo, Photo::Property property)
{
    if (photo.row_ != 0 && !photo.deleted_) {
        photo.dirty_ |= 1u << int(property);
        if (std::none_of(updated_.begin(), updated_.end(), [&](const auto& p) { return p.get() == &photo; }))
            if (auto it = registry_.find(photo.row_); it != registry_.end())
                if (auto strong = it->second.lock())
                    updated_.push_back(std::move(strong));
    }
    scheduleAutosave();
}

void ModelContext::insert(const std::shared_ptr<Photo>& photo)
{
    if (!photo)
        return;
    // Inserting a record twice into the same context does nothing; one that belongs to another
    // live context is refused with a log line.
    if (auto owner = photo->context_.lock()) {
        if (owner.get() != this)
            log("⚠️ [GalleryStore] A record of another context cannot be inserted");
        return;
    }
    if (photo->row_ != 0 || photo->deleted_) {
        log("⚠️ [GalleryStore] A stored record cannot be inserted again");
        return;
    }
    photo->context_ = weak_from_this();
    inserted_.push_back(photo);
    scheduleAutosave();
    // Queries are refreshed now, not at the save, so a new record shows in the lists at once.
    reevaluateQueries();
}

void ModelContext::remove(const std::shared_ptr<Photo>& photo)
{
    if (!photo || photo->context_.lock().get() != this)
        return;
    // A record that was never saved simply leaves the list and loses its context, after which it
    // may be inserted again. No SQL is needed for it.
    if (auto it = std::find(inserted_.begin(), inserted_.end(), photo); it != inserted_.end()) {
        inserted_.erase(it);
        photo->context_.reset();
    } else if (photo->row_ != 0 && !isPending(*photo)) {
        // The record may still stand in updated_; save() then skips its UPDATE and only deletes
        // the row.
        deleted_.push_back(photo);
    } else {
        return;
    }
    scheduleAutosave();
    reevaluateQueries();
}

bool ModelContext::hasChanges() const { return !inserted_.empty() || !updated_.empty() || !deleted_.empty(); }

// Writes all pending work in one transaction, then updates the objects. Nothing in memory changes
// before the commit succeeds, so after an error the same changes are still pending and save() can
// be called again.
Expected<void, StoreError> ModelContext::save()
{
    if (!hasChanges())
        return {};
    StoreError error;
    Connection* c = connection(&error);
    if (!c)
        return unexpected(error);
    // Row numbers are kept aside until the commit, since a rollback would leave the records with
    // numbers of rows that do not exist.
    std::vector<std::int64_t> newRows;
    newRows.reserve(inserted_.size());
    try {
        // Takes the write lock at the start, so waiting for another writer happens here, before
        // any row is written.
        SQLite::Transaction tx(c->db, SQLite::TransactionBehavior::IMMEDIATE);
        if (!inserted_.empty()) {
            SQLite::Statement insert(c->db, std::string("INSERT INTO Photo (") + kColumns
                                                 + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const auto& photo : inserted_) {
                for (int i = 0; i < Photo::kPropertyCount; ++i)
                    bindProperty(insert, i + 1, photo->fields_, Photo::Property(i));
                insert.exec();
                newRows.push_back(c->db.getLastInsertRowid());
                // A statement must be reset before it can be bound and run for the next record.
                insert.reset();
                insert.clearBindings();
            }
        }
        for (const auto& photo : updated_) {
            if (photo->dirty_ == 0 || isPending(*photo))
                continue;
            // Only the changed columns, so a concurrent change of another column survives.
            std::string sql = "UPDATE Photo SET ";
            // Remembers the order of the placeholders. With dirty_ = 192 (64 + 128) the text
            // becomes "UPDATE Photo SET isFavorite = ?, isProcessing = ? WHERE rowid = ?": the two
            // values go to parameters 1 and 2, and the row to properties.size() + 1 = 3.
            std::vector<Photo::Property> properties;
            for (int i = 0; i < Photo::kPropertyCount; ++i)
                if (photo->dirty_ & (1u << i)) {
                    sql += (properties.empty() ? "" : ", ") + std::string(kColumnNames[i]) + " = ?";
                    properties.push_back(Photo::Property(i));
                }
            sql += " WHERE rowid = ?";
            SQLite::Statement update(c->db, sql);
            for (size_t i = 0; i < properties.size(); ++i)
                bindProperty(update, int(i + 1), photo->fields_, properties[i]);
            update.bind(int(properties.size() + 1), photo->row_);
            update.exec();
        }
        if (!deleted_.empty()) {
            SQLite::Statement remove(c->db, "DELETE FROM Photo WHERE rowid = ?");
            for (const auto& photo : deleted_) {
                remove.bind(1, photo->row_);
                remove.exec();
                remove.reset();
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        // Leaving the try block has destroyed the transaction and rolled it back, and the three
        // lists are untouched.
        return unexpected(storeError(e, c->db.getHandle(), path_));
    }

    StoreCommit commit{path_, serial_, {}, {}};
    for (size_t i = 0; i < inserted_.size(); ++i) {
        auto& photo = inserted_[i];
        photo->row_ = newRows[i];
        photo->storePath_ = path_;
        // committed_ is the state rollback() returns to, so it follows the fields once they are
        // really stored.
        photo->committed_ = photo->fields_;
        photo->dirty_ = 0;
        registry_[photo->row_] = photo;
        commit.changedRows.push_back(photo->row_);
    }
    for (auto& photo : updated_) {
        photo->committed_ = photo->fields_;
        photo->dirty_ = 0;
        // A record also being deleted is reported with the deleted rows alone, so no other context
        // tries to reread it.
        if (!isPending(*photo))
            commit.changedRows.push_back(photo->row_);
    }
    for (auto& photo : deleted_) {
        photo->deleted_ = true;
        registry_.erase(photo->row_);
        commit.deletedRows.push_back(photo->row_);
    }
    // The lists must be empty before the queries refresh: a record just stored would otherwise
    // appear twice, once by its row and once as pending.
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    registry().post(commit);
    reevaluateQueries();
    return {};
}

// Drops unsaved work without touching the file: new records lose their context, changed ones
// return to committed_, and deletions are forgotten, so those records show again.
void ModelContext::rollback()
{
    for (auto& photo : inserted_)
        photo->context_.reset();
    inserted_.clear();
    auto updated = std::move(updated_);
    updated_.clear();
    for (auto& photo : updated) {
        photo->dirty_ = 0;
        // The mask names the fields to keep; 0 keeps none, so every local change is undone.
        photo->replaceFields(photo->committed_, 0);
    }
    deleted_.clear();
    reevaluateQueries();
}

// Finds the living object for a row, or null. The entry of an object already gone is erased on the
// way, which keeps the map from collecting dead rows.
std::shared_ptr<Photo> ModelContext::registered(std::int64_t row)
{
    auto it = registry_.find(row);
    if (it == registry_.end())
        return nullptr;
    auto photo = it->second.lock();
    if (!photo)
        registry_.erase(it);
    return photo;
}

// Gives each row at most one living object per context, so all users of a photo see the same
// changes. The caller must hold the result, as the registry alone does not keep it alive.
std::shared_ptr<Photo> ModelContext::materialise(std::int64_t row, const Photo::Fields& fields)
{
    if (auto photo = registered(row)) {
        // A fetch refreshes what this context has not changed itself.
        photo->committed_ = fields;
        // With dirty_ = 64 the local isFavorite stays while the other fields take the stored
        // values. committed_ takes them all, so a later rollback goes to the newest stored state.
        photo->replaceFields(fields, photo->dirty_);
        return photo;
    }
    // The constructor's empty values are placeholders, overwritten directly so that loading does
    // not count as a change to save.
    auto photo = std::make_shared<Photo>(std::string(), std::string(), std::nullopt, QDateTime());
    photo->fields_ = fields;
    photo->committed_ = fields;
    photo->row_ = row;
    photo->storePath_ = path_;
    photo->context_ = weak_from_this();
    registry_[row] = photo;
    return photo;
}

std::vector<std::shared_ptr<Photo>> ModelContext::orderedWithPending(std::vector<std::shared_ptr<Photo>> stored) const
{
    if (inserted_.empty())
        return stored;
    // Pending records go in latest first and ahead of the stored ones, and the stable sort keeps
    // that order for equal dates. If A and then B are inserted with the date of stored C, the
    // result is B, A, C.
    std::vector<std::shared_ptr<Photo>> all(inserted_.rbegin(), inserted_.rend());
    all.insert(all.end(), stored.begin(), stored.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a->createdDate() > b->createdDate(); });
    return all;
}

// Looks among stored rows first, in row order, then among unsaved inserts. Since ids are not
// unique in the table, a row waiting for deletion is passed over and the next match is tried.
Expected<std::shared_ptr<Photo>, StoreError> ModelContext::fetch(const QUuid& id)
{
    StoreError error;
    Connection* c = connection(&error);
    if (!c)
        return unexpected(error);
    try {
        SQLite::Statement q(c->db, std::string("SELECT rowid, ") + kColumns + " FROM Photo WHERE id = ? ORDER BY rowid");
        q.bind(1, uuidText(id));
        while (q.executeStep()) {
            const std::int64_t row = q.getColumn(0).getInt64();
            auto photo = materialise(row, readFields(q, 1));
            if (!isPending(*photo))
                return photo;
        }
    } catch (const std::exception& e) {
        return unexpected(storeError(e, c->db.getHandle(), path_));
    }
    for (const auto& photo : inserted_)
        if (photo->id() == id)
            return photo;
    // Not finding the photo is a success holding a null pointer, so callers must test the pointer
    // as well as the result.
    return std::shared_ptr<Photo>();
}

Expected<std::vector<std::shared_ptr<Photo>>, StoreError> ModelContext::fetchAll()
{
    StoreError error;
    Connection* c = connection(&error);
    if (!c)
        return unexpected(error);
    std::vector<std::shared_ptr<Photo>> stored;
    try {
        SQLite::Statement q(c->db, std::string("SELECT rowid, ") + kColumns
                                       + " FROM Photo ORDER BY createdDate DESC, rowid DESC");
        while (q.executeStep()) {
            auto photo = materialise(q.getColumn(0).getInt64(), readFields(q, 1));
            // Photos waiting for deletion are still in the table but already hidden from the list.
            if (!isPending(*photo))
                stored.push_back(std::move(photo));
        }
    } catch (const std::exception& e) {
        return unexpected(storeError(e, c->db.getHandle(), path_));
    }
    return orderedWithPending(std::move(stored));
}

// Counts stored rows only: unsaved inserts are not included, and photos with an unsaved deletion
// still are. The number can therefore differ from the length of fetchAll().
Expected<std::int64_t, StoreError> ModelContext::fetchCount()
{
    StoreError error;
    Connection* c = connection(&error);
    if (!c)
        return unexpected(error);
    try {
        return std::int64_t(c->db.execAndGet("SELECT count(*) FROM Photo").getInt64());
    } catch (const std::exception& e) {
        return unexpected(storeError(e, c->db.getHandle(), path_));
    }
}

// Reads row numbers alone, in the same order as fetchAll(), so PhotoQuery::refresh need not decode
// records that are already in memory.
Expected<std::vector<std::int64_t>, StoreError> ModelContext::orderedRows()
{
    StoreError error;
    Connection* c = connection(&error);
    if (!c)
        return unexpected(error);
    try {
        std::vector<std::int64_t> rows;
        SQLite::Statement q(c->db, "SELECT rowid FROM Photo ORDER BY createdDate DESC, rowid DESC");
        while (q.executeStep())
            rows.push_back(q.getColumn(0).getInt64());
        return rows;
    } catch (const std::exception& e) {
        return unexpected(storeError(e, c->db.getHandle(), path_));
    }
}

// Brings another context's commit into this one. Records with a living object are updated in
// place; rows without one are left for the query refresh at the end to load.
void ModelContext::merge(const StoreCommit& commit)
{
    for (std::int64_t row : commit.deletedRows) {
        if (auto photo = registered(row)) {
            photo->deleted_ = true;
            // The row is gone, so pending changes or deletions of it are dropped and the next save
            // does not address it.
            std::erase(updated_, photo);
            std::erase(deleted_, photo);
        }
        registry_.erase(row);
    }
    if (!commit.changedRows.empty()) {
        StoreError error;
        Connection* c = connection(&error);
        if (!c) {
            log("❌ [GalleryStore] Cannot refresh records: " + error.description);
            return;
        }
        try {
            SQLite::Statement q(c->db, std::string("SELECT ") + kColumns + " FROM Photo WHERE rowid = ?");
            for (std::int64_t row : commit.changedRows) {
                auto photo = registered(row);
                if (!photo)
                    continue;
                q.bind(1, row);
                // The row may have been deleted since the commit was posted; the object is then
                // left as it is.
                if (q.executeStep()) {
                    const Photo::Fields fields = readFields(q, 0);
                    photo->committed_ = fields;
                    // Local unsaved changes win over the incoming values, field by field.
                    photo->replaceFields(fields, photo->dirty_);
                }
                q.reset();
            }
        } catch (const std::exception& e) {
            log("❌ [GalleryStore] Cannot refresh records: "
                + storeError(e, c->db.getHandle(), path_).description);
        }
    }
    reevaluateQueries();
}

std::shared_ptr<PhotoQuery> ModelContext::makePhotoQuery()
{
    // The query holds its context strongly, while the context holds the query weakly, so neither
    // keeps the other alive in a circle. Its first refresh is done before returning, so the caller
    // receives a filled list unless reading failed.
    auto query = std::shared_ptr<PhotoQuery>(new PhotoQuery(shared_from_this()));
    queries_.push_back(query);
    query->refresh();
    return query;
}

void ModelContext::reevaluateQueries()
{
    std::erase_if(queries_, [](const auto& q) { return q.expired(); });
    // Works on a copy because a refresh notifies listeners, and one that makes a new query would
    // change queries_ during the loop.
    auto queries = queries_;
    for (auto& weak : queries)
        if (auto query = weak.lock())
            query->refresh();
}

// ---------------------------------------------------------------------------------------------
// PhotoQuery

void PhotoQuery::refresh()
{
    auto& context = *context_;
    auto rows = context.orderedRows();
    // On a read error the previous list stays in place and no change is announced.
    if (!rows) {
        log("❌ [GalleryStore] Cannot read the photos: " + rows.error().description);
        return;
    }
    std::vector<std::int64_t> missing;
    for (std::int64_t row : *rows)
        if (!context.registered(row))
            missing.push_back(row);
    // Records this context has not seen yet, held until the list holds them.
    std::vector<std::shared_ptr<Photo>> fresh;
    // Up to 64 unknown rows are looked up one by one; from 65 on, a single pass over the table
    // replaces the separate lookups.
    if (missing.size() > 64) {
        if (auto all = context.fetchAll())
            fresh = std::move(*all);
        else
            log("❌ [GalleryStore] Cannot read the photos: " + all.error().description);
    } else if (!missing.empty()) {
        StoreError error;
        if (auto* c = context.connection(&error)) {
            try {
                SQLite::Statement q(c->db, std::string("SELECT ") + kColumns + " FROM Photo WHERE rowid = ?");
                for (std::int64_t row : missing) {
                    q.bind(1, row);
                    if (q.executeStep())
                        fresh.push_back(context.materialise(row, readFields(q, 0)));
                    q.reset();
                }
            } catch (const std::exception& e) {
                log("❌ [GalleryStore] Cannot read the photos: "
                    + storeError(e, c->db.getHandle(), context.storePath()).description);
            }
        } else {
            log("❌ [GalleryStore] Cannot read the photos: " + error.description);
        }
    }
    std::vector<std::shared_ptr<Photo>> stored;
    stored.reserve(rows->size());
    // The list is rebuilt in the order of the rows read above. Rows that could not be loaded have
    // no living object and are left out, as are those waiting for deletion.
    for (std::int64_t row : *rows)
        if (auto photo = context.registered(row); photo && !context.isPending(*photo))
            stored.push_back(std::move(photo));
    auto photos = context.orderedWithPending(std::move(stored));
    // Compares pointers, so listeners hear of records added, removed or moved, not of changed
    // fields inside a record. photos_ also keeps the listed records alive, which lets the next
    // refresh find them in the registry.
    if (photos != photos_) {
        photos_ = std::move(photos);
        changed_.fire();
    }
}

} // namespace kiplo
