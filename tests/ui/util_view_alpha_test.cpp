// A view's alpha as the screens use it: 1 plain, between faded, 0 invisible and passing input on.
#include "ui/util/ViewAlpha.h"

#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "PaintedWindow.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Counts the presses that land on this widget. The override leaves the event accepted, so Qt does
// not hand a press on the child on to the parent, and one click raises just one of the two
// counters.
struct ClickCounter : QWidget {
    int clicks = 0;
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

} // namespace

TEST(ViewAlpha, FadesTheViewAndAtZeroLetsClicksThrough)
{
    ClickCounter parent;
    parent.setAutoFillBackground(true);
    QPalette black = parent.palette();
    black.setColor(QPalette::Window, Qt::black);
    parent.setPalette(black);
    auto* child = new ClickCounter;
    child->setParent(&parent);
    child->setAutoFillBackground(true);
    QPalette red = child->palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    child->setPalette(red);
    child->setGeometry(10, 10, 80, 80);
    ASSERT_TRUE(showWindow(&parent, QSize(100, 100)));
    EXPECT_EQ(alpha(child), 1.0) << "never set";

    struct Case {
        double set, stored, red;
        int childClicks, parentClicks;
    };
    // Values outside 0 to 1 are clamped (-3 to 0, 7 to 1) and NaN counts as 1. Red over the black
    // parent gives 255 * 0.5 = 127.5 for the half-faded row.
    const Case cases[] = {
        {1, 1, 255, 1, 0},
        {0.5, 0.5, 128, 1, 0},
        {0, 0, 0, 0, 1},
        {-3, 0, 0, 0, 1},
        {std::nan(""), 1, 255, 1, 0},
        {7, 1, 255, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // Both widgets serve all rows, so the counters restart here. The row order matters too:
        // NaN follows -3, which checks that the fade and the click pass-through are undone again.
        child->clicks = parent.clicks = 0;
        setAlpha(child, c.set);
        EXPECT_EQ(alpha(child), c.stored);
        EXPECT_TRUE(child->isVisible()) << "still in the widget tree";
        EXPECT_EQ(child->graphicsEffect() == nullptr, c.stored == 1) << "at 1 the view paints plainly";
        const MeanColor painted = meanColor(paintedWindow(&parent), QRect(30, 30, 40, 40));
        EXPECT_NEAR(painted.r, c.red, 3);
        click(&parent, QPoint(50, 50));
        EXPECT_EQ(child->clicks, c.childClicks);
        EXPECT_EQ(parent.clicks, c.parentClicks);
    }
}

TEST(ViewAlpha, LeavesAViewThatIgnoresInputOnItsOwnAlone)
{
    EXPECT_EQ(alpha(nullptr), 1.0);
    QWidget view;
    // Set by the view itself, so the trip to 0 and back must not clear it. On the second widget
    // setAlpha() sets the flag, and 0.4 has to take it away.
    view.setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAlpha(&view, 0);
    setAlpha(&view, 1);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    QWidget other;
    setAlpha(&other, 0);
    setAlpha(&other, 0.4);
    EXPECT_FALSE(other.testAttribute(Qt::WA_TransparentForMouseEvents));
}
