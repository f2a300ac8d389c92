#include "media/library/PhotoLibrary.h"
#include "media/library/LibraryAddSteps.h"

#include "media/metadata/AssetProperties.h"
#include "media/metadata/TiffDate.h"
#include "media/metadata/TiffStructure.h"

#include "gpu/PhotoReader.h"
#include "media/video/VideoReader.h"
#include "platform/Dispatch.h"
#include "platform/Expected.h"
#include "platform/LocationProvider.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/SharedInstance.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <signal.h>
#include <unistd.h>
#include <stdexcept>

namespace kiplo::media {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS albums (
    identifier TEXT PRIMARY KEY,
    title      TEXT NOT NULL UNIQUE,
    folder     TEXT NOT NULL UNIQUE,
    created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS assets (
    identifier TEXT PRIMARY KEY,
    album      TEXT,
    file       TEXT NOT NULL UNIQUE,
    media_type INTEGER NOT NULL,
    created_ms INTEGER NOT NULL,
    latitude   REAL,
    longitude  REAL,
    altitude   REAL,
    width      INTEGER NOT NULL DEFAULT 0,
    height     INTEGER NOT NULL DEFAULT 0,
    pair       TEXT
);
CREATE INDEX IF NOT EXISTS assets_by_album_date ON assets (album, created_ms);
)sql";

// Indexes of earlier versions have no pair column: it is added, as NULL for their rows.
void addPairColumn(SQLite::Database& db)
{
    const auto hasPair = [&] {
        SQLite::Statement columns(db, "PRAGMA table_info(assets)");
        while (columns.executeStep())
            if (columns.getColumn(1).getString() == "pair")
                return true;
        return false;
    };
    if (!hasPair()) {
        try {
            db.exec("ALTER TABLE assets ADD COLUMN pair TEXT");
        } catch (const std::exception&) {
            // Another process opening the same index may have added it meanwhile.
            if (!hasPair())
                throw;
        }
    }
    db.exec("CREATE INDEX IF NOT EXISTS assets_by_pair ON assets (pair)");
}

// The extensions one stem is shared by: a file of a kind takes a stem none of them holds.
QStringList kindExtensions(AssetMediaType type)
{
    if (type == AssetMediaType::video)
        return {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    return {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("dng"),
            QStringLiteral("tif")};
}

// The test seam of adds (LibraryAddStep).
struct AddSeam {
    std::mutex mutex;
    std::function<bool(LibraryAddStep)> stop;
};
SharedInstance<AddSeam> addSeam;

bool stoppedAfter(LibraryAddStep step)
{
    AddSeam& seam = addSeam.get();
    std::lock_guard lock(seam.mutex);
    return seam.stop && seam.stop(step);
}

// The end of the hidden name a file has while it is written (see addAsset).
constexpr const char* kPartSuffix = ".part";

constexpr const char* kAssetColumns =
    "identifier, album, file, media_type, created_ms, latitude, longitude, altitude, width, height, pair";

QString newIdentifier(const char* suffix)
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1String(suffix);
}

PhotoLibraryError makeError(PhotoLibraryError::Code code, const QString& text) { return {code, text}; }

bool canRead(PhotoAuthorizationStatus s)
{
    return s == PhotoAuthorizationStatus::authorized || s == PhotoAuthorizationStatus::limited;
}

// The file type of image data by its first bytes; empty when not an image we store.
QString imageExtensionOf(const QByteArray& d)
{
    auto at = [&](int i) { return i < d.size() ? static_cast<unsigned char>(d[i]) : 0; };
    if (d.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF)
        return QStringLiteral("jpg");
    if (d.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (d.size() >= 12 && d.mid(4, 4) == "ftyp") {
        const QByteArray brand = d.mid(8, 4);
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "heis" || brand == "hevc")
            return QStringLiteral("heic");
        return {};
    }
    const bool little = d.startsWith(QByteArray("II*\0", 4));
    const bool big = d.startsWith(QByteArray("MM\0*", 4));
    if (!little && !big)
        return {};
    // TIFF-based: a DNG when its first directory carries the DNG version tag.
    auto u16 = [&](qsizetype o) -> quint32 {
        return little ? at(int(o)) | (at(int(o + 1)) << 8) : (at(int(o)) << 8) | at(int(o + 1));
    };
    auto u32 = [&](qsizetype o) -> quint32 {
        return little ? u16(o) | (u16(o + 2) << 16) : (u16(o) << 16) | u16(o + 2);
    };
    const qsizetype ifd = u32(4);
    if (ifd + 2 <= d.size()) {
        const quint32 entries = u16(ifd);
        for (quint32 i = 0; i < entries && ifd + 2 + (i + 1) * 12 <= d.size(); ++i)
            if (u16(ifd + 2 + i * 12) == 0xC612)
                return QStringLiteral("dng");
    }
    return QStringLiteral("tif");
}

bool looksLikeMovie(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(12);
    if (head.size() < 8)
        return false;
    static const char* boxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    for (const char* b : boxes)
        if (head.mid(4, 4) == b)
            return true;
    return false;
}

// Whether a path read from the index stays inside the Pictures folder: at most `names` names
// joined by "/", each one an album title could have become (see albumFolderName). Anything else
// ("..", an absolute path, a backslash) is reported and the row skipped, never followed.
bool confinedInIndex(const QString& relative, int names, const char* what, const QString& root)
{
    const QStringList parts = relative.split(u'/');
    bool ok = !relative.isEmpty() && parts.size() <= names;
    for (const QString& part : parts)
        ok = ok && !part.isEmpty() && albumFolderName(part) == part;
    if (!ok)
        kiplo::log(QStringLiteral("⚠️ [PhotoLibrary] skipped an index row: its %1 \"%2\" is not inside %3")
                       .arg(QLatin1String(what), relative, root));
    return ok;
}

std::optional<Album> albumFrom(SQLite::Statement& q, const QString& root)
{
    const QString folder = QString::fromStdString(q.getColumn(2).getString());
    if (!confinedInIndex(folder, 1, "album folder", root))
        return std::nullopt;
    Album a;
    a.localIdentifier = QString::fromStdString(q.getColumn(0).getString());
    a.title = QString::fromStdString(q.getColumn(1).getString());
    a.folderPath = QDir(root).filePath(folder);
    a.creationDate = QDateTime::fromMSecsSinceEpoch(q.getColumn(3).getInt64());
    return a;
}

std::optional<Asset> assetFrom(SQLite::Statement& q, const QString& root)
{
    const QString file = QString::fromStdString(q.getColumn(2).getString());
    if (!confinedInIndex(file, 2, "file", root)) // an album folder and the file's name
        return std::nullopt;
    Asset a;
    a.localIdentifier = QString::fromStdString(q.getColumn(0).getString());
    if (!q.getColumn(1).isNull())
        a.albumIdentifier = QString::fromStdString(q.getColumn(1).getString());
    a.filePath = QDir(root).filePath(file);
    a.mediaType = static_cast<AssetMediaType>(q.getColumn(3).getInt());
    a.creationDate = QDateTime::fromMSecsSinceEpoch(q.getColumn(4).getInt64());
    if (!q.getColumn(5).isNull() && !q.getColumn(6).isNull()) {
        kiplo::Location loc;
        loc.coordinate.latitude = q.getColumn(5).getDouble();
        loc.coordinate.longitude = q.getColumn(6).getDouble();
        if (!q.getColumn(7).isNull()) {
            loc.altitude = q.getColumn(7).getDouble();
        } else {
            loc.altitude = 0;
            loc.verticalAccuracy = -1; // no valid altitude
        }
        a.location = loc;
    }
    a.pixelWidth = q.getColumn(8).getInt();
    a.pixelHeight = q.getColumn(9).getInt();
    if (!q.getColumn(10).isNull())
        a.pairKey = QString::fromStdString(q.getColumn(10).getString());
    return a;
}

} // namespace

QString albumFolderName(const QString& title)
{
    QString name;
    for (QChar c : title) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            name += u'_';
        else
            name += c;
    }
    name = name.trimmed();
    // No leading dots: keeps "." and ".." out and the folder visible.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Album");
    while (name.toUtf8().size() > 255)
        name.chop(1);
    return name;
}

namespace {

template <class T>
void deliver(const std::function<void(std::optional<T>, std::optional<PhotoLibraryError>)>& completion,
             std::optional<T> value, std::optional<PhotoLibraryError> error)
{
    if (!completion)
        return;
    MainQueue::async([completion, value = std::move(value), error = std::move(error)] { completion(value, error); });
}

PhotoLibraryError deniedError()
{
    return makeError(PhotoLibraryError::accessDenied, QStringLiteral("Photo library access denied"));
}
} // namespace

struct PhotoLibrary::Impl {
    QString root;
    QString indexPath;
    // Tells this run's files being written from those of an earlier process with the same id.
    const QString runToken = QUuid::createUuid().toString(QUuid::Id128).left(8);
    mutable std::mutex dbMutex;
    std::unique_ptr<SQLite::Database> db;
    QString openError;
    // Declared last: destroyed first, after finishing the submitted work that uses the rest.
    std::unique_ptr<DispatchQueue> worker;

    // Absolute: the index stores paths relative to the root, and a file has one name.
    Impl(const QString& pictures, const QString& index)
        : root(QDir::cleanPath(QDir(pictures).absolutePath())), indexPath(QDir::cleanPath(QFileInfo(index).absoluteFilePath()))
    {
        std::optional<QString> unmade;
        // A home that cannot be written was said once at the start: no index is made there.
        const QString withoutStores = Paths::runningWithoutStores();
        if (!withoutStores.isEmpty() && indexPath.startsWith(QDir::cleanPath(QDir(Paths::documents()).absolutePath()) + u'/')) {
            openError = QStringLiteral("the home cannot be written: ") + withoutStores;
            startWorker();
            return;
        }
        try {
            if (const QString why = Paths::createFolder(QFileInfo(indexPath).absolutePath()); !why.isEmpty())
                throw std::runtime_error(why.toStdString());
            // The index holds positions: a new one is the user's alone.
            unmade = OwnFiles::makePrivateFile(indexPath);
            db = std::make_unique<SQLite::Database>(indexPath.toStdString(),
                                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
            db->exec(kSchema);
            addPairColumn(*db);
        } catch (const std::exception& e) {
            db.reset();
            // When no index file could be made, why (SQLite then names only a missing file).
            openError = QString::fromUtf8(e.what()) + (unmade ? QStringLiteral(": ") + *unmade : QString());
            kiplo::log(QStringLiteral("[PhotoLibrary] cannot open the index %1: %2").arg(indexPath, openError));
        }
        startWorker();
        if (db)
            worker->async([this] { removeCutWrites(); });
    }

    // The process ends only once the changes handed to the worker have ended: they must not run
    // while its static objects (this library among them) are destroyed.
    void startWorker()
    {
        worker = DispatchQueue::holdingProcessEnd("com.kiplo.photolibrary");
    }

    // Removes what writes cut short by a kill left in the album folders and the Pictures folder:
    // the hidden file of a write whose process is gone, and from earlier versions an empty file
    // holding a name no asset has or a save file's temporary an hour old. Only regular files of
    // those name forms, looked at without following links.
    void removeCutWrites()
    {
        static const QRegularExpression hidden(QStringLiteral(
            R"(^\.((?:IMG|VID)_\d{8}_\d{6}(?:_\d+)?\.[a-z0-9]{3,4})\.(\d+)-([0-9a-f]{8})\.part$)"));
        static const QRegularExpression named(QStringLiteral(R"(^(?:IMG|VID)_\d{8}_\d{6}(?:_\d+)?\.[a-z0-9]{3,4}$)"));
        static const QRegularExpression saveTemporary(
            QStringLiteral(R"(^(?:IMG|VID)_\d{8}_\d{6}(?:_\d+)?\.[a-z0-9]{3,4}\.[A-Za-z0-9]{6}$)"));
        QStringList folders{root};
        std::set<QString> indexed;
        try {
            std::lock_guard lock(dbMutex);
            SQLite::Statement albums(*db, "SELECT identifier, title, folder, created_ms FROM albums");
            while (albums.executeStep())
                if (auto album = albumFrom(albums, root))
                    folders << album->folderPath;
            SQLite::Statement files(*db, "SELECT file FROM assets");
            while (files.executeStep())
                indexed.insert(QString::fromStdString(files.getColumn(0).getString()));
        } catch (const std::exception& e) {
            kiplo::log(QStringLiteral("[PhotoLibrary] cut-short writes are not looked for: ") + QString::fromUtf8(e.what()));
            return;
        }
        const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const QString& folder : folders) {
            for (const QString& name : OwnFiles::entries(folder)) {
                const QString path = QDir(folder).filePath(name);
                const QFileInfo info(path);
                bool cut = false;
                if (const auto m = hidden.match(name); m.hasMatch()) {
                    const pid_t pid = pid_t(m.captured(2).toLongLong());
                    const bool running = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
                    cut = m.captured(3) != runToken && (!running || pid == ::getpid());
                    // Whole and indexed already: the kill fell before the file took its name.
                    const QString named = QDir(folder).filePath(m.captured(1));
                    if (cut && indexed.count(relative(named)) && OwnFiles::kindOf(path) == OwnFiles::Kind::file
                        && OwnFiles::renameUnlessTaken(path, named).value_or(false)) {
                        kiplo::log(QStringLiteral("🧹 [PhotoLibrary] %1 takes its name, which a save cut short before")
                                       .arg(named));
                        continue;
                    }
                } else if (named.match(name).hasMatch()) {
                    cut = info.size() == 0 && !indexed.count(relative(path));
                } else if (saveTemporary.match(name).hasMatch()) {
                    cut = info.lastModified().toUTC() < anHourAgo;
                }
                if (cut && OwnFiles::kindOf(path) == OwnFiles::Kind::file && OwnFiles::removeFile(path))
                    kiplo::log(QStringLiteral("🧹 [PhotoLibrary] removed %1, which a save cut short left").arg(path));
            }
        }
    }

    std::optional<PhotoLibraryError> noIndex() const
    {
        if (db)
            return std::nullopt;
        return makeError(PhotoLibraryError::storageFailed,
                         QStringLiteral("The photo library index is not available: ") + openError);
    }

    // A read of the index: nothing without access or without an index, and nothing but a log
    // line when the database fails.
    template <class F>
    auto query(F&& f) const -> decltype(f())
    {
        if (!db || !canRead(PhotoLibrary::authorizationStatus()))
            return {};
        std::lock_guard lock(dbMutex);
        try {
            return f();
        } catch (const std::exception& e) {
            kiplo::log(QStringLiteral("[PhotoLibrary] index read failed: ") + QString::fromUtf8(e.what()));
            return {};
        }
    }

    QString relative(const QString& absolute) const { return QDir(root).relativeFilePath(absolute); }

    // ---- index queries; callers hold dbMutex

    std::optional<Album> albumWhere(const char* column, const QString& value) const
    {
        if (!db)
            return std::nullopt;
        const std::string sql =
            std::string("SELECT identifier, title, folder, created_ms FROM albums WHERE ") + column + " = ?";
        SQLite::Statement q(*db, sql);
        q.bind(1, value.toStdString());
        if (q.executeStep())
            return albumFrom(q, root);
        return std::nullopt;
    }

    std::optional<Asset> assetWhere(const char* column, const QString& value) const
    {
        if (!db)
            return std::nullopt;
        SQLite::Statement q(*db, std::string("SELECT ") + kAssetColumns + " FROM assets WHERE " + column + " = ?");
        q.bind(1, value.toStdString());
        if (q.executeStep())
            return assetFrom(q, root);
        return std::nullopt;
    }

    // ---- changes; run on the worker

    std::pair<std::optional<Album>, std::optional<PhotoLibraryError>> createAlbum(const QString& title)
    {
        if (auto e = noIndex())
            return {std::nullopt, e};
        std::lock_guard lock(dbMutex);
        try {
            if (auto existing = albumWhere("title", title))
                return {existing, std::nullopt};
            setAsideRefusedAlbum(title);
            // A folder of its own, even when another title sanitises to the same name.
            const QString base = albumFolderName(title);
            QString folder = base;
            for (int n = 2; albumWhere("folder", folder); ++n)
                folder = QStringLiteral("%1 (%2)").arg(base).arg(n);
            const QString path = QDir(root).filePath(folder);
            if (const QString why = Paths::createFolder(path); !why.isEmpty())
                return {std::nullopt, makeError(PhotoLibraryError::storageFailed,
                                                QStringLiteral("Cannot create the album folder: %1").arg(why))};
            // Another process may have created the album meanwhile: the title stays unique.
            SQLite::Statement insert(*db, "INSERT OR IGNORE INTO albums (identifier, title, folder, created_ms) "
                                          "VALUES (?, ?, ?, ?)");
            insert.bind(1, newIdentifier("/L0/040").toStdString());
            insert.bind(2, title.toStdString());
            insert.bind(3, folder.toStdString());
            insert.bind(4, static_cast<int64_t>(QDateTime::currentMSecsSinceEpoch()));
            insert.exec();
            if (auto album = albumWhere("title", title)) {
                if (QDir(album->folderPath) != QDir(path))
                    QDir().rmdir(path); // lost the race: drop our folder while it is still empty
                return {album, std::nullopt};
            }
            QDir().rmdir(path);
            return {std::nullopt, makeError(PhotoLibraryError::storageFailed, QStringLiteral("The album was not stored"))};
        } catch (const std::exception& e) {
            return {std::nullopt, makeError(PhotoLibraryError::storageFailed, QString::fromUtf8(e.what()))};
        }
    }

    // A row holding `title` that is refused when read (its folder leaves the Pictures folder)
    // would keep the title taken for good: it gets another title, so the album can be made
    // again, and stays in the index as it was otherwise. Callers hold dbMutex.
    void setAsideRefusedAlbum(const QString& title)
    {
        SQLite::Statement q(*db, "SELECT identifier, title, folder, created_ms FROM albums WHERE title = ?");
        q.bind(1, title.toStdString());
        if (!q.executeStep())
            return;
        // Another library over the same index (another process) may have stored the album since
        // this one looked: a row that reads well is that album, not a refused one.
        if (albumFrom(q, root))
            return;
        const QString identifier = QString::fromStdString(q.getColumn(0).getString());
        const QString folder = QString::fromStdString(q.getColumn(2).getString());
        q.reset();
        const QString aside = QStringLiteral("%1 (set aside %2)").arg(title, identifier);
        SQLite::Statement rename(*db, "UPDATE albums SET title = ? WHERE identifier = ?");
        rename.bind(1, aside.toStdString());
        rename.bind(2, identifier.toStdString());
        rename.exec();
        kiplo::log(QStringLiteral("⚠️ [PhotoLibrary] set aside the index row of the album \"%1\": its folder \"%2\" "
                                  "is not inside %3; the row is now titled \"%4\"")
                       .arg(title, folder, root, aside));
    }

    // The hidden name a file has until it takes `name`: its process and run say whether a write
    // was cut short (removeCutWrites).
    QString hiddenName(const QString& name) const
    {
        return QStringLiteral(".%1.%2-%3%4").arg(name).arg(::getpid()).arg(runToken, kPartSuffix);
    }


    // Inserts the asset's row unless its file's name is in the index already, or a file of its
    // pair key and type in its album (one statement: another library over this index cannot add
    // the same between the look and the insert); false then. Callers hold dbMutex.
    bool insertRow(const Asset& asset, AssetMediaType type)
    {
        SQLite::Statement insert(*db, "INSERT OR IGNORE INTO assets (identifier, album, file, media_type, created_ms, "
                                      "latitude, longitude, altitude, width, height, pair) "
                                      "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11 "
                                      "WHERE ?11 IS NULL OR NOT EXISTS (SELECT 1 FROM assets WHERE pair = ?11 "
                                      "AND album IS ?2 AND substr(file, -length(?12)) = ?12)");
        insert.bind(1, asset.localIdentifier.toStdString());
        if (asset.albumIdentifier.isEmpty())
            insert.bind(2);
        else
            insert.bind(2, asset.albumIdentifier.toStdString());
        insert.bind(3, relative(asset.filePath).toStdString());
        insert.bind(4, static_cast<int>(type));
        insert.bind(5, static_cast<int64_t>(asset.creationDate.toMSecsSinceEpoch()));
        if (asset.location) {
            insert.bind(6, asset.location->coordinate.latitude);
            insert.bind(7, asset.location->coordinate.longitude);
            if (asset.location->verticalAccuracy > 0)
                insert.bind(8, asset.location->altitude);
            else
                insert.bind(8);
        } else {
            insert.bind(6);
            insert.bind(7);
            insert.bind(8);
        }
        insert.bind(9, asset.pixelWidth);
        insert.bind(10, asset.pixelHeight);
        if (asset.pairKey.isEmpty())
            insert.bind(11);
        else
            insert.bind(11, asset.pairKey.toStdString());
        insert.bind(12, "." + QFileInfo(asset.filePath).suffix().toStdString());
        return insert.exec() > 0;
    }

    // The asset of the album (empty: outside any) with pair key `key` whose file is of type
    // `ext`. Callers hold dbMutex.
    std::optional<Asset> assetOfPair(const QString& album, const QString& key, const QString& ext) const
    {
        if (key.isEmpty())
            return std::nullopt;
        SQLite::Statement q(*db, std::string("SELECT ") + kAssetColumns
                                     + " FROM assets WHERE pair = ?1 AND album IS ?2 AND substr(file, -length(?3)) = ?3"
                                       " ORDER BY rowid LIMIT 1");
        q.bind(1, key.toStdString());
        if (album.isEmpty())
            q.bind(2);
        else
            q.bind(2, album.toStdString());
        q.bind(3, "." + ext.toStdString());
        if (q.executeStep())
            return assetFrom(q, root);
        return std::nullopt;
    }

    // The asset of `options`' pair key and type `ext` the album holds already, said in a line.
    std::optional<Asset> heldOfPair(const AssetCreationOptions& options, const QString& ext) const
    {
        if (options.pairKey.isEmpty())
            return std::nullopt;
        std::optional<Asset> held;
        {
            std::lock_guard lock(dbMutex);
            try {
                held = assetOfPair(options.albumIdentifier, options.pairKey, ext);
            } catch (const std::exception& e) {
                kiplo::log(QStringLiteral("[PhotoLibrary] index read failed: ") + QString::fromUtf8(e.what()));
            }
        }
        if (held)
            logHeld(*held);
        return held;
    }

    static void logHeld(const Asset& held)
    {
        kiplo::log(QStringLiteral("ℹ️ [PhotoLibrary] %1 holds this file of its shot already; nothing is added")
                       .arg(QFileInfo(held.filePath).fileName()));
    }

    // Callers hold dbMutex.
    void deleteRow(const QString& identifier)
    {
        SQLite::Statement remove(*db, "DELETE FROM assets WHERE identifier = ?");
        remove.bind(1, identifier.toStdString());
        remove.exec();
    }

    using AssetResult = std::pair<std::optional<Asset>, std::optional<PhotoLibraryError>>;

    // The name stem of the first file stored of the pair `key` in the album (empty: outside
    // any); empty when none is. Callers hold dbMutex.
    QString pairStem(const QString& key, const QString& album) const
    {
        SQLite::Statement q(*db, "SELECT file FROM assets WHERE pair = ? AND album IS ? ORDER BY rowid LIMIT 1");
        q.bind(1, key.toStdString());
        if (album.isEmpty())
            q.bind(2);
        else
            q.bind(2, album.toStdString());
        if (!q.executeStep())
            return {};
        const QString file = QString::fromStdString(q.getColumn(0).getString());
        if (!confinedInIndex(file, 2, "file", root))
            return {};
        return QFileInfo(file).completeBaseName();
    }

    // Whether the index holds a file under any of these absolute paths. Callers hold dbMutex.
    bool indexHoldsAny(const QStringList& paths) const
    {
        std::string sql = "SELECT 1 FROM assets WHERE file IN (";
        for (qsizetype i = 0; i < paths.size(); ++i)
            sql += i ? ", ?" : "?";
        SQLite::Statement q(*db, sql + ") LIMIT 1");
        for (qsizetype i = 0; i < paths.size(); ++i)
            q.bind(int(i) + 1, relative(paths[i]).toStdString());
        return q.executeStep();
    }

    // Stores one asset under the first free name "<stem>.<ext>", "<stem>_1.<ext>"… of its
    // folder, never replacing a file. A stem is free when no file of the asset's kind (any image
    // extension for an image) is stored under it, so the files of a pair (pairKey) can share one:
    // the first takes a free stem, each other the first's, whichever of them comes first and
    // whatever was stored between them; a file of a type the pair holds already is that file,
    // and nothing is written. The file is written whole and synced under a hidden name
    // that carries the name it will take, then indexed, then given that name: the album never
    // shows an empty or partly written file, nor a file its index does not hold. A kill before
    // the row leaves the hidden file alone, which the next start removes; one after it, a hidden
    // file the index names, which the next start puts in its place (removeCutWrites). On any
    // failure nothing is left behind.
    AssetResult addAsset(AssetMediaType type, const QString& ext, const AssetCreationOptions& options, QSize pixelSize,
                         const std::function<bool(QFileDevice&)>& writeFile)
    {
        if (auto e = noIndex())
            return {std::nullopt, e};
        QString folder = root;
        if (!options.albumIdentifier.isEmpty()) {
            std::lock_guard lock(dbMutex);
            auto album = albumWhere("identifier", options.albumIdentifier);
            if (!album)
                return {std::nullopt, makeError(PhotoLibraryError::notFound,
                                                QStringLiteral("No album with the identifier %1").arg(options.albumIdentifier))};
            folder = album->folderPath; // recreated below when the user removed it
        }
        if (options.location && !isUsable(options.location->coordinate))
            return {std::nullopt, makeError(PhotoLibraryError::invalidInput, QStringLiteral("Invalid location"))};
        // The album holds this file of the shot already (whatever its bytes or date): nothing is
        // written.
        if (auto held = heldOfPair(options, ext))
            return {held, std::nullopt};

        const QDateTime created = options.creationDate && options.creationDate->isValid() ? *options.creationDate
                                                                                          : QDateTime::currentDateTime();
        const QString stem = (type == AssetMediaType::video ? QStringLiteral("VID_") : QStringLiteral("IMG_")) +
                             created.toString(QStringLiteral("yyyyMMdd_HHmmss"));
        const auto failed = [&](const QString& why) -> AssetResult {
            return {std::nullopt, makeError(PhotoLibraryError::storageFailed,
                                            QStringLiteral("Cannot write a file in %1: %2").arg(folder, why))};
        };
        QString partner;
        if (!options.pairKey.isEmpty()) {
            std::lock_guard lock(dbMutex);
            try {
                partner = pairStem(options.pairKey, options.albumIdentifier);
            } catch (const std::exception& e) {
                kiplo::log(QStringLiteral("[PhotoLibrary] the file's pair is not looked up: ") + QString::fromUtf8(e.what()));
            }
        }
        // Attempt 0 is the partner's stem, 1 on the stems of the file's own date.
        const auto stemOf = [&](int attempt) {
            return attempt == 0 ? partner : attempt == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(attempt - 1);
        };
        const auto nameOf = [&](int attempt) { return QStringLiteral("%1.%2").arg(stemOf(attempt), ext); };
        // The partner's stem needs the file's own name free; any other, every name of its kind.
        const auto isFree = [&](int attempt) {
            QStringList extensions = attempt == 0 ? QStringList() : kindExtensions(type);
            if (!extensions.contains(ext))
                extensions << ext;
            QStringList paths;
            for (const QString& e : extensions) {
                paths << QDir(folder).filePath(QStringLiteral("%1.%2").arg(stemOf(attempt), e));
                if (OwnFiles::kindOf(paths.back()) != OwnFiles::Kind::missing)
                    return false;
            }
            std::lock_guard lock(dbMutex);
            try {
                return !indexHoldsAny(paths);
            } catch (const std::exception& e) {
                kiplo::log(QStringLiteral("[PhotoLibrary] index read failed: ") + QString::fromUtf8(e.what()));
                return true; // the row's insert still refuses a name the index holds
            }
        };
        const int firstAttempt = partner.isEmpty() ? 1 : 0;
        if (const QString why = Paths::createFolder(folder); !why.isEmpty())
            return failed(why);
        QString hidden = QDir(folder).filePath(hiddenName(nameOf(firstAttempt)));
        if (const auto why = OwnFiles::writeSyncedFile(hidden, writeFile))
            return failed(*why);
        if (stoppedAfter(LibraryAddStep::written))
            return failed(QStringLiteral("stopped"));

        Asset asset;
        asset.localIdentifier = newIdentifier("/L0/001");
        asset.albumIdentifier = options.albumIdentifier;
        asset.mediaType = type;
        asset.creationDate = QDateTime::fromMSecsSinceEpoch(created.toMSecsSinceEpoch());
        asset.location = options.location;
        asset.pixelWidth = pixelSize.width();
        asset.pixelHeight = pixelSize.height();
        asset.pairKey = options.pairKey;
        for (int attempt = firstAttempt; attempt <= 10000; ++attempt) {
            asset.filePath = QDir(folder).filePath(nameOf(attempt));
            if (!isFree(attempt)) {
                if (attempt == 0)
                    kiplo::log(QStringLiteral("⚠️ [PhotoLibrary] %1 is taken: this file of a pair gets a name of its own")
                                   .arg(asset.filePath));
                continue;
            }
            // The hidden name follows the name the file is to take.
            const QString next = QDir(folder).filePath(hiddenName(nameOf(attempt)));
            if (next != hidden) {
                const auto moved = OwnFiles::renameUnlessTaken(hidden, next);
                if (!moved || !*moved) {
                    OwnFiles::removeFile(hidden);
                    return failed(moved ? QStringLiteral("%1 is taken").arg(next) : moved.error());
                }
                hidden = next;
            }
            // The index's readers in this process wait until the file has its name.
            std::unique_lock lock(dbMutex);
            try {
                if (!insertRow(asset, type)) {
                    // Another library over this index holds the name, or has added this file of
                    // the shot.
                    if (auto held = assetOfPair(options.albumIdentifier, options.pairKey, ext)) {
                        lock.unlock();
                        OwnFiles::removeFile(hidden);
                        logHeld(*held);
                        return {held, std::nullopt};
                    }
                    continue;
                }
            } catch (const std::exception& e) {
                lock.unlock();
                OwnFiles::removeFile(hidden);
                return {std::nullopt, makeError(PhotoLibraryError::storageFailed, QString::fromUtf8(e.what()))};
            }
            if (stoppedAfter(LibraryAddStep::indexed))
                return failed(QStringLiteral("stopped"));
            const auto placed = OwnFiles::renameUnlessTaken(hidden, asset.filePath);
            if (placed && *placed) {
                lock.unlock();
                if (stoppedAfter(LibraryAddStep::named))
                    return failed(QStringLiteral("stopped"));
                return {asset, std::nullopt};
            }
            try {
                deleteRow(asset.localIdentifier);
            } catch (const std::exception& e) {
                kiplo::log(QStringLiteral("[PhotoLibrary] a row of a file not written stays: ") + QString::fromUtf8(e.what()));
            }
            lock.unlock();
            if (!placed) {
                OwnFiles::removeFile(hidden);
                return failed(placed.error());
            }
        }
        OwnFiles::removeFile(hidden);
        return failed(QStringLiteral("no free file name for %1").arg(nameOf(1)));
    }

    // Runs an asset change on the worker when access allows; the completion on the main queue.
    void submit(AssetCompletion completion, std::function<AssetResult()> work)
    {
        if (!canRead(PhotoLibrary::authorizationStatus()))
            return deliver<Asset>(completion, std::nullopt, deniedError());
        worker->async([completion = std::move(completion), work = std::move(work)] {
            auto [asset, error] = work();
            deliver(completion, std::move(asset), std::move(error));
        });
    }

    AssetResult addImageData(const QByteArray& given, const AssetCreationOptions& givenOptions)
    {
        const QString ext = imageExtensionOf(given);
        if (ext.isEmpty())
            return {std::nullopt, makeError(PhotoLibraryError::invalidInput, QStringLiteral("Unsupported or empty image data"))};
        // A DNG or TIFF is taken only whole: a file cut short is no photo, whatever its first bytes.
        if (ext == u"dng" || ext == u"tif")
            if (const auto problem = tiffImageProblem(given))
                return {std::nullopt, makeError(PhotoLibraryError::invalidInput,
                                                QStringLiteral("The %1 is not a whole image: %2").arg(ext.toUpper(), *problem))};
        AssetCreationOptions options = givenOptions;
        if (!options.creationDate || !options.creationDate->isValid())
            options.creationDate = QDateTime::currentDateTime();
        // A JPEG is stored as its written headers followed by its own compressed data (no second
        // copy of a large photo), a DNG or TIFF with its date at its end.
        const ImageMetadata::Parts parts = storedImageParts(given, *options.creationDate, options.location);
        const QByteArray tail = QByteArray::fromRawData(given.constData() + parts.dataFrom, given.size() - parts.dataFrom);
        QSize size;
        if (ext == u"jpg" || ext == u"png") {
            // Whole and of a size that can be shown, before anything is stored: the given data,
            // with the size and orientation the stored headers give it.
            auto header = gpu::PhotoReader::fromData(tail.isEmpty() ? parts.head : given).header();
            if (header && !tail.isEmpty())
                header = gpu::PhotoReader::fromData(parts.head + QByteArray("\xFF\xD9", 2)).header();
            if (!header)
                return {std::nullopt, makeError(PhotoLibraryError::invalidInput,
                                                QString::fromStdString(describe(header.error())))};
            size = gpu::swapsAxes(header->orientation) ? header->size.transposed() : header->size;
        }
        return addAsset(AssetMediaType::image, ext, options, size.isValid() ? size : QSize(0, 0), [&](QFileDevice& out) {
            return !OwnFiles::writeAll(out, parts.head) && (tail.isEmpty() || !OwnFiles::writeAll(out, tail));
        });
    }

    AssetResult addVideoFile(const QString& source, const AssetCreationOptions& options)
    {
        QFileInfo info(source);
        if (!info.isFile() || info.size() == 0 || !looksLikeMovie(source))
            return {std::nullopt, makeError(PhotoLibraryError::invalidInput,
                                            QStringLiteral("Not a QuickTime or MPEG-4 video: %1").arg(source))};
        VideoReader reader;
        if (!reader.open(source.toStdString()))
            return {std::nullopt, makeError(PhotoLibraryError::invalidInput,
                                            QStringLiteral("Unplayable video %1: %2")
                                                .arg(source, QString::fromStdString(reader.error())))};
        const QSize size(reader.info().displaySize.width, reader.info().displaySize.height);
        reader.close();
        QString ext = info.suffix().toLower();
        if (ext != u"mov" && ext != u"mp4" && ext != u"m4v")
            ext = QStringLiteral("mov");
        return addAsset(AssetMediaType::video, ext, options, size, [&](QFileDevice& out) {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly))
                return false;
            QByteArray chunk;
            while (!(chunk = in.read(1 << 20)).isEmpty())
                if (OwnFiles::writeAll(out, chunk))
                    return false;
            return in.error() == QFile::NoError;
        });
    }
};

PhotoLibrary::PhotoLibrary(const QString& picturesFolder, const QString& indexPath)
    : d_(std::make_unique<Impl>(picturesFolder, indexPath))
{
}

PhotoLibrary::~PhotoLibrary()
{
    d_->worker.reset(); // finish the submitted changes first
}

namespace {
SharedInstance<PhotoLibrary> sharedLibrary([] {
    return std::make_unique<PhotoLibrary>(PhotoLibrary::defaultPicturesFolder(),
                                          QDir(Paths::documents()).filePath(QStringLiteral("PhotoLibrary.sqlite")));
});
} // namespace

PhotoLibrary& PhotoLibrary::shared() { return sharedLibrary.get(); }
std::shared_ptr<PhotoLibrary> PhotoLibrary::pinned() { return sharedLibrary.pin(); }

QString PhotoLibrary::defaultPicturesFolder()
{
    const QString env = qEnvironmentVariable("KIPLO_PICTURES");
    if (!env.isEmpty())
        return env;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures;
}

QString PhotoLibrary::picturesFolder() const { return d_->root; }

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus()
{
    // Also asked on the library's workers, which a reset of the shared instances may overlap.
    return static_cast<PhotoAuthorizationStatus>(Permissions::pinned()->status(PermissionKind::photoLibrary));
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> completion)
{
    Permissions::shared().request(PermissionKind::photoLibrary, [completion = std::move(completion)](int status) {
        if (completion)
            completion(static_cast<PhotoAuthorizationStatus>(status));
    });
}


void PhotoLibrary::createAlbum(const QString& title, AlbumCompletion completion)
{
    if (!canRead(authorizationStatus()))
        return deliver<Album>(completion, std::nullopt, deniedError());
    if (title.trimmed().isEmpty())
        return deliver<Album>(completion, std::nullopt,
                              makeError(PhotoLibraryError::invalidInput, QStringLiteral("An album needs a title")));
    d_->worker->async([this, title, completion] {
        auto [album, error] = d_->createAlbum(title);
        deliver(completion, std::move(album), std::move(error));
    });
}

std::optional<Album> PhotoLibrary::fetchAlbum(const QString& title) const
{
    return d_->query([&] { return d_->albumWhere("title", title); });
}

std::optional<Album> PhotoLibrary::fetchAlbumWithIdentifier(const QString& localIdentifier) const
{
    return d_->query([&] { return d_->albumWhere("identifier", localIdentifier); });
}

std::vector<Album> PhotoLibrary::albums() const
{
    return d_->query([&] {
        std::vector<Album> out;
        SQLite::Statement q(*d_->db, "SELECT identifier, title, folder, created_ms FROM albums ORDER BY created_ms, rowid");
        while (q.executeStep())
            if (auto album = albumFrom(q, d_->root))
                out.push_back(std::move(*album));
        return out;
    });
}

QByteArray PhotoLibrary::storedImageData(const QByteArray& data, const QDateTime& created,
                                         const std::optional<kiplo::Location>& location)
{
    return storedImageParts(data, created, location).joined(data);
}

ImageMetadata::Parts PhotoLibrary::storedImageParts(const QByteArray& data, const QDateTime& created,
                                                    const std::optional<kiplo::Location>& location)
{
    const QString ext = imageExtensionOf(data);
    QString error;
    if (ext == u"jpg") {
        if (auto stamped = assetPropertiesParts(data, created, location, &error))
            return std::move(*stamped);
        kiplo::log("⚠️ [PhotoLibrary] The photo is stored without its date and place: " + error.toStdString());
    } else if (ext == u"dng" || ext == u"tif") {
        if (auto dated = withTiffDateTimeOriginal(data, created, &error))
            return {std::move(*dated), data.size()};
        kiplo::log("⚠️ [PhotoLibrary] The photo is stored without its date: " + error.toStdString());
    }
    return {data, data.size()};
}

QString PhotoLibrary::imageExtension(const QByteArray& data) { return imageExtensionOf(data); }

void PhotoLibrary::addImageData(const QByteArray& data, const AssetCreationOptions& options, AssetCompletion completion)
{
    d_->submit(std::move(completion), [this, data, options] { return d_->addImageData(data, options); });
}

void PhotoLibrary::addImage(const QImage& image, const AssetCreationOptions& options, AssetCompletion completion)
{
    d_->submit(std::move(completion), [this, image, options]() -> Impl::AssetResult {
        if (image.isNull())
            return {std::nullopt, makeError(PhotoLibraryError::invalidInput, QStringLiteral("No image"))};
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 95))
            return {std::nullopt, makeError(PhotoLibraryError::invalidInput, QStringLiteral("The image cannot be encoded"))};
        return d_->addImageData(jpeg, options);
    });
}

void PhotoLibrary::addVideoFile(const QString& path, const AssetCreationOptions& options, AssetCompletion completion)
{
    d_->submit(std::move(completion), [this, path, options] { return d_->addVideoFile(path, options); });
}

std::vector<Asset> PhotoLibrary::fetchAssets(const QString& albumIdentifier, bool newestFirst) const
{
    return d_->query([&] {
        std::string sql = std::string("SELECT ") + kAssetColumns + " FROM assets";
        if (!albumIdentifier.isEmpty())
            sql += " WHERE album = ?";
        sql += newestFirst ? " ORDER BY created_ms DESC, rowid DESC" : " ORDER BY created_ms, rowid";
        SQLite::Statement q(*d_->db, sql);
        if (!albumIdentifier.isEmpty())
            q.bind(1, albumIdentifier.toStdString());
        std::vector<Asset> out;
        while (q.executeStep())
            if (auto asset = assetFrom(q, d_->root))
                out.push_back(std::move(*asset));
        return out;
    });
}

std::optional<Asset> PhotoLibrary::fetchAsset(const QString& localIdentifier) const
{
    return d_->query([&] { return d_->assetWhere("identifier", localIdentifier); });
}

std::optional<Asset> PhotoLibrary::fetchAssetOfPair(const QString& albumIdentifier, const QString& pairKey,
                                                   const QString& type) const
{
    return d_->query([&] { return d_->assetOfPair(albumIdentifier, pairKey, type); });
}

std::optional<Asset> PhotoLibrary::assetForFile(const QString& path) const
{
    const QString rel = d_->relative(QFileInfo(path).absoluteFilePath());
    if (rel.startsWith(QLatin1String("..")))
        return std::nullopt;
    return d_->query([&] { return d_->assetWhere("file", rel); });
}

namespace {

// The size an image of `size` gets for the target: inside it or covering it, never enlarged.
QSize targetedSize(QSize size, const QSize& target, ImageContentMode mode)
{
    if (target.width() <= 0 || target.height() <= 0)
        return size;
    const QSize wanted = size.scaled(target, mode == ImageContentMode::aspectFit ? Qt::KeepAspectRatio
                                                                                 : Qt::KeepAspectRatioByExpanding);
    return wanted.width() > size.width() || wanted.height() > size.height() ? size : wanted;
}

// The first frame of a video, upright.
QImage videoFrame(const Asset& asset, const QSize& targetSize, ImageContentMode mode)
{
    FrameGrabber grabber(asset.filePath.toStdString());
    auto frame = grabber.isValid() ? grabber.copyImage(MediaTime::zero()) : std::nullopt;
    if (!frame || frame->format() != gpu::PixelFormat::BGRA8) {
        kiplo::log(QStringLiteral("[PhotoLibrary] no frame from %1: %2")
                       .arg(asset.filePath, QString::fromStdString(grabber.error())));
        return {};
    }
    const QImage view(frame->data(), frame->width(), frame->height(), qsizetype(frame->stride()),
                      QImage::Format_ARGB32);
    const QSize wanted = targetedSize(view.size(), targetSize, mode);
    return wanted == view.size() ? view.copy() : view.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage PhotoLibrary::loadImage(const Asset& asset, const QSize& targetSize, ImageContentMode mode) const
{
    if (asset.mediaType == AssetMediaType::video)
        return videoFrame(asset, targetSize, mode);
    if (asset.mediaType != AssetMediaType::image)
        return {};
    auto reader = gpu::PhotoReader::fromFile(asset.filePath);
    const auto header = reader.header();
    if (!header) {
        kiplo::log(QStringLiteral("[PhotoLibrary] cannot decode %1: %2")
                       .arg(asset.filePath, QString::fromStdString(describe(header.error()))));
        return {};
    }
    // Orientations 5 to 8 swap width and height.
    const bool swapped = gpu::swapsAxes(header->orientation);
    const QSize upright = swapped ? header->size.transposed() : header->size;
    const QSize wanted = targetedSize(upright, targetSize, mode);
    if (wanted != upright)
        reader.setDecodeSize(swapped ? wanted.transposed() : wanted);
    const auto photo = reader.read();
    if (!photo) {
        kiplo::log(QStringLiteral("[PhotoLibrary] cannot decode %1: %2")
                       .arg(asset.filePath, QString::fromStdString(describe(photo.error()))));
        return {};
    }
    return photo->uprightBitmap();
}

void PhotoLibrary::requestImage(const Asset& asset, const QSize& targetSize, ImageContentMode mode,
                                std::function<void(QImage)> completion) const
{
    d_->worker->async([this, asset, targetSize, mode, completion] {
        QImage image = loadImage(asset, targetSize, mode);
        if (completion)
            MainQueue::async([completion, image] { completion(image); });
    });
}

void PhotoLibrary::waitUntilIdle() const { d_->worker->waitIdle(); }

void stopLibraryAddsAfterForTesting(std::function<bool(LibraryAddStep)> stop)
{
    AddSeam& seam = addSeam.get();
    std::lock_guard lock(seam.mutex);
    seam.stop = std::move(stop);
}

} // namespace kiplo::media
