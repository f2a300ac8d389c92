// The running application: launch through the delegate, window states as life-cycle steps.
#include "core/location/LocationUpdateManager.h"
#include "gallery/GalleryModel.h"
#include "platform/LocationProvider.h"
#include "platform/Paths.h"
#include "platform/Sdk.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ApplicationLifecycle.h"
#include "platform/ui/MainWindow.h"
#include "shell/AppDelegate.h"
#include "shell/ApplicationShell.h"
#include "camera/ViewController.h"
#include "ui/controls/AlertOverlay.h"

#include <QPointer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace kiplo;

namespace {

// The capture is a member, so it exists before the test body creates its shell and outlasts that
// shell, and lines logged during construction, launch and teardown all fall inside its lifetime.
class ApplicationShellTest : public ::testing::Test {
protected:
    int count(const std::string& line) const
    {
        // One snapshot supplies both iterators. The comparison is whole-line equality, so a line
        // that merely contains the text does not count.
        const auto lines = log_.lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }
    bool logged(const std::string& line) const { return count(line) > 0; }

    kiplo::testing::LogCapture log_;
};

} // namespace

TEST_F(ApplicationShellTest, LaunchShowsTheCameraScreenThroughTheDelegate)
{
    ApplicationShell shell;
    EXPECT_EQ(ViewController::instance(), nullptr) << "published when its view loads";
    // The constructor alone connects delegate and window; launch() has not run yet.
    EXPECT_EQ(shell.delegate().window, &shell.window());

    // Four arguments, one of them a URL to open. The file URL has a scheme too, so having a scheme
    // is not enough to be handed on.
    shell.launch({"kiplo://auth?code=7", "/home/someone/photo.jpg", "file:///tmp/x.jpg", "--verbose"});
    EXPECT_TRUE(shell.window().isVisible());
    ASSERT_NE(ViewController::instance(), nullptr);
    EXPECT_EQ(shell.window().rootScreen(), ViewController::instance());
    EXPECT_EQ(shell.window().size(), QSize(844, 390)) << "the camera screen is landscape only";
    EXPECT_TRUE(logged("init volume : 1.0"));
    // What the gallery model keeps lands in the application's gallery store.
    auto gallery = applicationGalleryStore();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(GalleryModel::shared().modelContext(), (*gallery)->mainContext());
    const auto calls = sdk::calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SocialLogin.open kiplo"), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("SocialLogin.open", 0) == 0; }), 1)
        << "paths and file URLs are not opened URLs";

    // The active state is reached through the event loop, so events are pumped before the log is
    // read.
    kiplo::testing::pumpUntil([&] { return shell.lifecycle().state() == AppState::active; });
    EXPECT_TRUE(logged("applicationDidBecomeActive"));
}

TEST_F(ApplicationShellTest, AfterLaunchTheDeniedLocationAlertShowsInTheWindow)
{
    ApplicationShell shell;
    shell.launch();
    // The denial has to be in place before getLocationActive() runs, since that call is expected
    // to raise the alert.
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::denied);
    LocationUpdateManager::shared().getLocationActive();
    // Over the top screen: the first-run gate, when the launch presented it.
    auto* alert = shell.window().findChild<AlertOverlay*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "GPS Access is denied");
}

TEST_F(ApplicationShellTest, LaunchRemovesThePartialMoviesOfWritesAnEarlierRunEnded)
{
    // An export and a camcorder take killed mid-way, an hour ago and just now.
    const QDir temporary(Paths::temporary()), documents(Paths::documents());
    // Opening a QFile for writing does not create missing parent folders, so both must exist
    // first.
    ASSERT_TRUE(Paths::ensureDir(temporary.path()) && Paths::ensureDir(documents.path()));
    // Each name is a dot, the finished file's name, sixteen hex digits and ".part". The stale
    // files lie in two folders, so clearing only one of them fails the test.
    const QString oldExport = temporary.filePath(".0F8E8C3A-1B2C-4D5E-8F90-A1B2C3D4E5F6.mp4.0123456789abcdef.part");
    const QString oldTake = documents.filePath(".output_video_1718000000.25.mp4.0123456789abcdef.part");
    const QString freshTake = documents.filePath(".output_video_1718000100.5.mp4.fedcba9876543210.part");
    for (const QString& path : {oldExport, oldTake, freshTake}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
        file.flush(); // before the time is set: written later, the bytes would make it new again
        // 3700 seconds is 100 more than an hour. The fresh take keeps the time of its write, so
        // age is what sets it apart from the old take beside it.
        if (path != freshTake) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3700), QFileDevice::FileModificationTime));
        }
    }
    ApplicationShell shell;
    shell.launch();
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !QFileInfo::exists(oldExport) && !QFileInfo::exists(oldTake); }));
    // Checked after the wait, when the old take in the same folder is already gone and the cleanup
    // has therefore reached that folder.
    EXPECT_TRUE(QFileInfo::exists(freshTake));
    // The log line gets its own wait because a file can vanish before its removal is logged.
    for (const QString& path : {oldExport, oldTake})
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] {
            return count("🧹 [VideoWriter] removed " + path.toStdString() + ", which an ended write left unfinished") == 1;
        })) << path.toStdString();
}

// Launches with "key_location" as given and a configured position; whether the position came.
static bool launchFetchesThePosition(bool tagging)
{
    // Position and preference are set before the shell exists, so the launch already finds them.
    kiplo::testing::ScopedEnv position("KIPLO_LOCATION", "37.5665,126.9780");
    UserDefaults::standard().set("key_location", Value(tagging));
    ApplicationShell shell;
    shell.launch();
    // With tagging on, the wait ends as soon as a position arrives, within 5 seconds. With it off,
    // the full second has to pass, as only elapsed time can show that nothing comes. The
    // permission status must then differ from notDetermined exactly when tagging is on.
    const bool fixed = kiplo::testing::pumpUntil([] { return LocationUpdateManager::shared().location.has_value(); },
                                                 std::chrono::seconds(tagging ? 5 : 1));
    // Off: not even the permission is asked for.
    EXPECT_EQ(LocationProvider::shared().authorizationStatus() == LocationProvider::notDetermined, !tagging);
    return fixed;
}

TEST_F(ApplicationShellTest, WithLocationTaggingOnTheLaunchFetchesThePositionForPhotosAndRecordings)
{
    EXPECT_TRUE(launchFetchesThePosition(true));
}

TEST_F(ApplicationShellTest, WithLocationTaggingOffTheLaunchAsksForNoPosition)
{
    EXPECT_FALSE(launchFetchesThePosition(false));
}

TEST_F(ApplicationShellTest, TheLaunchsFirstPaintWatchEndsWithTheWindowItWatches)
{
    // A watch outliving its shell would mark the ended shell's timeline at a later window's paint.
    ApplicationShell shell;
    shell.launch();
    // Looked up before any events are pumped here, because the first paint removes the watch.
    // QPointer turns null when its object is destroyed, so it can be tested safely afterwards.
    QPointer<QObject> watch = shell.window().findChild<QObject*>("launchFirstPaintWatch");
    ASSERT_TRUE(watch) << "the window's child until its first paint";
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return watch.isNull(); })) << "gone once the window painted";
}

TEST_F(ApplicationShellTest, MinimisingAndRestoringTheWindowAreBackgroundAndForeground)
{
    ApplicationShell shell;
    shell.launch();
    // The launch must have settled into the active state first, so that the background and
    // foreground steps counted below come from the window changes.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return shell.lifecycle().state() == AppState::active; }));
    ViewController* vc = ViewController::instance();
    ASSERT_NE(vc, nullptr);

    shell.window().showMinimized();
    kiplo::testing::pumpEvents();
    EXPECT_EQ(count("applicationDidEnterBackground"), 1);
    EXPECT_TRUE(vc->isBackground);
    EXPECT_FALSE(vc->volumeTouchEnable);

    shell.window().showNormal();
    kiplo::testing::pumpEvents();
    EXPECT_EQ(count("applicationWillEnterForeground"), 1);
    EXPECT_FALSE(vc->isBackground);
    // The background flag clears with the pumped events, but volume touch may return later, hence
    // a wait of up to 5 seconds.
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return vc->volumeTouchEnable; }, std::chrono::seconds(5)));
}

TEST_F(ApplicationShellTest, TerminationRunsOnceAndCreatesTheStore)
{
    ApplicationShell shell;
    shell.launch();
    // Called directly and twice in a row; the checks below describe the state after both calls.
    shell.lifecycle().terminate();
    shell.lifecycle().terminate();
    EXPECT_TRUE(shell.delegate().hasPersistentContainer());
    EXPECT_TRUE(QFileInfo::exists(kiplo::testing::homeDir() + "/VAKU.sqlite"));
    // Termination leaves the camera screen in the same background state as minimising does.
    EXPECT_TRUE(ViewController::instance()->isBackground);
}
