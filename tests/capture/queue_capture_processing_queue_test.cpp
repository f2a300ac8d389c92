// The post-capture queue: one loop in queue order, the progress table, failures at each step,
// automatic saving, and recovery of what a run left behind.
#include "capture/CaptureProcessingQueue.h"
#include "capture/PrivateFiles.h"
#include "capture/RecoveryRecords.h"
#include "core/settings/CameraSettings.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/ImageFileManager.h"
#include "gpu/Context.h"
#include "gpu/PhotoReader.h"
#include "media/library/PhotoLibrary.h"
#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/HomeLock.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "HostileFiles.h"
#include "PaintedWindow.h"
#include "ScopedEnv.h"
#include "capture_test_support.h"

using namespace kiplo;
using Step = CaptureProcessingQueue::Step;
using Outcome = CaptureProcessingQueue::TaskOutcome;
using kiplo::testing::galleryRecords;
using kiplo::testing::libraryCopies;
using kiplo::testing::settle;

namespace {

// A depth model that has loaded: the queue's preload ends at once.
std::shared_ptr<kiplo::testing::ScriptedDepth> loadedDepth()
{
    auto depth = std::make_shared<kiplo::testing::ScriptedDepth>();
    depth->state = kiplo::testing::ScriptedDepth::State::loaded;
    return depth;
}

using Progress = std::pair<double, std::string>;

const std::vector<Progress> kTable = {
    {-1, "Processing image..."}, // the fraction the previous task left
    {0.1, "Saving original to gallery..."},
    {0.2, "Original saved"},
    {0.3, "Applying effects..."},
    {0.7, "Effects applied"},
    {0.8, "Updating with processed image..."},
    {0.9, "Photo updated"},
    {0.95, "Saving to photo library..."},
    {1.0, "Completed"},
};

capture::CaptureChoices plainChoices()
{
    capture::CaptureChoices c;
    c.filmOpacity = 0.5f;
    c.filmGrainStrength = 0.3;
    return c;
}

// A queue over a test's home with its progress and outcomes recorded.
struct QueueFixture {
    std::unique_ptr<CaptureProcessingQueue> queue;
    std::vector<Progress> progress;
    std::vector<Outcome> outcomes;
    std::vector<Cancellable> subscriptions;

    explicit QueueFixture(CaptureProcessingQueue::Parts parts = {})
    {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
        if (!parts.depthModel)
            parts.depthModel = loadedDepth();
        queue = std::make_unique<CaptureProcessingQueue>(std::move(parts));
        subscriptions.push_back(queue->currentTaskDescription.subscribeDropFirst(
            [this](const std::string& text) { progress.emplace_back(queue->processingProgress.value(), text); }));
        subscriptions.push_back(queue->taskFinished.connect([this](const Outcome& o) { outcomes.push_back(o); }));
    }

    void enqueue(int seed, std::function<void()> completion = {})
    {
        const QImage picture = kiplo::testing::testPicture(160, 120, seed);
        queue->enqueue(gpu::Image::fromQImage(picture, true), gpu::PlatformImage(picture),
                       CaptureSettings(plainChoices(), std::nullopt, std::nullopt), std::move(completion));
    }

    bool finish()
    {
        return kiplo::testing::pumpUntil(
            [&] { return queue->isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); },
            kiplo::testing::kWorkWait);
    }

    // The progress of each task, from its "Processing image..." on.
    std::vector<std::vector<Progress>> perTask() const
    {
        std::vector<std::vector<Progress>> out;
        for (const auto& p : progress) {
            if (p.second == "Processing image...")
                out.emplace_back();
            if (!out.empty() && !p.second.empty())
                out.back().push_back(p);
        }
        return out;
    }
};

// One task's progress against the table (its first entry keeps the fraction left before).
void expectTable(const std::vector<Progress>& task)
{
    ASSERT_EQ(task.size(), kTable.size());
    EXPECT_EQ(task[0].second, kTable[0].second);
    for (size_t i = 1; i < kTable.size(); ++i) {
        EXPECT_EQ(task[i].second, kTable[i].second);
        EXPECT_DOUBLE_EQ(task[i].first, kTable[i].first) << kTable[i].second;
    }
}

QStringList entries(const QString& folder = CaptureProcessingQueue::defaultRecoveryFolder())
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

// One capture left by a run that stopped right after keeping it.
bool leaveOneCaptureBehind()
{
    {
        CaptureProcessingQueue::Parts parts;
        parts.stopAfter = [](Step step) { return step == Step::kept; };
        QueueFixture f(parts);
        f.enqueue(1);
        if (!kiplo::testing::pumpUntil([&] { return entries().size() == 1; }))
            return false;
        settle();
    }
    settle();
    return entries().size() == 1;
}

} // namespace

TEST(CaptureProcessingQueueTest, QuickEnqueuesRunInOneLoopInOrderThroughTheProgressTable)
{
    kiplo::testing::LogCapture logs;
    QueueFixture f;
    std::vector<int> completions;
    for (int i = 0; i < 3; ++i) {
        f.enqueue(i, [&, i] {
            completions.push_back(i);
            EXPECT_TRUE(logs.contains("Queue count: " + std::to_string(i + 1)));
            EXPECT_FALSE(logs.contains("📸 [CaptureProcessingQueue] Processing task")) << "before any work";
        });
        EXPECT_EQ(completions.size(), size_t(i + 1)) << "called before enqueue returns";
        EXPECT_EQ(f.queue->queueCount.value(), i + 1);
    }
    // A photo queued while the loop runs joins it.
    bool joined = false;
    auto join = f.queue->currentTaskDescription.subscribeDropFirst([&](const std::string& text) {
        if (text == "Original saved" && !joined) {
            joined = true;
            f.enqueue(9);
        }
    });
    ASSERT_TRUE(f.finish());

    const auto lines = logs.lines();
    std::vector<std::string> ids;
    for (const auto& l : matching(lines, "📸 [CaptureProcessingQueue] Task enqueued (ID: "))
        ids.push_back(l.substr(l.find("ID: ") + 4, 36));
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(matching(lines, "📸 [CaptureProcessingQueue] Started processing queue"),
              std::vector<std::string>{"📸 [CaptureProcessingQueue] Started processing queue with 3 tasks"});
    std::vector<std::string> processed;
    for (const auto& l : matching(lines, "📸 [CaptureProcessingQueue] Processing task "))
        processed.push_back(l.substr(l.size() - 36));
    EXPECT_EQ(processed, ids) << "in queue order";
    EXPECT_EQ(matching(lines, "📸 [CaptureProcessingQueue] Finished processing queue").size(), 1u);
    EXPECT_EQ(f.queue->queueCount.value(), 0);
    EXPECT_FALSE(f.queue->isProcessing.value());

    const auto tasks = f.perTask();
    ASSERT_EQ(tasks.size(), 4u);
    for (const auto& task : tasks)
        expectTable(task);
    EXPECT_EQ(f.progress.back(), Progress(0.0, "")) << "the loop's end";

    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::string> recordIds;
    for (const auto& r : records) {
        EXPECT_FALSE(r->isProcessing());
        recordIds.push_back(uuidText(r->id()));
    }
    for (const auto& id : ids)
        EXPECT_NE(std::find(recordIds.begin(), recordIds.end(), id), recordIds.end()) << "the record has the task's id";
    EXPECT_EQ(libraryCopies(), 4u);
    EXPECT_TRUE(entries().isEmpty()) << "no recovery entry once the tasks have ended";
    for (const auto& o : f.outcomes)
        EXPECT_TRUE(o.gallerySaved && o.galleryUpdated && o.librarySaved && !o.failed);
    // The position never reaches the log: the records carry none here, but the lines say so.
    EXPECT_EQ(matching(lines, "⚠️ [processTask] Processing without location").size(), 4u);
}

TEST(CaptureProcessingQueueTest, TheTaskInWorkIsKnownOnlyWhileTheLoopRuns)
{
    QueueFixture f;
    EXPECT_FALSE(f.queue->currentTask());
    EXPECT_FALSE(f.queue->isProcessingQueue());
    struct Seen {
        std::optional<QUuid> task;
        bool looping = false;
    };
    std::vector<Seen> seen;
    auto watch = f.queue->currentTaskDescription.subscribeDropFirst([&](const std::string& text) {
        if (text == "Processing image...") {
            const auto task = f.queue->currentTask();
            seen.push_back({task ? std::optional<QUuid>(task->id) : std::nullopt, f.queue->isProcessingQueue()});
        }
    });
    f.enqueue(1);
    f.enqueue(2);
    ASSERT_TRUE(f.finish());

    ASSERT_EQ(seen.size(), 2u);
    std::set<QUuid> recordIds;
    for (const auto& r : galleryRecords())
        recordIds.insert(r->id());
    for (const auto& s : seen) {
        ASSERT_TRUE(s.task) << "a task is in work from its first step";
        EXPECT_TRUE(recordIds.count(*s.task)) << "the record carries the task's id";
        EXPECT_TRUE(s.looping);
    }
    EXPECT_NE(seen[0].task, seen[1].task);
    EXPECT_FALSE(f.queue->currentTask()) << "none once the loop has ended";
    EXPECT_FALSE(f.queue->isProcessingQueue());
}

TEST(CaptureProcessingQueueTest, ARecordTakesAProcessedPhotoAndTheLibraryAPhotoOnTheirOwn)
{
    QueueFixture f;
    f.enqueue(1);
    ASSERT_TRUE(f.finish());
    auto records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    const QUuid id = records[0]->id();

    const QImage processed = kiplo::testing::testPicture(160, 120, 7);
    std::optional<bool> updated, unknown;
    f.queue->updatePhotoWithProcessedImage(id, gpu::PlatformImage(processed), [&](bool ok) { updated = ok; });
    f.queue->updatePhotoWithProcessedImage(QUuid::createUuid(), gpu::PlatformImage(processed), [&](bool ok) { unknown = ok; });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return updated && unknown; }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(*updated);
    EXPECT_FALSE(*unknown) << "no record under an id nothing saved";
    records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]->isProcessing());
    const QImage shown = ImageFileManager::shared().loadImage(records[0]->imageFileName()).bitmap();
    ASSERT_EQ(shown.size(), processed.size());
    const auto centre = QRect(60, 40, 40, 40);
    const auto want = kiplo::testing::meanColor(processed, centre), got = kiplo::testing::meanColor(shown, centre);
    EXPECT_NEAR(got.r, want.r, 12);
    EXPECT_NEAR(got.g, want.g, 12);
    EXPECT_NEAR(got.b, want.b, 12);

    const std::size_t before = libraryCopies();
    std::optional<bool> saved;
    f.queue->saveToPhotoLibrary(gpu::PlatformImage(processed), std::nullopt,
                                [&](const capture::PhotoLibraryWriter::Result& r) { saved = bool(r); });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return saved.has_value(); }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(*saved);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(libraryCopies(), before + 1);
}

// A burst whose photos reach the queue well after their presses: the gallery record, the album
// asset and the album file's DateTimeOriginal all carry each press's moment, and two presses of
// one millisecond still name two photos.
TEST(CaptureProcessingQueueTest, EveryCopyOfAPhotoCarriesTheMomentOfItsPress)
{
    QueueFixture f;
    // Mid-second, so the millisecond that sets two photos apart stays in the same second.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()).addMSecs(500);
    const std::vector<QDateTime> presses = {now.addSecs(-95), now.addSecs(-61), now.addSecs(-61), now.addSecs(-7)};
    for (size_t i = 0; i < presses.size(); ++i) {
        const QImage picture = kiplo::testing::testPicture(160, 120, int(i));
        f.queue->enqueue(gpu::Image::fromQImage(picture, true), gpu::PlatformImage(picture),
                         CaptureSettings(plainChoices(), std::nullopt, std::nullopt, presses[i]));
    }
    ASSERT_TRUE(f.finish());
    const auto seconds = [](const QDateTime& t) { return t.toSecsSinceEpoch(); };

    std::multiset<qint64> recorded;
    for (const auto& record : galleryRecords())
        recorded.insert(seconds(record->createdDate()));
    std::multiset<qint64> pressed;
    for (const QDateTime& t : presses)
        pressed.insert(seconds(t));
    EXPECT_EQ(recorded, pressed) << "the gallery records";

    const auto album = kiplo::testing::albumDates();
    ASSERT_EQ(album.size(), presses.size());
    std::set<qint64> names;
    for (size_t i = 0; i < album.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(album[i].asset.toMSecsSinceEpoch() - presses[i].toMSecsSinceEpoch()), 1) << "the asset";
        names.insert(album[i].asset.toMSecsSinceEpoch());
        ASSERT_TRUE(album[i].file);
        EXPECT_EQ(seconds(*album[i].file), seconds(presses[i])) << "the file's DateTimeOriginal";
    }
    EXPECT_EQ(names.size(), presses.size()) << "one moment per photo";
}

TEST(CaptureProcessingQueueTest, AutomaticSavingOffGoesFromPhotoUpdatedToCompleted)
{
    struct Case {
        std::optional<Value> stored;
        bool written;
    };
    const Case cases[] = {{std::nullopt, true}, {Value(false), false}, {Value("yes"), true}, {Value(1), true}};
    size_t copies = 0;
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->describe() : "absent");
        if (c.stored)
            UserDefaults::standard().set(camera_settings::kAutoSaveKey, *c.stored);
        else
            UserDefaults::standard().removeObject(camera_settings::kAutoSaveKey);
        QueueFixture f;
        // A picture of its own per case: the writer keeps one copy of equal bytes, and two
        // captures within one second of the same picture give equal bytes.
        f.enqueue(++seed);
        ASSERT_TRUE(f.finish());
        copies += c.written;
        EXPECT_EQ(libraryCopies(), copies);
        const auto task = f.perTask().at(0);
        ASSERT_GE(task.size(), 3u);
        EXPECT_EQ(task[task.size() - 2].second, c.written ? "Saving to photo library..." : "Photo updated");
        EXPECT_EQ(task.back(), Progress(1.0, "Completed"));
    }
}

// The files of the gallery's display image and thumbnail folders that no record names.
QStringList strayGalleryFiles()
{
    std::set<QString> named, folders;
    for (const auto& r : galleryRecords())
        for (const std::string& name : {r->imageFileName(), r->thumbnailFileName()}) {
            named.insert(QString::fromStdString(name));
            folders.insert(QFileInfo(ImageFileManager::shared().pathFor(name)).absolutePath());
        }
    QStringList stray;
    for (const QString& folder : folders)
        for (const QString& file : QDir(folder).entryList(QDir::Files))
            if (!named.count(file))
                stray << file;
    return stray;
}

TEST(CaptureProcessingQueueTest, AFailedGallerySaveEndsItsTaskAt10PercentKeepsItsPhotoAndTheNextRuns)
{
    kiplo::testing::LogCapture logs;
    QueueFixture f;
    f.enqueue(1);
    f.enqueue(2);
    std::string firstId = matching(logs.lines(), "📸 [CaptureProcessingQueue] Task enqueued (ID: ").at(0);
    firstId = firstId.substr(firstId.find("ID: ") + 4, 36);
    {
        // The store refuses the first capture's record (the loop has not started yet).
        ASSERT_TRUE(GalleryStore::open());
        SQLite::Database db(GalleryStore::defaultPath().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER full BEFORE INSERT ON Photo WHEN NEW.id = '" + firstId
                + "' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    ASSERT_TRUE(f.finish());
    const auto tasks = f.perTask();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].back(), Progress(0.1, "Saving original to gallery..."));
    EXPECT_EQ(tasks[1][0], Progress(0.1, "Processing image...")) << "the fraction the failed task left";
    EXPECT_EQ(tasks[1].back(), Progress(1.0, "Completed"));
    EXPECT_TRUE(logs.contains("❌ [CaptureProcessingQueue] Failed to save original to Gallery: "));
    EXPECT_TRUE(logs.contains("❌ [CaptureProcessingQueue] Failed to save original to gallery for task " + firstId));
    EXPECT_EQ(galleryRecords().size(), 1u);
    EXPECT_EQ(libraryCopies(), 1u);
    EXPECT_TRUE(f.outcomes[0].failed && !f.outcomes[0].gallerySaved);
    // The first photo's look was done and its files written beside the refused record: they went
    // with its task.
    EXPECT_TRUE(kiplo::testing::pumpUntil([] { return strayGalleryFiles().isEmpty(); })) << strayGalleryFiles().join(", ").toStdString();
    // The photo's only copy stays for a later start.
    EXPECT_EQ(entries().size(), 1);
    EXPECT_TRUE(entries()[0].endsWith(QString::fromStdString(firstId)));
}

using kiplo::testing::partsWithoutRoomForEntries;
using kiplo::testing::setGalleryFull;

// A disk with no room for the photo's entry nor its gallery record: the photo waits in memory
// and is saved once there is room again, with the photos behind it going on meanwhile.
TEST(CaptureProcessingQueueTest, APhotoNothingCanKeepWaitsInMemoryUntilThereIsRoom)
{
    kiplo::testing::LogCapture logs;
    CaptureProcessingQueue::Parts parts = partsWithoutRoomForEntries();
    QueueFixture f(parts);
    ASSERT_TRUE(GalleryStore::open());
    setGalleryFull(true);
    f.enqueue(1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.queue->waitingForRoom() == 1; }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(logs.contains("stays in memory and is tried again"));
    EXPECT_TRUE(galleryRecords().empty());
    // Room again.
    setGalleryFull(false);
    f.enqueue(2);
    ASSERT_TRUE(kiplo::testing::pumpUntil(
        [&] { return f.queue->waitingForRoom() == 0 && f.queue->isIdle() && galleryRecords().size() == 2; },
        kiplo::testing::kWorkWait));
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(galleryRecords().size(), 2u);
    EXPECT_EQ(libraryCopies(), 2u);
    // The files its first try wrote ahead of the refused record went with that try.
    EXPECT_TRUE(kiplo::testing::pumpUntil([] { return strayGalleryFiles().isEmpty(); })) << strayGalleryFiles().join(", ").toStdString();
}

// The photo that nothing on disk holds is told once as such when it starts to wait in memory,
// not again at each try, and told kept once there is room.
TEST(CaptureProcessingQueueTest, APhotoThatWaitsInMemoryIsToldNotKeptOnceThenKept)
{
    kiplo::testing::LogCapture logs;
    CaptureProcessingQueue::Parts parts = partsWithoutRoomForEntries();
    QueueFixture f(parts);
    ASSERT_TRUE(GalleryStore::open());
    setGalleryFull(true);
    int kept = 0, notKept = 0;
    const QImage picture = kiplo::testing::testPicture(160, 120, 1);
    f.queue->enqueue(gpu::Image::fromQImage(picture, true), gpu::PlatformImage(picture),
                     CaptureSettings(plainChoices(), std::nullopt, std::nullopt), {},
                     capture::PhotoHandoff{{}, [&] { ++kept; }, false, [&] { ++notKept; }});
    const auto tries = [&] {
        const auto lines = logs.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("stays in memory and is tried again") != std::string::npos; });
    };
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return tries() >= 3; }, kiplo::testing::kWorkWait));
    EXPECT_EQ(notKept, 1);
    EXPECT_EQ(kept, 0);
    setGalleryFull(false);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return kept == 1 && f.queue->isIdle(); }, kiplo::testing::kWorkWait));
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(notKept, 1);
    EXPECT_EQ(galleryRecords().size(), 1u);
}

// A photo that waits in memory for room is waiting, not under way, between its tries and during
// one (its entry being written again, its gallery save refused again): the queue is idle for
// whoever waits for its work to end, as the library writer is for the copies it holds for room.
// Each try is heard by its hand-off (what else keeps the photo is tried with it), and once the
// photo is kept it is under way again until its task ends.
TEST(CaptureProcessingQueueTest, APhotoWaitingForRoomIsNotUnderWayDuringItsTries)
{
    // The entry of the second try waits at the gate while the state is looked at.
    std::promise<void> gate;
    bool opened = false;
    const auto open = [&] {
        if (!std::exchange(opened, true))
            gate.set_value();
    };
    const auto openAtTheEnd = qScopeGuard(open);
    const auto entriesTried = std::make_shared<std::atomic<int>>(0);
    CaptureProcessingQueue::Parts parts = partsWithoutRoomForEntries();
    parts.beforeKeeping = [entriesTried, held = gate.get_future().share()] {
        if (++*entriesTried == 2)
            held.wait();
    };
    QueueFixture f(parts);
    ASSERT_TRUE(GalleryStore::open());
    setGalleryFull(true);
    int tries = 0, kept = 0;
    const QImage picture = kiplo::testing::testPicture(160, 120, 5);
    capture::PhotoHandoff handoff{QUuid::createUuid(), [&] { ++kept; }};
    handoff.triesForRoom = [&] { ++tries; };
    f.queue->enqueue(gpu::Image::fromQImage(picture, true), gpu::PlatformImage(picture),
                     CaptureSettings(plainChoices(), std::nullopt, std::nullopt), {}, std::move(handoff));
    EXPECT_FALSE(f.queue->isIdle()) << "a new photo is under way";
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.queue->waitingForRoom() == 1; }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(f.queue->isIdle()) << "between its tries";
    // Its next try, its entry's write held.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return *entriesTried == 2; }, kiplo::testing::kWorkWait));
    kiplo::testing::pumpEvents();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(f.queue->waitingForRoom(), 1);
    EXPECT_TRUE(f.queue->isIdle()) << "during a try";
    open();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return tries >= 2; }, kiplo::testing::kWorkWait));
    EXPECT_EQ(kept, 0);
    // Room for its record: under way until its task has ended.
    setGalleryFull(false);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.queue->waitingForRoom() == 0; }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(!f.queue->isIdle() || f.outcomes.size() == 1u);
    ASSERT_TRUE(f.finish());
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_TRUE(f.outcomes[0].gallerySaved);
    EXPECT_EQ(kept, 1);
}

// In a process of its own: a photo of a camera that cannot take it again (no pressed shot) waits
// in memory for room as the process ends. Its entry is tried once more, with room back or not:
// it is kept for a later start, or named as lost. Ends with the end's status when that was said.
[[noreturn]] void endWhileAPhotoWaitsForRoom(bool roomComesBack)
{
    kiplo::testing::LogCapture log;
    QueueFixture f(partsWithoutRoomForEntries(600)); // no try of its own before the end
    bool right = GalleryStore::open().has_value();
    setGalleryFull(true);
    f.enqueue(7);
    right = right && kiplo::testing::pumpUntil([&] { return f.queue->waitingForRoom() == 1; }, kiplo::testing::kWorkWait);
    if (roomComesBack)
        right = right && QFile::remove(QDir(Paths::documents()).filePath("blocked"));
    const int status = BackgroundWork::finishProcess(6, 60);
    const bool kept = log.contains("kept for recovery as the process ends; a later start finishes it");
    const bool named = log.contains("is lost: nothing on disk holds it as the process ends");
    right = right && (roomComesBack ? kept && !named : named && !kept);
    std::_Exit(right ? status : 9);
}

// Each case in a home of its own (a child shares its test's home).
TEST(CaptureProcessingQueueDeathTest, APhotoWaitingForRoomAsTheProcessEndsIsKeptOnceMoreWithRoomBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileAPhotoWaitsForRoom(true), ::testing::ExitedWithCode(6), "");
}

TEST(CaptureProcessingQueueDeathTest, APhotoWaitingForRoomAsTheProcessEndsIsNamedAsLostWithoutRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileAPhotoWaitsForRoom(false), ::testing::ExitedWithCode(6), "");
}

// The gallery refuses the photo while its entry is still being written, and then the entry
// cannot be made either: the photo waits in memory, not given up as kept by an entry that never was.
TEST(CaptureProcessingQueueTest, APhotoTheGalleryRefusesBeforeItsEntryFailsStillWaitsForRoom)
{
    kiplo::testing::LogCapture logs;
    CaptureProcessingQueue::Parts parts = partsWithoutRoomForEntries();
    // The first entry's write waits until the gallery has refused the photo.
    std::promise<void> refused;
    parts.beforeKeeping = [first = std::make_shared<std::once_flag>(), gate = refused.get_future().share()] {
        std::call_once(*first, [&] { gate.wait(); });
    };
    QueueFixture f(parts);
    ASSERT_TRUE(GalleryStore::open());
    setGalleryFull(true);
    f.enqueue(1);
    const bool galleryRefused = kiplo::testing::pumpUntil(
        [&] { return logs.contains("❌ [CaptureProcessingQueue] Failed to save original to gallery for task "); },
        kiplo::testing::kWorkWait);
    refused.set_value();
    ASSERT_TRUE(galleryRefused);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.queue->waitingForRoom() == 1; }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(logs.contains("could not be kept for recovery"));
    EXPECT_FALSE(logs.contains("stays kept for a later start"));
    setGalleryFull(false);
    ASSERT_TRUE(kiplo::testing::pumpUntil(
        [&] { return f.queue->waitingForRoom() == 0 && f.queue->isIdle() && galleryRecords().size() == 1; },
        kiplo::testing::kWorkWait));
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(libraryCopies(), 1u);
}

// Room for the photo's gallery record but not for its album copy (neither the album nor the
// writer's pending folder): the copy waits in the writer's memory, and the photo is not given up
// as kept by a record alone. Its entry stays for a later start, which puts it in the album once
// there is room; without room for an entry either, the pressed shot is never told kept (it stays
// for the next start). The person is told once either way.
TEST(CaptureProcessingQueueTest, AnAlbumCopyThatWaitsInMemoryKeepsThePhotoForALaterStart)
{
    kiplo::testing::CaseHomes homes;
    for (const bool withEntry : {true, false}) {
        SCOPED_TRACE(withEntry ? "its entry written" : "no room for its entry");
        homes.use(withEntry ? "entry" : "none");
        {
            kiplo::testing::NoRoomForAlbumCopies full;
            ASSERT_TRUE(full.blocked());
            QueueFixture f(withEntry ? CaptureProcessingQueue::Parts{} : partsWithoutRoomForEntries());
            kiplo::testing::LogCapture logs;
            int kept = 0, notKept = 0, copyWaits = 0;
            const QImage picture = kiplo::testing::testPicture(160, 120, 4);
            f.queue->enqueue(gpu::Image::fromQImage(picture, true), gpu::PlatformImage(picture),
                             CaptureSettings(plainChoices(), std::nullopt, std::nullopt), {},
                             capture::PhotoHandoff{QUuid::createUuid(), [&] { ++kept; }, false, [&] { ++notKept; },
                                                   [&] { ++copyWaits; }});
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.outcomes.size() == 1 && f.queue->isIdle(); },
                                                  kiplo::testing::kWorkWait));
            EXPECT_TRUE(f.outcomes[0].gallerySaved);
            EXPECT_FALSE(f.outcomes[0].librarySaved);
            EXPECT_EQ(galleryRecords().size(), 1u);
            EXPECT_EQ(capture::PhotoLibraryWriter::shared().waitingForRoom(), 1);
            EXPECT_EQ(copyWaits, 1);
            EXPECT_EQ(notKept, 0);
            // Kept by its entry, never by the record alone.
            EXPECT_EQ(kept, withEntry ? 1 : 0);
            EXPECT_EQ(entries().size(), withEntry ? 1 : 0);
            EXPECT_EQ(logs.contains("stays kept for a later start"), withEntry);
            // The process ends with the copy in memory.
            settle();
            resetSharedInstances();
        }
        if (!withEntry)
            continue;
        // A later start, with room.
        HomeLock lock;
        QueueFixture f;
        f.queue->recoverPendingTasks();
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !f.queue->isIdle(); }));
        ASSERT_TRUE(f.finish());
        ASSERT_EQ(f.outcomes.size(), 1u);
        EXPECT_TRUE(f.outcomes[0].librarySaved);
        EXPECT_EQ(libraryCopies(), 1u);
        EXPECT_EQ(galleryRecords().size(), 1u);
        EXPECT_TRUE(entries().isEmpty());
        settle();
        resetSharedInstances();
    }
}

TEST(CaptureProcessingQueueTest, AFailedRenderLeavesTheUnprocessedRecordNotProcessingAndNoLibraryCopy)
{
    CaptureEffectProcessor::Parts failing;
    failing.render = [](const gpu::Image&) { return std::optional<gpu::PlatformImage>(); };
    failing.depthModel = loadedDepth();
    CaptureEffectProcessor processor(failing);
    CaptureProcessingQueue::Parts parts;
    parts.effectProcessor = &processor;
    QueueFixture f(parts);
    kiplo::testing::LogCapture logs;
    f.enqueue(1);
    ASSERT_TRUE(f.finish());
    const auto task = f.perTask().at(0);
    EXPECT_EQ(task.back(), Progress(0.3, "Save failed"));
    EXPECT_TRUE(logs.contains("❌ [CaptureProcessingQueue] Failed to apply effects for task "));
    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]->isProcessing()) << "not left processing for good";
    EXPECT_EQ(libraryCopies(), 0u);
    EXPECT_TRUE(f.outcomes.at(0).failed);
    EXPECT_TRUE(entries().isEmpty()) << "the gallery keeps the photo";
}

TEST(CaptureProcessingQueueTest, AFailedLibrarySaveEndsWithSaveFailedAndTheWriterKeepsThePhoto)
{
    QueueFixture f;
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
    kiplo::testing::LogCapture logs;
    f.enqueue(1);
    ASSERT_TRUE(f.finish());
    const auto task = f.perTask().at(0);
    EXPECT_EQ(task.back(), Progress(1.0, "Save failed"));
    for (const auto& p : f.progress)
        EXPECT_NE(p.second, "Completed");
    EXPECT_TRUE(logs.contains("❌ [CaptureProcessingQueue] Failed to save to Photo Library: Photo library access denied"));
    EXPECT_FALSE(logs.contains("completed in"));
    EXPECT_EQ(QDir(capture::PhotoLibraryWriter::defaultPendingFolder()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(galleryRecords().size(), 1u);
    EXPECT_TRUE(entries().isEmpty()) << "the writer has the photo now";
}

TEST(CaptureProcessingQueueTest, WaitingTasksHoldTheirEntryNotTheirPixels)
{
    // The first task's render waits until the test lets it go.
    DispatchSemaphore release;
    CaptureEffectProcessor::Parts held;
    held.depthModel = loadedDepth();
    held.render = [&release](const gpu::Image& image) {
        release.wait();
        return std::optional<gpu::PlatformImage>(
            gpu::PlatformImage(gpu::Context::create()->renderQImage(image)));
    };
    CaptureEffectProcessor processor(held);
    CaptureProcessingQueue::Parts parts;
    parts.effectProcessor = &processor;
    QueueFixture f(parts);
    kiplo::testing::LogCapture logs;

    std::vector<QImage> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(kiplo::testing::testPicture(160, 120, i));
        f.queue->enqueue(gpu::Image::fromQImage(pictures.back(), true), gpu::PlatformImage(pictures.back()),
                         CaptureSettings(plainChoices(), std::nullopt, std::nullopt));
    }
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        return matching(logs.lines(), "💾 [CaptureProcessingQueue] Task ").size() == 3 && pictures[1].isDetached()
            && pictures[2].isDetached();
    })) << "the waiting tasks let their pixels go";
    EXPECT_FALSE(pictures[0].isDetached()) << "the task in work keeps its own";
    ASSERT_EQ(entries().size(), 3);
    std::vector<QByteArray> keptBytes;
    for (int i = 0; i < 3; ++i) {
        QFile kept(QDir(CaptureProcessingQueue::defaultRecoveryFolder()).filePath(entries()[i] + "/original.jpg"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        keptBytes.push_back(kept.readAll());
        EXPECT_EQ(keptBytes.back(), gpu::PlatformImage(pictures[size_t(i)]).jpegData(0.99)) << "the original at 0.99";
    }
    for (int i = 0; i < 3; ++i)
        release.signal();
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(galleryRecords().size(), 3u);
    // The waiting ones came back from their entries, whole; the gallery keeps each entry's JPEG
    // as its original, not a second encoding of the decoded pixels.
    for (const auto& record : galleryRecords()) {
        EXPECT_FALSE(record->isProcessing());
        EXPECT_EQ(record->originalImage().pixelSize(), QSize(160, 120));
        ASSERT_TRUE(record->originalFileName());
        QFile original(ImageFileManager::shared().pathFor(*record->originalFileName()));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_NE(std::find(keptBytes.begin(), keptBytes.end(), original.readAll()), keptBytes.end());
    }
}

TEST(CaptureProcessingQueueTest, ABurstBehindTheTaskInWorkWaitsOnDiskWhileTheMainThreadIsBusy)
{
    // The first task's render waits until the test lets it go.
    DispatchSemaphore release;
    std::atomic<bool> rendering{false};
    CaptureEffectProcessor::Parts held;
    held.depthModel = loadedDepth();
    held.render = [&](const gpu::Image& image) {
        rendering = true;
        release.wait();
        return std::optional<gpu::PlatformImage>(gpu::PlatformImage(gpu::Context::create()->renderQImage(image)));
    };
    CaptureEffectProcessor processor(held);
    CaptureProcessingQueue::Parts parts;
    parts.effectProcessor = &processor;
    QueueFixture f(parts);

    constexpr int kBurst = 7;
    // Every render let go however the test ends, before the semaphore goes.
    const auto letAllGo = qScopeGuard([&] {
        for (int i = 0; i < kBurst; ++i)
            release.signal();
    });
    std::vector<QImage> pictures;
    const auto enqueue = [&](int i) {
        pictures.push_back(kiplo::testing::testPicture(160, 120, i));
        f.queue->enqueue(gpu::Image::fromQImage(pictures.back(), true), gpu::PlatformImage(pictures.back()),
                         CaptureSettings(plainChoices(), std::nullopt, std::nullopt));
    };
    enqueue(0);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return rendering.load(); }));
    for (int i = 1; i < kBurst; ++i)
        enqueue(i);
    // The main thread does nothing from here on: the photos behind the one in work let their
    // pixels go as their entries reach the disk all the same.
    const auto waitingLetGo = [&] {
        return std::all_of(pictures.begin() + 1, pictures.end(), [](const QImage& p) { return p.isDetached(); });
    };
    const auto deadline = std::chrono::steady_clock::now() + kiplo::testing::kWorkWait;
    while (!waitingLetGo() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(waitingLetGo()) << "a waiting photo is held as its entry, not as its pixels";
    EXPECT_FALSE(pictures[0].isDetached()) << "the task in work keeps its own";
    EXPECT_EQ(f.queue->picturesHeld(), 1);
    EXPECT_EQ(entries().size(), std::size_t(kBurst));

    for (int i = 0; i < kBurst; ++i)
        release.signal();
    ASSERT_TRUE(f.finish());
    ASSERT_EQ(f.outcomes.size(), std::size_t(kBurst));
    for (const Outcome& o : f.outcomes)
        EXPECT_TRUE(o.gallerySaved && o.galleryUpdated && o.librarySaved && !o.failed);
    EXPECT_EQ(galleryRecords().size(), std::size_t(kBurst));
    EXPECT_EQ(libraryCopies(), std::size_t(kBurst));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(f.queue->picturesHeld(), 0);
}

TEST(CaptureProcessingQueueTest, TheOriginalIsEncodedOnceForItsEntryAndItsGalleryRecord)
{
    CaptureProcessingQueue::Parts parts;
    bool stopped = false;
    parts.stopAfter = [&](Step step) { return stopped = stopped || step == Step::originalSaved; };
    QueueFixture f(parts);
    f.enqueue(4);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return stopped; }));
    settle();
    ASSERT_EQ(entries().size(), 1);
    QFile kept(QDir(CaptureProcessingQueue::defaultRecoveryFolder()).filePath(entries()[0] + "/original.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray entryJpeg = kept.readAll();
    EXPECT_EQ(entryJpeg, gpu::PlatformImage(kiplo::testing::testPicture(160, 120, 4)).jpegData(0.99));
    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    // Until the processed photo replaces it, the record shows the same bytes it keeps as original.
    for (const std::optional<std::string>& name : {std::optional(records[0]->imageFileName()), records[0]->originalFileName()}) {
        ASSERT_TRUE(name);
        QFile file(ImageFileManager::shared().pathFor(*name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << *name;
        EXPECT_EQ(file.readAll(), entryJpeg) << *name;
    }
    EXPECT_EQ(ImageFileManager::shared().loadThumbnail(records[0]->thumbnailFileName()).pixelSize(),
              ImageFileManager::thumbnailSize(QSize(160, 120)));
}

TEST(CaptureProcessingQueueTest, ACaptureStoppedAfterAnyStepEndsOnceInTheGalleryAndTheLibrary)
{
    kiplo::testing::CaseHomes homes;
    for (Step stop : {Step::kept, Step::originalSaved, Step::updated, Step::librarySaved}) {
        SCOPED_TRACE(int(stop));
        homes.use(QStringLiteral("case%1").arg(int(stop)));
        {
            // The run that ends after the step.
            CaptureProcessingQueue::Parts parts;
            bool stopped = false;
            parts.stopAfter = [&, stop](Step step) { return stopped = stopped || step == stop; };
            QueueFixture f(parts);
            f.enqueue(1);
            f.enqueue(2);
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return stopped; }));
            settle();
            EXPECT_EQ(entries().size(), 2);
            // The library copy is begun beside the record's update: a run that ends once the
            // update is noted has put the first photo in the album already, unnoted.
            EXPECT_EQ(libraryCopies(), stop == Step::updated || stop == Step::librarySaved ? 1u : 0u);
        }
        settle();
        resetSharedInstances();
        {
            // The next start.
            HomeLock lock;
            ASSERT_EQ(lock.state(), HomeLock::State::held);
            QueueFixture f;
            kiplo::testing::LogCapture logs;
            capture::PhotoLibraryWriter::shared().retryPending();
            f.queue->recoverPendingTasks();
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !f.queue->isIdle(); }));
            ASSERT_TRUE(f.finish());
            EXPECT_EQ(matching(logs.lines(), "🔄 [CaptureProcessingQueue] Task ").size(), 2u);
            const auto records = galleryRecords();
            ASSERT_EQ(records.size(), 2u);
            for (const auto& r : records)
                EXPECT_FALSE(r->isProcessing());
            EXPECT_EQ(libraryCopies(), 2u);
            EXPECT_TRUE(entries().isEmpty());
            EXPECT_TRUE(QDir(capture::PhotoLibraryWriter::defaultPendingFolder()).entryList(QDir::Files).isEmpty());
            for (const auto& perTask : f.perTask())
                expectTable(perTask);
        }
        settle();
        resetSharedInstances();
    }
}

TEST(CaptureProcessingQueueTest, ACaptureEndedAfterItsLibraryCopyButBeforeItsUpdateWasNotedIsNotAddedTwice)
{
    {
        // The run puts the photo in the album beside its update and ends as the update is noted.
        CaptureProcessingQueue::Parts parts;
        bool stopped = false;
        parts.stopAfter = [&](Step step) { return stopped = stopped || step == Step::updated; };
        QueueFixture f(parts);
        f.enqueue(3);
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return stopped; }));
        settle();
    }
    settle();
    ASSERT_EQ(entries().size(), 1);
    ASSERT_EQ(libraryCopies(), 1u);
    // The process ended a moment earlier: the update was never noted, so the next start makes
    // the look again (its JPEG need not be the same bytes) and saves it once more.
    const QDir entry(QDir(CaptureProcessingQueue::defaultRecoveryFolder()).filePath(entries()[0]));
    // Notes are written on the entries' own queue, after the step.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return QFile::exists(entry.filePath("updated")); }));
    ASSERT_TRUE(QFile::remove(entry.filePath("updated")));
    resetSharedInstances();
    HomeLock lock;
    QueueFixture f;
    f.queue->recoverPendingTasks();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !f.queue->isIdle(); }));
    ASSERT_TRUE(f.finish());
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_TRUE(f.outcomes[0].galleryUpdated);
    EXPECT_TRUE(f.outcomes[0].librarySaved);
    EXPECT_EQ(libraryCopies(), 1u);
    EXPECT_EQ(galleryRecords().size(), 1u);
    EXPECT_TRUE(entries().isEmpty());
}

TEST(CaptureProcessingQueueTest, RecoverySetsAsideEntriesThatCannotBeReadAndTouchesNothingOutside)
{
    ASSERT_TRUE(leaveOneCaptureBehind());
    // The gallery of that run is cleared: only the entry is left.
    for (const auto& r : galleryRecords()) {
        auto store = GalleryStore::open();
        auto context = (*store)->makeContext();
        context->remove(*context->fetch(r->id()));
        ASSERT_TRUE(context->save());
    }
    const QDir root(CaptureProcessingQueue::defaultRecoveryFolder());
    const QString good = entries().at(0);
    kiplo::testing::OutsideFolder outside;
    struct Bad {
        const char* name;
        std::function<void(const QDir&)> damage;
    };
    const Bad bad[] = {
        {"000000000000001-bad-json", [](const QDir& d) { kiplo::testing::writeBytes(d.filePath("record.json"), "{"); }},
        {"000000000000002-no-original", [](const QDir& d) { QFile::remove(d.filePath("original.jpg")); }},
        {"000000000000003-garbage-original",
         [](const QDir& d) { kiplo::testing::writeBytes(d.filePath("original.jpg"), "no picture here"); }},
        {"000000000000004-deep-json",
         [](const QDir& d) { kiplo::testing::writeBytes(d.filePath("record.json"), kiplo::testing::deepJson(200000)); }},
        {"000000000000005-linked-record", [&](const QDir& d) {
             QFile::remove(d.filePath("record.json"));
             QFile::link(outside.file, d.filePath("record.json"));
         }},
        // Cut short by a full disk or a kill: set aside, not deleted.
        {"000000000000009-cut-original", [](const QDir& d) {
             QFile f(d.filePath("original.jpg"));
             f.resize(f.size() / 2);
         }},
        // Larger than any photo the camera makes (sparse: no disk taken): never read.
        {"000000000000010-huge-original", [](const QDir& d) {
             QFile f(d.filePath("original.jpg"));
             f.resize(capture::kLargestOriginal + 1);
         }},
    };
    for (const auto& b : bad) {
        ASSERT_TRUE(root.mkpath(b.name));
        const QDir d(root.filePath(b.name));
        QFile::copy(root.filePath(good + "/original.jpg"), d.filePath("original.jpg"));
        QFile::copy(root.filePath(good + "/record.json"), d.filePath("record.json"));
        b.damage(d);
    }
    // A link to a folder elsewhere, a stray file and a folder left empty.
    ASSERT_TRUE(QFile::link(outside.folder, root.filePath("000000000000006-link")));
    kiplo::testing::writeBytes(root.filePath("000000000000007-file"), "stray");
    ASSERT_TRUE(root.mkpath("000000000000008-empty"));
    // A note of the good entry that is a link: taking the step up must not write through it.
    ASSERT_TRUE(QFile::link(outside.file, root.filePath(good + "/updated")));

    resetSharedInstances();
    HomeLock lock;
    QueueFixture f;
    kiplo::testing::LogCapture logs;
    f.queue->recoverPendingTasks();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !f.queue->isIdle(); }));
    ASSERT_TRUE(f.finish());
    const auto lines = matching(logs.lines(), "⚠️ [CaptureProcessingQueue] A capture left by an earlier run cannot be recovered");
    EXPECT_EQ(lines.size(), 10u);
    EXPECT_EQ(matching(lines, "⚠️ [CaptureProcessingQueue] A capture left by an earlier run cannot be recovered (its record "
                              "cannot be read: The JSON nests deeper than 64 levels); set aside in Unreadable: "
                              "000000000000004-deep-json")
                  .size(),
              1u);
    EXPECT_EQ(matching(lines, "⚠️ [CaptureProcessingQueue] A capture left by an earlier run cannot be recovered "
                              "(its original cannot be decoded: The photo is incomplete); set aside in Unreadable: "
                              "000000000000009-cut-original")
                  .size(),
              1u);
    EXPECT_EQ(matching(lines, "⚠️ [CaptureProcessingQueue] A capture left by an earlier run cannot be recovered "
                              "(its original is larger than the camera makes: "
                                  + std::to_string(capture::kLargestOriginal + 1) + " bytes (at most "
                                  + std::to_string(capture::kLargestOriginal) + ")); set aside in "
                              "Unreadable: 000000000000010-huge-original")
                  .size(),
              1u);
    EXPECT_EQ(galleryRecords().size(), 1u);
    EXPECT_EQ(libraryCopies(), 1u);
    const auto setAside = [&] {
        return QDir(root.filePath("Unreadable")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(setAside(), QStringList({"000000000000001-bad-json", "000000000000002-no-original",
                                       "000000000000003-garbage-original", "000000000000004-deep-json",
                                       "000000000000005-linked-record", "000000000000006-link", "000000000000007-file",
                                       "000000000000009-cut-original", "000000000000010-huge-original"}));
    EXPECT_TRUE(outside.intact());
    // The finished entry's own files went; the link planted in it stays, and so does its folder.
    EXPECT_EQ(entries(), QStringList({good, "Unreadable"}));
    EXPECT_EQ(QDir(root.filePath(good)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"updated"});

    // The next start sets that aside too, and leaves what was set aside before.
    kiplo::testing::LogCapture again;
    f.queue->recoverPendingTasks();
    const std::string setAsideLine = "⚠️ [CaptureProcessingQueue] A capture left by an earlier run cannot be recovered "
                                     "(no record); set aside in Unreadable: " + good.toStdString();
    // Set aside, then said so.
    ASSERT_TRUE(kiplo::testing::pumpUntil(
        [&] { return entries() == QStringList{"Unreadable"} && !matching(again.lines(), setAsideLine).empty(); }));
    EXPECT_EQ(matching(again.lines(), setAsideLine).size(), 1u);
    EXPECT_EQ(setAside().size(), 10);
    EXPECT_TRUE(outside.intact());
    EXPECT_EQ(galleryRecords().size(), 1u);
}

namespace {

// This process's private memory (RssAnon of /proc/self/status), in bytes.
qint64 anonymousMemory()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace

// An original is taken up only within what the camera makes, its size looked at before anything
// is read; one within it is mapped, never read whole (sparse files: no disk taken).
TEST(CaptureProcessingQueueTest, AnOriginalIsBoundByWhatTheCameraMakesAndNeverHeldWhole)
{
    // The bound holds the capture's own JPEG 0.99 of the noisiest picture, per pixel.
    QImage noise(256, 256, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.setPixel(x, y, seed >> 8);
        }
    const QByteArray noisy = gpu::PlatformImage(noise).jpegData(0.99);
    EXPECT_LE(noisy.size(), qsizetype(capture::kOriginalBytesPerPixel * 256 * 256));
    EXPECT_LT(capture::kLargestOriginal, gpu::kLargestPhotoPixels * 4) << "far below four bytes a pixel";

    const QByteArray photo = kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, 2));
    struct Case {
        const char* what;
        qint64 size;
        std::string problem;
    };
    const Case cases[] = {
        {"a camera's original", photo.size(), ""},
        {"just within the bound", capture::kLargestOriginal, ""},
        {"just over it", capture::kLargestOriginal + 1,
         "its original is larger than the camera makes: " + std::to_string(capture::kLargestOriginal + 1)
             + " bytes (at most " + std::to_string(capture::kLargestOriginal) + ")"},
        {"790 MB, some 160 times a 12 MP original", 790'000'000,
         "its original is larger than the camera makes: 790000000 bytes (at most "
             + std::to_string(capture::kLargestOriginal) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(kiplo::testing::homeDir()).filePath("original.jpg");
        ASSERT_TRUE(kiplo::testing::writeBytes(path, photo));
        {
            QFile f(path);
            ASSERT_TRUE(f.resize(c.size));
        }
        EXPECT_EQ(capture::originalProblem(path), c.problem);
        const qint64 before = anonymousMemory();
        const auto mapped = capture::mapPrivateFile(path, capture::kLargestOriginal);
        ASSERT_EQ(mapped.has_value(), c.problem.empty());
        if (mapped) {
            ASSERT_EQ(mapped->bytes.size(), c.size);
            // Every page read: the file's pages, not memory of the process's own.
            qsizetype nonZero = 0;
            for (qsizetype i = photo.size(); i < mapped->bytes.size(); i += 4096)
                nonZero += mapped->bytes[i] != 0;
            EXPECT_EQ(nonZero, 0);
            const auto decoded = gpu::decodePhoto(mapped->bytes);
            ASSERT_TRUE(decoded) << gpu::describe(decoded.error());
            EXPECT_EQ(decoded->pixelSize(), QSize(64, 48));
            EXPECT_LT(anonymousMemory() - before, qint64(64) << 20) << "the file is not held whole";
        }
        QFile::remove(path);
    }
}

TEST(CaptureProcessingQueueTest, OnlyTheProcessHoldingTheHomeRecovers)
{
    ASSERT_TRUE(leaveOneCaptureBehind());
    QueueFixture f;
    f.queue->recoverPendingTasks();
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(f.queue->isIdle());
    EXPECT_EQ(entries().size(), 1) << "left for the Kiplo that holds the home";
}

TEST(CaptureProcessingQueueTest, ThePreloadPollsTheDepthModelForAtMostTenSeconds)
{
    struct Case {
        int loadedAtSleep; // 0: never
        const char* line;
    };
    const Case cases[] = {
        {30, "✅ [CaptureProcessingQueue] Depth model preloaded successfully"},
        {0, "⚠️ [CaptureProcessingQueue] Depth model preload timeout (will load on demand)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto scheduler = kiplo::testing::useManualScheduler();
        auto depth = std::make_shared<kiplo::testing::ScriptedDepth>();
        kiplo::testing::LogCapture logs;
        CaptureProcessingQueue::Parts parts;
        parts.depthModel = depth;
        CaptureProcessingQueue queue(parts);
        // Ended by this model's own checks: another queue's preload may log the same lines.
        int loadedAtRead = 0;
        const auto ended = [&] {
            return (loadedAtRead && depth->stateReads > loadedAtRead) || depth->stateReads >= 101;
        };
        // Each check of the model after the first follows one 0.1-s sleep. Other timers may be due
        // too, so the checks are counted rather than the clock's steps.
        int steps = 0;
        for (;; ++steps) {
            // The preload runs on a background worker and sleeps on the main-queue clock.
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return scheduler->pendingCount() > 0 || ended(); }));
            if (ended())
                break;
            ASSERT_LT(steps, 400);
            if (c.loadedAtSleep && depth->stateReads == c.loadedAtSleep) {
                depth->state = kiplo::testing::ScriptedDepth::State::loaded;
                loadedAtRead = depth->stateReads;
            }
            kiplo::testing::advance(0.1);
        }
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return logs.contains(c.line); }));
        kiplo::testing::advance(1.0);
        kiplo::testing::pumpEvents();
        EXPECT_EQ(depth->loads, 1);
        EXPECT_EQ(depth->stateReads - 1, c.loadedAtSleep ? c.loadedAtSleep : 100) << "and no check after the end";
        // A check each 0.1 s: the hundred of a model that never loads take ten seconds of the clock
        // (a step that found no check due yet only lets more of it pass).
        if (!c.loadedAtSleep) {
            EXPECT_LE(steps, 150) << "steps of 0.1 s until the preload gave up";
        }
        EXPECT_TRUE(logs.contains("🔄 [CaptureProcessingQueue] Preloading depth model in background..."));
    }
}
