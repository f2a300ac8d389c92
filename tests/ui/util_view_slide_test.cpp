// A side panel's slide: its alpha and offset take their new values at once, the painting follows
// the curve, and the panel rests at its laid-out place shifted by the offset.
#include "ui/util/ViewSlide.h"

#include "ui/util/ViewAlpha.h"

#include <QWidget>

#include <memory>
#include <gtest/gtest.h>

#include "PaintedWindow.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {
// A widget of one colour.
QWidget* filled(QColor colour, QWidget* parent = nullptr)
{
    auto* view = new QWidget(parent);
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(colour));
    return view;
}
} // namespace

TEST(ViewSlide, TheAlphaChangesAtOnceWhileThePaintingFollowsToTheOffsetPlace)
{
    std::unique_ptr<QWidget> owner(filled(Qt::black));
    QWidget& ground = *owner;
    QWidget* panel = filled(Qt::white, &ground);
    panel->setGeometry(20, 10, 100, 80);
    setAlpha(panel, 0);
    ASSERT_TRUE(showWindow(&ground, QSize(200, 100)));
    EXPECT_EQ(slideOffset(panel), 0);

    // Opening: from 5 points left, to alpha 1 and its place.
    setSlideOffset(panel, -5);
    EXPECT_EQ(panel->pos(), QPoint(15, 10));
    slideView(panel, 1, 0, AnimationCurve::easeIn(0.2));
    EXPECT_EQ(alpha(panel), 1.0) << "open for whoever asks";
    EXPECT_TRUE(isSliding(panel));
    EXPECT_EQ(presentedAlpha(panel), 0.0) << "still painted as it was";
    EXPECT_LT(meanColor(paintedWindow(&ground), QRect(30, 20, 60, 60)).luma(), 10);
    finishSlide(panel);
    EXPECT_FALSE(isSliding(panel));
    EXPECT_EQ(panel->pos(), QPoint(20, 10));
    EXPECT_EQ(presentedAlpha(panel), 1.0);
    EXPECT_GT(meanColor(paintedWindow(&ground), QRect(30, 20, 60, 60)).luma(), 250);

    // Closing: alpha 0 at once (touches pass through), 5 points left once done.
    slideView(panel, 0, -5, AnimationCurve::easeOut(0.2));
    EXPECT_EQ(alpha(panel), 0.0);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(slideOffset(panel), -5);
    finishSlide(panel);
    EXPECT_EQ(panel->pos(), QPoint(15, 10));
    EXPECT_LT(meanColor(paintedWindow(&ground), QRect(30, 20, 60, 60)).luma(), 10);

    // Reopened halfway through closing: it starts from where it shows.
    slideView(panel, 1, 0, AnimationCurve::easeIn(0.2));
    slideView(panel, 0, -5, AnimationCurve::easeOut(0.2));
    slideView(panel, 1, 0, AnimationCurve::easeIn(0.2));
    finishSlide(panel);
    EXPECT_EQ(panel->pos(), QPoint(20, 10));
    EXPECT_EQ(alpha(panel), 1.0);
}
