/*
 * Runs the queue's loop on the main thread. enqueue wraps a photo as a task, appends it, asks for
 * its recovery entry and starts the loop if it is resting. nextTask takes the front task, hands it
 * to processTask and is called again from the done callback, so a task starts only once the one
 * before it has reported back; an empty list ends the loop. The list and flags have no lock and
 * rely on staying on that thread, and the done callback checks an owner guard before it touches
 * the queue.
 */
#include "capture/CaptureProcessingQueueImpl.h"

#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

#include <malloc.h>

namespace kiplo {

using capture::queue::idText;

CaptureProcessingQueue& CaptureProcessingQueue::shared()
{
    static SharedInstance<CaptureProcessingQueue> instance;
    return instance.get();
}

QString CaptureProcessingQueue::defaultRecoveryFolder() { return QDir(Paths::documents()).filePath("PendingCaptures"); }

CaptureProcessingQueue::CaptureProcessingQueue() : CaptureProcessingQueue(Parts{}) {}

// effectProcessor is declared before parts_, so it is bound before parts is moved from; swapping
// the two declarations would make it read a moved-from object. It is a reference, so a processor
// passed in must outlive its use here.
CaptureProcessingQueue::CaptureProcessingQueue(Parts parts)
    : effectProcessor(parts.effectProcessor ? *parts.effectProcessor : CaptureEffectProcessor::shared()),
      parts_(std::move(parts))
{
    if (parts_.recoveryFolder.isEmpty())
        parts_.recoveryFolder = defaultRecoveryFolder();
    if (!parts_.depthModel)
        parts_.depthModel = LensEffectModel_DepthBlur::sharedDepthService();
    log("📸 [CaptureProcessingQueue] Initialized");
    atTheEnd_ = BackgroundWork::whenEnding([this] { keepWaitersAtTheEnd(); });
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
    // A flag, not an empty list, marks the work as done, so registration runs once per queue even
    // if no lenses came back.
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
    // Photos waiting for room are left out on both sides. Tasks marked waitsForRoom do not count,
    // and entriesBeingKept_ is compared with entriesKeptForRoom_, not with zero: two entries in
    // hand, both for waiting photos, pass as 2 == 2, while a third for an ordinary photo makes it
    // 3 against 2 and the queue busy. A running loop with no current task counts as working.
    const auto underWay = [](const std::shared_ptr<QueuedTask>& queued) { return !queued->waitsForRoom; };
    const bool working = isProcessingQueue_ && (!currentTask_ || underWay(currentTask_));
    return !working && std::none_of(taskQueue_.begin(), taskQueue_.end(), underWay)
        && entriesBeingKept_ == entriesKeptForRoom_ && recoveryScans_ == 0 && *entryWork_ == 0;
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

// Checks every 0.1 seconds, with the counter going from 0 to 99: at 98 it still schedules another
// check, at 99 it gives up. That makes 100 checks over about ten seconds.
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
    // Only the model is captured, not the queue, so the preload can outlive the queue. The state
    // is read straight after loadModel, and polling begins only if the model is not loaded by
    // then.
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
    queued->copyWaits = std::move(handoff.copyWaits);
    queued->triesForRoom = std::move(handoff.triesForRoom);
    // Tested on the hand-off's id, because the task's own id is never null by now.
    queued->pressKept = !handoff.id.isNull();
    // A photo taken again whose earlier run saved its record never gets a second one.
    queued->recovered = handoff.retaken;
    taskQueue_.push_back(queued);
    queueCount = std::int64_t(taskQueue_.size());
    log("📸 [CaptureProcessingQueue] Task enqueued (ID: " + idText(queued->task.id)
        + "). Queue count: " + std::to_string(queueCount.value()));
    if (completion)
        completion();
    // Comes before the loop starts, so the entry has been asked for before processTask gets the
    // photo.
    keepForRecovery(queued);
    // A running loop needs no start: nextTask finds the new photo at the back of the list. Both
    // run on the main thread, so the photo cannot slip in between the empty check and the flag
    // being cleared.
    if (!isProcessingQueue_)
        startLoop();
}

void CaptureProcessingQueue::startLoop()
{
    runOnMain(lifetime_, [this] { processQueue(); });
}

void CaptureProcessingQueue::processQueue()
{
    // A second start while the loop runs does nothing, which keeps two tasks from being in work at
    // once.
    if (isProcessingQueue_ || halted_)
        return;
    isProcessingQueue_ = true;
    isProcessing = true;
    log("📸 [CaptureProcessingQueue] Started processing queue with " + std::to_string(taskQueue_.size()) + " tasks");
    nextTask();
}

void CaptureProcessingQueue::nextTask()
{
    // A halt can come during a task, so it is checked again here. isProcessingQueue_ stays true on
    // this path, so a later enqueue does not start the loop again.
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
    // Recovered tasks sit at the front, so each pop uses one up until none are left. The test
    // matters because the count is unsigned: with 2 recovered ahead of 3 new photos, the third pop
    // must leave 0, not wrap round.
    if (recoveredAhead_ > 0)
        --recoveredAhead_;
    currentTask_->inWork = true;
    currentTask_->takeHeld();
    queueCount = std::int64_t(taskQueue_.size());
    // Reset for each task, or a progress text parked during the previous photo could show up under
    // this one.
    effectsShown_ = false;
    waitingEffectText_.reset();
    currentTaskDescription = "Processing image...";
    log("📸 [CaptureProcessingQueue] Processing task " + idText(currentTask_->task.id));
    const OwnerGuard owner(lifetime_);
    // processTask holds its own shared pointer, so clearing currentTask_ in the callback does not
    // destroy the task under it. Clearing before nextTask drops the queue's hold on the finished
    // photo before another is taken.
    processTask(currentTask_, [this, owner] {
        if (!owner.alive())
            return;
        currentTask_.reset();
        nextTask();
    });
}

void CaptureProcessingQueue::updateProgress(const std::string& text, double fraction)
{
    // The fraction goes first, so code that reacts to the new text already finds the matching
    // fraction.
    processingProgress = fraction;
    currentTaskDescription = text;
}

} // namespace kiplo
