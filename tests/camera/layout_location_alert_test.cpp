// The denied-location alert as a person meets it: an alert card over the top screen whose
// Settings button opens the configured settings page.

#include "camera/layout/LocationAlertPresenter.h"
#include "core/location/LocationUpdateManager.h"
#include "platform/Bundle.h"
#include "platform/Desktop.h"
#include "platform/LocationProvider.h"
#include "platform/ui/MainWindow.h"
#include "ui/controls/AlertOverlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

// Drives the denied-location path from end to end: with the authorization forced to denied,
// getLocationActive() must bring up an alert through the presenter installed beforehand. The alert
// is looked up below the window's root screen and its buttons get simulated clicks. Events are
// pumped after a click before the alert's removal is checked. Opened URLs accumulate through a
// test, so the count after Cancel still includes the one from Settings.
void denyLocation() { LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::denied); }

TEST(LocationAlertPresenter, ShowsTheAlertOverTheTopScreenAndSettingsOpensThePage)
{
    kiplo::testing::writeConfiguration(R"({"permissions.settingsUrl": "settings://privacy/location"})");
    // Korean is preferred, so the title and message are expected in Korean, while the buttons are
    // still looked up as "Cancel" and "Settings".
    Locale::setPreferredLanguagesForTesting({"ko-KR"});
    MainWindow window;
    auto* root = new QWidget;
    window.setRootScreen(root);
    ASSERT_TRUE(kiplo::testing::showWindow(&window));
    installLocationAlertPresenter();
    denyLocation();

    LocationUpdateManager::shared().getLocationActive();
    auto* alert = root->findChild<AlertOverlay*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QString::fromUtf8("위치정보 사용이 꺼져있습니다."));
    EXPECT_EQ(alert->message(), QString::fromUtf8("사진에 위치 정보를 입력하기 위해 필요합니다"));
    ASSERT_NE(alert->button("Cancel"), nullptr);
    QAbstractButton* settings = alert->button("Settings");
    ASSERT_NE(settings, nullptr);
    // Both origins are mapped into the alert's coordinates, so they compare even if the buttons
    // have different parents.
    EXPECT_LT(alert->button("Cancel")->mapTo(alert, QPoint()).x(), settings->mapTo(alert, QPoint()).x()) << "Cancel first";

    kiplo::testing::click(settings, settings->rect().center());
    kiplo::testing::pumpUntil([] { return !Desktop::openedUrls().empty(); });
    EXPECT_EQ(Desktop::openedUrls(), std::vector<QString>{"settings://privacy/location"});
    kiplo::testing::pumpEvents();
    EXPECT_EQ(root->findChild<AlertOverlay*>(), nullptr) << "closed";

    // Cancel only closes.
    LocationUpdateManager::shared().getLocationActive();
    alert = root->findChild<AlertOverlay*>();
    ASSERT_NE(alert, nullptr);
    QAbstractButton* cancel = alert->button("Cancel");
    kiplo::testing::click(cancel, cancel->rect().center());
    kiplo::testing::pumpEvents();
    EXPECT_EQ(root->findChild<AlertOverlay*>(), nullptr);
    EXPECT_EQ(Desktop::openedUrls().size(), 1u);
}

TEST(LocationAlertPresenter, WithoutATopScreenTheAlertIsDropped)
{
    // A precondition: a window left by an earlier test would give the alert a screen to appear on.
    ASSERT_EQ(MainWindow::instance(), nullptr);
    installLocationAlertPresenter();
    denyLocation();
    LocationUpdateManager::shared().getLocationActive();
    kiplo::testing::pumpEvents();
    // With no root screen to search, every widget of the application is checked, which also
    // catches an alert shown as a window of its own.
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<AlertOverlay*>(w), nullptr);
}

} // namespace
} // namespace kiplo
