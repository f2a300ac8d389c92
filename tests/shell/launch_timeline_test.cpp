// The launch's stages: their times from the process's start and the line that reports them, and
// the shell's line once the camera's first picture is on the screen.
#include "camera/ViewController.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "onboarding/StartView.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "shell/ApplicationShell.h"
#include "shell/LaunchTimeline.h"

#include <gtest/gtest.h>

#include <regex>

#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace kiplo;

TEST(LaunchTimeline, StagesCountFromTheProcessStartAndKeepTheirFirstTime)
{
    using namespace std::chrono;
    const auto now = LaunchTimeline::Clock::now();
    LaunchTimeline t(now, 0.25);
    t.mark("main", now);
    t.mark("window", now + milliseconds(100));
    t.mark("window", now + milliseconds(900)); // a later paint is not the window's appearance
    EXPECT_NEAR(t.secondsAt("main"), 0.25, 1e-6);
    EXPECT_NEAR(t.secondsAt("window"), 0.35, 1e-6);
    EXPECT_EQ(t.secondsAt("camera picture"), -1);
    EXPECT_EQ(t.line(), "⏱ [Launch] window 0.35 s, camera picture none (main 0.25, window 0.35)");
    t.mark("camera picture", now + milliseconds(1500));
    EXPECT_EQ(t.line(), "⏱ [Launch] window 0.35 s, camera picture 1.75 s (main 0.25, window 0.35, camera picture 1.75)");

    // The process's own start lies before any stage of it, and not long before.
    const double since = secondsSinceProcessStart();
    EXPECT_GE(since, 0);
    EXPECT_LT(since, 3600);
}

TEST(LaunchTimeline, TheShellLogsItsStagesOnceTheCamerasFirstPictureIsShown)
{
    kiplo::testing::ScopedEnv camera{"KIPLO_CAMERA", "synthetic"};
    kiplo::testing::LogCapture log;
    for (const PermissionKind kind : {PermissionKind::camera, PermissionKind::microphone, PermissionKind::photoLibrary})
        Permissions::shared().setStatusForTesting(kind, PermissionStatus::authorized);
    UserDefaults::standard().set(hasLaunchedBeforeKey, Value(true));
    ASSERT_FALSE(startViewNeeded());

    ApplicationShell shell;
    // Work that waits for the launch runs once, after its line; work handed over later at once.
    int waitedRuns = 0;
    bool ranAfterTheLine = false;
    auto launchLogged = [&] {
        for (const std::string& line : log.lines())
            if (line.rfind("⏱ [Launch]", 0) == 0)
                return true;
        return false;
    };
    shell.whenLaunched([&] {
        ++waitedRuns;
        ranAfterTheLine = launchLogged();
    });
    shell.launch();
    EXPECT_EQ(waitedRuns, 0) << "the window is shown, the picture is not yet";
    auto launchLines = [&] {
        std::vector<std::string> found;
        for (const std::string& line : log.lines())
            if (line.rfind("⏱ [Launch]", 0) == 0)
                found.push_back(line);
        return found;
    };
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !launchLines().empty(); }));
    EXPECT_EQ(waitedRuns, 1);
    EXPECT_TRUE(ranAfterTheLine);
    bool late = false;
    shell.whenLaunched([&] { late = true; });
    EXPECT_TRUE(late);
    const LaunchTimeline& t = shell.launchTimeline();
    // In the order they happen, the picture last, each after the process began.
    const char* order[] = {"shell", "launched", "window", "camera picture"};
    double previous = 0;
    for (const char* stage : order) {
        EXPECT_GE(t.secondsAt(stage), previous) << stage;
        previous = t.secondsAt(stage);
    }
    ASSERT_FALSE(ViewController::instance()->filterView->displayedImage().isNull());
    const std::string line = launchLines().front();
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^⏱ \[Launch\] window \d+\.\d\d s, camera picture \d+\.\d\d s \(.*shell)")))
        << line;
    EXPECT_EQ(line, t.line());
    // Once: later pictures say nothing more.
    const int rendered = 3;
    int seen = 0;
    QObject::connect(ViewController::instance()->filterView, &gpu::ImageView::imageRendered, [&] { ++seen; });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return seen >= rendered; }));
    EXPECT_EQ(launchLines().size(), 1u);
    EXPECT_EQ(waitedRuns, 1);
    ViewController::instance()->videoCamera->stop();
}
