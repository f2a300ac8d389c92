// kiplo-lab shutter: presses on the running application window end in the gallery and the album
// (in long exposure too), and the window is written after the last press; on a read-only home
// every photo fails and the run ends with an error; a private folder linked elsewhere is set
// aside at the start; bad arguments are a usage error.
#include "lab/PortraitMatteLab.h"
#include "lab/ShutterLab.h"

#include "gallery/store/GalleryStore.h"
#include "media/capture/CaptureDevice.h"
#include "media/library/PhotoLibrary.h"
#include "platform/UserDefaults.h"

#include "capture/CaptureProcessingQueue.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <unistd.h>

#include "ReadOnlyFolder.h"
#include "lab_test_support.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

namespace kt = kiplo::testing;

TEST(ShutterLab, PressesEndInTheGalleryAndTheAlbumAndTheWindowIsWritten)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    const QString out = QDir(kiplo::testing::homeDir()).filePath("shutter.png");
    ASSERT_EQ(kiplo::lab::shutter({"--count", "2", "--interval", "0.3", "--grab", out}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).size(), 2u);
    auto& library = kiplo::media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    EXPECT_EQ(library.fetchAssets(album->localIdentifier).size(), 2u);
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    EXPECT_GT(qGray(shot.pixel(400, 60)), 100) << "the live preview at full opacity";
}

TEST(ShutterLab, InPortraitModeAShotEndsInThePortraitEditor)
{
    // The environment and the device list go back even when a check stops the test.
    const auto devices = qScopeGuard([] { kiplo::media::resetCaptureDevices(); });
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), caps("KIPLO_SYNTHETIC_CAPS", "back,depth"),
        microphone("KIPLO_MICROPHONE", "silence");
    kiplo::media::resetCaptureDevices();
    const QDir home(kiplo::testing::homeDir());
    const QString out = home.filePath("portrait.png"), photo = home.filePath("portrait.jpg");
    ASSERT_EQ(kiplo::lab::shutter({"--portrait-photo", photo, "--grab", out}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_TRUE((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).empty())
        << "the editor keeps it, not the shutter";
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    // The editor over the camera: the portrait's sky on the left, the red Save at the bottom of
    // the column on the right.
    EXPECT_GT(qGray(shot.pixel(300, 60)), 150) << "the render's sky";
    const QColor save = shot.pixelColor(680, 345);
    EXPECT_GT(save.red(), 180);
    EXPECT_LT(save.green(), 80);
    // The shot's file carries its matte: the picture's shape at half its size, people in white.
    const QString matte = home.filePath("matte.png");
    ASSERT_EQ(kiplo::lab::portraitMatte({photo, matte}), 0);
    const QImage picture(photo), stored(matte);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(stored.size(), picture.size() / 2);
    EXPECT_EQ(qGray(stored.pixel(stored.width() / 2, 2)), 0) << "the sky above the people";
}

// The mode the camera comes up in is the stored one: in long exposure a press collects the
// camera's frames for the exposure's length and their mean is saved, as the application does;
// each next press comes as soon as the exposure before it ends, while its photo is finished.
TEST(ShutterLab, InLongExposureModeEveryPressIsSaved)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    kiplo::UserDefaults::standard().set("cameraModeKey", kiplo::Value(std::int64_t(2)));
    ASSERT_EQ(kiplo::lab::shutter({"--count", "3"}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).size(), 3u);
    auto& library = kiplo::media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    EXPECT_EQ(library.fetchAssets(album->localIdentifier).size(), 3u);
}

// kiplo-lab shutter as its own process on the test's home (read-only for it alone when asked).
kt::LabRun shutterProcess(const QStringList& args, bool readOnlyHome)
{
    return kt::runLabProcess("shutter", args, readOnlyHome ? kt::readOnlyInChild(kt::homeDir()) : std::function<void()>{});
}

// A home an earlier run filled, on a disk that is read-only now: the run says so, every photo
// fails for the system's reason (not a missing file) and is named as lost, and the run ends, with
// an error.
TEST(ShutterLab, OnAReadOnlyHomeEveryPhotoFailsAndTheRunEndsWithAnError)
{
    if (!kt::labAvailable())
        GTEST_SKIP() << "no kiplo-lab beside the tests";
    const kt::LabRun earlier = shutterProcess({"--count", "1"}, false);
    ASSERT_EQ(earlier.exitCode, 0) << earlier.output;
    const kt::LabRun run = shutterProcess({"--count", "2", "--interval", "0.3"}, true);
    if (run.exitCode == kt::kNoReadOnlyChild)
        GTEST_SKIP() << "a child cannot have a read-only home here";
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const char* said : {"kiplo-lab shutter: the home cannot be written: Read-only file system",
                             "shots 2, gallery 0, library 0, failed 2",
                             "Failed to save original to Gallery: unable to open database file: Read-only file system",
                             "Nothing on disk holds a pressed photo; the screen is told"})
        EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
    EXPECT_EQ(run.output.find("No such file or directory"), std::string::npos) << run.output;
    // Neither press could be kept either, even as the run ended: each photo is named as lost.
    const std::regex lost("kiplo-lab shutter: photo [0-9a-f-]{36} is lost: ");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.output.begin(), run.output.end(), lost), std::sregex_iterator()), 2)
        << run.output;
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).size(), 1u)
        << "the earlier run's photo, nothing more";
}

// The recovery folder of the queue is a link to a folder elsewhere that holds an entry: the
// start sets the link aside with one line and makes the folder anew, the run does not wait for
// that entry, and nothing where the link leads is touched.
TEST(ShutterLab, ALinkedRecoveryFolderIsSetAsideAtTheStartAndWhatItLeadsToIsLeftAlone)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    const QString elsewhere = kt::homeDir() + "/../elsewhere-" + QString::number(::getpid());
    const auto cleanUp = qScopeGuard([&] { QDir(elsewhere).removeRecursively(); });
    ASSERT_TRUE(QDir().mkpath(elsewhere + "/000000000000001-000000-left"));
    const QString folder = kiplo::CaptureProcessingQueue::defaultRecoveryFolder();
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    kt::LogCapture log;
    ASSERT_EQ(kiplo::lab::shutter({"--count", "1"}), 0);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("was a link to") != std::string::npos; }),
              1);
    EXPECT_TRUE(log.contains("⚠️ [Paths] " + folder.toStdString() + " was a link to " + QFileInfo(elsewhere).absoluteFilePath().toStdString()));
    EXPECT_EQ(kiplo::OwnFiles::kindOf(folder), kiplo::OwnFiles::Kind::folder);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"000000000000001-000000-left"});
    EXPECT_TRUE(QDir(elsewhere + "/000000000000001-000000-left").isEmpty());
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).size(), 1u);
}

TEST(ShutterLab, BadArgumentsAreAUsageError)
{
    // --count 0 is valid: it only finishes what earlier runs left.
    for (const QStringList& args : {QStringList{"--count", "-1"}, QStringList{"--count", "two"}, QStringList{"--interval", "-1"},
                                    QStringList{"--grab", ""}, QStringList{"--portrait-photo", ""}, QStringList{"extra"}})
        EXPECT_EQ(kiplo::lab::shutter(args), 2) << args.join(' ').toStdString();
}

} // namespace
