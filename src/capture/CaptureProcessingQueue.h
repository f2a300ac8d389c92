#pragma once
// CaptureProcessingQueue takes every delivered photo off the camera screen's hands at once and
// finishes it in the background, one photo at a time, in the order they came: the unprocessed
// photo into the gallery (a record marked as processing, with the capture's id), the effect
// chain, the gallery record updated with the result, and, unless automatic saving is off, the
// photo library through the library writer. It publishes its processing flag, its length, a
// progress fraction and the current step's text for the interface.
//
// Everything of the queue (its list, its published fields, its steps) belongs to the main
// thread; files, the gallery store and the effect chain work on workers.
//
// Recovery: as each photo is queued its original (JPEG 0.99) and its record's JSON are kept in
// a private folder of the documents folder ("PendingCaptures", 0700/0600); each finished step is
// noted there and the entry goes when its task ends. A waiting task then holds its entry, not its
// pixels; the task in work decodes its original again. recoverPendingTasks() queues, oldest
// first and ahead of new photos, what an earlier run left, and each goes on after its last noted
// step: an existing gallery record is marked processing again and updated, never made twice,
// and the library copy is written once.

#include "capture/CaptureEffectProcessor.h"
#include "capture/CaptureSettings.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PressedShots.h"
#include "gallery/store/AnyValue.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"
#include "platform/Signal.h"

#include <QString>
#include <QUuid>

#include <atomic>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiplo {

class CaptureProcessingQueue {
public:
    // The steps a task notes in its recovery entry.
    enum class Step { kept, originalSaved, updated, librarySaved };

    // How one task ended.
    struct TaskOutcome {
        QUuid id;
        bool gallerySaved = false;   // the gallery holds the photo (a record with the task's id)
        bool galleryUpdated = false; // the record shows the processed photo
        bool librarySaved = false;   // the photo library holds the processed photo
        bool failed = false;         // a step failed (the gallery save, the effects or the library)
        bool recovered = false;      // pressed in an earlier run (left by it, or taken again)
    };

    struct Parts {
        CaptureEffectProcessor* effectProcessor = nullptr; // default: the shared processor
        // The depth model the queue preloads; default: the shared one.
        std::shared_ptr<CaptureEffectProcessor::DepthModel> depthModel;
        QString recoveryFolder; // default: defaultRecoveryFolder()
        // Test seam: asked after each step is noted; true halts the queue there, as if the
        // process ended (nothing more is done, the entry stays).
        std::function<bool(Step)> stopAfter;
        // Test seam: runs on the worker before each recovery entry is written.
        std::function<void()> beforeKeeping;
        // Seconds until a photo that neither its entry nor the gallery could keep (a full or
        // read-only disk) is tried again; it waits in memory meanwhile.
        double roomRetryDelay = 5.0;
    };

    // Made by the first photo queued.
    static CaptureProcessingQueue& shared();
    // <documents>/PendingCaptures
    static QString defaultRecoveryFolder();

    CaptureProcessingQueue();
    explicit CaptureProcessingQueue(Parts parts);
    ~CaptureProcessingQueue();
    CaptureProcessingQueue(const CaptureProcessingQueue&) = delete;
    CaptureProcessingQueue& operator=(const CaptureProcessingQueue&) = delete;

    Published<bool> isProcessing{false};
    Published<std::int64_t> queueCount{0};
    Published<double> processingProgress{0};
    Published<std::string> currentTaskDescription;

    CaptureEffectProcessor& effectProcessor;
    // The queue's own lens instances (only their names are read), made on first use.
    const std::vector<std::shared_ptr<LensEffectModel>>& allLensEffects();
    bool isProcessingQueue() const { return isProcessingQueue_; }
    std::optional<CaptureTask> currentTask() const;

    // Queues one photo; the completion runs once, before this returns and before any work on
    // the photo. Main thread (a call from elsewhere is handed to it, and its completion with it).
    // The hand-off gives the task its id and hears, once, when the photo is kept.
    void enqueue(const gpu::Image& processedImage, const gpu::PlatformImage& originalUIImage,
                 const CaptureSettings& settings, std::function<void()> completion = {},
                 capture::PhotoHandoff handoff = {});
    // The loop; started by enqueue.
    void processQueue();
    // Sets the progress fraction, then the description.
    void updateProgress(const std::string& text, double fraction);

    // The original into the gallery under `id`; the completion (main thread) gets the id, or
    // none when it could not be saved. `originalJpeg` gives the original's JPEG 0.99 when it is
    // made already (asked on a worker).
    void saveOriginalToGallery(const gpu::PlatformImage& original, const CaptureSettings& settings, const QUuid& id,
                               std::function<void(std::optional<QUuid>)> completion,
                               std::function<QByteArray()> originalJpeg = {});
    // The record's display image replaced by the processed photo and its mark cleared; the
    // completion (main thread) says whether it was.
    void updatePhotoWithProcessedImage(const QUuid& id, const gpu::PlatformImage& processedImage,
                                       std::function<void(bool)> completion);
    AnyDictionary makePhotoMetadata(const CaptureSettings& settings, const std::optional<std::string>& recipe,
                                    const std::string& filterClass) const;
    void saveToPhotoLibrary(const gpu::PlatformImage& image, std::optional<Location> location,
                            capture::PhotoLibraryWriter::Completion completion);

    // Queues what earlier runs left (see above). Only in the process that holds the home's lock;
    // elsewhere nothing happens. Main thread.
    void recoverPendingTasks();
    // Nothing queued, in work or being kept for recovery. Photos waiting in memory for room do
    // not count, between their tries or during one: waitingForRoom() counts them.
    bool isIdle() const;
    // Photos held in memory until the disk has room for them: from their first try that nothing
    // could keep until their entry or their gallery record is written.
    int waitingForRoom() const { return waitingForRoom_; }
    // Queued photos whose decoded pixels are in memory (the one in work among them). Main thread.
    int picturesHeld() const;
    // Told on the main thread as each task ends.
    Signal<const TaskOutcome&> taskFinished;

private:
    struct Entry;
    struct Held;
    class Jpeg99;
    struct QueuedTask;
    struct TaskRun;

    void startLoop();
    void nextTask();
    void processTask(std::shared_ptr<QueuedTask> task, std::function<void()> done);
    void withPixels(std::shared_ptr<TaskRun> run, std::function<void()> next);
    void stepSaveOriginal(std::shared_ptr<TaskRun> run);
    void stepEffects(std::shared_ptr<TaskRun> run);
    // The effect chain of the task's pixels, started once (beside the original's save); `then`
    // gets its result when both have come.
    void runEffects(const std::shared_ptr<TaskRun>& run, std::function<void(std::optional<gpu::PlatformImage>)> then);
    // The processed photo's gallery files, written as its look is done; deleted when no update
    // takes them.
    void writeFilesAhead(const std::shared_ptr<TaskRun>& run, const gpu::PlatformImage& processed);
    void dropFilesAhead(const std::shared_ptr<TaskRun>& run);
    // The library copy of the processed photo's JPEG, begun beside the record's update.
    void beginLibraryCopy(const std::shared_ptr<TaskRun>& run, std::shared_ptr<Jpeg99> jpeg);
    void stepLibrary(std::shared_ptr<TaskRun> run);
    void endTask(std::shared_ptr<TaskRun> run, bool keepEntry = false);
    // The photo is only in memory: queued again after a while, its entry tried again too.
    void waitForRoom(std::shared_ptr<TaskRun> run);
    // Something on disk holds the photo now (or its task has ended): it waits for room no longer.
    void stopWaitingForRoom(const std::shared_ptr<QueuedTask>& queued);
    // As the process ends: each photo waiting for room that nothing on disk holds (no entry, no
    // pressed shot) is tried once more; one that still cannot be kept is named as lost.
    void keepWaitersAtTheEnd();
    // Notes a finished step; false when the test seam halts the queue here.
    bool note(const std::shared_ptr<TaskRun>& run, Step step);
    void keepForRecovery(const std::shared_ptr<QueuedTask>& task);
    // The update, giving the name of the record's new display image (none when it failed);
    // `processedJpeg` gives the image's JPEG 0.99 when it is being made already.
    static void updateRecord(const QUuid& id, const gpu::PlatformImage& processedImage,
                             std::function<QByteArray()> processedJpeg,
                             std::function<void(std::optional<std::string>)> completion);
    void preloadDepthModel();

    Parts parts_;
    std::deque<std::shared_ptr<QueuedTask>> taskQueue_;
    std::shared_ptr<QueuedTask> currentTask_;
    bool isProcessingQueue_ = false;
    bool halted_ = false;
    // The processor's progress texts show once the task is at its effects step; the last one
    // before waits.
    bool effectsShown_ = false;
    std::optional<std::string> waitingEffectText_;
    int entriesBeingKept_ = 0;
    int entriesKeptForRoom_ = 0; // of those, entries of photos waiting for room
    int waitingForRoom_ = 0;
    std::set<std::shared_ptr<QueuedTask>> roomWaiters_; // the photos waitingForRoom() counts
    int recoveryScans_ = 0;
    std::size_t recoveredAhead_ = 0; // recovered tasks at the front of the list
    std::uint64_t entriesMade_ = 0;
    std::shared_ptr<std::atomic<int>> entryWork_ = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<LensEffectModel>> lenses_;
    bool lensesMade_ = false;
    Cancellable atTheEnd_;
    // Work it posted runs on only while it lives (last: it ends first).
    Lifetime lifetime_;
};

} // namespace kiplo
