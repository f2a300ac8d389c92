// The shared screen-test helper reads what the window system holds for a window, after real
// input: a change the widget never repainted stays invisible to it.

#include "PaintedWindow.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Swatch : public QWidget {
public:
    QColor colour = Qt::red;
    int clicks = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        ++clicks;
        colour = Qt::blue;
        update();
    }
};

TEST(PaintedWindow, ShowsWhatWasPaintedAfterRealInput)
{
    Swatch swatch;
    ASSERT_TRUE(kiplo::testing::showWindow(&swatch, QSize(120, 80)));
    QImage before = kiplo::testing::paintedWindow(&swatch);
    ASSERT_EQ(before.size(), QSize(120, 80));
    EXPECT_GT(kiplo::testing::meanColor(before, before.rect()).r, 250);

    kiplo::testing::click(&swatch, QPoint(60, 40));
    EXPECT_EQ(swatch.clicks, 1);
    QImage after = kiplo::testing::paintedWindow(&swatch);
    EXPECT_GT(kiplo::testing::meanColor(after, after.rect()).b, 250);
    EXPECT_EQ(kiplo::testing::differingPixels(before, after, before.rect(), 10), 120 * 80);

    // A change the widget does not repaint is not on screen, though a fresh render shows it.
    swatch.colour = Qt::green;
    QImage stale = kiplo::testing::paintedWindow(&swatch);
    EXPECT_GT(kiplo::testing::meanColor(stale, stale.rect()).b, 250);
    EXPECT_GT(kiplo::testing::meanColor(swatch.grab().toImage(), QRect(0, 0, 120, 80)).g, 120);
}

TEST(PaintedWindow, ChildWidgetsAreGrabbedInTheirOwnCoordinates)
{
    QWidget top;
    auto* child = new Swatch;
    child->setParent(&top);
    child->setGeometry(30, 20, 50, 40);
    ASSERT_TRUE(kiplo::testing::showWindow(&top, QSize(200, 100)));
    QImage image = kiplo::testing::paintedWindow(child);
    ASSERT_EQ(image.size(), QSize(50, 40));
    EXPECT_GT(kiplo::testing::meanColor(image, image.rect()).r, 250);
    kiplo::testing::drag(child, QPoint(5, 5), QPoint(45, 35));
    EXPECT_EQ(child->clicks, 1);
}

// A wheel over a child that ignores it reaches the scroll area beneath, as the window system's
// wheel does.
TEST(PaintedWindow, AWheelGoesOnToTheParentsOfWhatIgnoresIt)
{
    QScrollArea area;
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedSize(200, 1000);
    auto* label = new QLabel("under the pointer", content);
    label->setGeometry(0, 0, 200, 1000);
    area.setWidget(content);
    ASSERT_TRUE(kiplo::testing::showWindow(&area, QSize(200, 100)));
    ASSERT_EQ(area.childAt(50, 50), label);
    kiplo::testing::wheel(&area, QPoint(50, 50), QPoint(0, -120));
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

} // namespace
