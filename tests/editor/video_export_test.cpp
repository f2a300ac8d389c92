// The video editor's export on the manual clock: the file it writes (size, codecs, sound, frame
// count, header first, upright), frames always through the chain at the size frozen at the
// start, the overlay's states through cancel, completion and failure, and the album save with
// what becomes of the temporary file.
#include "editor/kit/EditorRenderQueue.h"
#include "editor/video/VRXVideoViewModel.h"
#include "engine/VRXEffectManager.h"
#include "media/video/VideoReader.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include "ScopedEnv.h"
#include "ScreenTestSupport.h"
#include "Slowdown.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace kiplo {
namespace {

using testing::LogCapture;
using testing::pumpUntil;
using Asset = VRXVideoViewModel::Asset;

// A clip with the test clip's pictures and a stereo tone, optionally stored on its side.
Asset writeClipWithSound(const QString& name, int width, int height, int frames, int fps, double rotation = 0)
{
    // The rotation is in radians, M_PI / 2 being a quarter turn, while width and height stay those
    // of the stored picture. Sound is on for every clip made here.
    return testing::writeClip(name, width, height, frames, fps, {.sound = true, .rotation = rotation});
}

// Binary mode keeps the bytes and their offsets exact for the search of the movie's parts; a file
// that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The exported movies left in the temporary folder.
QStringList exportedFiles() { return QDir(VRXVideoViewModel::exportFolder()).entryList({"*.mp4"}, QDir::Files); }
// The folder is read from the environment at each call, so it follows what SetUp put there.
QStringList albumFiles() { return QDir(qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO").entryList(QDir::Files); }

struct Delegate : VRXVideoViewModelDelegate {
    std::vector<std::string> told;
    // Runs parallel to told, one entry for each call. The check has to be made inside the call,
    // because the temporary file may be removed straight afterwards.
    std::vector<bool> fileThereWhenTold;
    void videoExportDidFinish(const std::string& url) override
    {
        told.push_back(url);
        fileThereWhenTold.push_back(QFile::exists(QString::fromStdString(url)));
    }
};

// Holds the render queue (and with it every export frame) from open until release.
class RenderGate {
public:
    // Queues a block that sits on the render queue until open(), so work queued after it waits
    // behind it. Frames queued earlier still run.
    void close()
    {
        {
            // The flag is lowered before the block is queued; the other way round, the block could
            // find the gate still open and hold nothing.
            std::lock_guard lock(mutex_);
            open_ = false;
        }
        editorRenderQueue(EditorRenderQueue::video)->async([this] {
            std::unique_lock lock(mutex_);
            // The condition also covers an open() that comes before the block has started: it
            // finds open_ true and returns without waiting for a notification that has already
            // passed.
            cv_.wait(lock, [this] { return open_; });
        });
    }
    // May be called at any time, also with the gate already open, which is why TearDown and the
    // destructor can both call it.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    ~RenderGate() { open(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = true;
};

// Each test works on one model, made by load(), whose answers gather in delegate_. The render
// queue and the effects manager are shared beyond the test, so TearDown has to leave the queue
// free and the tests put back the effects they change.
class VideoExportTest : public ::testing::Test {
protected:
    // A member, so the setting is in force before SetUp runs and lasts until after TearDown.
    kiplo::testing::ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    void SetUp() override
    {
        testing::useManualScheduler();
        testing::grantAll();
        // Set before the shared instances are reset, so whichever are made anew find the test's
        // own picture folder.
        qputenv("KIPLO_PICTURES", (testing::homeDir() + "/Pictures").toUtf8());
        resetSharedInstances();
    }
    void TearDown() override
    {
        // Has to come first: with the gate still closed after a failed assertion, the sync below
        // would wait forever behind the held block.
        gate_.open();
        if (model_)
            model_->cleanup();
        // An empty block run synchronously returns once the work queued before it is done,
        // including a block of the gate that still uses gate_'s mutex.
        editorRenderQueue(EditorRenderQueue::video)->sync([] {});
        // An export still running ends before the next test.
        pumpUntil([&] { return !model_ || !model_->exportSession; });
        model_.reset();
    }
    // A model on `asset` with its composition made and its first pictures through the chain.
    VRXVideoViewModel& load(const Asset& asset)
    {
        model_ = std::make_unique<VRXVideoViewModel>(asset);
        model_->delegate = delegate_;
        // The player, its first frame and the composition arrive as events are pumped, and an
        // export needs the composition, so all three are awaited.
        EXPECT_TRUE(pumpUntil([&] {
            const auto p = model_->player.value();
            return p && p->currentFrame() && model_->videoComposition;
        }));
        editorRenderQueue(EditorRenderQueue::video)->sync([] {});
        return *model_;
    }
    // Exports and waits for the album's answer.
    bool exportAndWait()
    {
        // The answers add up over a test, so the count is taken before the export and the wait is
        // for one more. A refused album save also tells the delegate and ends the wait.
        const size_t before = delegate_->told.size();
        model_->exportVideo();
        return pumpUntil([&] { return delegate_->told.size() > before; }, kiplo::testing::kWorkWait);
    }
    static VRXEffectManager_Video& manager() { return VRXEffectManager_Video::shared(); }

    std::unique_ptr<VRXVideoViewModel> model_;
    std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
    RenderGate gate_;
};

TEST_F(VideoExportTest, WritesTheEditedMovieUprightAtTheChainsSizeWithSound)
{
    struct Case {
        const char* what;
        // The size as stored, before rotation; expected is the upright size of the written file.
        // The clip on its side is stored 320 by 240 and must come out 240 by 320.
        int width, height;
        double rotation;
        int ratio;
        media::VideoSize expected;
    };
    const Case cases[] = {
        // 9:16 framing of 320 wide is 568.9 high: whole, even pixels.
        {"framed 9:16", 320, 240, 0, 5, {320, 568}},
        {"stored on its side", 320, 240, M_PI / 2, 0, {240, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the model is loaded, so its first pictures already pass through the chain
        // with this framing.
        manager().frameProcessor.currentRatio = c.ratio;
        const Asset clip = writeClipWithSound(QString("clip-%1.mov").arg(c.ratio), c.width, c.height, 12, 10, c.rotation);
        VRXVideoViewModel& model = load(clip);
        ASSERT_TRUE(pumpUntil([&] {
            return int(model.videoComposition->renderSize().width) == c.expected.width;
        })) << "the chain's size is in force before the export";
        // The album keeps the files of earlier cases, so the new one is found by taking away those
        // already there.
        const QStringList before = albumFiles();
        LogCapture logs;
        ASSERT_TRUE(exportAndWait());
        EXPECT_FALSE(model.isPlaying.value());
        EXPECT_TRUE(logs.contains("videoComposition!.renderSize: ("));
        EXPECT_TRUE(logs.contains("Video saved to Kiplo album successfully"));
        QStringList album = albumFiles();
        for (const QString& earlier : before)
            album.removeAll(earlier);
        ASSERT_EQ(album.size(), 1);
        const std::string saved = (qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO/" + album.front()).toStdString();

        media::VideoReader reader;
        ASSERT_TRUE(reader.open(saved)) << reader.error();
        const media::VideoInfo& info = reader.info();
        EXPECT_EQ(info.codecName, "h264");
        // Together with the zero rotation below, this shows that the pixels themselves were
        // turned: a file that merely stored the rotation would still be 320 by 240 here.
        EXPECT_EQ(info.naturalSize, c.expected);
        EXPECT_EQ(info.rotation, 0) << "upright, no rotation stored";
        EXPECT_TRUE(info.hasAudio);
        EXPECT_EQ(info.audioSampleRate, 44100);
        EXPECT_EQ(info.audioChannels, 2);
        int frames = 0;
        while (reader.nextFrame())
            ++frames;
        EXPECT_EQ(frames, 12) << "every frame of the source";
        const std::string bytes = fileBytes(saved);
        // With moov ahead of mdat a player can start before it has the whole file. A missing moov
        // gives npos, the largest value, and fails as well.
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "the movie header first";

        ASSERT_EQ(delegate_->told.size(), 1u);
        EXPECT_TRUE(QString::fromStdString(delegate_->told.front()).endsWith(".mp4"));
        EXPECT_TRUE(delegate_->fileThereWhenTold.front()) << "told before the file goes";
        EXPECT_TRUE(exportedFiles().isEmpty()) << "the album holds its copy";
        // After a finished export this is the Done button; it ends the overlay before the model is
        // closed.
        model_->exportOverlayAction();
        model_->cleanup();
        model_.reset();
        // Emptied so that the next case's check for exactly one answer does not count this one.
        delegate_->told.clear();
        delegate_->fileThereWhenTold.clear();
    }
    // The manager is shared, so a ratio left at 5 could reframe the movies of later tests.
    manager().frameProcessor.currentRatio = 0;
}

TEST_F(VideoExportTest, ExportedFramesTakeTheChainWhateverTheCompareButtonAndFramePanelDo)
{
    // Brightens the pictures enough to tell a processed frame from the source by comparing pixels.
    manager().basicProcessor.brightness = 0.3;
    manager().frameProcessor.currentRatio = 0;
    const Asset clip = writeClipWithSound("compare.mov", 320, 240, 20, 10);
    VRXVideoViewModel& model = load(clip);
    const QString album = qEnvironmentVariable("KIPLO_PICTURES") + "/KIPLO/";
    // Exports with `meanwhile` done as the first frame waits; the exported file.
    auto exportWhile = [&](const std::function<void()>& meanwhile) {
        // The order matters: with the gate closed first, the export starts and fixes its size, but
        // its frames wait. The change made by meanwhile() is therefore in place before the first
        // of them is rendered.
        gate_.close();
        model.exportVideo();
        meanwhile();
        gate_.open();
        const size_t before = delegate_->told.size();
        EXPECT_TRUE(pumpUntil([&] { return delegate_->told.size() > before; }, kiplo::testing::kWorkWait));
        model.exportOverlayAction();
        // QDir::Time sorts the newest first, so the front entry is the file just saved. An empty
        // album gives an empty path, and opening that fails the test.
        const QStringList files = QDir(album).entryList(QDir::Files, QDir::Time);
        return files.isEmpty() ? std::string() : (album + files.front()).toStdString();
    };
    {
        SCOPED_TRACE("compare held");
        const std::string file = exportWhile([&] { model.blockEffect = true; });
        media::VideoReader exported, source;
        ASSERT_TRUE(exported.open(file));
        ASSERT_TRUE(source.open(clip->path()));
        int frames = 0;
        // Both movies are read in step. A source that runs out first fails the assertion inside,
        // and an export that ends early fails the count of 20 after the loop.
        while (auto out = exported.nextFrame()) {
            auto in = source.nextFrame();
            ASSERT_TRUE(in);
            // Byte 1 of each four-byte pixel is compared with the source, and the margin of 10
            // keeps small coding differences from counting. Steps of 11 give 22 rows of 30, so 660
            // samples, of which more than 495 must be brighter.
            int brighter = 0, samples = 0;
            for (int y = 0; y < 240; y += 11)
                for (int x = 0; x < 320; x += 11, ++samples)
                    brighter += out->buffer.row(y)[4 * x + 1] > in->buffer.row(y)[4 * x + 1] + 10;
            EXPECT_GT(brighter, samples * 3 / 4) << "frame " << frames << " has the effects";
            ++frames;
        }
        EXPECT_EQ(frames, 20);
        model.blockEffect = false;
    }
    {
        SCOPED_TRACE("frame ratio changed");
        // Ratio 5 would make this 320 wide clip 568 high, as in the framing test, so a size read
        // again during the export would show.
        const std::string file = exportWhile([&] { manager().frameProcessor.currentRatio = 5; });
        media::VideoReader exported;
        ASSERT_TRUE(exported.open(file));
        EXPECT_EQ(exported.info().naturalSize, (media::VideoSize{320, 240})) << "the size frozen at the start";
        int frames = 0;
        while (auto out = exported.nextFrame())
            ++frames;
        EXPECT_EQ(frames, 20);
    }
    manager().basicProcessor.brightness = 0;
    manager().frameProcessor.currentRatio = 0;
}

TEST_F(VideoExportTest, TheOverlayFollowsCancelCompletionAndFailure)
{
    // 120 frames give the export enough length to be caught part way through.
    const Asset clip = writeClipWithSound("states.mov", 160, 120, 120, 30);
    VRXVideoViewModel& model = load(clip);

    {
        SCOPED_TRACE("cancelled at about 30 %");
        LogCapture logs;
        model.exportVideo();
        EXPECT_TRUE(model.isExporting.value());
        // A copy of the pointer, since the model drops its own when the export ends.
        const auto session = model.exportSession;
        ASSERT_TRUE(session);
        // Let it run unseen to 30 %, then hold its frames and let the main thread catch up.
        const auto start = std::chrono::steady_clock::now();
        // The session is asked directly, because the model's own progress does not move while this
        // loop keeps the main thread busy. The time limit keeps a stuck export from hanging the
        // test.
        while (session->progress() < 0.3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::yield();
        // Closed before the main queue runs, so the export cannot finish while its reports are
        // delivered. The range below proves that the cancel comes mid-way.
        gate_.close();
        testing::runMainQueue();
        ASSERT_GE(model.exportProgress.value(), 0.3f);
        ASSERT_LT(model.exportProgress.value(), 0.9f);
        // The one overlay button: during an export it cancels, after a finished one it dismisses.
        model.exportOverlayAction();
        EXPECT_FALSE(model.isExporting.value()) << "the overlay goes at once";
        EXPECT_EQ(model.exportProgress.value(), 0);
        // The cancelled session may still have a frame waiting on the render queue, so the gate
        // opens before its end is awaited.
        gate_.open();
        ASSERT_TRUE(pumpUntil([&] { return !model.exportSession; }));
        // Delivers what is still queued for the main thread; a late progress report would show up
        // in the next check.
        testing::pumpEvents();
        EXPECT_EQ(model.exportProgress.value(), 0) << "later reports of the cancelled export are dropped";
        // Counted rather than just looked for, so a cancel reported twice fails too.
        int lines = 0;
        for (const std::string& line : logs.lines())
            lines += line.find("Export errofar: ") != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(exportedFiles().isEmpty());
        EXPECT_TRUE(delegate_->told.empty()) << "no album save";
    }
    {
        SCOPED_TRACE("completed");
        std::vector<float> progressWhenDone;
        // Dropping the first value skips the false that holds at subscription, so the vector gets
        // one entry for each end of an export. Comparing it with a single 1.0 checks both the
        // count and the order: progress reaches 1 before isExporting falls.
        Cancellable watch = model.isExporting.subscribeDropFirst([&](const bool& exporting) {
            if (!exporting)
                progressWhenDone.push_back(model.exportProgress.value());
        });
        model.exportVideo();
        const auto first = model.exportSession;
        model.exportVideo(); // a second tap while exporting
        // The same session pointer shows that the second call was ignored and did not replace the
        // running export.
        EXPECT_EQ(model.exportSession, first);
        ASSERT_TRUE(pumpUntil([&] { return !delegate_->told.empty(); }, kiplo::testing::kWorkWait));
        EXPECT_EQ(progressWhenDone, std::vector<float>{1.0f}) << "exactly 1 before the export counts as ended";
        EXPECT_EQ(model.exportProgress.value(), 1.0f) << "done until Done";
        model.exportOverlayAction();
        EXPECT_EQ(model.exportProgress.value(), 0);
        EXPECT_EQ(delegate_->told.size(), 1u);
    }
    {
        SCOPED_TRACE("failed, then the stale fraction until the first report");
        model.exportProgress = 0.4f; // the last fraction of an earlier failed export
        // A file where the temporary folder should be: nothing can be written there.
        const QString folder = VRXVideoViewModel::exportFolder();
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(testing::writeFile(folder, "not a folder"));
        LogCapture logs;
        model.exportVideo();
        ASSERT_TRUE(pumpUntil([&] { return !model.exportSession; }));
        // The blocking file goes before the next export, which needs a real folder at this path.
        ASSERT_TRUE(QFile::remove(folder));
        EXPECT_FALSE(model.isExporting.value());
        EXPECT_EQ(model.exportProgress.value(), 0.4f) << "kept; the overlay is hidden";
        EXPECT_TRUE(logs.contains("Export errofar: ")) << "with the reason";
        EXPECT_TRUE(exportedFiles().isEmpty());

        // With the frames held, no real progress can be made, so the change from 0.4 to 0 can come
        // from nothing but the first report.
        gate_.close();
        model.exportVideo();
        EXPECT_EQ(model.exportProgress.value(), 0.4f) << "stale until the first report";
        ASSERT_TRUE(pumpUntil([&] { return model.exportProgress.value() == 0; })) << "the first report";
        gate_.open();
        // Two answers in all: one from the completed export and one from this. The failed export
        // in between added none.
        ASSERT_TRUE(pumpUntil([&] { return delegate_->told.size() == 2; }, kiplo::testing::kWorkWait));
        // The capture has run since before the failed export. That one failed while writing, which
        // is logged differently from a session that could not be set up.
        EXPECT_FALSE(logs.contains("Export session error"));
    }
}

TEST_F(VideoExportTest, ACancelThatComesAsTheFileIsFinishedKeepsNothing)
{
    const Asset clip = writeClipWithSound("late.mov", 160, 120, 20, 10);
    VRXVideoViewModel& model = load(clip);
    model.exportVideo();
    const auto session = model.exportSession;
    ASSERT_TRUE(session);
    // The file is written before the main thread hears of it; Cancel is tapped meanwhile.
    const auto start = std::chrono::steady_clock::now();
    // Sleeps without pumping events, so the session finishes while the model still takes the
    // export as running. That is the gap in which the cancel must win. The limit is stretched for
    // slow sanitizer builds.
    while ((session->status() == media::ExportStatus::Unknown || session->status() == media::ExportStatus::Exporting)
           && std::chrono::steady_clock::now() - start < kiplo::testing::kWorkWait * testing::sanitizerSlowdown())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(session->status(), media::ExportStatus::Completed);
    // The file is complete by now, so stopping the writer is not enough: the model has to drop a
    // finished result, which shows as no album save and an empty folder.
    model.exportOverlayAction();
    EXPECT_FALSE(model.isExporting.value());
    ASSERT_TRUE(pumpUntil([&] { return !model.exportSession; }));
    testing::pumpEvents();
    EXPECT_TRUE(delegate_->told.empty()) << "no album save";
    EXPECT_TRUE(exportedFiles().isEmpty()) << "the cancelled export's file goes";
}

TEST_F(VideoExportTest, BadInputExportsNothingAndLeavesTheEditorUsable)
{
    {
        SCOPED_TRACE("no movie loaded");
        LogCapture logs;
        // Made without an asset, so there is no composition to export, and the call has to return
        // before it logs a render size.
        VRXVideoViewModel empty;
        empty.exportVideo();
        EXPECT_FALSE(empty.isExporting.value());
        EXPECT_FALSE(empty.exportSession);
        EXPECT_FALSE(logs.contains("renderSize"));
    }
    const Asset clip = writeClipWithSound("removed.mov", 160, 120, 10, 10);
    VRXVideoViewModel& model = load(clip);
    {
        SCOPED_TRACE("source removed after loading");
        // The model is already loaded, so the export does start and fails later; its end therefore
        // has to be waited for.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(clip->path())));
        LogCapture logs;
        model.exportVideo();
        ASSERT_TRUE(pumpUntil([&] { return !model.exportSession; }));
        EXPECT_TRUE(logs.contains("Export errofar: "));
        EXPECT_FALSE(model.isExporting.value());
        EXPECT_TRUE(exportedFiles().isEmpty());
        EXPECT_TRUE(delegate_->told.empty());
    }
    {
        SCOPED_TRACE("a render size that cannot be encoded");
        // A width of 1.5 does not hold even one pair of whole pixels, and H.264 in its usual
        // colour format needs even sizes. The same model is used after the failure above, which
        // shows that it can still be asked to export.
        model.videoComposition->setRenderSize({1.5, 300});
        LogCapture logs;
        model.exportVideo();
        // No events are pumped since the call, so this failure must be reported within
        // exportVideo() itself, unlike the removed source above.
        EXPECT_TRUE(logs.contains("Export session error: "));
        EXPECT_FALSE(model.isExporting.value());
        EXPECT_FALSE(model.exportSession);
    }
}

TEST_F(VideoExportTest, TheAlbumsAnswerDecidesWhatBecomesOfTheFile)
{
    const Asset clip = writeClipWithSound("album.mov", 160, 120, 6, 10);
    VRXVideoViewModel& model = load(clip);
    {
        SCOPED_TRACE("denied");
        // The export itself succeeds and just the album save is refused, so the finished file
        // exists and someone has to decide what becomes of it.
        testing::grantAll(PermissionStatus::denied);
        LogCapture logs;
        ASSERT_TRUE(exportAndWait());
        EXPECT_TRUE(logs.contains("Save to album error: "));
        EXPECT_TRUE(logs.contains("Photo library access not authorized"));
        EXPECT_TRUE(model.showSaveResult.value());
        EXPECT_EQ(model.saveError.value(), std::optional<std::string>("Photo library access not authorized"));
        EXPECT_EQ(exportedFiles().size(), 1) << "kept while the editor is open";
        EXPECT_EQ(delegate_->told.size(), 1u);
    }
    // Kept because the next export replaces the model's URL, and this file must still be found
    // after the close.
    const std::string denied = model.exportURL();
    {
        SCOPED_TRACE("authorised");
        testing::grantAll();
        // The overlay and the save message of the refused export are both cleared, so the second
        // export starts as it would after the user closed them.
        model.exportOverlayAction();
        model.showSaveResult = false;
        ASSERT_TRUE(exportAndWait());
        EXPECT_NE(model.exportURL(), denied) << "a new name";
        // One file in the album, as the refused save left nothing there.
        EXPECT_EQ(albumFiles().size(), 1);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(model.exportURL())));
        EXPECT_EQ(delegate_->told.size(), 2u);
    }
    // TearDown calls cleanup() again on this model, so it has to bear being called twice.
    model.cleanup();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(denied))) << "removed at the close";
    EXPECT_TRUE(exportedFiles().isEmpty());
}

// Uses static functions of the model alone, so it needs neither the fixture nor a loaded clip.
TEST(VideoExportLeftovers, OnlyExportsOfEarlierRunsAreRemoved)
{
    const QDir folder(VRXVideoViewModel::exportFolder());
    ASSERT_TRUE(Paths::ensureDir(folder.path()));
    // Just the first name has both the identifier form and the mp4 ending, so it alone is to go.
    // The others each miss one of the two, or both, and must stay.
    const QStringList names = {"0F8E8C3A-1B2C-4D5E-8F90-A1B2C3D4E5F6.mp4", "notes.mp4",
                               "0F8E8C3A-1B2C-4D5E-8F90-A1B2C3D4E5F6.mov", "other.txt"};
    for (const QString& name : names)
        ASSERT_TRUE(testing::writeFile(folder.filePath(name), "x"));
    // The partial files of exports ended mid-way, once an hour old; others' and fresh ones stay.
    const QStringList partials = {".0F8E8C3A-1B2C-4D5E-8F90-A1B2C3D4E5F6.mp4.0123456789abcdef.part",
                                  ".1A2B3C4D-1B2C-4D5E-8F90-A1B2C3D4E5F6.mp4.fedcba9876543210.part",
                                  ".notes.mp4.0123456789abcdef.part"};
    for (const QString& name : partials) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
        file.flush(); // before the time is set: written later, the bytes would make it new again
        // The second partial keeps its fresh time and so could belong to an export still running;
        // it must stay although its name fits. The third is old but stays because its name does
        // not fit.
        if (name != partials[1]) {
            // 7200 seconds is two hours, well past the one hour limit.
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        }
    }
    VRXVideoViewModel::removeLeftoverExports();
    // Names that start with a dot count as hidden on Unix, so without QDir::Hidden the partial
    // files would not be listed. Sorting by name makes the order fixed, with the dotted names
    // first.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{partials[1], partials[2], "0F8E8C3A-1B2C-4D5E-8F90-A1B2C3D4E5F6.mov", "notes.mp4",
                           "other.txt"}));
}

} // namespace
} // namespace kiplo
