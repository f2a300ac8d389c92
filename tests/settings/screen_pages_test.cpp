// The camera and general pages: what each row's change writes and logs (nothing else: the camera
// observes its keys) and, through location tagging's observer, what switching location does to
// location use, on a manual clock.
#include "settings/screen/SettingsPages.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "core/location/LocationTagging.h"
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
using Calls = std::vector<std::string>;

namespace {

// Clicks option `option` of the row titled `title`, through the window.
void tapOption(CameraSettingsView& page, const QString& title, int option)
{
    ListSettingRow* row = page.row(title);
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on and
    // then fails on the missing write as well.
    ASSERT_NE(row, nullptr) << title.toStdString();
    // at() throws for an option the row does not have, where [] would read past the end.
    const QWidget* cell = row->cells().at(std::size_t(option));
    // The point is mapped to the page and the click sent there, not to the cell, so the cell must
    // really be reachable at the place where it shows.
    kt::click(&page, cell->mapTo(&page, cell->rect().center()));
}

// The two states have a button each, so the argument names the state to set. Asking for the state
// already shown is still a click and a write, not a flip.
void tapToggle(GeneralSettingsView& page, const QString& title, bool on)
{
    ToggleSettingRow* row = page.row(title);
    ASSERT_NE(row, nullptr) << title.toStdString();
    const QWidget* button = on ? row->onButton() : row->offButton();
    kt::click(&page, button->mapTo(&page, button->rect().center()));
}

// Gives the text of the first selected cell, or an empty string when none is selected, as happens
// when the stored position lies outside the options.
QString selectedOption(const ListSettingRow& row)
{
    for (const OptionCell* c : row.cells())
        if (c->isSelected())
            return c->text();
    return {};
}

// The page is a member, so it is built before SetUp runs and before a test body can change the
// defaults. Tests about what a new page reads therefore build a second one.
struct CameraPageTest : ::testing::Test {
    void SetUp() override
    {
        kt::useManualScheduler();
        // 692 by 342 is the room the settings screen leaves a page in an 844 by 390 window: 844 -
        // 48 - 16 - 48 - 40 = 692 and 390 - 48 = 342.
        ASSERT_TRUE(kt::showWindow(&page, QSize(692, 342)));
    }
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
    // These two keys are not part of the load defaults. Their rows show "Off" because an unset key
    // reads as position 0, and building the page must not store that 0.
    EXPECT_FALSE(UserDefaults::standard().object("key_longPressVideo"));
    EXPECT_FALSE(UserDefaults::standard().object("key_selfieFlip"));
}

TEST_F(CameraPageTest, EachTapOnlyWritesItsKeyAndThePhotoFormatLogsIt)
{
    kt::LogCapture log;
    // Lists the writes in order as "key value". Comparing the whole list shows both that each tap
    // wrote its key and that no other key was touched.
    kt::RecordedWrites writes;
    tapOption(page, "Photo Format", 0);
    EXPECT_TRUE(log.contains("Photo Format changed to: 0"));
    tapOption(page, "Photo Format", 0); // the selected format is written again
    tapOption(page, "Aspect ratio", 1);
    tapOption(page, "Video Record (Long Press)", 1);
    tapOption(page, "Selfie Flip", 1);
    // Leaves a second for delayed work, so a late extra write would still land in the list.
    kt::advance(1.0);
    EXPECT_EQ(writes(), (Calls{"key_option_outputMode 0", "key_option_outputMode 0", "key_screenSize 1",
                               "key_longPressVideo 1", "key_selfieFlip 1"}));
}

TEST_F(CameraPageTest, RowsSitTwoByTwoWithinThePage)
{
    const auto& rows = page.rows();
    EXPECT_EQ(rows[0]->y(), rows[1]->y());
    EXPECT_EQ(rows[2]->y(), rows[3]->y());
    // QRect::bottom() is the last pixel row inside the rectangle: a row at y 0 with height 100
    // ends at 99. A greater y therefore means no overlap, though the rows may touch.
    EXPECT_GT(rows[2]->y(), rows[0]->geometry().bottom());
    for (const ListSettingRow* row : rows) {
        SCOPED_TRACE(row->titleKey().toStdString());
        EXPECT_TRUE(page.rect().contains(row->geometry()));
        EXPECT_GE(row->width(), row->requiredWidth());
        // A cell's x is measured from its row, so it can be compared with the padding directly.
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
    // The page only writes the key; this object observes it and starts or stops location use.
    // Without it the tests below would see the write and the log line but no change in the
    // updates. Declared first, it is built before the page and outlives it.
    LocationTagging tagging;
    GeneralSettingsView page;
};

} // namespace

TEST_F(GeneralPageTest, LocationOnAsksForThePermissionAndStartsUpdatesOnceItIsGranted)
{
    kt::LogCapture log;
    // Starts undecided, so the updates cannot begin before the permission has been asked for. The
    // test provider's status changes with the request, while the news of it waits on the main
    // queue.
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::notDetermined);
    tapToggle(page, "Location Save", true);
    EXPECT_EQ(UserDefaults::standard().object("key_location"), Value(true));
    EXPECT_TRUE(log.contains("Location changed to: true"));
    EXPECT_EQ(LocationProvider::shared().authorizationStatus(), LocationProvider::authorizedWhenInUse)
        << "the permission was asked for";
    // The answer comes on the main queue; the updates start with it, without a second tap.
    kt::runMainQueue();
    EXPECT_TRUE(LocationUpdateManager::shared().locationManager.isUpdating()) << "granted: updates start";
}

TEST_F(GeneralPageTest, LocationOffForgetsTheFixAndStopsTheUpdates)
{
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    LocationUpdateManager& manager = LocationUpdateManager::shared();
    manager.getLocationActive();
    // A fix set by hand gives the switch something to forget. The ASSERT after it makes sure the
    // updates were running, without which "not updating" at the end would prove nothing.
    manager.location = Location{{37.5, 127.0}};
    ASSERT_TRUE(manager.locationManager.isUpdating());
    kt::LogCapture log;
    tapToggle(page, "Location Save", false);
    EXPECT_TRUE(log.contains("Location changed to: false"));
    EXPECT_FALSE(manager.location);
    EXPECT_FALSE(manager.locationManager.isUpdating());
    // Plays an update that arrives after the stop. The short advance gives it time to be handled,
    // so the fix stays empty because it is ignored and not because it is still on its way.
    LocationProvider::shared().deliverUpdateForTesting(Location{{37.6, 127.1}});
    kt::advance(0.1);
    EXPECT_FALSE(manager.location) << "no update refills it";
}

TEST_F(GeneralPageTest, FocusGridAndAutoSaveOnlyWriteTheirKeys)
{
    kt::LogCapture log;
    kt::RecordedWrites writes;
    tapToggle(page, "Auto Focus", false);
    EXPECT_TRUE(log.contains("Auto Focus changed to: false"));
    tapToggle(page, "Grid", true);
    tapToggle(page, "Auto Save", false);
    kt::advance(1.0);
    EXPECT_EQ(writes(), (Calls{"key_autoFocus false", "key_gridLayout true", "key_autoSave false"}));
}

TEST_F(GeneralPageTest, FreshValuesAndTheLinkButtonsThreeThenOne)
{
    // Written before the second page is built, so its buttons show what a new page reads from the
    // defaults.
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    GeneralSettingsView fresh;
    std::vector<bool> on;
    for (const ToggleSettingRow* row : fresh.rows())
        on.push_back(row->onButton()->isSelected());
    EXPECT_EQ(on, (std::vector<bool>{true, false, true, false}));

    // The geometry is taken from the fixture's page, which is shown in a window and so laid out.
    // The fresh one above never is.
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
    // Together with the check before it, this fixes the order from top to bottom: the Grid row,
    // the divider, the link buttons.
    EXPECT_GT(page.dividerRect().top(), page.row("Grid")->geometry().bottom());

    // The page scrolls to its last button.
    QScrollArea* scroll = page.scrollArea();
    scroll->ensureWidgetVisible(buttons[3]);
    kt::waitForPaint();
    const QWidget* last = buttons[3];
    // Mapped only after scrolling, because the button's place in the page depends on the scroll
    // position. A point taken earlier could lie outside the page, where a click would reach
    // nothing.
    const QPoint at = last->mapTo(&page, last->rect().center());
    ASSERT_TRUE(page.rect().contains(at));
    kt::LogCapture log;
    // With the answer already decided, the tap leads to one known line, which is logged once the
    // main queue runs.
    Permissions::shared().setStatusForTesting(PermissionKind::tracking, PermissionStatus::denied);
    kt::click(&page, at);
    kt::runMainQueue();
    EXPECT_TRUE(log.contains("Tracking denied"));
}
