// The portrait dials: labels, reported values, the jump rule, the silent restore, the mode read
// when the views are built, and the strip driven by real input.
#include "classic/portrait/PortraitDials.h"

#include "platform/Haptics.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;

namespace {

struct Reports : ApertureSliderDelegate, PortraitEffectSliderDelegate {
    std::vector<std::pair<std::string, float>> calls;
    void apertureValueChanged(float v) override { calls.emplace_back("aperture", v); }
    void blendValueChanged(float v) override { calls.emplace_back("blend", v); }
    void beautyValueChanged(float v) override { calls.emplace_back("beauty", v); }
};

class PortraitDialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiplo::testing::useManualScheduler();
        haptics = kiplo::testing::recordHaptics();
    }
    template <class Dial>
    std::unique_ptr<Dial> make(bool build = true)
    {
        auto dial = std::make_unique<Dial>();
        dial->resize(64, 300);
        dial->delegate = &reports;
        if (build)
            kiplo::testing::advance(PortraitDial::kBuildDelay);
        return dial;
    }
    Reports reports;
    std::shared_ptr<RecordingHapticsSink> haptics;
};

TEST_F(PortraitDialTest, FreshDialsShowTheirFirstLabelAndBuildTheirViewsOnlyAfterThreeTenths)
{
    auto aperture = make<ApertureSlider>(false);
    auto effect = make<PortraitEffectSlider>(false);
    EXPECT_EQ(aperture->label()->text(), "f 21.0");
    EXPECT_EQ(effect->label()->text(), "0.0");
    EXPECT_EQ(aperture->currentIndex, -1);
    ASSERT_EQ(aperture->itemCount(), 21);
    EXPECT_EQ(aperture->data.front(), 1.0);
    EXPECT_EQ(aperture->data.back(), 21.0);
    kiplo::testing::advance(0.29);
    EXPECT_FALSE(aperture->isBuilt());
    kiplo::testing::advance(0.02);
    ASSERT_TRUE(aperture->isBuilt());
    ASSERT_TRUE(effect->isBuilt());
    // Building reports nothing: the first selection is the person's.
    EXPECT_TRUE(reports.calls.empty());
    EXPECT_EQ(aperture->currentIndex, -1);
    // The twins' table: item sizes along the strip and the smallest scale.
    EXPECT_EQ(aperture->pagerView()->itemSize(), QSizeF(54, 30));
    EXPECT_EQ(effect->pagerView()->itemSize(), QSizeF(64, 20));
    EXPECT_EQ(aperture->pagerView()->transformer()->minimumScale, 0.9);
    EXPECT_EQ(effect->pagerView()->transformer()->minimumScale, 0.6);
    EXPECT_EQ(aperture->pagerView()->interitemSpacing(), 4);
    EXPECT_EQ(aperture->valueBox()->size(), QSize(56, 40));
    EXPECT_EQ(effect->valueBox()->size(), QSize(50, 36));
    EXPECT_EQ(aperture->background()->objectName(), "portrait_slider_bg.png");
    EXPECT_EQ(aperture->background()->geometry(), QRect(0, 20, 64, 260));
    EXPECT_EQ(effect->background()->objectName(), "portrait_slider_bg3.png");
    EXPECT_EQ(effect->background()->geometry(), QRect(0, 30, 64, 240));
}

TEST_F(PortraitDialTest, EachItemReportsItsValueWithItsLabelAndOneTick)
{
    struct Case {
        int index;
        float value;
        const char* aperture;
        const char* effect;
    };
    for (const Case c : {Case{0, 0.0f, "f 21.0", "0.0"}, Case{10, 0.5f, "f 11.0", "5.0"}, Case{20, 1.0f, "f 1.0", "10.0"},
                         Case{7, 0.35f, "f 14.0", "3.5"}}) {
        SCOPED_TRACE(c.index);
        auto aperture = make<ApertureSlider>();
        auto blend = make<PortraitEffectSlider>();
        reports.calls.clear();
        haptics->clear();
        aperture->selectIndex(c.index);
        blend->selectIndex(c.index);
        EXPECT_EQ(aperture->label()->text(), c.aperture);
        EXPECT_EQ(blend->label()->text(), c.effect);
        ASSERT_EQ(reports.calls.size(), 2u);
        EXPECT_EQ(reports.calls[0], std::make_pair(std::string("aperture"), c.value));
        EXPECT_EQ(reports.calls[1], std::make_pair(std::string("blend"), c.value));
        EXPECT_EQ(haptics->impacts(ImpactStyle::light), 2);
        // The selected item again: nothing.
        aperture->selectIndex(c.index);
        EXPECT_EQ(reports.calls.size(), 2u);
        EXPECT_EQ(haptics->count(), 2);
    }
}

TEST_F(PortraitDialTest, AFlingFromTheLastItemsToTheFirstIsFollowedOnlyAtItsEnd)
{
    auto dial = make<ApertureSlider>();
    PagerView& pager = *dial->pagerView();
    const double pitch = 34; // item and spacing
    // The finger drags the strip up, from item 17 down the scale to item 2.
    dial->changeFromValue(PortraitDial::valueOf(17));
    pager.dragChanged(0);
    pager.dragChanged(-15 * pitch);
    EXPECT_EQ(pager.currentIndex(), dial->pagerIndex(2));
    // Passing from the last items straight to the first: ignored while it scrolls.
    EXPECT_EQ(dial->currentIndex, 17);
    EXPECT_TRUE(reports.calls.empty());
    // The drag's end reports its target.
    pager.dragEnded(-15 * pitch);
    EXPECT_EQ(dial->currentIndex, 2);
    ASSERT_EQ(reports.calls.size(), 1u);
    EXPECT_FLOAT_EQ(reports.calls[0].second, 0.1f);
    kiplo::testing::advance(1.0);
    // Any other move is followed as the finger goes, one item at a time.
    reports.calls.clear();
    pager.dragChanged(0);
    pager.dragChanged(pitch);
    pager.dragChanged(2 * pitch);
    EXPECT_EQ(dial->currentIndex, 4);
    EXPECT_EQ(reports.calls.size(), 2u);
    pager.dragEnded(2 * pitch);
    kiplo::testing::advance(1.0);
    EXPECT_EQ(dial->currentIndex, 4);
    EXPECT_EQ(reports.calls.size(), 2u);
    // From item 16 (not one of the last four) a jump to 3 is followed at once.
    dial->changeFromValue(PortraitDial::valueOf(16));
    pager.dragChanged(0);
    pager.dragChanged(-13 * pitch);
    EXPECT_EQ(dial->currentIndex, 3);
}

TEST_F(PortraitDialTest, ARestoreMovesTheStripSilentlyAndOnlyToAValueOnAnItem)
{
    auto dial = make<PortraitEffectSlider>();
    dial->changeFromValue(0.5f);
    EXPECT_EQ(dial->currentIndex, 10);
    EXPECT_EQ(dial->label()->text(), "5.0");
    EXPECT_EQ(dial->pagerView()->currentIndex(), dial->pagerIndex(10));
    dial->changeFromValue(0.52f);
    EXPECT_EQ(dial->currentIndex, 10);
    dial->changeFromValue(PortraitDial::valueOf(13));
    EXPECT_EQ(dial->currentIndex, 13);
    EXPECT_TRUE(reports.calls.empty());
    EXPECT_EQ(haptics->count(), 0);
    // Before the strip exists nothing moves.
    auto early = make<PortraitEffectSlider>(false);
    early->changeFromValue(0.5f);
    EXPECT_EQ(early->currentIndex, -1);
}

TEST_F(PortraitDialTest, AModeSetBeforeTheViewsAreBuiltIsTheOneShownAndReported)
{
    auto dial = make<PortraitEffectSlider>(false);
    kiplo::testing::advance(0.1);
    dial->sliderMode = "beauty";
    kiplo::testing::advance(0.2);
    ASSERT_TRUE(dial->isBuilt());
    EXPECT_EQ(dial->background()->objectName(), "portrait_slider_bg2.png");
    dial->selectIndex(4);
    ASSERT_EQ(reports.calls.size(), 1u);
    EXPECT_EQ(reports.calls[0].first, "beauty");
}

TEST_F(PortraitDialTest, AWheelNotchAndAClickOnAnItemMoveTheDialAsAPersonDoes)
{
    auto dial = make<ApertureSlider>();
    ASSERT_TRUE(kiplo::testing::showWindow(dial.get(), QSize(64, 300)));
    dial->changeFromValue(0.5f);
    kiplo::testing::waitForPaint();
    // One notch up: one item up the scale.
    kiplo::testing::wheel(dial.get(), QPoint(32, 150), QPoint(0, 120));
    kiplo::testing::advance(1.0);
    EXPECT_EQ(dial->currentIndex, 11);
    ASSERT_EQ(reports.calls.size(), 1u);
    EXPECT_FLOAT_EQ(reports.calls[0].second, PortraitDial::valueOf(11));
    // A click on the item just below the middle (34 points down) selects it.
    kiplo::testing::click(dial.get(), QPoint(32, 150 + 34));
    kiplo::testing::advance(1.0);
    EXPECT_EQ(dial->currentIndex, 10);
    EXPECT_EQ(dial->label()->text(), "f 11.0");
    EXPECT_EQ(dial->pagerView()->currentIndex(), dial->pagerIndex(10));
}

} // namespace
