// The tint dial as a person uses it: it starts on 5 without a word to its delegate; the boxes
// jump to the ends, a double tap returns to 0, each move of a drag steps one position and lights
// the box on the drag's side; the delegate hears choices only, and only once a drag has switched
// reporting on. What is checked is what the window shows.
#include "camera/layout/TintSlider.h"

#include "camera/ViewController.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Dispatch.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/WheelPicker.h"
#include "ui/util/ViewSlide.h"

#include <QPalette>
#include <QTest>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

struct TintRecorder : TintSliderDelegate {
    std::vector<float> values;
    void tintSliderChanged(float value) override { values.push_back(value); }
};

// The dial at (20, 40, 200, 25) on a grey ground, shown.
class TintDial : public ::testing::Test {
protected:
    void SetUp() override
    {
        useManualScheduler();
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(QColor(60, 60, 60)));
        dial = new TintSlider(QRect(20, 40, 200, 25), &host);
        dial->delegate = &recorder;
        ASSERT_TRUE(showWindow(&host, QSize(240, 80)));
        settle();
    }
    void settle()
    {
        advance(0.5);
        dial->finishAnimations();
        waitForPaint();
    }
    // Points in the host's coordinates.
    QPoint centre() const { return QPoint(120, 52); }
    QPoint minBox() const { return QPoint(25, 52); }
    QPoint maxBox() const { return QPoint(215, 52); }
    // The label card as painted: 30 × 20, its centre 30 points above the dial's.
    QRect labelRect() const { return QRect(105, 12, 30, 20); }
    // A drag on the wheel of `moves` moves `step` points apart, released at the last.
    void dragBy(int moves, int step, bool release = true)
    {
        QPoint at = centre();
        press(&host, at);
        for (int i = 0; i < moves; ++i) {
            at += QPoint(step, 0);
            moveTo(&host, at);
        }
        if (release)
            kiplo::testing::release(&host, at);
    }

    QWidget host;
    TintSlider* dial = nullptr;
    TintRecorder recorder;
};

} // namespace

TEST_F(TintDial, StartsOnFiveWithItsLabelAboveAndBoxesAtTheEndsWithoutAReport)
{
    EXPECT_EQ(dial->data().size(), 21u);
    EXPECT_EQ(dial->data().front(), -100);
    EXPECT_EQ(dial->data().back(), 100);
    EXPECT_EQ(dial->selectedRow(), 15);
    EXPECT_EQ(dial->value(), 50);
    EXPECT_EQ(dial->labelText(), "5");
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_FALSE(dial->delegateEnable);
    EXPECT_EQ(dial->frame(), QRect(20, 40, 200, 25));
    EXPECT_EQ(dial->picker()->geometry().translated(dial->pos()), QRect(40, 40, 160, 25)) << "20 points inside each side";

    const QImage shown = paintedWindow(&host);
    // The black card above the dial, with white text in it.
    const MeanColor card = meanColor(shown, labelRect().adjusted(1, 1, -1, -1));
    EXPECT_LT(card.luma(), 60);
    EXPECT_GT(card.luma(), 5) << "text on the card";
    // The green box at the left, the purple one at the right, both half transparent on grey.
    const MeanColor left = meanColor(shown, QRect(22, 44, 6, 17));
    const MeanColor right = meanColor(shown, QRect(212, 44, 6, 17));
    EXPECT_GT(left.g, left.r + 40);
    EXPECT_GT(right.b, right.g + 30);
    EXPECT_NEAR(left.g, (0xFF + 60) / 2.0, 12) << "alpha 0.5";
    // White ticks 15 points apart along the wheel.
    int bright = 0;
    for (int x = 42; x < 198; ++x)
        bright += shown.pixelColor(x, 52).lightness() > 200;
    EXPECT_GE(bright, 2 * 9);
    EXPECT_LE(bright, 3 * 11);
}

TEST_F(TintDial, SelectionsInCodeTakeTheNearestRowKeepingTheLowerOnATieAndReportNothing)
{
    dial->delegateEnable = true;
    const std::pair<float, float> cases[] = {{-35, -40}, {1000, 100}, {-1000, -100}, {44, 40},
                                             {45, 40},   {46, 50},    {0, 0},        {-5, -10}};
    for (const auto& [asked, chosen] : cases) {
        dial->selectValue(asked);
        EXPECT_EQ(dial->value(), chosen) << asked;
        dial->selectValueAnimated(-asked);
        EXPECT_EQ(dial->value(), dial->data()[std::size_t(dial->nearestRow(-asked))]) << -asked;
    }
    const std::pair<float, const char*> labels[] = {{-100, "-10"}, {-90, "-9"}, {0, "0"}, {50, "5"}, {100, "10"}};
    for (const auto& [value, text] : labels) {
        dial->selectValue(value);
        EXPECT_EQ(dial->labelText(), text) << value;
    }
    // Repaints of the wheel ask for its rows again and report nothing.
    for (int i = 0; i < 3; ++i) {
        dial->picker()->repaint();
        dial->repaint();
    }
    settle();
    EXPECT_TRUE(recorder.values.empty());
}

TEST_F(TintDial, TheMinimumBoxJumpsToTheEndAndReportsOnlyOnceADragHasSwitchedReportingOn)
{
    const QImage before = paintedWindow(&host);
    click(&host, minBox());
    settle();
    EXPECT_EQ(dial->value(), -100);
    EXPECT_EQ(dial->labelText(), "-10");
    EXPECT_TRUE(recorder.values.empty()) << "reporting is off until a drag";
    EXPECT_EQ(dial->minBoxAlpha(), 1.0);
    EXPECT_EQ(dial->maxBoxAlpha(), 0.7);
    EXPECT_GT(differingPixels(before, paintedWindow(&host), labelRect(), 60), 10) << "the label shows -10";
    EXPECT_GT(meanColor(paintedWindow(&host), QRect(22, 44, 6, 17)).g, 240) << "the lit green box";

    // One drag (to the left: up a row per move after the first), then the box reports.
    dragBy(3, -6);
    settle();
    EXPECT_TRUE(dial->delegateEnable);
    EXPECT_EQ(recorder.values, (std::vector<float>{-90, -80}));
    EXPECT_EQ(dial->minBoxAlpha(), 0.5) << "a drag's end rests both boxes";
    EXPECT_EQ(dial->maxBoxAlpha(), 0.5);
    click(&host, minBox());
    EXPECT_EQ(recorder.values.back(), -100);
    click(&host, maxBox());
    settle();
    EXPECT_EQ(dial->value(), 100);
    EXPECT_EQ(dial->labelText(), "10");
    EXPECT_EQ(recorder.values.back(), 100);
    EXPECT_EQ(dial->minBoxAlpha(), 0.7);
    EXPECT_EQ(dial->maxBoxAlpha(), 1.0);
}

TEST_F(TintDial, EachMoveOfADragStepsOneRowTowardsItsSideAndLightsThatSidesBox)
{
    // To the right: down a row per move after the first, whatever the move's length.
    dragBy(4, 4, false);
    EXPECT_EQ(dial->value(), 20);
    EXPECT_EQ(recorder.values, (std::vector<float>{40, 30, 20}));
    advance(0.2);
    dial->finishAnimations();
    EXPECT_EQ(dial->minBoxAlpha(), 1.0);
    EXPECT_EQ(dial->minBoxScale(), 1.2);
    EXPECT_EQ(dial->boxAnimation(), AnimationCurve::easeInOut(0.2));
    EXPECT_EQ(dial->maxBoxAlpha(), 0.5);
    EXPECT_EQ(dial->maxBoxScale(), 1.0);
    waitForPaint();
    const QImage lit = paintedWindow(&host);
    EXPECT_GT(meanColor(lit, QRect(22, 44, 6, 17)).g, 240) << "the green box lit";
    // Grown by a fifth: it now reaches above the dial.
    EXPECT_GT(meanColor(lit, QRect(22, 39, 6, 1)).g, 150);
    // Back the other way within the same drag: the offset is still to the right, so it goes on
    // down; once the finger is left of the press it goes up.
    moveTo(&host, centre() + QPoint(4, 0));
    EXPECT_EQ(dial->value(), 10);
    moveTo(&host, centre() + QPoint(-3, 0));
    moveTo(&host, centre() + QPoint(-40, 0));
    EXPECT_EQ(dial->value(), 30);
    dial->finishAnimations();
    EXPECT_EQ(dial->maxBoxAlpha(), 1.0);
    EXPECT_EQ(dial->minBoxAlpha(), 0.5);
    release(&host, centre() + QPoint(-40, 0));
    dial->finishAnimations();
    EXPECT_EQ(dial->minBoxAlpha(), 0.5);
    EXPECT_EQ(dial->maxBoxAlpha(), 0.5);
    EXPECT_EQ(dial->maxBoxScale(), 1.0);
    EXPECT_EQ(dial->value(), 30) << "the release leaves the row";
}

TEST_F(TintDial, ADragToTheRightFromTheFirstRowStaysThereSilentlyWithTheMinimumBoxLit)
{
    click(&host, minBox());
    dragBy(1, -5); // reporting on, no step yet
    click(&host, minBox());
    recorder.values.clear();
    dragBy(5, 4, false);
    EXPECT_EQ(dial->selectedRow(), 0);
    EXPECT_TRUE(recorder.values.empty()) << "nothing new";
    dial->finishAnimations();
    EXPECT_EQ(dial->minBoxAlpha(), 1.0);
    release(&host, centre() + QPoint(20, 0));
}

TEST_F(TintDial, ADoubleTapReturnsToZeroAndAWheelNotchStepsAsAChoice)
{
    doubleClick(&host, centre());
    settle();
    EXPECT_EQ(dial->value(), 0);
    EXPECT_EQ(dial->labelText(), "0");
    EXPECT_TRUE(recorder.values.empty()) << "reporting is off";
    dial->delegateEnable = true;
    dial->selectValue(70);
    advance(1);
    doubleClick(&host, QPoint(35, 52)); // beside the wheel
    settle();
    EXPECT_EQ(dial->value(), 0);
    EXPECT_EQ(recorder.values, std::vector<float>{0});
    // A notch away from the user brings the lower row.
    wheel(&host, centre(), QPoint(0, 120));
    settle();
    EXPECT_EQ(dial->value(), -10);
    EXPECT_EQ(dial->labelText(), "-1");
    EXPECT_EQ(recorder.values.back(), -10);
}

// On the camera screen: the white-balance panel's dial steers the camera's tint.
class TintOnTheScreen : public kiplo::camera::testing::CameraScreenTest {
protected:
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
};

TEST_F(TintOnTheScreen, DraggingTheDialStepsItLightsABoxAndShiftsThePreviewsTint)
{
    show();
    runMainQueue();
    advance(0.5);
    ViewController& s = screen();
    ASSERT_TRUE(s.parts().session.cameraDevice);
    WhiteBalanceController* panel = s.whiteBalanceController();
    click(&window(), s.outlets().wbBtn->mapTo(&window(), s.outlets().wbBtn->rect().center()));
    finishSlide(s.outlets().WBPanel);
    DispatchQueue::global(QoS::userInitiated).waitIdle();
    runMainQueue();
    advance(0.5);
    TintSlider* dial = panel->tintSlider;
    EXPECT_EQ(dial->value(), 0) << "the reset's automatic balance put it on 0";
    // The open panel follows the camera's own balance as it meters.
    EXPECT_TRUE(pumpUntil([&] {
        runMainQueue();
        return std::abs(panel->temp - 5000) < 100;
    })) << panel->temp;
    // The preview's green against red and blue, once frames made after the change are shown.
    auto greenness = [&] {
        const QImage shot = s.filterView->displayedImage();
        const MeanColor m = meanColor(shot, shot.rect());
        return m.g - (m.r + m.b) / 2;
    };
    auto steady = [&] {
        double last = 1e9;
        EXPECT_TRUE(pumpUntil([&] {
            runMainQueue();
            QTest::qWait(100);
            const double now = greenness();
            const bool still = std::abs(last - now) < 0.2;
            last = now;
            return still;
        }));
        return greenness();
    };
    const QPoint centre = dial->mapTo(&window(), dial->content().center().toPoint());
    auto dragMoves = [&](int moves, int step) {
        QPoint at = centre;
        press(&window(), at);
        for (int i = 0; i <= moves; ++i)
            moveTo(&window(), at += QPoint(step, 0));
    };
    // To the left: up a position per move, the maximum box lit, each step a locked tint.
    dragMoves(3, -5);
    EXPECT_EQ(dial->value(), 30);
    EXPECT_TRUE(dial->delegateEnable);
    dial->finishAnimations();
    EXPECT_EQ(dial->maxBoxAlpha(), 1.0);
    EXPECT_EQ(dial->minBoxAlpha(), 0.5);
    release(&window(), centre + QPoint(-20, 0));
    EXPECT_EQ(panel->tint, 30);
    EXPECT_EQ(s.parts().session.cameraDevice->whiteBalanceMode(), media::WhiteBalanceMode::locked);
    const media::TemperatureAndTint locked = s.parts().session.cameraDevice->temperatureAndTintValues(s.parts().session.cameraDevice->deviceWhiteBalanceGains());
    EXPECT_NEAR(locked.tint, 30, 2);
    EXPECT_NEAR(locked.temperature, 5000, 100) << "the camera's temperature kept";
    const double green = steady();
    // All the way to the right.
    dragMoves(20, 3);
    release(&window(), centre + QPoint(63, 0));
    EXPECT_EQ(dial->value(), -100);
    EXPECT_EQ(panel->tint, -100);
    EXPECT_TRUE(pumpUntil([&] {
        runMainQueue();
        return std::abs(greenness() - green) > 6;
    })) << green << " vs " << greenness();
}
