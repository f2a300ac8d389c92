#include "capture/PhotoLibraryWriter.h"

#include "capture/LeftEntries.h"
#include "capture/PressedShots.h"
#include "capture/PrivateFiles.h"
#include "gpu/PhotoReader.h"

#include "media/library/PhotoLibrary.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/LocationProvider.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "platform/ValueJson.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kiplo::capture {

namespace {

constexpr const char* kDataSuffix = ".data";
constexpr const char* kInfoSuffix = ".json";
// A side file is a few hundred bytes; the bytes of a photo at most a large RAW file.
constexpr qint64 kLargestInfo = 1 << 20;
constexpr qint64 kLargestPhoto = qint64(1) << 30;

// A key is a shot's id; a type a file extension: far shorter than this.
constexpr std::size_t kLongestKey = 256;

// The pending entry's side file: the creation date (milliseconds since the epoch), the location
// the asset gets and, for a file of a shot, its key and its file type (so the photo is known
// before its bytes are written, or without reading them).
QByteArray infoJson(const QDateTime& created, const std::optional<Location>& location, const QString& pair,
                    const QString& type)
{
    nlohmann::json j = nlohmann::json::object();
    j["created"] = created.toMSecsSinceEpoch();
    if (!pair.isEmpty()) {
        j["pair"] = pair.toStdString();
        if (!type.isEmpty())
            j["type"] = type.toStdString();
    }
    if (location) {
        const auto num = [](double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); };
        j["location"] = {{"latitude", num(location->coordinate.latitude)},
                         {"longitude", num(location->coordinate.longitude)},
                         {"altitude", num(location->altitude)},
                         {"horizontalAccuracy", num(location->horizontalAccuracy)},
                         {"verticalAccuracy", num(location->verticalAccuracy)},
                         {"timestamp", num(location->timestamp)}};
    }
    return QByteArray::fromStdString(j.dump());
}

// The date, location, pair key and type of a side file; false when the file is not one. A side
// file of an earlier version has no date (`created` stays as it is), no pair key and no type.
bool readInfo(const QByteArray& text, QDateTime& created, std::optional<Location>& location, QString& pair,
              QString& type)
{
    const auto document = readJsonDocument(std::string_view(text.constData(), size_t(text.size())));
    if (!document || !document->is_object())
        return false;
    const nlohmann::json& j = *document;
    if (const auto date = j.find("created"); date != j.end()) {
        if (!date->is_number_integer())
            return false;
        created = QDateTime::fromMSecsSinceEpoch(date->get<qint64>());
    }
    for (const auto& [name, value] : {std::pair{"pair", &pair}, std::pair{"type", &type}}) {
        const auto it = j.find(name);
        if (it == j.end())
            continue;
        if (!it->is_string() || it->get_ref<const std::string&>().empty()
            || it->get_ref<const std::string&>().size() > kLongestKey)
            return false;
        *value = QString::fromStdString(it->get<std::string>());
    }
    const auto it = j.find("location");
    if (it == j.end() || it->is_null()) {
        location.reset();
        return true;
    }
    if (!it->is_object())
        return false;
    Location l;
    const auto num = [&](const char* key, double& out) {
        const auto f = it->find(key);
        if (f == it->end())
            return false;
        out = f->is_number() ? f->get<double>() : NAN;
        return f->is_number() || f->is_null();
    };
    if (!num("latitude", l.coordinate.latitude) || !num("longitude", l.coordinate.longitude)
        || !num("altitude", l.altitude) || !num("horizontalAccuracy", l.horizontalAccuracy)
        || !num("verticalAccuracy", l.verticalAccuracy) || !num("timestamp", l.timestamp))
        return false;
    location = l;
    return true;
}

QByteArray sha256OfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result();
}

LibrarySaveError errorFrom(const media::PhotoLibraryError& e, bool kept, bool setAside)
{
    using Code = LibrarySaveError::Code;
    Code code = Code::storageFailed;
    if (e.code == media::PhotoLibraryError::accessDenied)
        code = Code::accessDenied;
    else if (e.code == media::PhotoLibraryError::invalidInput)
        code = Code::unreadable;
    return {code, e.description.toStdString(), kept, setAside};
}

} // namespace

std::string describe(const LibrarySaveError& error) { return error.description; }

namespace {
// Seconds until bytes nothing could keep are tried again.
constexpr double kRoomRetryDelay = 5.0;
} // namespace

struct PhotoLibraryWriter::Job {
    QString stem; // the pending entry's name without suffix
    QByteArray bytes;
    // The asset's creation date: when the photo was taken (else when the save was asked for),
    // also for a later retry.
    QDateTime created;
    std::optional<Location> location;
    QString pair; // the key of the shot's files (save's `pair`)
    QString type; // the file type of the bytes (media::PhotoLibrary::imageExtension)
    Completion completion;
    bool kept = false; // the bytes are in the pending folder
    bool keepOnFailure = false; // kept only once the save has failed
    bool dateNamesPhoto = false; // an asset of `created` is this photo
    bool leftByEarlierRun = false; // taken up from the pending folder by retryPending()
    QString saidType; // the type its side file says (bytes cut short may no longer say it themselves)
    // Bytes that wait in memory for room, tried again: their failures were said at the first try.
    bool waitsForRoom = false;
};

struct PhotoLibraryWriter::Impl : std::enable_shared_from_this<Impl> {
    QString folder;
    media::PhotoLibrary* givenLibrary = nullptr;
    DispatchGroup pendingWrites;
    mutable std::mutex mutex;
    // Stems of this run's saves under way, with their shot's key and file type.
    std::map<QString, std::pair<QString, QString>> inFlight;
    int busy = 0;
    int retrying = 0; // of those, tries of bytes held in memory for room
    int waiting = 0; // photos held in memory for room
    std::atomic<std::uint64_t> sequence{0};

    media::PhotoLibrary& library() const { return givenLibrary ? *givenLibrary : media::PhotoLibrary::shared(); }
    QString dataPath(const QString& stem) const { return QDir(folder).filePath(stem + kDataSuffix); }
    QString infoPath(const QString& stem) const { return QDir(folder).filePath(stem + kInfoSuffix); }

    // Sortable by the time it was made, then by the order within this run.
    QString newStem()
    {
        return QStringLiteral("%1-%2-%3")
            .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
            .arg(sequence.fetch_add(1), 6, 10, QLatin1Char('0'))
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }

    void beginWork(const QString& stem = {}, const QString& pair = {}, const QString& type = {}, bool forRoom = false)
    {
        std::lock_guard lock(mutex);
        ++busy;
        retrying += forRoom;
        if (!stem.isEmpty())
            inFlight[stem] = {pair, type};
    }

    // Main thread.
    void endWork(const QString& stem = {}, bool forRoom = false)
    {
        std::lock_guard lock(mutex);
        if (!stem.isEmpty())
            inFlight.erase(stem);
        --busy;
        retrying -= forRoom;
    }

    // Any thread: keeps the job's bytes (side file first, so a data file always has its
    // location beside it).
    void keep(Job& job)
    {
        std::optional<QString> why = makePrivateFolder(folder);
        if (!why)
            why = writePrivateFile(infoPath(job.stem), infoJson(job.created, job.location, job.pair, job.type));
        if (!why)
            why = writePrivateFile(dataPath(job.stem), job.bytes);
        if (why) {
            OwnFiles::removeFile(infoPath(job.stem));
            if (!job.waitsForRoom)
                log("⚠️ [PhotoLibraryWriter] Could not keep the photo for a later retry: " + why->toStdString());
            return;
        }
        job.kept = true;
    }

    void dropPending(const QString& stem)
    {
        OwnFiles::removeFile(dataPath(stem));
        OwnFiles::removeFile(infoPath(stem));
    }

    // Reports once on the main thread; `stem` leaves the saves under way. Bytes that waited in
    // memory for room stop waiting once they are on disk.
    void finish(const std::shared_ptr<Job>& job, Result result)
    {
        if (result || result.error().onDisk())
            stopWaiting(*job, bool(result));
        MainQueue::async([self = shared_from_this(), job, result = std::move(result)] {
            if (job->completion)
                job->completion(result);
            self->endWork(job->stem, job->waitsForRoom);
        });
    }

    // The job's bytes are on disk (in the album when `inAlbum`): bytes that waited in memory for
    // room wait no longer.
    void stopWaiting(const Job& job, bool inAlbum)
    {
        if (!job.waitsForRoom)
            return;
        // Said before the count drops: whoever sees none waiting finds it said.
        log(inAlbum ? "✅ [PhotoLibraryWriter] A photo that waited in memory for room is in the album now"
                    : "💾 [PhotoLibraryWriter] A photo that waited in memory for room is kept on disk now");
        std::lock_guard lock(mutex);
        --waiting;
    }

    void fail(const std::shared_ptr<Job>& job, LibrarySaveError::Code code, std::string description)
    {
        if (job->keepOnFailure && !job->kept) {
            // Kept now, for retryPending(), off the thread that failed (it may be the main one).
            job->keepOnFailure = false;
            return DispatchQueue::global(QoS::userInitiated).async([self = shared_from_this(), job, code, description] {
                self->keep(*job);
                self->fail(job, code, description);
            });
        }
        // Not even the pending folder could take them: they wait in memory for room.
        if (!job->kept)
            holdForRoom(job);
        finish(job, unexpected(LibrarySaveError{code, std::move(description), job->kept}));
    }

    // Access first: asked on the main thread when it never was; else the album is looked up
    // on a worker at once.
    void authorize(const std::shared_ptr<Job>& job)
    {
        using Status = media::PhotoAuthorizationStatus;
        const auto proceed = [self = shared_from_this(), job](Status status) {
            if (status == Status::denied || status == Status::restricted)
                return self->fail(job, LibrarySaveError::Code::accessDenied, "Photo library access denied");
            DispatchQueue::global(QoS::userInitiated).async([self, job] { self->findAlbum(job); });
        };
        const Status status = media::PhotoLibrary::authorizationStatus();
        if (status != Status::notDetermined)
            return proceed(status);
        MainQueue::async([proceed] { media::PhotoLibrary::requestAuthorization(proceed); });
    }

    // Worker: the album as it is, or made (through the main queue) when there is none yet.
    void findAlbum(const std::shared_ptr<Job>& job)
    {
        if (auto album = library().fetchAlbum(kAlbumTitle))
            return add(job, *album);
        library().createAlbum(kAlbumTitle, [self = shared_from_this(), job](std::optional<media::Album> album,
                                                                            std::optional<media::PhotoLibraryError> error) {
            if (!album)
                return self->fail(job, LibrarySaveError::Code::albumUnavailable,
                                  "The album " + std::string(kAlbumTitle) + " is not available"
                                      + (error ? ": " + error->description.toStdString() : std::string()));
            DispatchQueue::global(QoS::userInitiated).async([self, job, album = *album] { self->add(job, album); });
        });
    }

    // Worker: the bytes into the album unless it holds them already.
    void add(const std::shared_ptr<Job>& job, const media::Album& album)
    {
        if (albumHolds(album, *job)) {
            log("ℹ️ [PhotoLibraryWriter] The album holds this photo already");
            dropPending(job->stem);
            return finish(job, {});
        }
        media::AssetCreationOptions options;
        options.albumIdentifier = album.localIdentifier;
        options.creationDate = job->created;
        options.location = assetLocation(*job);
        options.pairKey = job->pair;
        if (job->location && !options.location)
            log("⚠️ [PhotoLibraryWriter] Location out of range, the photo is saved without it");
        library().addImageData(job->bytes, options, [self = shared_from_this(), job](std::optional<media::Asset> asset,
                                                                                      std::optional<media::PhotoLibraryError> error) {
            if (asset) {
                if (!job->kept) {
                    // Nothing pending to remove: told here, on the main thread already.
                    self->stopWaiting(*job, true);
                    if (job->completion)
                        job->completion({});
                    return self->endWork(job->stem, job->waitsForRoom);
                }
                // The main thread stays free of file work.
                return DispatchQueue::global(QoS::userInitiated).async([self, job] {
                    self->dropPending(job->stem);
                    self->finish(job, {});
                });
            }
            const media::PhotoLibraryError e = error.value_or(media::PhotoLibraryError{
                media::PhotoLibraryError::storageFailed, QStringLiteral("The photo library stored nothing")});
            // The file work off the main thread: bytes the caller held are kept now; bytes the
            // library cannot read are set aside (written first when they were not yet), never
            // deleted; what neither the disk nor the album could take waits in memory.
            DispatchQueue::global(QoS::userInitiated).async([self, job, e] {
                const bool unreadable = e.code == media::PhotoLibraryError::invalidInput;
                if (!job->kept && (job->keepOnFailure || unreadable))
                    self->keep(*job);
                job->keepOnFailure = false;
                bool aside = false;
                // Bytes that cannot be set aside either stay where they lie, said once: no fresh
                // copy of them is written again and again.
                if (unreadable && job->kept && (aside = self->settleUnreadable(*job, e.description)))
                    job->kept = false;
                if (!job->kept && !aside)
                    self->holdForRoom(job);
                self->finish(job, unexpected(errorFrom(e, job->kept, aside)));
            });
        });
    }

    // Neither the pending folder nor the library could keep the bytes (a full or read-only
    // disk): they stay in memory and go the whole way again after a while, silently (the
    // failure was reported once, with one line), until one of the two holds them.
    void holdForRoom(const std::shared_ptr<Job>& job)
    {
        auto again = std::make_shared<Job>();
        again->stem = newStem();
        again->bytes = job->bytes;
        again->created = job->created;
        again->location = job->location;
        again->pair = job->pair;
        again->type = job->type;
        again->dateNamesPhoto = job->dateNamesPhoto;
        again->waitsForRoom = true;
        if (!job->waitsForRoom) {
            {
                std::lock_guard lock(mutex);
                ++waiting;
            }
            log("💾 [PhotoLibraryWriter] The photo stays in memory and is tried again every " + toFixed(kRoomRetryDelay, 0)
                + " s until there is room");
        }
        DispatchQueue::global(QoS::utility).asyncAfter(kRoomRetryDelay, [weak = weak_from_this(), again] {
            const auto self = weak.lock();
            if (!self)
                return;
            // The shot's press, if that could not be kept on disk either, is tried again with it.
            if (const QUuid press = QUuid::fromString(again->pair); !press.isNull())
                PressedShots::shared().keepAgain(press);
            self->beginWork(again->stem, again->pair, again->type, true);
            self->keep(*again);
            self->authorize(again);
        });
    }

    static std::optional<Location> assetLocation(const Job& job)
    {
        return job.location && isUsable(job.location->coordinate) ? job.location : std::nullopt;
    }

    // The album holds the job's photo: the asset of its pair key and file type; else (bytes of no
    // shot, or assets of none: an earlier version's) its bytes as they are, or the file the
    // library stores for them (a JPEG carries the asset's date and place, a DNG its date), made
    // only for an asset of the job's date.
    bool albumHolds(const media::Album& album, const Job& job) const
    {
        const QString& type = job.type;
        if (!job.pair.isEmpty() && library().fetchAssetOfPair(album.localIdentifier, job.pair, type))
            return true;
        const bool written = type == u"jpg" || type == u"dng" || type == u"tif";
        std::optional<QByteArray> stored;
        QByteArray givenDigest, storedDigest;
        const auto holds = [](const QString& path, qint64 size, const QByteArray& bytes, QByteArray& digest) {
            if (size != bytes.size())
                return false;
            if (digest.isEmpty())
                digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
            return sha256OfFile(path) == digest;
        };
        // The photo's upright size, when its date names it: an asset of that date and size is it.
        QSize named;
        if (job.dateNamesPhoto)
            if (const auto header = gpu::PhotoReader::fromData(job.bytes).header())
                named = gpu::swapsAxes(header->orientation) ? header->size.transposed() : header->size;
        for (const media::Asset& asset : library().fetchAssets(album.localIdentifier)) {
            // The photo of another shot, however alike its date, size or bytes.
            if (!job.pair.isEmpty() && !asset.pairKey.isEmpty())
                continue;
            // The files of a pair share their date: only a file of the same type is this one.
            const bool sameType = QFileInfo(asset.filePath).suffix() == type;
            if (sameType && named.isValid() && asset.creationDate.toMSecsSinceEpoch() == job.created.toMSecsSinceEpoch()
                && QSize(asset.pixelWidth, asset.pixelHeight) == named)
                return true;
            const qint64 size = QFileInfo(asset.filePath).size();
            if (holds(asset.filePath, size, job.bytes, givenDigest))
                return true;
            if (!written || asset.creationDate.toMSecsSinceEpoch() != job.created.toMSecsSinceEpoch())
                continue;
            if (!stored)
                stored = media::PhotoLibrary::storedImageData(job.bytes, job.created, assetLocation(job));
            if (holds(asset.filePath, size, *stored, storedDigest))
                return true;
        }
        return false;
    }

    // Moves an entry that cannot be read out of the way, keeping its files (or links: they are
    // moved, never followed).
    bool setAside(const QString& stem, const QString& why)
    {
        const QString aside = QDir(folder).filePath(kUnreadableFolder);
        QString problem;
        for (const char* suffix : {kDataSuffix, kInfoSuffix}) {
            const QString from = QDir(folder).filePath(stem + suffix);
            if (OwnFiles::kindOf(from) == OwnFiles::Kind::missing)
                continue;
            if (const auto moved = OwnFiles::moveAside(from, aside); !moved)
                problem = moved.error();
        }
        log("⚠️ [PhotoLibraryWriter] A photo kept for the library cannot be read (" + why.toStdString() + "); "
            + (problem.isEmpty() ? "set aside in " + std::string(kUnreadableFolder)
                                 : "it stays, it cannot be set aside: " + problem.toStdString())
            + ": " + stem.toStdString());
        return problem.isEmpty();
    }

    // Worker: whether the photo of the shot `pair` is kept elsewhere, so that a left copy of its
    // file of type `type` may go: its press is on its road (its pressed shot or a road's entry
    // holds it), or the album holds that file.
    bool keptElsewhere(const QString& pair, const QString& type) const
    {
        const QUuid id = QUuid::fromString(pair);
        return !id.isNull() && (onItsRoad(id) || albumHoldsFile(pair, type));
    }

    // Worker: kept bytes the library cannot read (a file cut short, not a whole image). Left by an
    // earlier run while their photo is kept elsewhere, they go with a line; else they are set
    // aside with the warning. True when they are settled either way.
    bool settleUnreadable(const Job& job, const QString& why)
    {
        if (job.leftByEarlierRun && keptElsewhere(job.pair, job.saidType.isEmpty() ? job.type : job.saidType)) {
            dropPending(job.stem);
            log("🧹 [PhotoLibraryWriter] Removed a photo kept for the library that cannot be read (" + why.toStdString()
                + "); its photo is kept: " + job.stem.toStdString());
            return true;
        }
        return setAside(job.stem, why);
    }

    // Worker: a side file whose bytes were never written (a save cut short). Whoever handed the
    // bytes over holds them still when the photo's press is on its road (its pressed shot or a
    // road's entry); it goes with a line then, and so it does when the album holds the photo.
    // Otherwise the photo's album copy is lost with the process: the side file is set aside.
    void settleCutSave(const QString& stem)
    {
        QDateTime created;
        std::optional<Location> location;
        QString pair, type;
        const auto info = OwnFiles::readFile(infoPath(stem), kLargestInfo);
        const bool read = info && readInfo(*info, created, location, pair, type);
        if (read && keptElsewhere(pair, type) && OwnFiles::removeFile(infoPath(stem))) {
            log("🧹 [PhotoLibraryWriter] Removed the side file of a save cut short; its photo is kept: " + stem.toStdString());
            return;
        }
        setAside(stem, QStringLiteral("its bytes were never written"));
    }

    bool albumHoldsFile(const QString& pair, const QString& type) const
    {
        if (pair.isEmpty() || type.isEmpty())
            return false;
        const auto album = library().fetchAlbum(kAlbumTitle);
        return album && library().fetchAssetOfPair(album->localIdentifier, pair, type);
    }

    // Worker: loads entry `index` of `stems` and takes it up; then the next, until the last.
    void retryFrom(std::shared_ptr<std::vector<QString>> stems, size_t index)
    {
        if (index >= stems->size())
            return MainQueue::async([self = shared_from_this()] { self->endWork(); });
        const QString stem = (*stems)[index];
        const auto next = [self = shared_from_this(), stems, index] {
            DispatchQueue::global(QoS::utility).async([self, stems, index] { self->retryFrom(stems, index + 1); });
        };
        {
            // Handed over again by this run meanwhile (an entry that holds the bytes): its own.
            std::lock_guard lock(mutex);
            if (inFlight.count(stem))
                return next();
        }
        if (OwnFiles::kindOf(dataPath(stem)) == OwnFiles::Kind::missing
            && OwnFiles::kindOf(infoPath(stem)) != OwnFiles::Kind::missing) {
            settleCutSave(stem);
            return next();
        }
        auto job = std::make_shared<Job>();
        job->stem = stem;
        job->kept = true;
        job->leftByEarlierRun = true;
        // Entries of an earlier version say nothing of their date: that of their bytes.
        job->created = QFileInfo(dataPath(stem)).lastModified();
        const auto data = OwnFiles::readFile(dataPath(stem), kLargestPhoto);
        const auto info = OwnFiles::readFile(infoPath(stem), kLargestInfo);
        // The bytes say their type themselves; the side file's is kept for bytes cut short.
        const QString why = !data                 ? data.error()
                            : data->isEmpty()     ? QStringLiteral("no bytes")
                            : !info               ? info.error()
                            : !readInfo(*info, job->created, job->location, job->pair, job->saidType) ? QStringLiteral("its side file is malformed")
                                                              : QString();
        if (!why.isEmpty()) {
            setAside(stem, why);
            return next();
        }
        job->bytes = *data;
        job->type = media::PhotoLibrary::imageExtension(job->bytes);
        // Bytes of another type than their side file says are not the file it describes: the album
        // would take them for the shot's file of their own type. Set aside, never deleted. (A DNG
        // cut before its version tag reads as a TIFF: the library tells whether it is whole.)
        if (!job->type.isEmpty() && !job->saidType.isEmpty() && job->type != job->saidType
            && !(job->type == u"tif" && job->saidType == u"dng")) {
            setAside(stem, QStringLiteral("its bytes are a %1 file, its side file says %2")
                               .arg(job->type.toUpper(), job->saidType.toUpper()));
            return next();
        }
        job->completion = [next](const Result& result) {
            if (result)
                log("✅ [PhotoLibraryWriter] Saved a photo left by an earlier run");
            else
                log("❌ [PhotoLibraryWriter] A photo left by an earlier run is not saved yet: "
                    + describe(result.error()));
            next();
        };
        beginWork(stem, job->pair, job->type);
        authorize(job);
    }
};

PhotoLibraryWriter& PhotoLibraryWriter::shared()
{
    static SharedInstance<PhotoLibraryWriter> instance;
    return instance.get();
}

QString PhotoLibraryWriter::defaultPendingFolder() { return QDir(Paths::documents()).filePath("PendingLibrarySaves"); }

PhotoLibraryWriter::PhotoLibraryWriter(QString pendingFolder, media::PhotoLibrary* library)
    : d_(std::make_shared<Impl>())
{
    d_->folder = std::move(pendingFolder);
    d_->givenLibrary = library;
}

PhotoLibraryWriter::~PhotoLibraryWriter() { d_->pendingWrites.wait(); }

const QString& PhotoLibraryWriter::pendingFolder() const { return d_->folder; }

void PhotoLibraryWriter::save(QByteArray bytes, std::optional<Location> location, Completion completion, Keeping keeping,
                              std::optional<QDateTime> taken, QString name, QString pair)
{
    auto job = std::make_shared<Job>();
    job->stem = name.isEmpty() ? d_->newStem() : std::move(name);
    job->type = media::PhotoLibrary::imageExtension(bytes);
    job->bytes = std::move(bytes);
    job->dateNamesPhoto = taken && taken->isValid();
    job->created = job->dateNamesPhoto ? *taken : QDateTime::currentDateTime();
    job->location = std::move(location);
    job->pair = std::move(pair);
    job->completion = std::move(completion);
    d_->beginWork(job->stem, job->pair, job->type);
    if (keeping == Keeping::onFailure) {
        job->keepOnFailure = true;
        return d_->authorize(job);
    }
    d_->pendingWrites.enter();
    DispatchQueue::global(QoS::userInitiated).async([self = d_, job] {
        self->keep(*job);
        self->pendingWrites.leave();
        self->authorize(job);
    });
}

int PhotoLibraryWriter::retryPending()
{
    if (!HomeLock::heldByThisProcess())
        return 0;
    // A link in the folder's place is set aside, never looked through: what it leads to is not ours.
    if (OwnFiles::kindOf(d_->folder) == OwnFiles::Kind::other)
        makePrivateFolder(d_->folder);
    const QStringList files =
        QDir(d_->folder).entryList({QStringLiteral("*") + kDataSuffix, QStringLiteral("*") + kInfoSuffix},
                                   QDir::Files, QDir::Name);
    auto stems = std::make_shared<std::vector<QString>>();
    // Side files whose bytes were never written (a save cut short) are settled with the rest, on
    // the worker; they are no photo to save.
    int cut = 0;
    {
        std::lock_guard lock(d_->mutex);
        for (const QString& file : files) {
            const QString stem = QFileInfo(file).completeBaseName();
            if (d_->inFlight.count(stem) || (!stems->empty() && stems->back() == stem))
                continue;
            cut += file.endsWith(kInfoSuffix) && OwnFiles::kindOf(d_->dataPath(stem)) == OwnFiles::Kind::missing;
            stems->push_back(stem);
        }
    }
    if (stems->empty())
        return 0;
    const int photos = int(stems->size()) - cut;
    if (photos > 0)
        log("🔄 [PhotoLibraryWriter] Saving " + std::to_string(photos) + " photo(s) left by an earlier run");
    d_->beginWork();
    DispatchQueue::global(QoS::utility).async([self = d_, stems] { self->retryFrom(stems, 0); });
    return photos;
}

namespace {
// The moments given to photos in this process.
struct GivenMoments {
    std::mutex mutex;
    std::set<qint64> given;
};
} // namespace

QDateTime PhotoLibraryWriter::nextPhotoMoment(std::optional<QDateTime> taken)
{
    static SharedInstance<GivenMoments> moments;
    GivenMoments& m = moments.get();
    qint64 ms = taken && taken->isValid() ? taken->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    std::lock_guard lock(m.mutex);
    while (!m.given.insert(ms).second)
        ++ms;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

QString PhotoLibraryWriter::pairKey(const QUuid& press)
{
    return press.isNull() ? QString() : press.toString(QUuid::WithoutBraces);
}

bool PhotoLibraryWriter::holdsFileOf(const QString& pair, const QString& type) const
{
    if (pair.isEmpty() || type.isEmpty())
        return false;
    const std::pair<QString, QString> file{pair, type};
    {
        std::lock_guard lock(d_->mutex);
        for (const auto& [stem, held] : d_->inFlight)
            if (held == file)
                return true;
    }
    // Kept bytes whose side file says their shot and type (an earlier version's say neither); a
    // link in the folder's place is not looked through.
    const QStringList infos = OwnFiles::kindOf(d_->folder) == OwnFiles::Kind::folder
                                ? QDir(d_->folder).entryList({QStringLiteral("*") + kInfoSuffix}, QDir::Files)
                                : QStringList();
    for (const QString& name : infos) {
        const QString stem = QFileInfo(name).completeBaseName();
        const auto info = OwnFiles::readFile(d_->infoPath(stem), kLargestInfo);
        QDateTime created;
        std::optional<Location> location;
        std::pair<QString, QString> said;
        if (info && readInfo(*info, created, location, said.first, said.second) && said == file
            && OwnFiles::kindOf(d_->dataPath(stem)) == OwnFiles::Kind::file)
            return true;
    }
    return d_->albumHoldsFile(pair, type);
}

bool PhotoLibraryWriter::holdsPending(const QString& name) const
{
    {
        std::lock_guard lock(d_->mutex);
        if (d_->inFlight.count(name))
            return true;
    }
    return OwnFiles::kindOf(d_->dataPath(name)) == OwnFiles::Kind::file
        && OwnFiles::kindOf(d_->infoPath(name)) == OwnFiles::Kind::file;
}

bool PhotoLibraryWriter::isIdle() const
{
    std::lock_guard lock(d_->mutex);
    return d_->busy == d_->retrying;
}

int PhotoLibraryWriter::waitingForRoom() const
{
    std::lock_guard lock(d_->mutex);
    return d_->waiting;
}

} // namespace kiplo::capture
