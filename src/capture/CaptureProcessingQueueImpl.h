#pragma once
// The state of a CaptureProcessingQueue and its helpers, shared by the files that implement it:
//   CaptureProcessingQueue.cpp          construction, the preload, the list and the loop
//   CaptureProcessingQueueSteps.cpp     one task's steps: its pixels, the original's save, the
//                                       effects, the record's update, the library copy, its end
//   CaptureProcessingQueueGallery.cpp   the gallery record: saved, marked, pointed at the
//                                       processed photo
//   CaptureProcessingQueueRecovery.cpp  the recovery entries: written, noted, removed or set
//                                       aside, and read back by a later start
// Internal: include only from those files.

#include "capture/CaptureProcessingQueue.h"
#include "capture/PrivateFiles.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/Photo.h"
#include "platform/Dispatch.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kiplo {

namespace capture::queue {

using Step = CaptureProcessingQueue::Step;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kOriginalFile = "original.jpg";
inline constexpr const char* kRecordFile = "record.json";
inline constexpr EntryOwner kOwner{"CaptureProcessingQueue", "A capture"};

inline DispatchQueue& workers() { return DispatchQueue::global(QoS::userInitiated); }
inline std::string idText(const QUuid& id) { return uuidText(id); }

// The record with `id`: its processing mark set when `mark` is given, then the name of its
// display image; none when there is no such record (or the store fails, logged). Worker.
std::optional<std::string> touchRecord(const QUuid& id, std::optional<bool> mark);
// The record pointed at the processed photo's files written already; the completion (main thread)
// gets its new display image, none when it failed (the files are deleted then).
void updateRecordWith(const QUuid& id, GalleryManager::ProcessedFiles files,
                      std::function<void(std::optional<std::string>)> completion);

} // namespace capture::queue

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

    void writeNote(Step step) const;
    static void note(const std::shared_ptr<Entry>& entry, Step step);
    // Moved into the folder's Unreadable with a line, never deleted; unless its photo is kept
    // elsewhere (capture/LeftEntries.h), when it goes with a line.
    static void setAside(const std::shared_ptr<Entry>& entry, const QString& root, const std::string& why);
    static void remove(const std::shared_ptr<Entry>& entry);
    static void later(const std::shared_ptr<Entry>& entry, std::function<void()> work);
};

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
    // Told once the photo is kept: its entry written, or without one its gallery record with its
    // album copy on disk.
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
    // Told once when its album copy waits in memory for room (capture::PhotoHandoff::copyWaits).
    std::function<void()> copyWaits;
    // Told as it is tried again for room (capture::PhotoHandoff::triesForRoom).
    std::function<void()> triesForRoom;
    // Nothing on disk holds it: it waits in memory for room, between its tries and during one,
    // until its entry or its gallery record is written, or its task ends.
    bool waitsForRoom = false;
    // Its press is kept on disk (a pressed shot, or one that says why it could not be): the
    // pressed shots name the photo should it be lost.
    bool pressKept = false;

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
    capture::queue::Clock::time_point start = capture::queue::Clock::now();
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
    // The library copy waits in the writer's memory for room: nothing on disk holds it.
    bool copyWaits = false;

    CaptureTask& task() const { return queued->task; }
    // While the recovery entry holds the photo (until the library step is noted), the library
    // writer keeps no copy of its own unless the save fails.
    capture::PhotoLibraryWriter::Keeping libraryKeeping() const
    {
        return queued->entry ? capture::PhotoLibraryWriter::Keeping::onFailure : capture::PhotoLibraryWriter::Keeping::first;
    }
    std::string id() const { return capture::queue::idText(queued->task.id); }
};

} // namespace kiplo
