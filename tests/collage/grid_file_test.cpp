// Collage files: names, folder, failures that leave nothing behind, and the share action.

#include "collage/grid/CollageFile.h"
#include "collage/grid/CollageViewModel.h"
#include "platform/BackgroundWork.h"
#include "platform/Paths.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

using namespace kiplo;
using namespace kiplo::collage;
using kiplo::testing::FileSizeLimit;
using kiplo::testing::LogCapture;
using kiplo::testing::solidPhoto;

namespace {

// A fixed second handed to the saves makes their names predictable, so tests can compare whole
// paths such as collage_1700000000.jpg.
constexpr std::int64_t kSecond = 1700000000;

QStringList collageFiles()
{
    // Hidden files are listed too, so a dot-named leftover of a cut save can't slip past the
    // checks for an empty folder. A folder that doesn't exist also gives an empty list.
    return QDir(collagesFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A photo that encodes to some tens of kilobytes.
gpu::PlatformImage busyPhoto(int w = 600, int h = 400)
{
    // The values change from pixel to pixel, which JPEG compresses poorly. The tests that stop a
    // save at 4096 bytes need a photo whose file is longer than that.
    QImage bitmap(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
    return gpu::PlatformImage(bitmap);
}

// Points KIPLO_HOME elsewhere for the life of the object.
class HomeMovedTo {
public:
    // The old value is read in the initializer, before the body overwrites it, so the destructor
    // can put it back.
    explicit HomeMovedTo(const QString& home) : previous_(qgetenv("KIPLO_HOME")) { qputenv("KIPLO_HOME", home.toLocal8Bit()); }
    ~HomeMovedTo() { qputenv("KIPLO_HOME", previous_); }

private:
    QByteArray previous_;
};

// The ASSERT needs a void function and leaves only this one when it fails; the calling test
// carries on. The text is 12 bytes long, which a later check of the file's size relies on.
void makeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
}

// A model with photos in two slots.
std::unique_ptr<CollageViewModel> modelWithPhotos()
{
    auto model = std::make_unique<CollageViewModel>();
    model->updateImage(solidPhoto(Qt::red), 0);
    model->updateImage(busyPhoto(), 3);
    return model;
}

// Lets the share's worker end and its answer reach the main thread.
void settleShare()
{
    // The order matters: the worker has to finish before events are pumped, or its answer might
    // not be queued yet and would be missed.
    ASSERT_TRUE(BackgroundWork::waitUntilIdle(30));
    kiplo::testing::pumpEvents();
}

// In a child process: a collage save into the parent test's home, killed by the system once
// 4 KB of it are written.
void saveKilledPartWay()
{
    // The parent's home comes through a variable of its own, because the child starts the test
    // program afresh and its KIPLO_HOME need not be the parent's.
    qputenv("KIPLO_HOME", qgetenv("KIPLO_TEST_KILLED_SAVE_HOME"));
    // SIGXFSZ dumps core by default; a core limit of zero keeps the expected death from leaving a
    // core file.
    const rlimit noCore{0, 0};
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_CORE, &noCore);
    // If the signal were ignored, a write past the limit would merely fail with an error and the
    // process would live on, so the default action is restored first.
    std::signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    saveImageToFile(busyPhoto(), kSecond);
    // Reached only if the save was not killed. A normal exit then fails the parent's
    // KilledBySignal check.
    std::exit(0);
}

} // namespace

TEST(CollageFile, SavesOfOneSecondTakeTheFirstFreeName)
{
    // No folder exists yet, so the first save has to create it.
    ASSERT_FALSE(QFileInfo::exists(collagesFolder()));
    const gpu::PlatformImage photo = busyPhoto();
    LogCapture log;
    std::vector<QString> paths;
    for (int i = 0; i < 3; ++i) {
        const auto path = saveImageToFile(photo, kSecond);
        ASSERT_TRUE(path);
        paths.push_back(*path);
    }
    EXPECT_EQ(paths, (std::vector<QString>{collagesFolder() + "/collage_1700000000.jpg",
                                           collagesFolder() + "/collage_1700000000-2.jpg",
                                           collagesFolder() + "/collage_1700000000-3.jpg"}));
    // Sorted by name, '-' comes before '.', so the plain name is listed last although it was saved
    // first.
    EXPECT_EQ(collageFiles(), (QStringList{"collage_1700000000-2.jpg", "collage_1700000000-3.jpg", "collage_1700000000.jpg"}));
    const qint64 bytes = QFileInfo(paths[0]).size();
    // Above 2048 bytes the logged size is at least 2 KB, so the comparison below can't pass on a
    // zero.
    ASSERT_GT(bytes, 2048);
    const std::string path0 = paths[0].toStdString();
    const auto lines = log.lines();
    // Three saves log two lines each: the path, then the size in whole kilobytes, rounded down.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
              (std::vector<std::string>{"✅ Collage saved to: " + path0,
                                        "📊 File size: " + std::to_string(bytes / 1024) + " KB"}));
    QImageReader reader(paths[2]);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(600, 400));
    // The file is the photo's JPEG at quality 0.95 and nothing more.
    QFile saved(paths[1]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), photo.jpegData(0.95));
    // A later second starts again from the plain name.
    EXPECT_EQ(*saveImageToFile(photo, kSecond + 1), collagesFolder() + "/collage_1700000001.jpg");
}

TEST(CollageFile, TheNameCarriesTheCurrentSecond)
{
    using namespace std::chrono;
    // The clock is read on both sides of the save, since the second may turn over in between; the
    // name's number must lie within that range.
    const auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const auto path = saveImageToFile(solidPhoto(Qt::green));
    const auto after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(path);
    const auto match = QRegularExpression("^collage_(\\d+)\\.jpg$").match(QFileInfo(*path).fileName());
    ASSERT_TRUE(match.hasMatch()) << path->toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), before);
    EXPECT_LE(match.captured(1).toLongLong(), after);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), Paths::documents() + "/Collages");
}

TEST(CollageFile, AFileUnderOneKilobyteReportsZero)
{
    LogCapture log;
    // A flat 8 × 8 photo encodes to fewer than 1024 bytes, and the whole-number division by 1024
    // gives 0.
    const auto path = saveImageToFile(solidPhoto(Qt::blue, 8, 8), kSecond);
    ASSERT_TRUE(path);
    ASSERT_LT(QFileInfo(*path).size(), 1024);
    EXPECT_EQ(log.lines().back(), "📊 File size: 0 KB");
}

TEST(CollageFile, NoImageWritesNothing)
{
    LogCapture log;
    EXPECT_FALSE(saveImageToFile(gpu::PlatformImage(), kSecond));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Failed to convert image to JPEG data"});
    EXPECT_TRUE(collageFiles().isEmpty());
}

TEST(CollageFile, AFolderThatCannotBeMadeSaysWhyAndWritesNothing)
{
    const QString home = kiplo::testing::homeDir();
    struct Case {
        const char* name;
        QString documents;
        QString blocker; // a file where a folder is needed
    };
    // In the first case the blocker is the wanted folder itself. In the second it sits two levels
    // up, so the message must name both the folder that was wanted and the file in the way.
    const Case cases[] = {
        {"Collages taken by a file", home, home + "/Collages"},
        {"documents under a file", home + "/a-file/Kiplo", home + "/a-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeFile(c.blocker);
        // The move ends with each pass, so the next case starts from the test's own home again.
        HomeMovedTo moved(c.documents);
        LogCapture log;
        EXPECT_FALSE(saveImageToFile(busyPhoto(), kSecond));
        const std::string folder = (c.documents + "/Collages").toStdString();
        EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Error saving collage to file: cannot create " + folder + ": "
                                                        + c.blocker.toStdString() + " is not a folder"});
        // Still the 12 bytes makeFile wrote: the failed save neither replaced nor emptied the
        // blocking file.
        EXPECT_EQ(QFileInfo(c.blocker).size(), 12);
        QFile::remove(c.blocker);
    }
}

TEST(CollageFile, AFailedWriteLeavesNoPartOfTheCollageAndKeepsTheFolder)
{
    LogCapture log;
    {
        // The limit lives only in this block, because the last save of the test must be able to
        // write its whole file.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(saveImageToFile(busyPhoto(), kSecond));
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("❌ Error saving collage to file: cannot write "));
    // This is the system's own text for EFBIG, so the log carries the reason the write failed.
    EXPECT_TRUE(log.lines()[0].ends_with(": File too large")) << log.lines()[0];
    EXPECT_TRUE(QFileInfo(collagesFolder()).isDir());
    EXPECT_TRUE(collageFiles().isEmpty()) << collageFiles().join(", ").toStdString();
    // The name is free again.
    EXPECT_EQ(*saveImageToFile(busyPhoto(), kSecond), collagesFolder() + "/collage_1700000000.jpg");
}

TEST(CollageFile, AKillMidSaveLeavesNoCollageAndTheNextStartClearsWhatItLeft)
{
    // The save runs in a child process that a write past its file size limit kills, as a kill
    // would, part way through the data. The child keeps this test's home.
    if (qEnvironmentVariableIsEmpty("KIPLO_TEST_KILLED_SAVE_HOME"))
        qputenv("KIPLO_TEST_KILLED_SAVE_HOME", kiplo::testing::homeDir().toLocal8Bit());
    // In this style the child runs the test again from its top up to EXPECT_EXIT. It finds the
    // variable already set, and the check for an empty one above keeps it from replacing the
    // parent's home with its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(saveKilledPartWay(), ::testing::KilledBySignal(SIGXFSZ), "");
    // Cleared so that a repeat of this test in the same process passes on its own home, not this
    // one.
    qunsetenv("KIPLO_TEST_KILLED_SAVE_HOME");
    for (const QString& name : collageFiles())
        EXPECT_TRUE(name.startsWith('.')) << "a collage cut short shows: " << name.toStdString();
    // Without this the loop above would pass on an empty folder, proving nothing about a save that
    // had begun to write.
    ASSERT_FALSE(collageFiles().isEmpty()) << "the child wrote nothing";

    LogCapture log;
    removeCutCollages();
    EXPECT_TRUE(collageFiles().isEmpty()) << collageFiles().join(", ").toStdString();
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(*saveImageToFile(busyPhoto(), kSecond), collagesFolder() + "/collage_1700000000.jpg");
}

TEST(CollageFile, TheStartRemovesOnlyWhatCutSavesLeft)
{
    const QString folder = collagesFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = kiplo::testing::homeDir() + "/outside.jpg";
    // The temporary QFile creates the file and closes it at the end of the statement, leaving it
    // empty.
    QFile(outside).open(QIODevice::WriteOnly);
    struct Case {
        QString name;
        QByteArray bytes;
        bool removed;
    };
    // Name and content decide together: an empty file goes only if it has a collage's name, and a
    // file with such a name stays if it holds data. "collage_x" has no number, so it stays
    // although empty.
    const Case cases[] = {
        {"collage_1.jpg", "", true},                      // a name reserved before the data came
        {"collage_1-2.jpg", "", true},
        {"collage_2.jpg", "whole", false},                // a collage
        {"collage_3.jpg.Ab12Cd", "part", true},           // an earlier save's temporary
        {".collage_4.jpg.999999999-0123abcd.part", "part", true}, // its process is gone
        {"notes.jpg", "", false},                         // not a collage's name
        {"collage_x.jpg", "", false},
    };
    for (const Case& c : cases) {
        QFile file(folder + "/" + c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    // A link by a collage's name to an empty file elsewhere stays, and so does what it names.
    ASSERT_TRUE(QFile::link(outside, folder + "/collage_6.jpg"));
    // A real save made beforehand shows that the clearing spares finished collages.
    const auto saved = saveImageToFile(busyPhoto(), kSecond);
    ASSERT_TRUE(saved);

    removeCutCollages();
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(folder + "/" + c.name), !c.removed) << c.name.toStdString();
    // The link itself is tested here, as exists() would follow it to its target.
    EXPECT_TRUE(QFileInfo(folder + "/collage_6.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(*saved));
}

TEST(CollageShare, TheFileIsRenderedOffTheInterfaceThreadAndHandedOnOnIt)
{
    auto model = modelWithPhotos();
    std::vector<QString> shared;
    bool onMain = false;
    auto onShare = [&](const QString& path) {
        shared.push_back(path);
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    int sharingChanges = 0;
    // The expected count of two is sharing going on and then off; the ignored second press must
    // not add to it.
    auto watch = model->isSharing.subscribeDropFirst([&](bool) { ++sharingChanges; });
    LogCapture log;
    exportAndShare(*model, onShare);
    // The flag is already on when exportAndShare returns, which is what lets the second press be
    // turned away.
    EXPECT_TRUE(model->isSharing.value());
    // A second press while the first runs does nothing.
    exportAndShare(*model, onShare);
    // Nothing can have arrived yet, since the path is handed over through the main thread's event
    // loop, which has not run.
    EXPECT_TRUE(shared.empty());
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !shared.empty(); }, std::chrono::seconds(30)));
    // Settling after the first path gives a wrongly started second share time to arrive before the
    // paths are counted.
    settleShare();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(model->isSharing.value());
    EXPECT_EQ(sharingChanges, 2);
    EXPECT_EQ(collageFiles().size(), 1);
    // The export has its own size, whatever the sizes of the photos in the slots.
    EXPECT_EQ(QImageReader(shared[0]).size(), QSize(2160, 2160));
    EXPECT_TRUE(log.contains("✅ Collage saved to: " + shared[0].toStdString()));
    // The model itself is unchanged.
    EXPECT_TRUE(model->hasAnyImage());
    EXPECT_EQ(model->collageItems.value().size(), 4u);
}

TEST(CollageShare, AFailedSaveIsLoggedAndNothingIsShared)
{
    const QString home = kiplo::testing::homeDir();
    makeFile(home + "/a-file");
    auto model = modelWithPhotos();
    const auto before = model->snapshot();
    bool shared = false;
    LogCapture log;
    {
        HomeMovedTo moved(home + "/a-file/Kiplo");
        exportAndShare(*model, [&](const QString&) { shared = true; });
        // The wait stays inside the block so that the home is still moved while the worker saves;
        // restored sooner, the save might succeed in the usual folder.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !model->isSharing.value(); }, std::chrono::seconds(30)));
    }
    settleShare();
    EXPECT_FALSE(shared);
    const std::string folder = home.toStdString() + "/a-file/Kiplo/Collages";
    // The first line comes from the save and gives the cause; the second comes from the share
    // action, which saw no path returned.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"❌ Error saving collage to file: cannot create " + folder + ": "
                                                         + home.toStdString() + "/a-file is not a folder",
                                                     "❌ Failed to save collage image to file"}));
    EXPECT_EQ(model->snapshot().configuration, before.configuration);
    EXPECT_EQ(model->collageItems.value().size(), before.items.size());
}

TEST(CollageShare, WithoutAPhotoNothingRunsAndNothingIsWritten)
{
    CollageViewModel model;
    bool shared = false;
    LogCapture log;
    exportAndShare(model, [&](const QString&) { shared = true; });
    EXPECT_FALSE(model.isSharing.value());
    // Even though the flag never went on, pending work and events are run out, so a late callback
    // would show up in the check below.
    settleShare();
    EXPECT_FALSE(shared);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Export failed: No images to export"});
    // The refusal comes before any saving, so not even the folder is made.
    EXPECT_FALSE(QFileInfo::exists(collagesFolder()));
}

TEST(CollageShare, AModelClosedMeanwhileIsNotCalledBackButTheCollageIsKept)
{
    auto model = modelWithPhotos();
    bool shared = false;
    exportAndShare(*model, [&](const QString&) { shared = true; });
    // The model is destroyed straight after the share starts, without pumping events, so the
    // answer can't have been delivered before it is gone.
    model.reset();
    // Pumping matters here: a callback still queued for the closed model would run now and set the
    // flag.
    settleShare();
    EXPECT_FALSE(shared);
    // The save doesn't depend on the model staying alive: the file is complete under its folder
    // although nobody was told of it.
    EXPECT_EQ(collageFiles().size(), 1);
}
