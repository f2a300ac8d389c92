// The editors' zoom and pan container, driven by touchpad pinches, Ctrl + wheel, drags and
// double clicks on the window, and read from what it paints.

#include "editor/kit/VRX_GestureView.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A picture: a red square in the middle of white, which counts presses held for 0.15 s. It paints
// all of itself, as the editors' pictures do (an opaque widget is left out of its parents' repaints).
class Picture : public QWidget {
public:
    int longPresses = 0;
    QTimer hold;

    Picture()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        hold.setSingleShot(true);
        hold.setInterval(150);
        QObject::connect(&hold, &QTimer::timeout, [this] { ++longPresses; });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40), Qt::red);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        hold.start();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent*) override { hold.stop(); }
};

struct Zoom {
    QWidget screen; // grey: what shows around a shrunk picture
    Picture* picture = new Picture;
    VRX_GestureView* view = new VRX_GestureView(picture, &screen);

    Zoom()
    {
        screen.setStyleSheet("background: rgb(0, 128, 0)");
        screen.setAutoFillBackground(true);
        view->setGeometry(0, 0, 300, 300);
        EXPECT_TRUE(showWindow(&screen, QSize(300, 300)));
    }
    QImage shown() { return paintedWindow(&screen); }
    // Where the red square is drawn: the centre of its red pixels, and how many there are.
    QPointF redCentre() { return redPatch(shown()).centre; }
    double redArea() { return redPatch(shown()).area; }
};

} // namespace

TEST(ZoomContainer, ASecondPinchContinuesFromTheFirst)
{
    Zoom z;
    const double restArea = z.redArea();
    pinchBy(z.view, QPoint(150, 150), 2);
    EXPECT_DOUBLE_EQ(z.view->scale(), 2);
    EXPECT_DOUBLE_EQ(z.view->state().lastScale, 2);
    pinchBy(z.view, QPoint(150, 150), 1.5);
    EXPECT_DOUBLE_EQ(z.view->scale(), 3);
    // Nine times the area, about the same centre.
    EXPECT_NEAR(z.redArea() / restArea, 9, 0.6);
    EXPECT_NEAR(z.redCentre().x(), 150, 1.5);

    // A pinch in several steps follows the fingers: 3 × 1.1 × 1.1.
    pinch(z.view, QPoint(150, 150), {0.1, 0.1});
    EXPECT_NEAR(z.view->scale(), 3 * 1.21, 1e-9);
}

TEST(ZoomContainer, CtrlWheelNotchesAreShortPinches)
{
    Zoom z;
    wheel(z.view, QPoint(150, 150), QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(z.view->scale(), 1.1, 1e-9);
    wheel(z.view, QPoint(150, 150), QPoint(0, -240), Qt::ControlModifier);
    EXPECT_NEAR(z.view->scale(), 1.1 / 1.21, 1e-9);
    wheel(z.view, QPoint(150, 150), QPoint(0, 120)); // a plain wheel is not a pinch
    EXPECT_NEAR(z.view->scale(), 1.1 / 1.21, 1e-9);
}

TEST(ZoomContainer, SmallMovesAndBadFactorsChangeNothing)
{
    Zoom z;
    pinchBy(z.view, QPoint(150, 150), 1.005);
    pinch(z.view, QPoint(150, 150), {-1});
    pinch(z.view, QPoint(150, 150), {-3});
    pinch(z.view, QPoint(150, 150), {std::numeric_limits<double>::quiet_NaN()});
    pinch(z.view, QPoint(150, 150), {std::numeric_limits<double>::infinity()});
    drag(z.view, QPoint(100, 100), QPoint(109, 100));
    EXPECT_EQ(z.view->state(), ZoomPanState{});
    EXPECT_NEAR(z.redCentre().x(), 150, 1);
    // Just past the smallest change, a pinch starts.
    pinchBy(z.view, QPoint(150, 150), 1.011);
    EXPECT_NEAR(z.view->scale(), 1.011, 1e-9);
}

TEST(ZoomContainer, ADragMovesThePictureByItsTravelAtAnyZoom)
{
    Zoom z;
    pinchBy(z.view, QPoint(150, 150), 2);
    const QPointF before = z.redCentre();
    drag(z.view, QPoint(100, 150), QPoint(200, 150));
    EXPECT_EQ(z.view->offset(), QPointF(100, 0));
    EXPECT_EQ(z.view->state().lastOffset, QPointF(100, 0));
    EXPECT_NEAR(z.redCentre().x() - before.x(), 100, 1.5);
    drag(z.view, QPoint(150, 150), QPoint(150, 120));
    EXPECT_EQ(z.view->offset(), QPointF(100, -30));
}

TEST(ZoomContainer, ADoubleClickAnywhereBringsATinyPictureBack)
{
    Zoom z;
    for (int i = 0; i < 3; ++i)
        pinchBy(z.view, QPoint(150, 150), 0.2);
    drag(z.view, QPoint(150, 150), QPoint(280, 280));
    // The picture is a speck near the corner; the screen shows around it.
    EXPECT_GT(meanColor(z.shown(), QRect(100, 100, 100, 100)).g, 100);
    doubleClick(z.view, QPoint(40, 40));
    EXPECT_EQ(z.view->state(), ZoomPanState{});
    z.view->finishAnimations();
    EXPECT_NEAR(z.redCentre().x(), 150, 1);
    EXPECT_NEAR(z.redCentre().y(), 150, 1);
    EXPECT_NEAR(z.redArea(), 40 * 40, 100);
}

TEST(ZoomContainer, TheContentsOwnLongPressStillFires)
{
    Zoom z;
    press(z.view, QPoint(150, 150));
    QTest::qWait(250);
    release(z.view, QPoint(150, 150));
    EXPECT_EQ(z.picture->longPresses, 1);
    EXPECT_EQ(z.view->state(), ZoomPanState{});
    // A drag over the content both moves the picture and reaches the content.
    drag(z.view, QPoint(150, 150), QPoint(150, 200), 4, 60);
    EXPECT_EQ(z.view->offset(), QPointF(0, 50));
}

TEST(ZoomContainer, APressOnAButtonOfTheContentIsTheButtonsAlone)
{
    Zoom z;
    auto* button = new QPushButton("Play", z.picture);
    button->setGeometry(20, 20, 60, 60);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    waitForPaint();
    const QImage before = z.shown();

    // Slid off the button: no click, the picture stays.
    drag(z.view, QPoint(50, 50), QPoint(150, 200));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(z.view->state(), ZoomPanState{});
    EXPECT_EQ(differingPixels(before, z.shown(), QRect(0, 0, 300, 300), 8), 0);
    // Two clicks on it are two clicks, not a double click of the container's; beside it, a drag
    // still moves the picture.
    pinchBy(z.view, QPoint(150, 150), 2);
    click(z.view, QPoint(50, 50));
    doubleClick(z.view, QPoint(50, 50));
    EXPECT_EQ(z.view->scale(), 2);
    EXPECT_GE(clicks, 2);
    drag(z.view, QPoint(150, 150), QPoint(150, 200));
    EXPECT_EQ(z.view->offset(), QPointF(0, 50));
}
