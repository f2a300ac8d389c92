#pragma once
// The in-place lane: the camera screen's older road for a photo, beside the post-capture queue.
// It takes RAW shots, long exposures, portrait shots without a matte and photos without an
// original through the capture effect chain (its own processor, fed with the shot's record) and
// then saves them in place: one complete gallery record and, with automatic saving on, a JPEG
// 0.99 through the library writer. With automatic saving off the finished photo is offered to the
// save preview instead. Finished photos (the save preview's Save) take the save alone.
//
// One job at a time, in the order they were handed over; the next starts once a job's gallery
// record is written and its JPEG handed to the writer. The lane's steps run on the main thread,
// effects, encoding and the gallery store on workers.
//
// Recovery: as a job is handed over its photo (JPEG 0.99), its original and its description are
// kept in a private folder of the documents folder ("PendingInPlaceSaves", 0700/0600); each
// finished step is noted there and the entry goes when the job ends. recoverPendingJobs() queues,
// oldest first and ahead of new jobs, what an earlier run left; each goes on after its last noted
// step, so no record and no library copy is made twice.

#include "capture/CaptureEffectProcessor.h"
#include "capture/CaptureSettings.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/Dispatch.h"
#include "platform/MainThreadHop.h"
#include "platform/Signal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kiplo::capture {

class InPlaceLane {
public:
    enum class Step { kept, gallerySaved, librarySaved, albumDataHeld };

    struct Outcome {
        bool gallerySaved = false; // the gallery holds the photo
        bool librarySaved = false; // the photo library holds it
        bool previewed = false;    // handed to the save preview instead
        bool failed = false;
        bool recovered = false;    // left by an earlier run
    };

    // What a job tells the camera screen as it goes (main thread); an empty member is skipped.
    struct Hooks {
        // The in-place save begins.
        std::function<void()> willSave;
        // Automatic saving is off: the finished photo, with the shot's record (its moment and
        // place) and the job's id (its press's: the album keys the preview's copy by it), for the
        // save preview; false when there is none to take it (the photo is then kept in the
        // gallery alone). The job's recovery entry stays until the preview calls `ended` (saved or
        // closed): a process ended meanwhile leaves the photo for a later start.
        std::function<bool(const std::optional<gpu::PlatformImage>& original, const gpu::PlatformImage& image,
                           const CaptureSettings& record, std::function<void()> ended, const QUuid& press)>
            openSavePreview;
        // The photo library has reported on the JPEG: whether it holds it.
        std::function<void(bool saved)> librarySaveDone;
        // The job has ended, as `jobFinished` tells it.
        std::function<void(const Outcome&)> finished;
        // The photo is kept: its entry is on disk or, when none could be written, the gallery
        // holds it. Once at most.
        std::function<void()> kept;
        // The job has ended and nothing on disk holds its photo: no entry, no gallery record, not
        // the album (what the library writer could not take waits in its memory). Once at most.
        std::function<void()> notKept;
        // For a job without a record: the camera screen's state of now (none, or not set: as
        // without a camera screen).
        std::function<std::optional<CameraScreenState>()> cameraScreen;
    };

    // A photo for the effect chain.
    struct ChainPhoto {
        gpu::Image image; // turned upright, not mirrored yet
        std::optional<gpu::PlatformImage> original;
        CaptureSettings record;
        bool withFilter = true;
        bool rawShot = false; // a front RAW shot is turned down and mirrored before the chain
        // The press's device orientation (the log names it).
        int deviceOrientation = 1;
        // The gallery record's id; null: a new one.
        QUuid id;
        // The shot's own file for the album as it is (a RAW shot's DNG): kept in the job's entry
        // with the photo, and handed to the library writer once the entry is written (or, with
        // none, once the gallery holds the photo); the entry stays until the writer holds it.
        std::optional<QByteArray> albumData;
        // Pressed in an earlier run and taken again: the gallery may hold its record already.
        bool retaken = false;
    };

    struct Parts {
        CaptureEffectProcessor* effectProcessor = nullptr; // default: the lane's own
        QString recoveryFolder;                            // default: defaultRecoveryFolder()
        // Test seam: asked after each step is noted; true halts the lane there, as if the
        // process ended (nothing more is done, the entry stays).
        std::function<bool(Step)> stopAfter;
        // Test seam: runs where a job's entry is about to be written (off the main thread).
        std::function<void()> beforeKeeping;
    };

    static InPlaceLane& shared();
    // <documents>/PendingInPlaceSaves
    static QString defaultRecoveryFolder();

    InPlaceLane();
    explicit InPlaceLane(Parts parts);
    ~InPlaceLane();
    InPlaceLane(const InPlaceLane&) = delete;
    InPlaceLane& operator=(const InPlaceLane&) = delete;

    CaptureEffectProcessor& effectProcessor();

    // Main thread.
    void enqueueChain(ChainPhoto photo, Hooks hooks = {});
    // A finished photo: the gallery record (metadata from `record`; none: the live choices and
    // the camera state `hooks.cameraScreen` gives when the save runs) and, when `toLibrary` and
    // automatic saving is on, the photo library.
    void enqueueSave(gpu::PlatformImage image, std::optional<gpu::PlatformImage> original,
                     std::optional<CaptureSettings> record, bool toLibrary, Hooks hooks = {});
    // Queues what earlier runs left. Only in the process holding the home's lock. Main thread.
    void recoverPendingJobs();
    // Nothing queued, in work, being kept or waiting for the library.
    bool isIdle() const;
    // Told on the main thread as each job ends.
    Signal<const Outcome&> jobFinished;

    // The gallery record of a finished photo (a new store connection for each save, the record
    // under `id` when given), with the metadata of `record` (no "{Exif}" part when the record
    // has no camera's facts) and the recipe named from `lenses`; `completion` (main thread) says
    // whether it was written. Main thread.
    static void saveToGalleryDatabase(const gpu::PlatformImage& image, const std::optional<gpu::PlatformImage>& original,
                                      const CaptureSettings& record,
                                      const std::vector<std::shared_ptr<LensEffectModel>>& lenses,
                                      std::function<void(bool)> completion, std::optional<QUuid> id = std::nullopt);
    // Photo file data (a JPEG, or a RAW shot's DNG) into the product album through the library
    // writer, with `location` when given; `completion` (main thread) says whether the library
    // holds it. `taken` names the photo in the album, `pair` the shot its files share
    // (PhotoLibraryWriter::save). Any thread.
    static void performPhotoSave(QByteArray data, std::optional<Location> location,
                                 std::function<void(bool)> completion = {},
                                 std::optional<QDateTime> taken = std::nullopt, QString pair = {});

private:
    struct Job;
    void add(std::shared_ptr<Job> job, bool front = false);
    void next();
    void commonSavePhoto(const std::shared_ptr<Job>& job);
    void commonSavePhotoNext(const std::shared_ptr<Job>& job, gpu::PlatformImage image);
    void processResultImage(const std::shared_ptr<Job>& job);
    void saveToLibrary(const std::shared_ptr<Job>& job);
    void release();
    void endJob(const std::shared_ptr<Job>& job, bool keepEntry = false);
    // The ended job's photo held nowhere on disk: the `notKept` hook.
    void tellIfNotKept(const std::shared_ptr<Job>& job);
    bool note(const std::shared_ptr<Job>& job, Step step);
    void keep(const std::shared_ptr<Job>& job);
    // The job's photo is kept: the `kept` hook, and its album file to the writer.
    void keptNow(const std::shared_ptr<Job>& job);
    void saveAlbumData(const std::shared_ptr<Job>& job);
    // The entry of an ended job: dropped, or left for a later start; once the album file is held.
    void settleEntry(const std::shared_ptr<Job>& job);
    void onKeeper(std::function<void()> work);
    // The entry is no longer this run's: its folder goes, on the keeper.
    void dropEntry(const QString& entry);

    Parts parts_;
    std::unique_ptr<CaptureEffectProcessor> ownProcessor_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::size_t recoveredAhead_ = 0;
    bool running_ = false;
    bool halted_ = false;
    int libraryWaits_ = 0;
    int recoveryScans_ = 0;
    int keeping_ = 0;
    // The entries of this run's jobs (not left over by another).
    std::set<QString> liveEntries_;
    std::uint64_t entriesMade_ = 0;
    std::shared_ptr<std::atomic<int>> keeperWork_ = std::make_shared<std::atomic<int>>(0);
    // Entries are written, noted and removed here, in the order asked.
    DispatchQueue keeper_{"com.kiplo.capture.inPlace.recovery"};
    // Work it posted runs on only while it lives (last: it ends first).
    Lifetime lifetime_;
};

} // namespace kiplo::capture
