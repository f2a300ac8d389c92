// The queue's recovery entries (capture/CaptureProcessingQueue.h): each queued photo's original
// and record kept in its own folder, its finished steps noted there, the entry removed as its
// task ends or set aside when it cannot be used; and what an earlier run left, read back and
// queued again by a later start.
#include "capture/CaptureProcessingQueueImpl.h"

#include "capture/LeftEntries.h"
#include "capture/RecoveryRecords.h"
#include "platform/BackgroundWork.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/OwnFiles.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kiplo {

using namespace capture::queue;
using capture::originalProblem;

namespace {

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

// Notes and removals of entries, in the order they were asked for.
DispatchQueue& entryQueue()
{
    // Its writes end before the process does.
    static SharedInstance<DispatchQueue> queue([] { return DispatchQueue::holdingProcessEnd("com.kiplo.capture.recovery"); });
    return queue.get();
}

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

} // namespace

void CaptureProcessingQueue::Entry::writeNote(Step step) const
{
    if (const char* name = noteFile(step))
        capture::touchPrivateFile(QDir(folder).filePath(name));
}

void CaptureProcessingQueue::Entry::note(const std::shared_ptr<Entry>& entry, Step step)
{
    std::lock_guard lock(entry->mutex);
    if (entry->removed)
        return;
    if (!entry->written)
        return entry->pendingNotes.push_back(step);
    later(entry, [entry, step] { entry->writeNote(step); });
}

void CaptureProcessingQueue::Entry::setAside(const std::shared_ptr<Entry>& entry, const QString& root,
                                             const std::string& why)
{
    std::lock_guard lock(entry->mutex);
    entry->removed = true;
    if (entry->written)
        later(entry, [entry, root, why] {
            capture::settleLeftEntry(root, entry->folder, kOwner, why, idOfEntry(entry->folder), false);
        });
}

void CaptureProcessingQueue::Entry::remove(const std::shared_ptr<Entry>& entry)
{
    std::lock_guard lock(entry->mutex);
    entry->removed = true;
    if (entry->written)
        later(entry, [entry] { OwnFiles::removeFolder(entry->folder); });
}

void CaptureProcessingQueue::Entry::later(const std::shared_ptr<Entry>& entry, std::function<void()> work)
{
    ++*entry->pendingWork;
    entryQueue().async([counter = entry->pendingWork, work = std::move(work)] {
        work();
        --*counter;
    });
}

void CaptureProcessingQueue::keepForRecovery(const std::shared_ptr<QueuedTask>& queued)
{
    auto entry = std::make_shared<Entry>();
    entry->folder = QDir(parts_.recoveryFolder).filePath(newEntryName(queued->task.id, entriesMade_++));
    entry->pendingWork = entryWork_;
    queued->entry = entry;
    queued->keeping = true;
    // The entry of a photo that waits for room is one of its tries: it does not keep the queue busy.
    const bool forRoom = queued->waitsForRoom;
    ++entriesBeingKept_;
    entriesKeptForRoom_ += forRoom;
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
    if (BackgroundWork::ending()) {
        // No loop runs any more: the outcome is said where the entry is written, on a queue the
        // process's end waits for.
        entryQueue().async([write, id = idText(queued->task.id)] {
            if (const std::optional<QString> why = write())
                log("❌ [CaptureProcessingQueue] Photo " + id + " is lost: nothing on disk holds it as the process ends ("
                    + why->toStdString() + ")");
            else
                log("💾 [CaptureProcessingQueue] Task " + id + " kept for recovery as the process ends; a later start finishes it");
        });
        return;
    }
    runOnWorker(lifetime_, write, [this, queued, forRoom](std::optional<QString> why) {
        --entriesBeingKept_;
        entriesKeptForRoom_ -= forRoom;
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
        stopWaitingForRoom(queued);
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

void CaptureProcessingQueue::keepWaitersAtTheEnd()
{
    for (const std::shared_ptr<QueuedTask>& queued : roomWaiters_)
        if (!queued->entry && !queued->keeping && !queued->pressKept)
            keepForRecovery(queued);
}

namespace {

// An entry an earlier run left, read back; none (with the reason) when it cannot be used.
struct LeftEntry {
    QString folder;
    std::optional<CaptureTask> task;
    std::set<Step> noted;
    std::string problem;
};

LeftEntry readEntry(const QString& folder)
{
    LeftEntry out;
    out.folder = folder;
    auto left = capture::readLeftEntry(folder, kRecordFile, "record", capture::readQueuedCapture, noteFile,
                                       {Step::originalSaved, Step::updated, Step::librarySaved});
    // The original is decoded later, when the task is in work: here only that it is a whole
    // photo within the reader's limits.
    out.problem = left.problem.empty() ? originalProblem(QDir(folder).filePath(kOriginalFile)) : left.problem;
    if (!out.problem.empty())
        return out;
    const capture::QueuedCaptureRecord& record = *left.description;
    out.task = CaptureTask{record.id, gpu::Image(), gpu::PlatformImage(), record.settings,
                           QDateTime::fromMSecsSinceEpoch(record.queuedMs)};
    out.noted = std::move(left.noted);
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
