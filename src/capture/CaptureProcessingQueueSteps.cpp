// One task's steps, in order: the original into the gallery, the effect chain beside it, the
// record pointed at the processed photo, the library copy, the end (capture/CaptureProcessingQueue.h).
#include "capture/CaptureProcessingQueueImpl.h"

#include "capture/CaptureMetadata.h"
#include "capture/RecoveryRecords.h"
#include "core/settings/CameraSettings.h"
#include "gallery/store/ImageFileManager.h"
#include "gpu/PhotoReader.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"

#include <QDir>
#include <QFile>

namespace kiplo {

using namespace capture::queue;
using capture::kLargestOriginal;
using capture::originalProblem;

namespace {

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

} // namespace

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
        stopWaitingForRoom(run->queued);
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
        // Kept on disk by the writer counts as written: its retry saves it (bytes it set aside
        // are settled too).
        const bool onDisk = result || result.error().onDisk();
        if (onDisk && !note(run, Step::librarySaved))
            return;
        if (result)
            return completed();
        run->outcome.failed = true;
        updateProgress("Save failed", 1.0);
        // Held in the writer's memory alone: the entry keeps the photo for a later start (without
        // one, its pressed shot does), and the person hears of it once.
        run->copyWaits = !onDisk;
        if (run->copyWaits)
            if (const auto told = std::exchange(run->queued->copyWaits, nullptr))
                told();
        endTask(run, run->copyWaits);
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
    stopWaitingForRoom(run->queued);
    if (run->queued->entry) {
        if (keepEntry)
            log("💾 [CaptureProcessingQueue] Task " + run->id() + " stays kept for a later start");
        else
            Entry::remove(run->queued->entry);
    }
    // Without an entry the gallery record is what keeps the photo, once its album copy is on disk
    // too (until then its pressed shot does); with neither it is lost.
    if (run->outcome.gallerySaved) {
        if (!run->copyWaits)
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
    const std::shared_ptr<QueuedTask> queued = run->queued;
    if (!std::exchange(queued->waitsForRoom, true)) {
        ++waitingForRoom_;
        roomWaiters_.insert(queued);
    }
    // Only in memory now: a quit would lose it.
    if (const auto notKept = std::exchange(queued->notKept, nullptr))
        notKept();
    queued->inWork = false;
    runOnMainAfter(lifetime_, parts_.roomRetryDelay, [this, queued] {
        queued->holdWhileWaiting();
        taskQueue_.push_back(queued);
        queueCount = std::int64_t(taskQueue_.size());
        // What else keeps the photo (its pressed shot) is tried again with it.
        if (queued->triesForRoom)
            queued->triesForRoom();
        if (!queued->entry)
            keepForRecovery(queued);
        if (!isProcessingQueue_)
            startLoop();
    });
    run->done();
}

void CaptureProcessingQueue::stopWaitingForRoom(const std::shared_ptr<QueuedTask>& queued)
{
    if (std::exchange(queued->waitsForRoom, false)) {
        --waitingForRoom_;
        roomWaiters_.erase(queued);
    }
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

} // namespace kiplo
