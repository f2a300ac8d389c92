// The first launch through the gate in the running application: the gate covers the camera
// screen, the permission buttons are pressed, the gate closes and the camera screen is left.
#include "onboarding/PermissionStates.h"
#include "onboarding/PermissionViews.h"
#include "onboarding/PermissionsPageView.h"
#include "onboarding/StartView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "shell/ApplicationShell.h"
#include "camera/ViewController.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;
namespace PS = kiplo::PermissionStatus;

TEST(OnboardingGateFlow, FirstLaunchGrantsEachPermissionAndLandsOnTheCameraScreen)
{
    useManualScheduler();
    auto& permissions = Permissions::shared();
    permissions.setRequestAnswerForTesting(PermissionKind::camera, PS::authorized);
    permissions.setRequestAnswerForTesting(PermissionKind::microphone, PS::authorized);
    permissions.setRequestAnswerForTesting(PermissionKind::photoLibrary, PS::limited);
    int completions = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("StartViewDidComplete",
                                                                 [&](const Notification&) { ++completions; });

    {
        ApplicationShell shell;
        shell.launch();
        pumpEvents();
        runMainQueue(); // the camera screen queues the gate when it loads
        Navigator& navigator = shell.window().navigator();
        QPointer<StartView> gate = qobject_cast<StartView*>(navigator.topScreen());
        ASSERT_TRUE(gate) << "the first launch shows the gate over the camera screen";
        EXPECT_TRUE(gate->isVisible());
        EXPECT_EQ(gate->geometry(), shell.window().rect());
        EXPECT_TRUE(UserDefaults::standard().boolValue(hasLaunchedBeforeKey));
        ViewController* camera = ViewController::instance();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->videoCamera, nullptr) << "no camera before the permissions";

        // The window is landscape: the page shows its three items side by side.
        PermissionsPageView* page = gate->page();
        ASSERT_EQ(page->currentLayout(), page->landscapeLayout());
        for (int i = 0; i < 3; ++i) {
            QPushButton* button = page->item(i)->button();
            ASSERT_TRUE(button->isVisible()) << i;
            QTest::mouseClick(button, Qt::LeftButton);
            runMainQueue();
            EXPECT_TRUE(page->item(i)->showsCheckmark()) << i;
        }
        advance(4.0);
        pumpEvents();

        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(gate.isNull()) << "the gate is closed and gone";
        EXPECT_EQ(navigator.presentedCount(), 0);
        EXPECT_EQ(shell.window().rootScreen(), camera);
        EXPECT_TRUE(camera->isVisible());
        EXPECT_TRUE(UserDefaults::standard().boolValue(StartView::completedKey));

        // The completion started the normal flow: the camera runs and the preview shows it.
        runMainQueue();
        advance(0.1);
        ASSERT_NE(camera->videoCamera, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !camera->filterView->displayedImage().isNull(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        const QImage painted = paintedWindow(&shell.window());
        EXPECT_GT(meanColor(painted, QRect(150, 20, 470, 350)).luma(), 40) << "the live scene, not black";
        EXPECT_LT(meanColor(painted, QRect(10, 20, 60, 350)).luma(), 5) << "black beside the menu column";
        camera->videoCamera->stop();
    }

    // The next launch, with everything granted, goes straight to the camera screen.
    ApplicationShell again;
    again.launch();
    pumpEvents();
    EXPECT_EQ(again.window().navigator().presentedCount(), 0);
    EXPECT_EQ(completions, 1);
}
