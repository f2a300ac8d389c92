// The camera and general pages: what each row's change does to the camera screen (through a
// recording camera host) and to location use, on a manual clock.
#include "settings/screen/SettingsPages.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/SettingsKeys.h"
#include "platform/LocationProvider.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "settings/screen/SettingRows.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <QScrollArea>

using namespace kiplo;
namespace kt = kiplo::testing;
using Camera = kt::RecordingCameraHost::Camera;
using Calls = std::vector<std::string>;

namespace {

// Clicks option `option` of the row titled `title`, through the window.
void tapOption(CameraSettingsView& page, const QString& title, int option)
{
    ListSettingRow* row = page.row(title);
    ASSERT_NE(row, nullptr) << title.toStdString();
    const QWidget* cell = row->cells().at(std::size_t(option));
    kt::click(&page, cell->mapTo(&page, cell->rect().center()));
}

void tapToggle(GeneralSettingsView& page, const QString& title, bool on)
{
    ToggleSettingRow* row = page.row(title);
    ASSERT_NE(row, nullptr) << title.toStdString();
    const QWidget* button = on ? row->onButton() : row->offButton();
    kt::click(&page, button->mapTo(&page, button->rect().center()));
}

QString selectedOption(const ListSettingRow& row)
{
    for (const OptionCell* c : row.cells())
        if (c->isSelected())
            return c->text();
    return {};
}

struct CameraPageTest : ::testing::Test {
    void SetUp() override
    {
        kt::useManualScheduler();
        ASSERT_TRUE(kt::showWindow(&page, QSize(692, 342)));
    }
    kt::RecordingCameraHost host;
    CameraSettingsView page;
};

} // namespace

TEST_F(CameraPageTest, AFreshInstallShowsTheLoadDefaultsAndUnsetKeysAsTheirFirstOption)
{
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    CameraSettingsView fresh;
    std::vector<QString> shown;
    for (const ListSettingRow* row : fresh.rows())
        shown.push_back(selectedOption(*row));
    EXPECT_EQ(shown, (std::vector<QString>{"Photo", "Off", "3:4", "Off"}));
    EXPECT_FALSE(UserDefaults::standard().object("key_longPressVideo"));
    EXPECT_FALSE(UserDefaults::standard().object("key_selfieFlip"));
}

TEST_F(CameraPageTest, APhotoFormatResetsTheCameraHalfASecondLaterOncePerChange)
{
    kt::LogCapture log;
    tapOption(page, "Photo Format", 0);
    EXPECT_EQ(UserDefaults::standard().object("key_option_outputMode"), Value(std::int64_t(0)));
    EXPECT_TRUE(log.contains("Photo Format changed to: 0"));
    kt::advance(0.49);
    EXPECT_TRUE(host.calls().empty());
    kt::advance(0.01);
    EXPECT_EQ(host.calls(), Calls{"needCameraReset"});

    // Two changes within half a second: two resets, each half a second after its change; the
    // selected format counts as a change.
    host.clear();
    tapOption(page, "Photo Format", 1);
    kt::advance(0.2);
    tapOption(page, "Photo Format", 1);
    kt::advance(0.3);
    EXPECT_EQ(host.calls(), Calls{"needCameraReset"});
    kt::advance(0.2);
    EXPECT_EQ(host.calls(), (Calls{"needCameraReset", "needCameraReset"}));
}

TEST_F(CameraPageTest, ARatioGoesToTheCameraScreenAtOnceInOrder)
{
    tapOption(page, "Aspect ratio", 1);
    EXPECT_EQ(UserDefaults::standard().object("key_screenSize"), Value(std::int64_t(1)));
    EXPECT_EQ(host.calls(), (Calls{"setScreenSize 1", "refreshScreenRatio", "updateGrid"})) << "before any clock step";
    host.clear();
    tapOption(page, "Video Record (Long Press)", 1);
    tapOption(page, "Selfie Flip", 1);
    kt::advance(1.0);
    EXPECT_TRUE(host.calls().empty()) << "long-press video and selfie flip only store";
    EXPECT_EQ(UserDefaults::standard().object("key_longPressVideo"), Value(std::int64_t(1)));
    EXPECT_EQ(UserDefaults::standard().object("key_selfieFlip"), Value(std::int64_t(1)));
}

TEST_F(CameraPageTest, WithoutACameraScreenTheRowsOnlyStore)
{
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "host with no camera screen" : "no host at all");
        if (registered)
            host.setCamera(Camera::none);
        else
            setSettingsCameraHost({});
        tapOption(page, "Aspect ratio", 2);
        tapOption(page, "Photo Format", 2);
        kt::advance(1.0);
        EXPECT_TRUE(host.calls().empty());
        EXPECT_EQ(UserDefaults::standard().object("key_screenSize"), Value(std::int64_t(2)));
        EXPECT_EQ(UserDefaults::standard().object("key_option_outputMode"), Value(std::int64_t(2)));
    }
}

TEST_F(CameraPageTest, RowsSitTwoByTwoWithinThePage)
{
    const auto& rows = page.rows();
    EXPECT_EQ(rows[0]->y(), rows[1]->y());
    EXPECT_EQ(rows[2]->y(), rows[3]->y());
    EXPECT_GT(rows[2]->y(), rows[0]->geometry().bottom());
    for (const ListSettingRow* row : rows) {
        SCOPED_TRACE(row->titleKey().toStdString());
        EXPECT_TRUE(page.rect().contains(row->geometry()));
        EXPECT_GE(row->width(), row->requiredWidth());
        EXPECT_GE(row->cells().front()->x(), ListSettingRow::kPadding);
    }
    EXPECT_EQ(rows[0]->cells()[0]->width(), 94);
    EXPECT_EQ(rows[2]->cells()[0]->width(), 70);
}

namespace {

struct GeneralPageTest : ::testing::Test {
    void SetUp() override
    {
        kt::useManualScheduler();
        ASSERT_TRUE(kt::showWindow(&page, QSize(692, 342)));
    }
    kt::RecordingCameraHost host;
    GeneralSettingsView page;
};

} // namespace

TEST_F(GeneralPageTest, LocationOnAsksForPermissionOrStartsUpdates)
{
    kt::LogCapture log;
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::notDetermined);
    tapToggle(page, "Location Save", true);
    EXPECT_EQ(UserDefaults::standard().object("key_location"), Value(true));
    EXPECT_TRUE(log.contains("Location changed to: true"));
    EXPECT_EQ(LocationProvider::shared().authorizationStatus(), LocationProvider::authorizedWhenInUse)
        << "the permission was asked for";
    EXPECT_FALSE(LocationUpdateManager::shared().locationManager.isUpdating());
    tapToggle(page, "Location Save", true);
    EXPECT_TRUE(LocationUpdateManager::shared().locationManager.isUpdating()) << "granted: updates start";
}

TEST_F(GeneralPageTest, LocationOffForgetsTheFixAndStopsTheUpdates)
{
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    LocationUpdateManager& manager = LocationUpdateManager::shared();
    manager.getLocationActive();
    manager.location = Location{{37.5, 127.0}};
    ASSERT_TRUE(manager.locationManager.isUpdating());
    kt::LogCapture log;
    tapToggle(page, "Location Save", false);
    EXPECT_TRUE(log.contains("Location changed to: false"));
    EXPECT_FALSE(manager.location);
    EXPECT_FALSE(manager.locationManager.isUpdating());
    LocationProvider::shared().deliverUpdateForTesting(Location{{37.6, 127.1}});
    kt::advance(0.1);
    EXPECT_FALSE(manager.location) << "no update refills it";
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(GeneralPageTest, FocusAndGridReachTheCameraScreen)
{
    kt::LogCapture log;
    tapToggle(page, "Auto Focus", false);
    EXPECT_EQ(UserDefaults::standard().object("key_autoFocus"), Value(false));
    EXPECT_TRUE(log.contains("Auto Focus changed to: false"));
    EXPECT_EQ(host.calls(), Calls{"setAutoFocus false"});
    kt::advance(0.5);
    EXPECT_EQ(host.calls(), (Calls{"setAutoFocus false", "needCameraReset"}));

    host.clear();
    tapToggle(page, "Grid", true);
    EXPECT_EQ(UserDefaults::standard().object("key_gridLayout"), Value(true));
    EXPECT_EQ(host.calls(), (Calls{"refreshScreenRatio", "updateGrid"}));

    host.clear();
    tapToggle(page, "Auto Save", false);
    kt::advance(1.0);
    EXPECT_EQ(UserDefaults::standard().object("key_autoSave"), Value(false));
    EXPECT_TRUE(host.calls().empty()) << "auto save only stores";
}

TEST_F(GeneralPageTest, FreshValuesAndTheLinkButtonsThreeThenOne)
{
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    GeneralSettingsView fresh;
    std::vector<bool> on;
    for (const ToggleSettingRow* row : fresh.rows())
        on.push_back(row->onButton()->isSelected());
    EXPECT_EQ(on, (std::vector<bool>{true, false, true, false}));

    const auto& buttons = page.linkButtons();
    ASSERT_EQ(buttons.size(), 4u);
    std::vector<QString> texts;
    for (const auto& option : page.moreOptions())
        texts.push_back(option.text);
    EXPECT_EQ(texts, (std::vector<QString>{"App Review", "Instagram", "Feedback Email", "Tracking Permission"}));
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_EQ(buttons[1]->y(), buttons[2]->y());
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[1]->x(), buttons[2]->x());
    EXPECT_GE(buttons[3]->y(), buttons[0]->geometry().bottom() + GeneralSettingsView::kGridRowSpacing);
    EXPECT_GE(buttons[0]->height(), KiploMoreSettingButton::kMinimumHeight);
    EXPECT_GT(buttons[0]->y(), page.dividerRect().bottom());
    EXPECT_GT(page.dividerRect().top(), page.row("Grid")->geometry().bottom());

    // The page scrolls to its last button.
    QScrollArea* scroll = page.scrollArea();
    scroll->ensureWidgetVisible(buttons[3]);
    kt::waitForPaint();
    const QWidget* last = buttons[3];
    const QPoint at = last->mapTo(&page, last->rect().center());
    ASSERT_TRUE(page.rect().contains(at));
    kt::LogCapture log;
    Permissions::shared().setStatusForTesting(PermissionKind::tracking, PermissionStatus::denied);
    kt::click(&page, at);
    kt::runMainQueue();
    EXPECT_TRUE(log.contains("Tracking denied"));
}
