// The processing overlay as painted in a window: the dimmed screen, the quarter arc centred before
// and after a resize, and the fade that takes it away and calls back.
#include "capture/screens/ProcessingMotionView.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <cmath>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using kiplo::testing::meanColor;
using kiplo::testing::paintedWindow;

namespace {

// A white screen under the overlay.
std::unique_ptr<QWidget> whiteScreen()
{
    auto screen = std::make_unique<QWidget>();
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, Qt::white);
    screen->setPalette(palette);
    return screen;
}

// The painted brightness around a point of the arc's circle, `degrees` clockwise from the right.
double onCircle(const QImage& painted, QPointF centre, double degrees)
{
    const double a = degrees * M_PI / 180;
    const QPoint p(int(std::lround(centre.x() + 16 * std::cos(a))), int(std::lround(centre.y() + 16 * std::sin(a))));
    return meanColor(painted, QRect(p - QPoint(1, 1), QSize(3, 3))).luma();
}

void expectArcCentredIn(QWidget* screen, QRect area)
{
    const QImage painted = paintedWindow(screen);
    ASSERT_FALSE(painted.isNull());
    const QPointF centre = QRectF(area).center();
    // The screen dimmed to a quarter of its white, the drawn quarter of the circle bright.
    EXPECT_NEAR(meanColor(painted, QRect(area.topLeft() + QPoint(4, 4), QSize(8, 8))).luma(), 64, 6);
    for (double drawn : {15.0, 45.0, 75.0})
        EXPECT_GT(onCircle(painted, centre, drawn), 150) << drawn << "°: the arc, clockwise from the right";
    for (double undrawn : {105.0, 135.0, 225.0, 315.0, 345.0})
        EXPECT_LT(onCircle(painted, centre, undrawn), 90) << undrawn << "° lies outside the stroked quarter";
}

} // namespace

TEST(ProcessingMotionViewTest, TheArcStaysCentredWhenTheOverlayIsResized)
{
    auto screen = whiteScreen();
    auto overlay = ProcessingMotionView::make(screen.get());
    ASSERT_TRUE(kiplo::testing::showWindow(screen.get(), QSize(200, 120)));
    overlay->setGeometry(screen->rect());
    expectArcCentredIn(screen.get(), QRect(0, 0, 200, 120));
    EXPECT_EQ(overlay->spinnerContainer()->geometry(), QRect(82, 42, 36, 36));

    screen->resize(320, 240);
    overlay->setGeometry(0, 0, 320, 240);
    expectArcCentredIn(screen.get(), QRect(0, 0, 320, 240));
    EXPECT_EQ(overlay->spinnerContainer()->geometry(), QRect(142, 102, 36, 36));
}

TEST(ProcessingMotionViewTest, HideFadesTheOverlayOutRemovesItAndCallsBack)
{
    auto screen = whiteScreen();
    std::shared_ptr<ProcessingMotionView> overlay = ProcessingMotionView::make(screen.get());
    ASSERT_TRUE(kiplo::testing::showWindow(screen.get(), QSize(200, 120)));
    overlay->setGeometry(screen->rect());
    QPointer<ProcessingMotionView> watched = overlay.get();
    int completions = 0;
    overlay->hide([&] { ++completions; });
    EXPECT_EQ(completions, 0) << "not before the fade";
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return completions == 1; }));
    EXPECT_GT(meanColor(paintedWindow(screen.get()), QRect(4, 4, 8, 8)).luma(), 250) << "the screen shows again";
    // The holder lets go afterwards, as the camera screen clears its field; nothing is left.
    overlay.reset();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(completions, 1);
}
