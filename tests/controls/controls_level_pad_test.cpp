// The level guide, following scripted device motion on the manual clock, and the white-balance
// pad dragged in a shown window; both read back from the painted window.

#include "controls/ShakeDetectionView.h"
#include "controls/WhiteBalanceControlView.h"
#include "platform/MotionProvider.h"

#include <QPointer>
#include <gtest/gtest.h>

#include "controls_test_support.h"

using namespace kiplo;
using kiplo::testing::Stage;

namespace {

void tilt(double roll, double pitch)
{
    DeviceMotion m;
    m.attitude.roll = roll;
    m.attitude.pitch = pitch;
    MotionProvider::shared().setMotionForTesting(m);
    kiplo::testing::advance(0.01); // one sample, and the move it queues
}

} // namespace

class LevelGuideTest : public kiplo::testing::ControlTest {
protected:
    // A 300 × 200 stand-in preview at (50, 50) with the guide laid over it, level at pitch 1.5.
    ShakeDetectionView* layOut(Stage& stage)
    {
        host = new QWidget(stage.host());
        host->setGeometry(50, 50, 300, 200);
        tilt(0, 1.5);
        auto* guide = new ShakeDetectionView;
        guide->layoutCrosshair(host);
        tilt(0, 1.5); // the first sample sets the level
        return guide;
    }
    QWidget* host = nullptr;
};

TEST_F(LevelGuideTest, TheYellowCrosshairFollowsTheTiltFromTheFirstSample)
{
    Stage stage;
    auto* guide = layOut(stage);
    EXPECT_EQ(guide->parentWidget(), host);
    EXPECT_EQ(guide->geometry(), host->rect());
    EXPECT_EQ(guide->initialCenter(), QPointF(150, 100));
    EXPECT_EQ(guide->yellowCentre(), guide->whiteCentre()) << "held still: together";

    struct Case {
        const char* name;
        double roll, pitch;
        QPointF yellow;
    };
    const Case cases[] = {
        {"a roll of 0.1 rad", 0.1, 1.5, {155, 100}},
        {"a pitch change of −0.2 rad", 0, 1.3, {150, 90}},
        {"both", -0.4, 1.7, {130, 110}},
        {"a roll of 3 rad stops 25 points inside", 3, 1.5, {275, 100}},
        {"and the other way", -3, -2, {25, 25}},
        {"back level", 0, 1.5, {150, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tilt(c.roll, c.pitch);
        EXPECT_EQ(guide->yellowCentre(), c.yellow);
        EXPECT_EQ(guide->whiteCentre(), QPointF(150, 100));
    }

    // As a person sees it: the white cross's upright at the centre, the yellow one 25 points
    // right (each upright 22.5 points into its 50-point cross).
    tilt(0.5, 1.5);
    ASSERT_TRUE(stage.show());
    const QImage image = kiplo::testing::paintedWindow(stage.host());
    auto brightestIn = [&](int x0, int y) {
        QColor best(0, 0, 0);
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            if (qGray(image.pixel(x, y)) > qGray(best.rgb()))
                best = image.pixelColor(x, y);
        return best;
    };
    const QColor white = brightestIn(50 + 148, 50 + 100 - 15);
    const QColor yellow = brightestIn(50 + 173, 50 + 100 - 15);
    EXPECT_GT(white.blue(), 200);
    EXPECT_GT(yellow.red(), 200);
    EXPECT_LT(yellow.blue(), 60);
    EXPECT_LT(qGray(brightestIn(50 + 160, 50 + 100 - 15).rgb()), 60) << "nothing between them";
    // The crossbars 22.5 points down each cross: the white one's left arm, the yellow one's right.
    auto brightestDown = [&](int x, int y0) {
        int best = 0;
        for (int y = y0 - 1; y <= y0 + 1; ++y)
            best = std::max(best, qGray(image.pixel(x, y)));
        return best;
    };
    EXPECT_GT(brightestDown(50 + 130, 50 + 98), 200);
    EXPECT_GT(brightestDown(50 + 195, 50 + 98), 150);
    EXPECT_LT(brightestDown(50 + 130, 50 + 104), 60);
}

// The window resized during a long exposure: the guide covers the preview's new bounds, both
// crosshairs move with its centre and the tilt still counts from the level it started at.
TEST_F(LevelGuideTest, AResizedPreviewTakesTheGuideAndItsCrosshairsAlong)
{
    Stage stage;
    auto* guide = layOut(stage);
    ASSERT_TRUE(stage.show()); // a hidden widget is told its size only when shown
    tilt(0.1, 1.5);
    ASSERT_EQ(guide->yellowCentre(), QPointF(155, 100));
    host->resize(400, 300);
    EXPECT_EQ(guide->geometry(), host->rect());
    EXPECT_EQ(guide->whiteCentre(), QPointF(200, 150));
    EXPECT_EQ(guide->yellowCentre(), QPointF(205, 150)) << "the tilt so far kept";
    tilt(0.2, 1.3);
    EXPECT_EQ(guide->yellowCentre(), QPointF(210, 140));
    host->resize(120, 80);
    EXPECT_EQ(guide->whiteCentre(), QPointF(60, 40));
    EXPECT_EQ(guide->yellowCentre(), QPointF(70, 30)) << "kept half a crosshair inside";

    // As a person sees it, held level: the crosses together at the new centre, the yellow on top.
    host->resize(400, 300);
    tilt(0, 1.5);
    const auto yellowAt = [](const QImage& image, int x0, int y) {
        int best = 0;
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            best = std::max(best, std::min(qRed(image.pixel(x, y)), qGreen(image.pixel(x, y))) - qBlue(image.pixel(x, y)));
        return best;
    };
    const QImage image = kiplo::testing::paintedWhen(
        stage.host(), [&](const QImage& shown) { return yellowAt(shown, 50 + 198, 50 + 150 - 15) > 150; });
    EXPECT_GT(yellowAt(image, 50 + 198, 50 + 150 - 15), 150);
    int old = 0;
    for (int x = 50 + 147; x <= 50 + 149; ++x)
        old = std::max(old, qGray(image.pixel(x, 50 + 100 - 15)));
    EXPECT_LT(old, 60) << "nothing left where the centre was";
}

TEST_F(LevelGuideTest, WithoutDeviceMotionTheCrosshairsStayTogether)
{
    MotionProvider::shared().setDeviceMotionAvailableForTesting(false);
    Stage stage;
    auto* guide = layOut(stage);
    EXPECT_FALSE(guide->isFollowingMotion());
    tilt(1, 1);
    EXPECT_EQ(guide->yellowCentre(), guide->whiteCentre());
}

TEST_F(LevelGuideTest, NothingFollowsBeforeTheLayoutOrAfterTheGuideIsGone)
{
    ShakeDetectionView unplaced;
    EXPECT_FALSE(unplaced.isFollowingMotion());
    EXPECT_FALSE(unplaced.initialCenter());

    Stage stage;
    QPointer<ShakeDetectionView> guide = layOut(stage);
    EXPECT_TRUE(guide->isFollowingMotion());
    delete guide;
    kiplo::testing::advance(0.02);
    EXPECT_EQ(scheduler->pendingCount(), 0u) << "the updates stop with the guide";
}

// --- the white-balance pad -----------------------------------------------------------------------

namespace {

struct PadReports : WhiteBalanceControlViewDelegate {
    std::vector<std::pair<float, float>> changes; // tint, temperature
    WhiteBalanceControlView* from = nullptr;
    void WhiteBalanceControlViewDelegate_Changed(WhiteBalanceControlView* pad, float tint, float temp) override
    {
        from = pad;
        changes.emplace_back(tint, temp);
    }
};

} // namespace

class WhiteBalancePadTest : public kiplo::testing::ControlTest {};

TEST_F(WhiteBalancePadTest, TheHandleFollowsTheFingerAndTheOffsetsAreReported)
{
    PadReports reports;
    Stage stage;
    auto* pad = kiplo::testing::placeControl<WhiteBalanceControlView>(stage, reports, QRect(100, 100, 200, 100));
    ASSERT_TRUE(stage.show());
    EXPECT_EQ(pad->handleCentre(), QPointF(100, 50));

    struct Case {
        const char* name;
        QPoint to; // in the pad
        float temp, tint;
        QPointF handle;
    };
    const Case cases[] = {
        {"right and up", {150, 25}, 0.5f, -0.5f, {150, 25}},
        {"beyond the right edge", {260, 50}, 1, 0, {200, 50}},
        {"the centre", {100, 50}, 0, 0, {100, 50}},
        {"beyond the top right", {260, -40}, 1, -1, {200, 0}},
        {"beyond the bottom left", {-40, 130}, -1, 1, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.changes.clear();
        kiplo::testing::drag(stage.host(), {200, 150}, QPoint(100, 100) + c.to, 4, 0);
        EXPECT_EQ(pad->tempValue(), c.temp);
        EXPECT_EQ(pad->tintValue(), c.tint);
        EXPECT_EQ(pad->handleCentre(), c.handle);
        ASSERT_GE(reports.changes.size(), 4u) << "every move of the drag";
        EXPECT_EQ(reports.changes.back(), std::make_pair(c.tint, c.temp));
        EXPECT_EQ(reports.from, pad);
    }

    // A press that does not move is no drag.
    reports.changes.clear();
    kiplo::testing::click(stage.host(), {280, 110});
    EXPECT_TRUE(reports.changes.empty());
    EXPECT_EQ(pad->handleCentre(), QPointF(0, 100));

    // The red handle with its white rim sits where the values say.
    const QImage image = kiplo::testing::paintedWindow(stage.host());
    const QColor handle = image.pixelColor(100 + 4, 100 + 96);
    EXPECT_GT(handle.red(), 180);
    EXPECT_LT(handle.green(), 80);
}

TEST_F(WhiteBalancePadTest, ThePictureFillsTheRoundedPadAndIsOptional)
{
    Stage stage;
    auto* pad = new WhiteBalanceControlView(stage.host());
    pad->setGeometry(100, 100, 200, 100);
    QImage green(10, 10, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    pad->setBackgroundImage(green);
    ASSERT_TRUE(stage.show());
    QImage image = kiplo::testing::paintedWindow(stage.host());
    auto g = [&](int x, int y) { return image.pixelColor(100 + x, 100 + y).green(); };
    EXPECT_GT(g(20, 20), 180) << "filled";
    EXPECT_GT(g(195, 95), 180) << "to the far corner";
    EXPECT_LT(g(0, 0), 100) << "its corners rounded off";
    EXPECT_LT(g(199, 99), 100);
    // The dashed crosshair: white dashes on the centre line.
    int whiteOnLine = 0;
    for (int x = 110; x < 190; ++x)
        whiteOnLine += image.pixelColor(100 + x, 150).blue() > 80;
    EXPECT_GT(whiteOnLine, 20);
    EXPECT_LT(whiteOnLine, 70) << "dashed, not solid";

    pad->setBackgroundImage(QImage());
    EXPECT_FALSE(pad->hasBackgroundImage());
    image = kiplo::testing::paintedWindow(stage.host());
    EXPECT_LT(g(20, 20), 60) << "no picture: the window shows through";
    EXPECT_TRUE(WhiteBalanceControlView().hasBackgroundImage()) << "the bundle's wbControlBg.png";
}
