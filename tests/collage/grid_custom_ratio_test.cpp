// The custom ratio overlay: its box for each pair of numbers, the wheels writing the presenter's
// numbers as soon as they settle, APPLY and the backdrop, numbers outside the wheels, and how it
// enters, dims and leaves.

#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CustomRatioOverlay.h"
#include "platform/MainQueue.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/WheelPicker.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "collage_test_support.h"

#include <QPalette>
#include <gtest/gtest.h>

namespace kiplo {
namespace {

using namespace testing;

// The longer side is 180 and the other follows the numbers: 2:3 gives 180 × 2/3 = 120 across, 7:2
// gives 180 ÷ 3.5, about 51.4, down. Equal numbers give the full square.
TEST(CustomRatioBox, FollowsTheRatioOfItsTwoNumbers)
{
    struct Case {
        int w, h;
        double width, height;
    };
    const Case cases[] = {
        {4, 3, 180, 135}, {3, 4, 135, 180}, {5, 1, 180, 36}, {1, 5, 36, 180},
        {3, 3, 180, 180}, {2, 3, 120, 180}, {3, 2, 180, 120}, {7, 2, 180, 180.0 / 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + ":" + std::to_string(c.h));
        const QSizeF box = collage::customRatioBoxSize(c.w, c.h);
        EXPECT_NEAR(box.width(), c.width, 1e-9);
        EXPECT_NEAR(box.height(), c.height, 1e-9);
    }
    // No division by zero: a number of 0 or below gives no box.
    for (const auto& [w, h] : {std::pair{0, 3}, {3, 0}, {-2, 3}, {0, 0}})
        EXPECT_TRUE(collage::customRatioBoxSize(w, h).isEmpty());
}

// The overlay over a white window, entered, with the presenter's numbers and flag.
struct Overlay {
    // Declared first, so the manual clock is in place before the window and the overlay exist and
    // their animations run on it.
    std::shared_ptr<ManualScheduler> scheduler = useManualScheduler();
    QWidget window;
    Published<int> width{4}, height{3};
    Published<bool> shown{true};
    int applied = 0;
    // Holds the flag as onApply saw it, which is the only way to tell afterwards whether the
    // callback ran before or after the overlay was closed.
    bool shownWhenApplied = false;
    // A child of the window, which deletes it; nothing here may delete it as well.
    CustomRatioOverlay* overlay;

    explicit Overlay(int w = 4, int h = 3, QSize size = QSize(844, 390)) : width(w), height(h)
    {
        // A plain white ground makes the dimming measurable as an exact grey.
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::white));
        overlay = new CustomRatioOverlay(Binding<int>::of(width), Binding<int>::of(height), Binding<bool>::of(shown),
                                         [this] {
                                             ++applied;
                                             shownWhenApplied = shown.value();
                                         },
                                         &window);
        overlay->setGeometry(QRect(QPoint(0, 0), size));
        // A non-fatal check, because GoogleTest's ASSERT macros can't be used in a constructor.
        EXPECT_TRUE(showWindow(&window, size));
        overlay->appear();
        // One second takes the entrance past its end, so each test starts with the overlay fully
        // present.
        advance(1.0);
        waitForPaint();
    }
    QPoint centreOf(QWidget* w) const { return w->mapTo(&window, w->rect().center()); }
};

TEST(CustomRatioOverlay, ItDimsTheWholeScreenAndShowsTheBoxOfItsNumbers)
{
    Overlay o;
    EXPECT_EQ(o.overlay->presence(), 1);
    EXPECT_EQ(o.overlay->panelFrame().width(), 550);
    EXPECT_EQ(o.overlay->ratioBoxFrame().size(), QSizeF(180, 135));
    // A wheel's position is a row index counted from 0 while the numbers start at 1, so 4 sits on
    // row 3 and 3 on row 2.
    EXPECT_EQ(o.overlay->widthWheel()->position(), 3);
    EXPECT_EQ(o.overlay->heightWheel()->position(), 2);
    EXPECT_EQ(o.overlay->widthWheel()->size(), QSize(100, 240));
    // White at 255 under 60 % black leaves 255 × 0.4 = 102, the grey expected in the window's four
    // corners.
    const QImage shot = paintedWindow(&o.window);
    // The backdrop, black at 60 % over white, everywhere outside the panel and its shadow.
    for (const QPoint at : {QPoint(5, 5), QPoint(838, 5), QPoint(5, 384), QPoint(838, 384)})
        EXPECT_NEAR(qGray(shot.pixel(at)), 102, 2) << at.x() << ", " << at.y();
    // The box's stroke, white at 60 % over the dark panel, on its left edge.
    const QRectF box = o.overlay->ratioBoxFrame();
    const QPoint edge(int(std::lround(box.left())), int(box.center().y()));
    // The brightest of five pixels across the edge is taken, since rounding may put the thin
    // stroke a pixel to either side.
    int brightest = 0;
    for (int dx = -2; dx <= 2; ++dx)
        brightest = std::max(brightest, qGray(shot.pixel(edge + QPoint(dx, 0))));
    EXPECT_GT(brightest, 120);
    EXPECT_LT(qGray(shot.pixel(edge + QPoint(10, 0))), 60) << "the box is not filled";
}

TEST(CustomRatioOverlay, InAPortraitWindowThePanelKeepsInsideWithTheWheelsUnderTheBox)
{
    struct Case {
        QSize window;
        bool narrow;
    };
    // The same checks run in both windows; only the panel's width and the wheels' place under the
    // box are particular to the narrow one.
    for (const Case& c : {Case{{844, 390}, false}, Case{{390, 844}, true}}) {
        SCOPED_TRACE(c.window.width());
        Overlay o(4, 3, c.window);
        EXPECT_EQ(o.overlay->isNarrow(), c.narrow);
        const QRectF panel = o.overlay->panelFrame();
        EXPECT_TRUE(QRectF(o.window.rect()).contains(panel));
        // Widgets are mapped to window coordinates to be compared with the overlay's own frames.
        // The two agree because the overlay lies at the window's origin.
        const auto frameOf = [&](QWidget* w) { return QRectF(QRect(w->mapTo(&o.window, QPoint(0, 0)), w->size())); };
        const QRectF apply = frameOf(o.overlay->applyButton());
        const QRectF widthWheel = frameOf(o.overlay->widthWheel()), heightWheel = frameOf(o.overlay->heightWheel());
        for (const QRectF& part : {apply, widthWheel, heightWheel, o.overlay->ratioBoxFrame(), o.overlay->colonFrame()})
            EXPECT_TRUE(panel.contains(part)) << rectText(part);
        EXPECT_FALSE(widthWheel.intersects(o.overlay->ratioBoxFrame()));
        EXPECT_FALSE(widthWheel.intersects(heightWheel));
        // The wheels stand on either side of the colon in the order width, colon, height; an
        // overlap of less than a point is allowed for rounding.
        EXPECT_LT(widthWheel.right(), o.overlay->colonFrame().left() + 1);
        EXPECT_GT(heightWheel.left(), o.overlay->colonFrame().right() - 1);
        if (c.narrow) {
            EXPECT_EQ(panel.width(), 390 - 2 * CustomRatioOverlay::kNarrowMargin);
            EXPECT_GT(widthWheel.top(), o.overlay->ratioBoxFrame().bottom()) << "under the box";
        }
        // APPLY painted where it lies: its dark title on the light button.
        const QImage shot = paintedWindow(&o.window);
        // Title and button are told apart by contrast alone, without naming colours. The scan
        // stays two pixels inside the button so that its edge and the panel around it don't add
        // contrast of their own.
        int darkest = 255, lightest = 0;
        for (int y = int(apply.top()) + 2; y < int(apply.bottom()) - 2; ++y)
            for (int x = int(apply.left()) + 2; x < int(apply.right()) - 2; ++x) {
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
                lightest = std::max(lightest, qGray(shot.pixel(x, y)));
            }
        EXPECT_GT(lightest - darkest, 100) << "APPLY's title on its button";
        // Used through the window: the width wheel turned by one notch, then APPLY.
        wheel(&o.window, widthWheel.center().toPoint(), QPoint(0, -120));
        // One notch of −120 goes one row on, from 4 to 5. The number is there without advancing
        // the clock.
        EXPECT_EQ(o.width.value(), 5);
        click(&o.window, apply.center().toPoint());
        EXPECT_EQ(o.applied, 1);
        EXPECT_FALSE(o.shown.value());
    }
}

TEST(CustomRatioOverlay, AWheelWritesThePresentersNumberAsItSettlesAndTheBoxFollowsAtOnce)
{
    Overlay o;
    // Two notches towards the smaller numbers: 4 → 2.
    const QPoint at = o.centreOf(o.overlay->widthWheel());
    wheel(&o.window, at, QPoint(0, 120));
    wheel(&o.window, at, QPoint(0, 120));
    // Each notch of +120 goes one row back, 4 to 3 to 2, and only the width's number changes.
    EXPECT_EQ(o.width.value(), 2);
    EXPECT_EQ(o.height.value(), 3);
    // The box for 2:3 is 120 by 180. It is read with no clock advance after the wheel, so the box
    // follows without an animation of its own.
    EXPECT_EQ(o.overlay->ratioBoxFrame().size(), QSizeF(120, 180));
    // Turning a wheel neither applies nor closes; those are left to APPLY and the backdrop.
    EXPECT_EQ(o.applied, 0);
    EXPECT_TRUE(o.shown.value());
}

TEST(CustomRatioOverlay, ApplyCallsOnApplyOnceThenCloses)
{
    // Numbers other than the default 4 and 3, so a reset to the defaults on applying would show.
    Overlay o(5, 2);
    click(&o.window, o.centreOf(o.overlay->applyButton()));
    EXPECT_EQ(o.applied, 1);
    EXPECT_TRUE(o.shownWhenApplied) << "onApply comes first";
    EXPECT_FALSE(o.shown.value());
    EXPECT_EQ(o.width.value(), 5);
    EXPECT_EQ(o.height.value(), 2);
    // A second press while it leaves applies nothing more.
    o.overlay->applyTapped();
    // The handler was called directly, so the count stays at 1 because the overlay itself refuses
    // a second run, not because a click missed its button.
    EXPECT_EQ(o.applied, 1);
}

TEST(CustomRatioOverlay, TheBackdropClosesWithoutApplyingAndKeepsTheNumbersTurned)
{
    Overlay o;
    wheel(&o.window, o.centreOf(o.overlay->heightWheel()), QPoint(0, -120)); // 3 → 4
    EXPECT_EQ(o.height.value(), 4);
    // A click on the panel itself closes nothing.
    click(&o.window, o.overlay->panelFrame().topLeft().toPoint() + QPoint(30, 120));
    EXPECT_TRUE(o.shown.value());
    // The panel takes 550 of the window's 844 points, which leaves 147 on each side when centred,
    // so a click at 40 across falls on the backdrop.
    click(&o.window, QPoint(40, 40));
    EXPECT_FALSE(o.shown.value());
    EXPECT_EQ(o.applied, 0);
    EXPECT_EQ(o.width.value(), 4);
    // The wheels write straight to the presenter's numbers, so there is no draft to throw away and
    // the turned 4 outlives a close without APPLY.
    EXPECT_EQ(o.height.value(), 4);
}

TEST(CustomRatioOverlay, NumbersOutsideTheWheelsShowTheNearestRowAndNoneGivesNoBox)
{
    // The wheels run from 1 to 5, so one number lies above their range and the other below it.
    Overlay o(9, 0);
    EXPECT_EQ(o.overlay->widthWheel()->position(), 4) << "5, the nearest row to 9";
    EXPECT_EQ(o.overlay->heightWheel()->position(), 0) << "1, the nearest row to 0";
    // The box goes by the numbers themselves, not by the rows shown: 9:0 has no box although the
    // wheels stand at 5 and 1.
    EXPECT_TRUE(o.overlay->ratioBoxFrame().isEmpty());
    // Painting with an empty box must still work, as nothing stops the presenter from holding such
    // a number.
    EXPECT_FALSE(paintedWindow(&o.window).isNull());
    EXPECT_EQ(o.width.value(), 9) << "shown, not written";
    EXPECT_EQ(o.height.value(), 0);
    // Changed while the overlay is up: it has to follow the presenter and meet the same limits as
    // at the start.
    o.height = -3;
    EXPECT_EQ(o.overlay->heightWheel()->position(), 0);
    EXPECT_TRUE(o.overlay->ratioBoxFrame().isEmpty());
}

TEST(CustomRatioOverlay, ItFadesAndGrowsInAndOutOnTheClock)
{
    // Set up by hand rather than through Overlay, whose constructor already runs the entrance to
    // its end.
    auto scheduler = useManualScheduler();
    Published<int> w{4}, h{3};
    Published<bool> shown{true};
    QWidget window;
    auto* overlay = new CustomRatioOverlay(Binding<int>::of(w), Binding<int>::of(h), Binding<bool>::of(shown), {}, &window);
    overlay->setGeometry(0, 0, 844, 390);
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    // Showing the window isn't enough: the overlay stays at presence 0 until appear() is called.
    EXPECT_EQ(overlay->presence(), 0);
    overlay->appear();
    advance(0.05);
    EXPECT_GT(overlay->presence(), 0);
    EXPECT_LT(overlay->presence(), 1);
    advance(1.0);
    EXPECT_NEAR(overlay->presence(), 1, 1e-9);
    bool gone = false;
    // The callback writes to a local by reference, so the exit has to finish inside this test; the
    // advance of one second below sees to that.
    overlay->disappear([&] { gone = true; });
    EXPECT_TRUE(overlay->isLeaving());
    advance(0.05);
    // The callback waits for the end of the fade. An owner that removes the overlay in it would
    // otherwise cut the exit short.
    EXPECT_FALSE(gone);
    EXPECT_LT(overlay->presence(), 1);
    advance(1.0);
    EXPECT_TRUE(gone);
    EXPECT_NEAR(overlay->presence(), 0, 1e-9);
}

} // namespace
} // namespace kiplo
