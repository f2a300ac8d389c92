#include "capture/InPlaceLane.h"

#include "capture/CaptureMetadata.h"
#include "capture/LeftEntries.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PrivateFiles.h"
#include "capture/RecoveryRecords.h"
#include "capture/SizeText.h"
#include "core/settings/CameraSettings.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace kiplo::capture {

namespace {

using Step = InPlaceLane::Step;

constexpr const char* kPhotoFile = "photo.jpg";
constexpr const char* kOriginalFile = "original.jpg";
constexpr const char* kJobFile = "job.json";
constexpr const char* kAlbumDataFile = "album.data";
// The largest album file an entry is read back with: a large RAW file.
constexpr qint64 kLargestAlbumData = qint64(1) << 30;
constexpr EntryOwner kOwner{"InPlaceLane", "A photo"};
constexpr double kJpegQuality = 0.99;

const char* noteFile(Step step)
{
    switch (step) {
    case Step::kept: return nullptr;
    case Step::gallerySaved: return "gallery-saved";
    case Step::librarySaved: return "library-saved";
    case Step::albumDataHeld: return "album-data-held";
    }
    return nullptr;
}


// Sortable by the time it was handed over, then by the order within this run; it ends with the
// job's id, so an entry cut short still says whose photo it held.
QString newEntryName(qint64 ms, std::uint64_t sequence, const QUuid& id)
{
    return QStringLiteral("%1-%2-%3")
        .arg(ms, 15, 10, QLatin1Char('0'))
        .arg(sequence, 6, 10, QLatin1Char('0'))
        .arg(id.toString(QUuid::WithoutBraces));
}

// The id an entry's name ends with (an earlier version's names end with an id no photo has).
QUuid idOfEntry(const QString& folder)
{
    return QUuid::fromString(QFileInfo(folder).fileName().section(QLatin1Char('-'), 2));
}

} // namespace

struct InPlaceLane::Job {
    enum class Kind { chain, save };
    Kind kind = Kind::save;
    QUuid id = QUuid::createUuid(); // the gallery record's
    gpu::Image input;         // chain: the photo before the effects
    gpu::PlatformImage photo; // the finished photo (a chain job's once the effects ran)
    std::optional<gpu::PlatformImage> original;
    std::optional<CaptureSettings> record;
    bool withFilter = true;
    bool toLibrary = true;
    int deviceOrientation = 1;
    Hooks hooks;
    QString entry;        // the recovery entry's folder; empty when it is not kept
    std::set<Step> noted; // by the run that left it
    Outcome outcome;
    // The shot's own file for the album, until the writer holds it.
    std::optional<QByteArray> albumData;
    // The moment the job was handed over (its entry's name holds it): it names the JPEG in the
    // album, so a save repeated after a kill never adds the photo twice, and dates a RAW shot's
    // DNG alike.
    QDateTime moment;
    bool albumDataHanded = false;
    bool albumDataPending = false; // handed over, the writer's outcome not heard yet
    // A copy for the album (the JPEG or the album file) waits in the writer's memory for room:
    // the entry stays for a later start, or without one the pressed shot does.
    bool copyWaits = false;
    bool previewHolds = false;     // the save preview ends the entry
    // The entry is being written: the photo counts as kept, and the entry as settled, only once
    // its write has ended, whatever the gallery holds meanwhile.
    bool entryWriting = false;
    bool ended = false;
    bool keepEntry = false;

    bool hasNoted(Step step) const { return noted.count(step) > 0; }
    // The album's files of the shot (the JPEG and a RAW shot's DNG) share this key, and so one
    // name stem.
    QString pairKey() const { return PhotoLibraryWriter::pairKey(id); }
    std::optional<QDateTime> takenAt() const { return moment.isValid() ? std::optional(moment) : std::nullopt; }

    std::string description() const
    {
        return inPlaceJobJson({id, kind == Kind::chain, withFilter, toLibrary, deviceOrientation, record});
    }
};

InPlaceLane& InPlaceLane::shared()
{
    static SharedInstance<InPlaceLane> instance;
    return instance.get();
}

QString InPlaceLane::defaultRecoveryFolder() { return QDir(Paths::documents()).filePath("PendingInPlaceSaves"); }

InPlaceLane::InPlaceLane() : InPlaceLane(Parts{}) {}

InPlaceLane::InPlaceLane(Parts parts) : parts_(std::move(parts))
{
    // The entries' writes end before the process does.
    keeper_.holdProcessEndForWork();
    if (parts_.recoveryFolder.isEmpty())
        parts_.recoveryFolder = defaultRecoveryFolder();
    if (!parts_.effectProcessor)
        ownProcessor_ = std::make_unique<CaptureEffectProcessor>();
}

InPlaceLane::~InPlaceLane() { lifetime_.end(); }

CaptureEffectProcessor& InPlaceLane::effectProcessor()
{
    return parts_.effectProcessor ? *parts_.effectProcessor : *ownProcessor_;
}

bool InPlaceLane::isIdle() const
{
    return jobs_.empty() && !running_ && libraryWaits_ == 0 && recoveryScans_ == 0 && keeping_ == 0
        && *keeperWork_ == 0;
}

// ---- handing over

void InPlaceLane::enqueueChain(ChainPhoto photo, Hooks hooks)
{
    auto job = std::make_shared<Job>();
    job->kind = Job::Kind::chain;
    if (!photo.id.isNull())
        job->id = photo.id;
    // Every road hands its picture over upright and unmirrored (a front RAW shot too: its
    // delivered table turned it); the chain's selfie flip alone mirrors.
    job->input = photo.image;
    job->original = std::move(photo.original);
    job->record = std::move(photo.record);
    job->withFilter = photo.withFilter;
    job->deviceOrientation = photo.deviceOrientation;
    job->albumData = std::move(photo.albumData);
    job->outcome.recovered = photo.retaken;
    job->hooks = std::move(hooks);
    keep(job);
    add(job);
}

void InPlaceLane::enqueueSave(gpu::PlatformImage image, std::optional<gpu::PlatformImage> original,
                              std::optional<CaptureSettings> record, bool toLibrary, Hooks hooks)
{
    auto job = std::make_shared<Job>();
    job->photo = std::move(image);
    job->original = std::move(original);
    job->record = std::move(record);
    job->toLibrary = toLibrary;
    job->hooks = std::move(hooks);
    keep(job);
    add(job);
}

void InPlaceLane::add(std::shared_ptr<Job> job, bool front)
{
    if (front)
        jobs_.insert(jobs_.begin() + std::ptrdiff_t(recoveredAhead_++), std::move(job));
    else
        jobs_.push_back(std::move(job));
    next();
}

void InPlaceLane::next()
{
    if (running_ || halted_ || jobs_.empty())
        return;
    running_ = true;
    const std::shared_ptr<Job> job = jobs_.front();
    jobs_.pop_front();
    if (recoveredAhead_ > 0)
        --recoveredAhead_;
    if (job->kind == Job::Kind::chain)
        commonSavePhoto(job);
    else
        processResultImage(job);
}

void InPlaceLane::release()
{
    running_ = false;
    next();
}

// ---- the chain

void InPlaceLane::commonSavePhoto(const std::shared_ptr<Job>& job)
{
    log("commonSavePhoto : " + std::to_string(job->input.pixelWidth()) + "x" + std::to_string(job->input.pixelHeight()));
    log(job->withFilter ? "withFilter == true" : "withFilter == false");
    const OwnerGuard owner(lifetime_);
    effectProcessor().processCapture(
        job->input, *job->record,
        [this, owner, job](std::optional<gpu::PlatformImage> result) {
            if (!owner.alive() || halted_)
                return;
            if (result)
                return commonSavePhotoNext(job, std::move(*result));
            // The photo is kept without its effects rather than not at all.
            log("❌ [commonSavePhoto] The effects failed; the photo is saved as taken");
            runOnWorker(
                lifetime_, [input = job->input] { return Kiplo_GpuContextHelper::shared().uiImage(input); },
                [this, job](std::optional<gpu::PlatformImage> plain) {
                    if (halted_)
                        return;
                    if (plain)
                        return commonSavePhotoNext(job, std::move(*plain));
                    log("❌ [commonSavePhoto] The photo cannot be rendered; it stays kept for a later start");
                    job->outcome.failed = true;
                    release();
                    endJob(job, true);
                });
        },
        job->withFilter);
}

void InPlaceLane::commonSavePhotoNext(const std::shared_ptr<Job>& job, gpu::PlatformImage image)
{
    log("commonSavePhotoNext");
    // setPhotoOrientation: the photo is already turned; only the log names the pose.
    log("setPhotoOrientation : " + std::to_string(job->deviceOrientation) + ", cameraPosition: "
        + job->record->cameraPosition);
    job->photo = std::move(image);
    job->input = gpu::Image();
    if (camera_settings::autoSave()) {
        log("commonSavePhotoNext ViewController.instance.resumeCamera");
        return processResultImage(job);
    }
    log("📸 [commonSavePhotoNext] Captured original before dispatch: "
        + (job->original ? "Available " + sizeText(job->original->size()) : std::string("nil")));
    if (job->hooks.openSavePreview) {
        const OwnerGuard owner(lifetime_);
        auto once = std::make_shared<std::atomic<bool>>(false);
        std::function<void()> ended = [this, owner, job, once] {
            if (once->exchange(true) || !owner.alive())
                return;
            job->previewHolds = false;
            settleEntry(job);
        };
        // The entry is the preview's to end.
        job->previewHolds = true;
        if (job->hooks.openSavePreview(job->original, job->photo, *job->record, std::move(ended), job->id)) {
            job->outcome.previewed = true;
            release();
            return endJob(job);
        }
        job->previewHolds = false;
    }
    // Nothing shows a preview: the photo stays in the gallery, as a preview's Save keeps it with
    // automatic saving off.
    job->toLibrary = false;
    processResultImage(job);
}

// ---- the in-place save

void InPlaceLane::processResultImage(const std::shared_ptr<Job>& job)
{
    log("processResultImage");
    if (job->hooks.willSave)
        job->hooks.willSave();
    if (!job->record) {
        // No shot's record: the state of now.
        const auto screen = job->hooks.cameraScreen ? job->hooks.cameraScreen() : std::nullopt;
        job->record = CaptureSettings(CaptureChoices::current(screen), PhotoMetadataManager::shared().currentLocation.value(),
                                      ExposureFacts::current(screen));
    }
    log("📸 [processResultImage] Saving to Gallery - Original image: "
        + std::string(job->original ? "Available" : "Not available"));
    if (job->original)
        log("  - Original image size: " + sizeText(job->original->size()));
    const OwnerGuard owner(lifetime_);
    const auto galleryDone = [this, owner, job](bool saved) {
        if (!owner.alive() || halted_)
            return;
        if (saved) {
            job->outcome.gallerySaved = true;
            log(std::string("✅ Gallery 저장 성공 (원본: ") + (job->original ? "포함" : "미포함") + ")");
            if (!job->hasNoted(Step::gallerySaved) && !note(job, Step::gallerySaved))
                return;
        } else {
            job->outcome.failed = true;
        }
        log("processResultImage 메인 스레드에서 UI 업데이트");
        if (job->toLibrary && camera_settings::autoSave() && !job->hasNoted(Step::librarySaved))
            return saveToLibrary(job);
        release();
        // A photo the gallery did not take stays kept for a later start.
        endJob(job, !saved);
    };
    if (job->hasNoted(Step::gallerySaved))
        return galleryDone(true);
    const auto save = [this, job, galleryDone] {
        saveToGalleryDatabase(job->photo, job->original, *job->record, effectProcessor().allLensEffects(), galleryDone,
                              job->id);
    };
    if (!job->outcome.recovered)
        return save();
    // A record the earlier run wrote before it could note it is not made twice.
    runOnWorker(
        lifetime_, [id = job->id] { return galleryHolds(id); },
        [this, galleryDone, save](bool holds) {
            if (halted_)
                return;
            if (holds)
                return galleryDone(true);
            save();
        });
}

void InPlaceLane::saveToLibrary(const std::shared_ptr<Job>& job)
{
    ++libraryWaits_;
    runOnWorker(
        lifetime_, [photo = job->photo] { return photo.jpegData(kJpegQuality); },
        [this, job](QByteArray jpeg) {
            log("processResultImage convertToData");
            if (jpeg.isEmpty()) {
                log("Error: Failed to convert image to jpeg data");
                --libraryWaits_;
                job->outcome.failed = true;
                release();
                return endJob(job, !job->outcome.gallerySaved);
            }
            const OwnerGuard owner(lifetime_);
            log("performPhotoSave");
            PhotoLibraryWriter::shared().save(
                std::move(jpeg), job->record->location,
                [this, owner, job](PhotoLibraryWriter::Result result) {
                    if (!owner.alive())
                        return;
                    --libraryWaits_;
                    if (halted_)
                        return;
                    if (!result)
                        log("Error occurred while saving photo to photo library: " + describe(result.error()));
                    const bool saved = bool(result);
                    job->outcome.librarySaved = saved;
                    job->outcome.failed = job->outcome.failed || !saved;
                    // Bytes the writer keeps on disk are its to retry; bytes it holds in memory
                    // keep the photo's entry for a later start.
                    const bool onDisk = saved || result.error().onDisk();
                    if (onDisk && !note(job, Step::librarySaved))
                        return;
                    job->copyWaits = job->copyWaits || !onDisk;
                    if (job->hooks.librarySaveDone)
                        job->hooks.librarySaveDone(saved);
                    endJob(job, !job->outcome.gallerySaved || job->copyWaits);
                },
                PhotoLibraryWriter::Keeping::first, job->takenAt(), QString(), job->pairKey());
            log("processResultImage key_autoSave");
            // The next photo may start while the library takes this one.
            release();
        });
}

void InPlaceLane::saveToGalleryDatabase(const gpu::PlatformImage& image, const std::optional<gpu::PlatformImage>& original,
                                        const CaptureSettings& record,
                                        const std::vector<std::shared_ptr<LensEffectModel>>& lenses,
                                        std::function<void(bool)> completion, std::optional<QUuid> id)
{
    const std::string filterClass = filterClassName(record.filmFilterName);
    const std::string recipe = effectRecipeName(record.lensEffectIndex, lenses);
    AnyDictionary metadata = makePhotoMetadata(record, recipe, filterClass);
    // The exposure part comes from a camera: a photo saved while the screen had none has none.
    if (!record.iso && !record.exposureDuration && !record.lensAperture && !record.exposureTargetBias && !record.cameraName)
        metadata.erase("{Exif}");
    if (metadata.count("{GPS}"))
        // Where the user was stays out of the log.
        log("📍 [saveToGalleryDatabase] Added GPS data");
    log("📸 [saveToGalleryDatabase] Saving with metadata:");
    log("  - FilterClass: " + filterClass);
    log("  - EffectRecipe: " + recipe);
    std::string keys;
    for (const auto& [key, value] : metadata)
        keys += (keys.empty() ? "" : ", ") + key;
    log("  - Metadata keys: " + keys);
    for (const char* part : {"{Exif}", "{GPS}"}) {
        const auto it = metadata.find(part);
        const auto* dict = it == metadata.end() ? nullptr : it->second.get<AnyDictionary>();
        if (!dict)
            continue;
        std::string inner;
        for (const auto& [key, value] : *dict)
            inner += (inner.empty() ? "" : ", ") + key;
        log(std::string("  - ") + part + " keys: " + inner);
    }
    if (original)
        log("📸 [saveToGalleryDatabase] Saving with original image - Size: " + sizeText(original->size()));
    else
        log("📸 [saveToGalleryDatabase] No original image provided");
    DispatchQueue::global(QoS::userInitiated).async([image, original, recipe, metadata = std::move(metadata), completion, id,
                                                     taken = record.timestamp] {
        const bool withOriginal = original.has_value();
        const auto report = [completion](bool saved) { MainQueue::async([completion, saved] { completion(saved); }); };
        // A store connection of its own for every save.
        auto store = GalleryStore::open();
        if (!store) {
            log("Failed to save photo to Gallery: " + store.error().description);
            return report(false);
        }
        GalleryManager((*store)->makeContext())
            .savePhotoWithExif(image, original.value_or(gpu::PlatformImage()), recipe, metadata,
                               [report, withOriginal](GalleryManager::Result<void> result) {
                                   if (!result) {
                                       log("Failed to save photo to Gallery: " + describe(result.error()));
                                       return report(false);
                                   }
                                   log(std::string("📸 [saveToGalleryDatabase] Photo saved to Gallery database successfully (Original: ")
                                       + (withOriginal ? "Yes" : "No") + ")");
                                   report(true);
                               },
                               id, taken);
    });
}

void InPlaceLane::performPhotoSave(QByteArray data, std::optional<Location> location, std::function<void(bool)> completion,
                                   std::optional<QDateTime> taken, QString pair)
{
    log("performPhotoSave");
    // The writer finds or creates the album itself and keeps the bytes until the library has them.
    PhotoLibraryWriter::shared().save(std::move(data), std::move(location),
                                      [completion = std::move(completion)](PhotoLibraryWriter::Result result) {
                                          if (!result)
                                              log("Error occurred while saving photo to photo library: "
                                                  + describe(result.error()));
                                          if (completion)
                                              completion(bool(result));
                                      },
                                      PhotoLibraryWriter::Keeping::first, std::move(taken), QString(), std::move(pair));
}

// ---- the end of a job and its entry

void InPlaceLane::endJob(const std::shared_ptr<Job>& job, bool keepEntry)
{
    job->ended = true;
    job->keepEntry = job->keepEntry || keepEntry;
    tellIfNotKept(job);
    if (job->outcome.gallerySaved)
        keptNow(job);
    // An album file neither the entry nor the gallery kept still goes to the writer, which keeps
    // it itself.
    if (job->albumData && !job->albumDataHanded && job->entry.isEmpty())
        saveAlbumData(job);
    settleEntry(job);
    if (job->hooks.finished)
        job->hooks.finished(job->outcome);
    jobFinished.fire(job->outcome);
}

void InPlaceLane::tellIfNotKept(const std::shared_ptr<Job>& job)
{
    const Outcome& o = job->outcome;
    if (!job->ended || job->entryWriting || !job->entry.isEmpty() || o.gallerySaved || o.librarySaved || o.previewed)
        return;
    if (const auto notKept = std::exchange(job->hooks.notKept, nullptr))
        notKept();
}

bool InPlaceLane::note(const std::shared_ptr<Job>& job, Step step)
{
    if (!job->entry.isEmpty())
        if (const char* name = noteFile(step))
            onKeeper([folder = job->entry, name] {
                // Only an entry that was written whole takes notes.
                if (OwnFiles::kindOf(QDir(folder).filePath(kJobFile)) == OwnFiles::Kind::file)
                    touchPrivateFile(QDir(folder).filePath(name));
            });
    if (parts_.stopAfter && parts_.stopAfter(step)) {
        halted_ = true;
        return false;
    }
    return true;
}

void InPlaceLane::keptNow(const std::shared_ptr<Job>& job)
{
    // A gallery record saved before the entry is whole keeps the picture alone: the shot's entry
    // and its album file wait for the entry.
    if (job->entryWriting)
        return;
    // Without an entry the photo is kept once the gallery holds it and every copy for the album is
    // on disk (in the album, or kept by the writer); until then its pressed shot stays.
    const bool kept = !job->entry.isEmpty()
                   || (job->ended && job->outcome.gallerySaved && !job->albumDataPending && !job->copyWaits
                       && (!job->albumData || job->albumDataHanded));
    if (kept)
        if (const auto told = std::exchange(job->hooks.kept, nullptr))
            told();
    if (job->albumData && !job->albumDataHanded)
        saveAlbumData(job);
}

void InPlaceLane::saveAlbumData(const std::shared_ptr<Job>& job)
{
    job->albumDataHanded = true;
    job->albumDataPending = true;
    ++libraryWaits_;
    log("performPhotoSave");
    // Under the entry's name: handed over again after a kill, it is the same pending entry.
    const QString name = job->entry.isEmpty() ? QString() : QFileInfo(job->entry).fileName();
    const OwnerGuard owner(lifetime_);
    PhotoLibraryWriter::shared().save(
        *job->albumData, job->record ? job->record->location : std::nullopt,
        [this, owner, job](PhotoLibraryWriter::Result result) {
            if (!owner.alive())
                return;
            --libraryWaits_;
            job->albumDataPending = false;
            if (!result)
                log("Error occurred while saving photo to photo library: " + describe(result.error()));
            if (job->hooks.librarySaveDone)
                job->hooks.librarySaveDone(bool(result));
            if (result || result.error().onDisk()) {
                job->albumData.reset();
                if (!job->entry.isEmpty() && !note(job, Step::albumDataHeld))
                    return;
            } else {
                // Held in memory alone: the entry keeps it for a later start too (without one,
                // the pressed shot does).
                job->keepEntry = true;
                job->copyWaits = true;
            }
            settleEntry(job);
            if (job->outcome.gallerySaved)
                keptNow(job);
        },
        PhotoLibraryWriter::Keeping::first, job->takenAt(), name, job->pairKey());
}

void InPlaceLane::settleEntry(const std::shared_ptr<Job>& job)
{
    if (!job->ended || job->entryWriting || job->albumDataPending || job->previewHolds || job->entry.isEmpty()
        || halted_)
        return;
    const QString entry = std::exchange(job->entry, QString());
    if (job->keepEntry) {
        liveEntries_.erase(entry);
        log("💾 [InPlaceLane] The photo stays kept for a later start");
    } else {
        dropEntry(entry);
    }
}

void InPlaceLane::dropEntry(const QString& entry)
{
    liveEntries_.erase(entry);
    onKeeper([entry] { OwnFiles::removeFolder(entry); });
}

void InPlaceLane::onKeeper(std::function<void()> work)
{
    ++*keeperWork_;
    keeper_.async([counter = keeperWork_, work = std::move(work)] {
        work();
        --*counter;
    });
}

void InPlaceLane::keep(const std::shared_ptr<Job>& job)
{
    const QString root = parts_.recoveryFolder;
    // A moment of its own, its press's where the shot's record is known: it names the job's
    // photo alone.
    job->moment = PhotoLibraryWriter::nextPhotoMoment(job->record ? std::optional(job->record->timestamp) : std::nullopt);
    const qint64 ms = job->moment.toMSecsSinceEpoch();
    job->entry = QDir(root).filePath(newEntryName(ms, entriesMade_++, job->id));
    liveEntries_.insert(job->entry);
    ++keeping_;
    job->entryWriting = true;
    const bool chain = job->kind == Job::Kind::chain;
    const auto write = [root, folder = job->entry, chain, input = job->input, photo = job->photo,
                        original = job->original, albumData = job->albumData,
                        description = job->description(), beforeKeeping = parts_.beforeKeeping]() -> std::optional<QString> {
        if (beforeKeeping)
            beforeKeeping();
        gpu::PlatformImage picture = photo;
        if (chain)
            picture = Kiplo_GpuContextHelper::shared().uiImage(input).value_or(gpu::PlatformImage());
        std::optional<QString> why;
        const QByteArray jpeg = picture.jpegData(kJpegQuality);
        if (jpeg.isEmpty())
            why = QStringLiteral("the photo gives no JPEG data");
        for (const QString& dir : {root, folder})
            if (!why)
                why = makePrivateFolder(dir);
        if (!why)
            why = writePrivateFile(QDir(folder).filePath(kPhotoFile), jpeg);
        if (!why && original)
            why = writePrivateFile(QDir(folder).filePath(kOriginalFile), original->jpegData(kJpegQuality));
        if (!why && albumData)
            why = writePrivateFile(QDir(folder).filePath(kAlbumDataFile), *albumData);
        // The description last: an entry with one is whole.
        if (!why)
            why = writePrivateFile(QDir(folder).filePath(kJobFile), QByteArray::fromStdString(description));
        if (why)
            OwnFiles::removeFolder(folder);
        return why;
    };
    runOnWorker(keeper_, lifetime_, write, [this, job](std::optional<QString> why) {
        --keeping_;
        job->entryWriting = false;
        if (why) {
            liveEntries_.erase(job->entry);
            job->entry.clear();
            log("⚠️ [InPlaceLane] A photo could not be kept for recovery: " + why->toStdString());
            // Without an entry the gallery keeps the photo, and the writer its album file.
            if (job->outcome.gallerySaved)
                keptNow(job);
            tellIfNotKept(job);
            if (job->ended && job->albumData && !job->albumDataHanded)
                saveAlbumData(job);
            return;
        }
        log("💾 [InPlaceLane] Photo kept for recovery");
        keptNow(job);
        if (parts_.stopAfter && !halted_ && parts_.stopAfter(Step::kept))
            halted_ = true;
        settleEntry(job);
    });
}

// ---- recovery

namespace {

struct LeftJob {
    QString folder;
    InPlaceJobRecord description;
    gpu::PlatformImage photo;
    std::optional<gpu::PlatformImage> original;
    std::optional<QByteArray> albumData;
    std::set<Step> noted;
    std::string problem;
};

// A photo of the entry, when it is a regular file there (not a link) and decodes.
gpu::PlatformImage entryPhoto(const QString& path)
{
    if (OwnFiles::kindOf(path) != OwnFiles::Kind::file)
        return {};
    return gpu::PlatformImage::fromFile(path);
}

LeftJob readEntry(const QString& folder)
{
    LeftJob out;
    out.folder = folder;
    const QDir dir(folder);
    auto left = readLeftEntry(folder, kJobFile, "description", readInPlaceJob, noteFile,
                              {Step::gallerySaved, Step::librarySaved, Step::albumDataHeld});
    if (!left.problem.empty()) {
        out.problem = std::move(left.problem);
        return out;
    }
    out.description = std::move(*left.description);
    out.noted = std::move(left.noted);
    out.photo = entryPhoto(dir.filePath(kPhotoFile));
    if (out.photo.isNull()) {
        out.problem = "its photo is missing or cannot be decoded";
        return out;
    }
    if (gpu::PlatformImage original = entryPhoto(dir.filePath(kOriginalFile)); !original.isNull())
        out.original = original;
    if (!out.noted.count(Step::albumDataHeld) && OwnFiles::kindOf(dir.filePath(kAlbumDataFile)) != OwnFiles::Kind::missing) {
        auto data = OwnFiles::readFile(dir.filePath(kAlbumDataFile), kLargestAlbumData);
        if (!data || data->isEmpty()) {
            out.problem = "its album file cannot be read: " + (data ? std::string("no bytes") : data.error().toStdString());
            return out;
        }
        out.albumData = std::move(*data);
    }
    return out;
}

} // namespace

void InPlaceLane::recoverPendingJobs()
{
    if (!HomeLock::heldByThisProcess())
        return;
    ++recoveryScans_;
    const auto scan = [own = liveEntries_, root = parts_.recoveryFolder] {
        std::vector<LeftJob> found;
        for (const QString& folder : leftEntryFolders(root, own, kOwner)) {
            LeftJob left = readEntry(folder);
            if (!left.problem.empty()) {
                // Cut short or damaged: nothing to take up. Its photo may be kept elsewhere all
                // the same (its press taken again, or in the gallery and the album).
                const QUuid id = left.description.id.isNull() ? idOfEntry(folder) : left.description.id;
                const bool raw = OwnFiles::kindOf(QDir(folder).filePath(kAlbumDataFile)) != OwnFiles::Kind::missing;
                settleLeftEntry(root, folder, kOwner, left.problem, id, raw);
                continue;
            }
            found.push_back(std::move(left));
        }
        return found;
    };
    runOnWorker(lifetime_, scan, [this](std::vector<LeftJob> found) {
        --recoveryScans_;
        for (LeftJob& left : found) {
            if (liveEntries_.count(left.folder))
                continue;
            const InPlaceJobRecord& d = left.description;
            auto job = std::make_shared<Job>();
            job->kind = d.chain ? Job::Kind::chain : Job::Kind::save;
            job->id = d.id;
            job->withFilter = d.withFilter;
            job->toLibrary = d.toLibrary;
            job->deviceOrientation = d.deviceOrientation;
            job->record = d.record;
            if (job->kind == Job::Kind::chain)
                job->input = gpu::imageFromPlatformImage(left.photo, true);
            else
                job->photo = left.photo;
            job->original = std::move(left.original);
            job->entry = left.folder;
            bool named = false;
            const qint64 ms = QFileInfo(left.folder).fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&named);
            if (named && ms > 0)
                job->moment = QDateTime::fromMSecsSinceEpoch(ms);
            job->noted = std::move(left.noted);
            job->outcome.recovered = true;
            liveEntries_.insert(job->entry);
            log("🔄 [InPlaceLane] A photo left by an earlier run is saved now");
            // Its album file goes to the writer again unless the writer holds it already.
            job->albumData = std::move(left.albumData);
            if (job->albumData) {
                if (PhotoLibraryWriter::shared().holdsPending(QFileInfo(job->entry).fileName())) {
                    job->albumData.reset();
                    note(job, Step::albumDataHeld);
                } else {
                    saveAlbumData(job);
                }
            }
            add(std::move(job), true);
        }
    });
}

} // namespace kiplo::capture
