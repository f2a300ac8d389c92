#include "capture/CaptureProcessingQueue.h"

#include "capture/CaptureMetadata.h"
#include "capture/LeftEntries.h"
#include "capture/PrivateFiles.h"
#include "capture/RecoveryRecords.h"
#include "core/settings/CameraSettings.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/ImageFileManager.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

namespace kiplo {

namespace {

using Step = CaptureProcessingQueue::Step;
using Clock = std::chrono::steady_clock;

constexpr const char* kOriginalFile = "original.jpg";
constexpr const char* kRecordFile = "record.json";
constexpr capture::EntryOwner kOwner{"CaptureProcessingQueue", "A capture"};
using capture::kLargestOriginal;
using capture::originalProblem;

// The file that notes a finished step in an entry ("kept" is the entry itself).
const char* noteFile(Step step)
{
    switch (step) {
    case Step::kept: return nullptr;
    case Step::originalSaved: return "original-saved";
    case Step::updated: return "updated";
    case Step::librarySaved: return "library-saved";
    }
    return nullptr;
}

DispatchQueue& workers() { return DispatchQueue::global(QoS::userInitiated); }

// Notes and removals of entries, in the order they were asked for.
DispatchQueue& entryQueue()
{
    static SharedInstance<DispatchQueue> queue([] { return std::make_unique<DispatchQueue>("com.kiplo.capture.recovery"); });
    return queue.get();
}

std::string idText(const QUuid& id) { return uuidText(id); }

// Sortable by the time it was queued, then by the order within this run.
QString newEntryName(const QUuid& id, std::uint64_t sequence)
{
    return QStringLiteral("%1-%2-%3")
        .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
        .arg(sequence, 6, 10, QLatin1Char('0'))
        .arg(QString::fromStdString(idText(id)));
}

// The task's id an entry's name ends with.
QUuid idOfEntry(const QString& folder)
{
    return QUuid::fromString(QFileInfo(folder).fileName().section(QLatin1Char('-'), 2));
}

std::string recordJson(const CaptureTask& task)
{
    return capture::queuedCaptureJson({task.id, task.timestamp.toMSecsSinceEpoch(), task.captureSettings});
}

// The image the effect chain takes of an original read back: the decoded pixels themselves when
// they lie upright in 32-bit BGRA (as the decoder gives a JPEG), as the camera hands over its
// photo; else a converted copy turned upright.
gpu::Image processedFromDecoded(const gpu::PlatformImage& original)
{
    const QImage& bitmap = original.bitmap();
    if (original.isNull() || original.orientation() != gpu::ImageOrientation::up
        || bitmap.format() != QImage::Format_RGB32 || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return gpu::imageFromPlatformImage(original, true);
    auto held = std::make_shared<QImage>(bitmap);
    const gpu::PixelBuffer pixels =
        gpu::PixelBuffer::wrap(const_cast<uchar*>(std::as_const(*held).constBits()), held->width(), held->height(),
                               size_t(held->bytesPerLine()), gpu::PixelFormat::BGRA8, held);
    return gpu::Image::fromBuffer(pixels, true);
}

// The gallery store of this home, a context of its own for each call.
Expected<std::shared_ptr<ModelContext>, StoreError> openContext()
{
    auto store = GalleryStore::open();
    if (!store)
        return unexpected(store.error());
    return (*store)->makeContext();
}

} // namespace

// A picture's JPEG 0.99, made once by whichever asks first (the others wait for it), or bytes
// read back: the original's for its recovery entry and its gallery record, the processed photo's
// for its record while the record is still being made.
class CaptureProcessingQueue::Jpeg99 {
public:
    explicit Jpeg99(gpu::PlatformImage image) : image_(std::move(image)) {}
    explicit Jpeg99(QByteArray bytes) : bytes_(std::move(bytes)) { std::call_once(once_, [] {}); }
    // Bytes of a mapped file, valid while `mapping` lives (held as long as they are).
    Jpeg99(QByteArray bytes, std::shared_ptr<const void> mapping) : Jpeg99(std::move(bytes))
    {
        mapping_ = std::move(mapping);
    }

    // Empty when the original gives no JPEG. Workers only: the first call encodes.
    const QByteArray& bytes()
    {
        std::call_once(once_, [this] {
            bytes_ = image_.jpegData(0.99);
            image_ = gpu::PlatformImage();
        });
        return bytes_;
    }

private:
    std::once_flag once_;
    gpu::PlatformImage image_;
    QByteArray bytes_;
    std::shared_ptr<const void> mapping_;
};

// A task's recovery entry: written once on a worker, then noted and finally removed in order.
struct CaptureProcessingQueue::Entry {
    QString folder;
    // Notes and removals not done yet, counted for the queue's idle state.
    std::shared_ptr<std::atomic<int>> pendingWork;
    std::mutex mutex;
    bool written = false;
    bool removed = false;
    std::vector<Step> pendingNotes; // noted before the entry was written

    void writeNote(Step step) const
    {
        if (const char* name = noteFile(step))
            capture::touchPrivateFile(QDir(folder).filePath(name));
    }

    static void note(const std::shared_ptr<Entry>& entry, Step step)
    {
        std::lock_guard lock(entry->mutex);
        if (entry->removed)
            return;
        if (!entry->written)
            return entry->pendingNotes.push_back(step);
        later(entry, [entry, step] { entry->writeNote(step); });
    }

    // Moved into the folder's Unreadable with a line, never deleted; unless its photo is kept
    // elsewhere (capture/LeftEntries.h), when it goes with a line.
    static void setAside(const std::shared_ptr<Entry>& entry, const QString& root, const std::string& why)
    {
        std::lock_guard lock(entry->mutex);
        entry->removed = true;
        if (entry->written)
            later(entry, [entry, root, why] {
                capture::settleLeftEntry(root, entry->folder, kOwner, why, idOfEntry(entry->folder), false);
            });
    }

    static void remove(const std::shared_ptr<Entry>& entry)
    {
        std::lock_guard lock(entry->mutex);
        entry->removed = true;
        if (entry->written)
            later(entry, [entry] { OwnFiles::removeFolder(entry->folder); });
    }

    static void later(const std::shared_ptr<Entry>& entry, std::function<void()> work)
    {
        ++*entry->pendingWork;
        entryQueue().async([counter = entry->pendingWork, work = std::move(work)] {
            work();
            --*counter;
        });
    }
};

// A waiting task's decoded pixels and its original's JPEG, shared with the write of its entry: the
// write lets them go as soon as the entry is on disk, on its worker and whatever the main thread
// is doing, unless the task has taken them to work on meanwhile.
struct CaptureProcessingQueue::Held {
    std::mutex mutex;
    bool taken = false;
    gpu::Image processed;
    gpu::PlatformImage original;
    std::shared_ptr<Jpeg99> jpeg;

    bool holdsPicture()
    {
        std::lock_guard lock(mutex);
        return !original.isNull();
    }
    // The entry holds the photo now.
    void letGo()
    {
        std::lock_guard lock(mutex);
        if (taken)
            return;
        processed = gpu::Image();
        original = gpu::PlatformImage();
        jpeg.reset();
    }
};

struct CaptureProcessingQueue::QueuedTask {
    CaptureTask task;
    // Told once the photo is kept: its entry written, or without one its gallery record.
    std::function<void()> kept;
    std::shared_ptr<Entry> entry; // none when it could not be kept
    bool recovered = false;
    std::set<Step> noted; // by the run that left it
    bool inWork = false;
    std::shared_ptr<Jpeg99> jpeg; // until the gallery holds the original
    // While it waits its pixels are here, not in `task`.
    std::shared_ptr<Held> held;
    // While its entry is being written: what waits to know whether it was (true) or not.
    bool keeping = false;
    std::function<void(bool)> whenKept;
    // Told once when nothing on disk holds it (capture::PhotoHandoff::notKept).
    std::function<void()> notKept;

    // The JPEG of the original, made from its pixels when there is none yet.
    std::shared_ptr<Jpeg99> originalJpeg()
    {
        if (!jpeg && !task.originalUIImage.isNull())
            jpeg = std::make_shared<Jpeg99>(task.originalUIImage);
        return jpeg;
    }

    bool hasNoted(Step step) const { return noted.count(step) > 0; }

    // Its pixels and JPEG moved aside while it waits.
    void holdWhileWaiting()
    {
        originalJpeg();
        held = std::make_shared<Held>();
        held->processed = std::exchange(task.processedImage, gpu::Image());
        held->original = std::exchange(task.originalUIImage, gpu::PlatformImage());
        held->jpeg = std::exchange(jpeg, nullptr);
    }
    // Back to work: whatever the entry's write has not let go of.
    void takeHeld()
    {
        if (!held)
            return;
        std::lock_guard lock(held->mutex);
        held->taken = true;
        if (!held->original.isNull()) {
            task.processedImage = std::exchange(held->processed, gpu::Image());
            task.originalUIImage = std::exchange(held->original, gpu::PlatformImage());
        }
        if (held->jpeg)
            jpeg = std::exchange(held->jpeg, nullptr);
    }
    bool holdsPicture() const { return !task.originalUIImage.isNull() || (held && held->holdsPicture()); }
};

struct CaptureProcessingQueue::TaskRun {
    std::shared_ptr<QueuedTask> queued;
    Clock::time_point start = Clock::now();
    std::function<void()> done;
    TaskOutcome outcome;
    std::optional<gpu::PlatformImage> processed;
    std::optional<std::string> galleryImageFile; // the record's processed JPEG
    // The effect chain, run beside the original's save: its result until the step takes it, or
    // the step waiting for it.
    bool effectsStarted = false;
    std::optional<std::optional<gpu::PlatformImage>> effectsResult;
    std::shared_ptr<Jpeg99> processedJpeg; // begun on a worker as the look is done
    std::function<void(std::optional<gpu::PlatformImage>)> effectsWaiting;
    // The processed photo's gallery files, written as soon as its look is done (beside the
    // original's gallery save): their outcome until the update takes them, or the update waiting.
    using Files = GalleryManager::Result<GalleryManager::ProcessedFiles>;
    bool filesBegun = false;
    bool filesTaken = false;
    std::optional<Files> filesResult;
    std::function<void(Files)> filesWaiting;
    // The library copy, begun as the processed photo's JPEG is made (beside the record's
    // update): its outcome until the step takes it, or the step waiting for it.
    bool libraryBegun = false;
    std::optional<capture::PhotoLibraryWriter::Result> libraryResult;
    std::function<void(capture::PhotoLibraryWriter::Result)> libraryWaiting;

    CaptureTask& task() const { return queued->task; }
    // While the recovery entry holds the photo (until the library step is noted), the library
    // writer keeps no copy of its own unless the save fails.
    capture::PhotoLibraryWriter::Keeping libraryKeeping() const
    {
        return queued->entry ? capture::PhotoLibraryWriter::Keeping::onFailure : capture::PhotoLibraryWriter::Keeping::first;
    }
    std::string id() const { return idText(queued->task.id); }
};

CaptureProcessingQueue& CaptureProcessingQueue::shared()
{
    static SharedInstance<CaptureProcessingQueue> instance;
    return instance.get();
}

QString CaptureProcessingQueue::defaultRecoveryFolder() { return QDir(Paths::documents()).filePath("PendingCaptures"); }

CaptureProcessingQueue::CaptureProcessingQueue() : CaptureProcessingQueue(Parts{}) {}

CaptureProcessingQueue::CaptureProcessingQueue(Parts parts)
    : effectProcessor(parts.effectProcessor ? *parts.effectProcessor : CaptureEffectProcessor::shared()),
      parts_(std::move(parts))
{
    if (parts_.recoveryFolder.isEmpty())
        parts_.recoveryFolder = defaultRecoveryFolder();
    if (!parts_.depthModel)
        parts_.depthModel = LensEffectModel_DepthBlur::sharedDepthService();
    log("📸 [CaptureProcessingQueue] Initialized");
    const OwnerGuard owner(lifetime_);
    effectProcessor.onProgressUpdate = [this, owner](const std::string& text) {
        if (!owner.alive())
            return;
        if (effectsShown_)
            currentTaskDescription = text;
        else
            waitingEffectText_ = text;
    };
    preloadDepthModel();
}

// The processor may be gone already (shared instances end in any order at exit): its progress
// callback holds the queue weakly instead.
CaptureProcessingQueue::~CaptureProcessingQueue()
{
    // A run waiting for its entry's fate holds its task: the wait ends with the queue.
    if (currentTask_)
        currentTask_->whenKept = nullptr;
}

const std::vector<std::shared_ptr<LensEffectModel>>& CaptureProcessingQueue::allLensEffects()
{
    if (!lensesMade_) {
        registerLensEffects();
        lenses_ = makeAllLensEffects();
        lensesMade_ = true;
    }
    return lenses_;
}

std::optional<CaptureTask> CaptureProcessingQueue::currentTask() const
{
    if (!currentTask_)
        return std::nullopt;
    return currentTask_->task;
}

bool CaptureProcessingQueue::isIdle() const
{
    return !isProcessingQueue_ && taskQueue_.empty() && entriesBeingKept_ == 0 && recoveryScans_ == 0
        && *entryWork_ == 0;
}

int CaptureProcessingQueue::picturesHeld() const
{
    int held = currentTask_ && currentTask_->holdsPicture() ? 1 : 0;
    for (const auto& queued : taskQueue_)
        held += queued->holdsPicture() ? 1 : 0;
    return held;
}

// ---- the preload

namespace {

void pollPreload(std::shared_ptr<CaptureEffectProcessor::DepthModel> model, int counter)
{
    using State = CaptureEffectProcessor::DepthModel::State;
    DispatchQueue::global(QoS::background).asyncAfter(0.1, [model, counter] {
        if (model->modelLoadingState() == State::loaded)
            return log("✅ [CaptureProcessingQueue] Depth model preloaded successfully");
        if (counter <= 98)
            return pollPreload(model, counter + 1);
        log("⚠️ [CaptureProcessingQueue] Depth model preload timeout (will load on demand)");
    });
}

} // namespace

void CaptureProcessingQueue::preloadDepthModel()
{
    DispatchQueue::global(QoS::background).async([model = parts_.depthModel] {
        log("🔄 [CaptureProcessingQueue] Preloading depth model in background...");
        model->loadModel();
        if (model->modelLoadingState() == CaptureEffectProcessor::DepthModel::State::loaded)
            return log("✅ [CaptureProcessingQueue] Depth model preloaded successfully");
        pollPreload(model, 0);
    });
}

// ---- the list and the loop

void CaptureProcessingQueue::enqueue(const gpu::Image& processedImage, const gpu::PlatformImage& originalUIImage,
                                     const CaptureSettings& settings, std::function<void()> completion,
                                     capture::PhotoHandoff handoff)
{
    if (!MainQueue::isMainThread())
        return runOnMain(lifetime_, [this, processedImage, originalUIImage, settings, completion, handoff] {
            enqueue(processedImage, originalUIImage, settings, completion, handoff);
        });
    const QUuid id = handoff.id.isNull() ? QUuid::createUuid() : handoff.id;
    // The photo's moment is its press, however long its delivery took; it also names the photo
    // in the album (its creation date): one millisecond each.
    const QDateTime queuedAt = capture::PhotoLibraryWriter::nextPhotoMoment(settings.timestamp);
    auto queued = std::make_shared<QueuedTask>(
        QueuedTask{CaptureTask{id, processedImage, originalUIImage, settings, queuedAt}, std::move(handoff.kept)});
    // A photo that starts at once keeps its pixels; one that waits lets them go once its entry is
    // on disk.
    if (isProcessingQueue_ || !taskQueue_.empty())
        queued->holdWhileWaiting();
    queued->notKept = std::move(handoff.notKept);
    // A photo taken again whose earlier run saved its record never gets a second one.
    queued->recovered = handoff.retaken;
    taskQueue_.push_back(queued);
    queueCount = std::int64_t(taskQueue_.size());
    log("📸 [CaptureProcessingQueue] Task enqueued (ID: " + idText(queued->task.id)
        + "). Queue count: " + std::to_string(queueCount.value()));
    if (completion)
        completion();
    keepForRecovery(queued);
    if (!isProcessingQueue_)
        startLoop();
}

void CaptureProcessingQueue::startLoop()
{
    runOnMain(lifetime_, [this] { processQueue(); });
}

void CaptureProcessingQueue::processQueue()
{
    if (isProcessingQueue_ || halted_)
        return;
    isProcessingQueue_ = true;
    isProcessing = true;
    log("📸 [CaptureProcessingQueue] Started processing queue with " + std::to_string(taskQueue_.size()) + " tasks");
    nextTask();
}

void CaptureProcessingQueue::nextTask()
{
    if (halted_)
        return;
    if (taskQueue_.empty()) {
        isProcessingQueue_ = false;
        isProcessing = false;
        processingProgress = 0;
        currentTaskDescription = "";
        log("📸 [CaptureProcessingQueue] Finished processing queue");
        // The presses' workers leave freed memory in their own allocator heaps; give the free
        // pages back while nothing is being made.
        DispatchQueue::global(QoS::utility).async([] { malloc_trim(0); });
        return;
    }
    currentTask_ = taskQueue_.front();
    taskQueue_.pop_front();
    if (recoveredAhead_ > 0)
        --recoveredAhead_;
    currentTask_->inWork = true;
    currentTask_->takeHeld();
    queueCount = std::int64_t(taskQueue_.size());
    effectsShown_ = false;
    waitingEffectText_.reset();
    currentTaskDescription = "Processing image...";
    log("📸 [CaptureProcessingQueue] Processing task " + idText(currentTask_->task.id));
    const OwnerGuard owner(lifetime_);
    processTask(currentTask_, [this, owner] {
        if (!owner.alive())
            return;
        currentTask_.reset();
        nextTask();
    });
}

void CaptureProcessingQueue::updateProgress(const std::string& text, double fraction)
{
    processingProgress = fraction;
    currentTaskDescription = text;
}

// ---- one task

void CaptureProcessingQueue::processTask(std::shared_ptr<QueuedTask> task, std::function<void()> done)
{
    auto run = std::make_shared<TaskRun>();
    run->queued = std::move(task);
    run->done = std::move(done);
    run->outcome.id = run->task().id;
    run->outcome.recovered = run->queued->recovered;
    // Where the user was stays out of the log.
    log(run->task().captureSettings.location ? "📍 [processTask] Processing with location"
                                             : "⚠️ [processTask] Processing without location");
    stepSaveOriginal(run);
}

void CaptureProcessingQueue::withPixels(std::shared_ptr<TaskRun> run, std::function<void()> next)
{
    if (!run->task().originalUIImage.isNull())
        return next();
    // A task that waited gave its pixels up for its entry: the original is read again and the
    // processed image made from it as the camera path makes it (turned upright).
    // The entry's file is the original's JPEG 0.99: the gallery keeps those bytes as they are.
    const QString path = run->queued->entry ? QDir(run->queued->entry->folder).filePath(kOriginalFile) : QString();
    struct Read {
        gpu::PlatformImage original;
        gpu::Image processed;
        std::shared_ptr<Jpeg99> jpeg;
        std::string problem;
    };
    runOnWorker(
        lifetime_,
        [path] {
            Read read;
            if (path.isEmpty()) {
                read.problem = "it has no entry";
                return read;
            }
            // Within the bound of what the camera makes, looked at before anything is read; then
            // mapped, never read whole: the decoder and the gallery's copy read the file's pages.
            read.problem = originalProblem(path);
            if (!read.problem.empty())
                return read;
            const auto mapped = capture::mapPrivateFile(path, kLargestOriginal);
            if (!mapped) {
                read.problem = "its original cannot be read: " + mapped.error().toStdString();
                return read;
            }
            auto decoded = gpu::decodePhoto(mapped->bytes);
            if (!decoded) {
                read.problem = "its original cannot be decoded: " + gpu::describe(decoded.error());
                return read;
            }
            read.original = std::move(*decoded);
            read.processed = processedFromDecoded(read.original);
            read.jpeg = std::make_shared<Jpeg99>(mapped->bytes, mapped->mapping);
            return read;
        },
        [this, run, next](Read read) {
            if (halted_)
                return;
            if (read.original.isNull()) {
                // Never deleted: what is left of the photo is set aside with its line.
                log("❌ [CaptureProcessingQueue] The original of task " + run->id() + " cannot be read (" + read.problem
                    + "); its recovery entry is set aside");
                run->outcome.failed = true;
                if (const auto entry = std::exchange(run->queued->entry, nullptr))
                    Entry::setAside(entry, parts_.recoveryFolder, read.problem);
                return endTask(run);
            }
            run->task().originalUIImage = read.original;
            run->task().processedImage = read.processed;
            run->queued->jpeg = read.jpeg;
            next();
        });
}

namespace {

// The record with `id`: its processing mark set when `mark` is given, then the name of its
// display image; none when there is no such record (or the store fails, logged). Worker.
std::optional<std::string> touchRecord(const QUuid& id, std::optional<bool> mark)
{
    auto context = openContext();
    if (!context) {
        log("❌ [CaptureProcessingQueue] Failed to update photo: " + context.error().description);
        return std::nullopt;
    }
    auto found = (*context)->fetch(id);
    if (!found || !*found) {
        if (!found)
            log("❌ [CaptureProcessingQueue] Failed to update photo: " + found.error().description);
        return std::nullopt;
    }
    const std::shared_ptr<Photo>& photo = *found;
    if (mark && photo->isProcessing() != *mark) {
        photo->setIsProcessing(*mark);
        if (auto saved = (*context)->save(); !saved)
            log("❌ [CaptureProcessingQueue] Failed to update photo: " + saved.error().description);
    }
    return photo->imageFileName();
}

} // namespace

namespace {

// The record with `id` in a context of its own; none when it cannot be had (logged). Worker.
std::optional<std::pair<std::shared_ptr<ModelContext>, std::shared_ptr<Photo>>> recordToUpdate(const QUuid& id)
{
    auto context = openContext();
    if (!context) {
        log("❌ [CaptureProcessingQueue] Failed to update photo: " + context.error().description);
        return std::nullopt;
    }
    auto found = (*context)->fetch(id);
    if (!found) {
        log("❌ [CaptureProcessingQueue] Failed to update photo: " + found.error().description);
        return std::nullopt;
    }
    if (!*found) {
        log("❌ [CaptureProcessingQueue] Photo not found for update: " + idText(id));
        return std::nullopt;
    }
    return std::pair(*context, *found);
}

// The manager's outcome as the record's new display image, reported on the main thread.
GalleryManager::Completion<void> reportUpdate(const QUuid& id, std::shared_ptr<ModelContext> context,
                                              std::shared_ptr<Photo> photo,
                                              std::function<void(std::optional<std::string>)> completion)
{
    return [context = std::move(context), photo = std::move(photo), id, completion](GalleryManager::Result<void> result) {
        std::optional<std::string> file;
        if (!result) {
            log("❌ [CaptureProcessingQueue] Failed to update photo: " + describe(result.error()));
        } else {
            log("✅ [CaptureProcessingQueue] Photo updated with processed image (ID: " + idText(id) + ")");
            // The record's own thread: the manager reports on it.
            file = photo->imageFileName();
        }
        MainQueue::async([completion, file] { completion(file); });
    };
}

// The record pointed at the processed photo's files written already; the completion (main thread)
// gets its new display image, none when it failed (the files are deleted then).
void updateRecordWith(const QUuid& id, GalleryManager::ProcessedFiles files,
                      std::function<void(std::optional<std::string>)> completion)
{
    workers().async([id, files = std::move(files), completion] {
        auto record = recordToUpdate(id);
        if (!record) {
            GalleryManager::deleteFiles(files);
            return MainQueue::async([completion] { completion(std::nullopt); });
        }
        auto [context, photo] = std::move(*record);
        GalleryManager(context).updateWithProcessedFiles(photo, files, reportUpdate(id, context, photo, completion));
    });
}

} // namespace

void CaptureProcessingQueue::stepSaveOriginal(std::shared_ptr<TaskRun> run)
{
    updateProgress("Saving original to gallery...", 0.1);
    const OwnerGuard owner(lifetime_);
    auto saved = [this, owner, run](std::optional<QUuid> galleryId) {
        if (!owner.alive() || halted_)
            return;
        if (!galleryId) {
            log("❌ [CaptureProcessingQueue] Failed to save original to gallery for task " + run->id());
            run->outcome.failed = true;
            const auto withoutGallery = [this, run] {
                // Nothing on disk holds the photo: it waits in memory for room.
                if (!run->queued->entry && !run->task().originalUIImage.isNull())
                    return waitForRoom(run);
                // The entry holds the only copy of the photo: a later start tries again.
                endTask(run, true);
            };
            // An entry still being written holds the photo only once it is (a disk without room
            // for the record may have none for the entry either).
            if (run->queued->keeping) {
                run->queued->whenKept = [this, withoutGallery](bool) {
                    if (!halted_)
                        withoutGallery();
                };
                return;
            }
            return withoutGallery();
        }
        run->outcome.gallerySaved = true;
        run->queued->jpeg.reset();
        if (!note(run, Step::originalSaved))
            return;
        updateProgress("Original saved", 0.2);
        log("✅ [CaptureProcessingQueue] Original saved to gallery (ID: " + idText(*galleryId) + ")");
        stepEffects(run);
    };
    const auto saveNew = [this, run, saved] {
        withPixels(run, [this, run, saved] {
            // The look does not wait for the gallery: both run at once, the record's update after both.
            if (!run->queued->hasNoted(Step::updated))
                runEffects(run, nullptr);
            std::function<QByteArray()> jpeg;
            if (const auto made = run->queued->originalJpeg())
                jpeg = [made] { return made->bytes(); };
            saveOriginalToGallery(run->task().originalUIImage, run->task().captureSettings, run->task().id, saved,
                                  std::move(jpeg));
        });
    };
    if (!run->queued->recovered)
        return saveNew();
    // A record an earlier run made is marked processing again, never made twice (unless it shows
    // the processed photo already).
    const std::optional<bool> mark =
        run->queued->hasNoted(Step::updated) ? std::nullopt : std::optional<bool>(true);
    runOnWorker(
        lifetime_, [id = run->task().id, mark] { return touchRecord(id, mark); },
        [this, run, saved, saveNew](std::optional<std::string> imageFile) {
            if (halted_)
                return;
            if (!imageFile)
                return saveNew();
            if (run->queued->hasNoted(Step::updated))
                run->galleryImageFile = imageFile;
            saved(run->task().id);
        });
}

void CaptureProcessingQueue::stepEffects(std::shared_ptr<TaskRun> run)
{
    updateProgress("Applying effects...", 0.3);
    if (run->queued->hasNoted(Step::updated) && run->galleryImageFile) {
        // The record shows the processed photo already.
        run->outcome.galleryUpdated = true;
        updateProgress("Effects applied", 0.7);
        updateProgress("Updating with processed image...", 0.8);
        updateProgress("Photo updated", 0.9);
        return stepLibrary(run);
    }
    // The processor's last word while the original was saved, unless the look is done already.
    effectsShown_ = true;
    if (const auto text = std::exchange(waitingEffectText_, std::nullopt); text && !run->effectsResult)
        currentTaskDescription = *text;
    const OwnerGuard owner(lifetime_);
    withPixels(run, [this, owner, run] {
        runEffects(run, [this, owner, run](std::optional<gpu::PlatformImage> processed) {
            if (!owner.alive() || halted_)
                return;
            if (!processed) {
                log("❌ [CaptureProcessingQueue] Failed to apply effects for task " + run->id());
                run->outcome.failed = true;
                currentTaskDescription = "Save failed";
                // The record keeps the unprocessed photo; it is not left processing.
                runOnWorker(
                    lifetime_,
                    [id = run->task().id] {
                        if (touchRecord(id, false))
                            log("🧹 [CaptureProcessingQueue] Photo " + idText(id)
                                + " keeps its unprocessed image and is no longer processing");
                    },
                    [this, run] {
                        if (!halted_)
                            endTask(run);
                    });
                return;
            }
            run->processed = processed;
            // The pixels of the capture are not needed any more.
            run->task().processedImage = gpu::Image();
            run->task().originalUIImage = gpu::PlatformImage();
            updateProgress("Effects applied", 0.7);
            updateProgress("Updating with processed image...", 0.8);
            if (const auto made = std::exchange(run->processedJpeg, nullptr))
                beginLibraryCopy(run, made);
            const auto updated = [this, owner, run](std::optional<std::string> file) {
                if (!owner.alive() || halted_)
                    return;
                if (file) {
                    run->outcome.galleryUpdated = true;
                    run->galleryImageFile = file;
                    if (!note(run, Step::updated))
                        return;
                }
                updateProgress("Photo updated", 0.9);
                stepLibrary(run);
            };
            // The files are on their way already: the record is pointed at them.
            run->filesTaken = true;
            const auto pointAt = [id = run->task().id, updated](TaskRun::Files files) {
                if (!files) {
                    log("❌ [CaptureProcessingQueue] Failed to update photo: " + describe(files.error()));
                    return updated(std::nullopt);
                }
                updateRecordWith(id, std::move(*files), updated);
            };
            if (auto files = std::exchange(run->filesResult, std::nullopt))
                return pointAt(std::move(*files));
            run->filesWaiting = pointAt;
        });
    });
}

void CaptureProcessingQueue::runEffects(const std::shared_ptr<TaskRun>& run,
                                        std::function<void(std::optional<gpu::PlatformImage>)> then)
{
    if (run->effectsResult) {
        if (then)
            then(*std::exchange(run->effectsResult, std::nullopt));
        return;
    }
    if (then)
        run->effectsWaiting = std::move(then);
    if (std::exchange(run->effectsStarted, true))
        return;
    effectProcessor.processCapture(run->task().processedImage, run->task().captureSettings,
                                   [this, owner = OwnerGuard(lifetime_), run](std::optional<gpu::PlatformImage> processed) {
        // Its JPEG and its gallery files are begun at once, beside whatever the original's save
        // has left to do.
        if (processed && owner.alive()) {
            run->processedJpeg = std::make_shared<Jpeg99>(*processed);
            workers().async([jpeg = run->processedJpeg] { jpeg->bytes(); });
            writeFilesAhead(run, *processed);
        }
        if (const auto waiting = std::exchange(run->effectsWaiting, nullptr))
            return waiting(std::move(processed));
        run->effectsResult = std::move(processed);
    });
}

void CaptureProcessingQueue::writeFilesAhead(const std::shared_ptr<TaskRun>& run, const gpu::PlatformImage& processed)
{
    if (run->filesTaken) // the task ended before its look was done
        return;
    run->filesBegun = true;
    runOnWorker(
        lifetime_,
        [processed, jpeg = run->processedJpeg] {
            return GalleryManager::writeProcessedFiles(processed, [jpeg] { return jpeg->bytes(); });
        },
        [run](TaskRun::Files files) {
            if (const auto waiting = std::exchange(run->filesWaiting, nullptr))
                return waiting(std::move(files));
            run->filesResult = std::move(files);
        });
}

void CaptureProcessingQueue::dropFilesAhead(const std::shared_ptr<TaskRun>& run)
{
    if (std::exchange(run->filesTaken, true) || !run->filesBegun)
        return;
    const auto drop = [](TaskRun::Files files) {
        if (files)
            workers().async([files = std::move(*files)] { GalleryManager::deleteFiles(files); });
    };
    if (auto files = std::exchange(run->filesResult, std::nullopt))
        return drop(std::move(*files));
    run->filesWaiting = drop;
}

void CaptureProcessingQueue::beginLibraryCopy(const std::shared_ptr<TaskRun>& run, std::shared_ptr<Jpeg99> jpeg)
{
    if (!camera_settings::autoSave() || run->queued->hasNoted(Step::librarySaved))
        return;
    run->libraryBegun = true;
    const OwnerGuard owner(lifetime_);
    const auto heard = [this, owner, run](capture::PhotoLibraryWriter::Result result) {
        if (!owner.alive())
            return;
        if (const auto waiting = std::exchange(run->libraryWaiting, nullptr))
            return waiting(std::move(result));
        run->libraryResult = std::move(result);
    };
    // The bytes the record's update writes. A later start that finds this copy in the album (by
    // the task's id, its press's) does not add it again.
    workers().async([jpeg = std::move(jpeg), location = run->task().captureSettings.location,
                     taken = run->task().timestamp, keeping = run->libraryKeeping(), press = run->task().id, heard] {
        QByteArray bytes = jpeg->bytes();
        if (bytes.isEmpty()) {
            log("❌ [CaptureProcessingQueue] Failed to convert image to JPEG");
            return MainQueue::async([heard] {
                heard(unexpected(capture::LibrarySaveError{capture::LibrarySaveError::Code::encodingFailed,
                                                           "The processed photo gave no JPEG data", false}));
            });
        }
        capture::saveJpegToPhotoLibrary(std::move(bytes), location, heard, keeping, taken, press);
    });
}

void CaptureProcessingQueue::stepLibrary(std::shared_ptr<TaskRun> run)
{
    const auto completed = [this, run] {
        updateProgress("Completed", 1.0);
        log("✅ [CaptureProcessingQueue] Task " + run->id() + " completed in "
            + toFixed(std::chrono::duration<double>(Clock::now() - run->start).count(), 2) + "s");
        endTask(run);
    };
    if (!camera_settings::autoSave())
        return completed();
    updateProgress("Saving to photo library...", 0.95);
    if (run->queued->hasNoted(Step::librarySaved)) {
        // The library writer took the photo in the earlier run; it keeps it until it is saved.
        run->outcome.librarySaved = true;
        return completed();
    }
    const OwnerGuard owner(lifetime_);
    auto saved = [this, owner, run, completed](capture::PhotoLibraryWriter::Result result) {
        if (!owner.alive() || halted_)
            return;
        run->outcome.librarySaved = bool(result);
        // Kept by the writer counts as written: its retry saves it.
        if ((result || result.error().kept) && !note(run, Step::librarySaved))
            return;
        if (result)
            return completed();
        run->outcome.failed = true;
        updateProgress("Save failed", 1.0);
        endTask(run);
    };
    if (run->libraryBegun) {
        if (auto result = std::exchange(run->libraryResult, std::nullopt))
            return saved(std::move(*result));
        run->libraryWaiting = saved;
        return;
    }
    const std::optional<Location> location = run->task().captureSettings.location;
    if (!run->galleryImageFile) {
        if (!run->processed) {
            log("❌ [CaptureProcessingQueue] Failed to convert image to JPEG");
            return saved(unexpected(capture::LibrarySaveError{capture::LibrarySaveError::Code::encodingFailed,
                                                              "No processed image", false}));
        }
        return capture::saveToPhotoLibrary(*run->processed, location, saved, run->task().timestamp, run->task().id);
    }
    // The gallery's JPEG 0.99 of the processed photo is the library's copy: one encoding, and
    // the same bytes whenever a retry hands it over again.
    workers().async([file = *run->galleryImageFile, processed = run->processed, location, saved,
                     keeping = run->libraryKeeping(),
                     taken = run->task().timestamp, press = run->task().id] {
        QFile in(ImageFileManager::shared().pathFor(file));
        QByteArray jpeg = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        if (!jpeg.isEmpty())
            return capture::saveJpegToPhotoLibrary(std::move(jpeg), location, saved, keeping, taken, press);
        if (processed)
            return capture::saveToPhotoLibrary(*processed, location, saved, taken, press);
        log("❌ [CaptureProcessingQueue] Failed to convert image to JPEG");
        MainQueue::async([saved] {
            saved(unexpected(capture::LibrarySaveError{capture::LibrarySaveError::Code::encodingFailed,
                                                       "The processed photo cannot be read", false}));
        });
    });
}

void CaptureProcessingQueue::endTask(std::shared_ptr<TaskRun> run, bool keepEntry)
{
    dropFilesAhead(run);
    if (run->queued->entry) {
        if (keepEntry)
            log("💾 [CaptureProcessingQueue] Task " + run->id() + " stays kept for a later start");
        else
            Entry::remove(run->queued->entry);
    }
    // Without an entry the gallery record is what keeps the photo; with neither it is lost.
    if (run->outcome.gallerySaved) {
        if (const auto kept = std::exchange(run->queued->kept, nullptr))
            kept();
    } else if (!run->queued->entry) {
        if (const auto notKept = std::exchange(run->queued->notKept, nullptr))
            notKept();
    }
    taskFinished.fire(run->outcome);
    run->done();
}

void CaptureProcessingQueue::waitForRoom(std::shared_ptr<TaskRun> run)
{
    dropFilesAhead(run);
    log("💾 [CaptureProcessingQueue] Task " + run->id() + " stays in memory and is tried again in "
        + toFixed(parts_.roomRetryDelay, 0) + " s");
    ++waitingForRoom_;
    const std::shared_ptr<QueuedTask> queued = run->queued;
    // Only in memory now: a quit would lose it.
    if (const auto notKept = std::exchange(queued->notKept, nullptr))
        notKept();
    queued->inWork = false;
    runOnMainAfter(lifetime_, parts_.roomRetryDelay, [this, queued] {
        --waitingForRoom_;
        queued->holdWhileWaiting();
        taskQueue_.push_back(queued);
        queueCount = std::int64_t(taskQueue_.size());
        if (!queued->entry)
            keepForRecovery(queued);
        if (!isProcessingQueue_)
            startLoop();
    });
    run->done();
}

bool CaptureProcessingQueue::note(const std::shared_ptr<TaskRun>& run, Step step)
{
    if (run->queued->entry)
        Entry::note(run->queued->entry, step);
    if (parts_.stopAfter && parts_.stopAfter(step)) {
        halted_ = true;
        return false;
    }
    return true;
}

// ---- the gallery

void CaptureProcessingQueue::saveOriginalToGallery(const gpu::PlatformImage& original, const CaptureSettings& settings,
                                                   const QUuid& id, std::function<void(std::optional<QUuid>)> completion,
                                                   std::function<QByteArray()> originalJpeg)
{
    const std::string filterClass = capture::filterClassName(settings.filmFilterName);
    const std::string recipe = capture::effectRecipeName(settings.lensEffectIndex, allLensEffects());
    AnyDictionary metadata = makePhotoMetadata(settings, recipe, filterClass);
    workers().async([original, recipe, metadata = std::move(metadata), id, completion, originalJpeg,
                     taken = settings.timestamp] {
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
    updateRecord(id, processedImage, nullptr, [completion](std::optional<std::string> file) { completion(file.has_value()); });
}

void CaptureProcessingQueue::updateRecord(const QUuid& id, const gpu::PlatformImage& processedImage,
                                          std::function<QByteArray()> processedJpeg,
                                          std::function<void(std::optional<std::string>)> completion)
{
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
    return capture::makePhotoMetadata(settings, recipe, filterClass);
}

void CaptureProcessingQueue::saveToPhotoLibrary(const gpu::PlatformImage& image, std::optional<Location> location,
                                                capture::PhotoLibraryWriter::Completion completion)
{
    capture::saveToPhotoLibrary(image, std::move(location), std::move(completion));
}

// ---- recovery

void CaptureProcessingQueue::keepForRecovery(const std::shared_ptr<QueuedTask>& queued)
{
    auto entry = std::make_shared<Entry>();
    entry->folder = QDir(parts_.recoveryFolder).filePath(newEntryName(queued->task.id, entriesMade_++));
    entry->pendingWork = entryWork_;
    queued->entry = entry;
    queued->keeping = true;
    ++entriesBeingKept_;
    const QString parent = parts_.recoveryFolder;
    const std::shared_ptr<Jpeg99> jpeg = queued->held ? queued->held->jpeg : queued->originalJpeg();
    const auto write = [entry, parent, original = jpeg, held = queued->held, json = recordJson(queued->task),
                        before = parts_.beforeKeeping] {
        if (before)
            before();
        std::optional<QString> why;
        const QByteArray jpeg = original ? original->bytes() : QByteArray();
        if (jpeg.isEmpty())
            why = QStringLiteral("the original gives no JPEG data");
        for (const QString& folder : {parent, entry->folder})
            if (!why)
                why = capture::makePrivateFolder(folder);
        if (!why)
            why = capture::writePrivateFile(QDir(entry->folder).filePath(kOriginalFile), jpeg);
        // The record last: an entry with a record is whole.
        if (!why)
            why = capture::writePrivateFile(QDir(entry->folder).filePath(kRecordFile), QByteArray::fromStdString(json));
        {
            std::lock_guard lock(entry->mutex);
            entry->written = !why;
            if (why || entry->removed) {
                OwnFiles::removeFolder(entry->folder);
            } else {
                for (Step step : entry->pendingNotes)
                    entry->writeNote(step);
                entry->pendingNotes.clear();
            }
        }
        if (!why && held)
            held->letGo();
        return why;
    };
    runOnWorker(lifetime_, write, [this, queued](std::optional<QString> why) {
        --entriesBeingKept_;
        queued->keeping = false;
        const auto told = std::exchange(queued->whenKept, nullptr);
        if (why) {
            queued->entry.reset();
            log("⚠️ [CaptureProcessingQueue] Task " + idText(queued->task.id)
                + " could not be kept for recovery: " + why->toStdString());
            if (told)
                told(false);
            return;
        }
        log("💾 [CaptureProcessingQueue] Task " + idText(queued->task.id) + " kept for recovery");
        if (const auto kept = std::exchange(queued->kept, nullptr))
            kept();
        if (!queued->inWork) {
            // Waiting, it holds its entry rather than its pixels.
            queued->task.processedImage = gpu::Image();
            queued->task.originalUIImage = gpu::PlatformImage();
            queued->jpeg.reset();
        }
        if (parts_.stopAfter && !halted_ && parts_.stopAfter(Step::kept))
            halted_ = true;
        if (told)
            told(true);
    });
}

namespace {

// An entry an earlier run left, read back; none (with the reason) when it cannot be used.
struct LeftEntry {
    QString folder;
    std::optional<CaptureTask> task;
    std::set<Step> noted;
    std::string problem;
};

// A record is a few hundred bytes; anything far larger is not one.
constexpr qint64 kLargestRecord = 1 << 20;

LeftEntry readEntry(const QString& folder)
{
    LeftEntry out;
    out.folder = folder;
    const QDir dir(folder);
    const auto text = OwnFiles::readFile(dir.filePath(kRecordFile), kLargestRecord);
    if (!text) {
        out.problem = OwnFiles::kindOf(dir.filePath(kRecordFile)) == OwnFiles::Kind::missing
                          ? "no record"
                          : "its record cannot be read: " + text.error().toStdString();
        return out;
    }
    const auto record = capture::readQueuedCapture(std::string_view(text->constData(), size_t(text->size())));
    if (!record) {
        out.problem = "its record cannot be read: " + record.error();
        return out;
    }
    // The original is decoded later, when the task is in work: here only that it is a whole
    // photo within the reader's limits.
    out.problem = originalProblem(dir.filePath(kOriginalFile));
    if (!out.problem.empty())
        return out;
    out.task = CaptureTask{record->id, gpu::Image(), gpu::PlatformImage(), record->settings,
                           QDateTime::fromMSecsSinceEpoch(record->queuedMs)};
    for (Step step : {Step::originalSaved, Step::updated, Step::librarySaved})
        if (OwnFiles::kindOf(dir.filePath(noteFile(step))) == OwnFiles::Kind::file)
            out.noted.insert(step);
    return out;
}

} // namespace

void CaptureProcessingQueue::recoverPendingTasks()
{
    if (!HomeLock::heldByThisProcess())
        return;
    // Entries of this run are not left over.
    std::set<QString> own;
    for (const auto& queued : taskQueue_)
        if (queued->entry)
            own.insert(queued->entry->folder);
    if (currentTask_ && currentTask_->entry)
        own.insert(currentTask_->entry->folder);
    ++recoveryScans_;
    const auto scan = [own, root = parts_.recoveryFolder] {
        std::vector<LeftEntry> found;
        for (const QString& folder : capture::leftEntryFolders(root, own, kOwner)) {
            LeftEntry entry = readEntry(folder);
            if (!entry.task) {
                // Cut short or damaged: its photo may be kept elsewhere all the same (its press
                // taken again, or in the gallery and the album).
                capture::settleLeftEntry(root, folder, kOwner, entry.problem, idOfEntry(folder), false);
                continue;
            }
            found.push_back(std::move(entry));
        }
        return found;
    };
    runOnWorker(lifetime_, scan, [this](std::vector<LeftEntry> found) {
        --recoveryScans_;
        std::vector<std::shared_ptr<QueuedTask>> recovered;
        for (const LeftEntry& left : found) {
            auto entry = std::make_shared<Entry>();
            entry->folder = left.folder;
            entry->pendingWork = entryWork_;
            entry->written = true;
            auto queued = std::make_shared<QueuedTask>(QueuedTask{*left.task, nullptr, entry, true, left.noted});
            log("🔄 [CaptureProcessingQueue] Task " + idText(queued->task.id) + " recovered from an earlier run");
            recovered.push_back(std::move(queued));
        }
        if (recovered.empty())
            return;
        taskQueue_.insert(taskQueue_.begin() + std::ptrdiff_t(recoveredAhead_), recovered.begin(), recovered.end());
        recoveredAhead_ += recovered.size();
        queueCount = std::int64_t(taskQueue_.size());
        if (!isProcessingQueue_)
            startLoop();
    });
}

} // namespace kiplo
