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
#include "shell/camera_stub/ViewController.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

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
        Navigator& navigator = shell.window().navigator();
        QPointer<StartView> gate = qobject_cast<StartView*>(navigator.topScreen());
        ASSERT_TRUE(gate) << "the first launch shows the gate over the camera screen";
        EXPECT_TRUE(gate->isVisible());
        EXPECT_EQ(gate->geometry(), shell.window().rect());
        EXPECT_TRUE(UserDefaults::standard().boolValue(hasLaunchedBeforeKey));

        PermissionsPageView* page = gate->page();
        ASSERT_EQ(page->currentLayout(), page->portraitLayout());
        for (int i = 0; i < 3; ++i) {
            QPushButton* button = page->row(i)->button();
            ASSERT_TRUE(button->isVisible()) << i;
            QTest::mouseClick(button, Qt::LeftButton);
            runMainQueue();
            EXPECT_TRUE(page->row(i)->showsCheckmark()) << i;
        }
        advance(4.0);
        pumpEvents();

        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(gate.isNull()) << "the gate is closed and gone";
        EXPECT_EQ(navigator.presentedCount(), 0);
        ViewController* camera = ViewController::instance();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(shell.window().rootScreen(), camera);
        EXPECT_TRUE(camera->isVisible());
        EXPECT_TRUE(UserDefaults::standard().boolValue(StartView::completedKey));
    }

    // The next launch, with everything granted, goes straight to the camera screen.
    ApplicationShell again;
    again.launch();
    pumpEvents();
    EXPECT_EQ(again.window().navigator().presentedCount(), 0);
    EXPECT_EQ(completions, 1);
}
