// The older settings screen's row pages: when they build their rows, in which order, with which
// heights and spacing, and what building them stores.
#include "settings/legacy/SettingSubView.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"
#include "settings/legacy/ListSettingItem.h"
#include "settings/legacy/OnOffSettingItem.h"
#include "settings_test_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// Works for each page type with an `allOnOffSettingItems` list and keeps its order, so comparing
// titles also checks the order of the rows.
template <class Page>
std::vector<QString> titles(const Page& page)
{
    std::vector<QString> out;
    for (const auto& item : page.allOnOffSettingItems)
        out.push_back(item->description);
    return out;
}

struct Pages : ::testing::Test {
    void SetUp() override { kt::useManualScheduler(); }
};

} // namespace

TEST_F(Pages, TheCameraPageBuildsItsFourRowsOnceAndStoresTheCreationValues)
{
    Setting_Camera page;
    EXPECT_EQ(page.menuIcon(), BundlePicture::symbol("camera.fill"));
    EXPECT_TRUE(page.allOnOffSettingItems.empty()) << "nothing before it is first shown";
    EXPECT_FALSE(UserDefaults::standard().object("key_longPressVideo"));
    page.setupIfNeeded();
    // A copy of the list as first built. The later comparison is of the items themselves, so rows
    // rebuilt with the same titles would still fail it.
    const auto first = page.allOnOffSettingItems;
    page.setupIfNeeded();
    EXPECT_TRUE(page.isSetup);
    EXPECT_EQ(page.allOnOffSettingItems, first) << "built once";
    EXPECT_EQ(titles(page), (std::vector<QString>{"Photo Format", "Video Record (Long Press)", "Aspect ratio", "Selfie Flip"}));
    EXPECT_EQ(page.outputModeSettingView, nullptr);

    // Three of the four rows store a value when they are created: 1, 1 and 0. The aspect ratio row
    // stores none, as the check after the loop shows.
    for (const auto& [key, value] : {std::pair{"key_option_outputMode", 1}, {"key_longPressVideo", 1}, {"key_selfieFlip", 0}})
        EXPECT_EQ(UserDefaults::standard().object(key), Value(std::int64_t(value))) << key;
    EXPECT_FALSE(UserDefaults::standard().object("key_screenSize"));

    // Four 85-point rows and a 50-point spacer, 10 apart, as wide as the page.
    ASSERT_TRUE(kt::showWindow(&page, QSize(600, 600)));
    kt::pumpEvents();
    const std::vector<QWidget*> views = page.arrangedSubviews();
    ASSERT_EQ(views.size(), 5u);
    EXPECT_EQ(page.stackLayout->spacing(), 10);
    // Each view starts 10 below the end of the one before: the rows at 0, 95, 190 and 285, the
    // spacer at 380.
    int y = 0;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const int height = i < 4 ? 85 : 50;
        EXPECT_EQ(views[i]->geometry(), QRect(0, y, 600, height)) << i;
        y += height + 10;
    }
    EXPECT_EQ(page.scrollView->geometry(), QRect(0, 0, 600, 600));
}

TEST_F(Pages, TheGeneralPageHasItsRowsFromCreationInset50)
{
    Settting_General page;
    EXPECT_EQ(page.menuIcon(), BundlePicture::symbol("gearshape.fill"));
    // Checked before setupIfNeeded(): this page builds its rows in the constructor, unlike the
    // camera page, and the later call must not add a second set.
    EXPECT_EQ(titles(page), (std::vector<QString>{"Auto Save", "Location Save", "Auto Focus", "Grid"}));
    page.setupIfNeeded();
    EXPECT_EQ(page.allOnOffSettingItems.size(), 4u);
    ASSERT_TRUE(kt::showWindow(&page, QSize(600, 500)));
    kt::pumpEvents();
    // An inset of 50 on both sides leaves 600 - 100 = 500 for the rows.
    EXPECT_EQ(page.scrollView->geometry(), QRect(50, 0, 500, 500));
    EXPECT_EQ(page.stackLayout->spacing(), 5);
    const std::vector<QWidget*> views = page.arrangedSubviews();
    ASSERT_EQ(views.size(), 5u);
    // The second row starts after one row of 80 and a gap of 5.
    EXPECT_EQ(views[1]->geometry(), QRect(0, 85, 500, 80));
    EXPECT_EQ(views[4]->height(), 50);
}

TEST_F(Pages, TheEffectPageShowsGrainBloomAndBeauty)
{
    Setting_Effect page;
    EXPECT_EQ(page.menuIcon(), BundlePicture::symbol("drop.fill"));
    page.setupIfNeeded();
    // The second call must add nothing: three rows and the closing spacer make the four views
    // counted below.
    page.setupIfNeeded();
    EXPECT_EQ(titles(page), (std::vector<QString>{"Film Grain", "Bloom Effect", "Beauty Effect"}));
    EXPECT_EQ(page.arrangedSubviews().size(), 4u);
}

TEST_F(Pages, AnEmptyStoreEndsWithTheThreeCreationValuesAndAPageFreedEarlyLeavesNoSteps)
{
    {
        // Page and capture share this scope. The page is destroyed while steps started by its rows
        // may still be waiting for the clock.
        kt::LogCapture log;
        Setting_Camera page;
        page.setupIfNeeded();
        EXPECT_TRUE(log.contains("Setting_outputMode init"));
    }
    // A fresh capture, so only lines logged after the page is gone can appear in it.
    kt::LogCapture log;
    kt::advance(1);
    EXPECT_FALSE(log.contains("updateSelectedCellBasedOnSetting")) << "the freed page's rows do nothing";
    // The value was stored while the page lived and stays, although no step of its rows ran
    // afterwards.
    EXPECT_EQ(UserDefaults::standard().object("key_option_outputMode"), Value(std::int64_t(1)));
}
