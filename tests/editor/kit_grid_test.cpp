// The rolling grid of the overlay panel: item effects by position, selection scrolling, taps,
// the faded ends on screen and the cached item pictures.

#include "editor/kit/VisualEffectGridScrollView.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

struct Grid {
    Published<int> selected{-1};
    std::vector<int> taps;
    std::unique_ptr<VisualEffectGridScrollView> view;

    explicit Grid(int items = 20, int selectedIndex = -1)
    {
        selected = selectedIndex;
        std::vector<GridItem> content;
        for (int i = 0; i < items; ++i)
            content.push_back({80, [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::white); }});
        view = std::make_unique<VisualEffectGridScrollView>(std::move(content), Binding<int>::of(selected),
                                                            std::vector<GridColumn>{{10, 10}, {10, 10}});
        QObject::connect(view.get(), &VisualEffectGridScrollView::itemTapped, [this](int i) { taps.push_back(i); });
    }
};

} // namespace

TEST(GridScroll, ItemsAreRestyledByTheirTop)
{
    struct Case {
        double top, hue, scale, offset, brightness, blur;
    };
    const Case cases[] = {
        {30, 3, 1, 0, 0, 0},
        {300, 30, 1, 0, 0, 0},
        {0, 0, 1 - 30 / 700.0, 24, 0.025, 0.3},
        {-70, -7, 1 - 100 / 700.0, 80, 100 / 1200.0, 1},
        {-300, -30, 1 - 330 / 700.0, 264, 0.275, 3.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const ScrollItemEffect e = VisualEffectGridScrollView::itemEffect(c.top);
        EXPECT_NEAR(e.hueDegrees, c.hue, 1e-9);
        EXPECT_NEAR(e.scale, c.scale, 1e-9);
        EXPECT_NEAR(e.offsetY, c.offset, 1e-9);
        EXPECT_NEAR(e.brightness, c.brightness, 1e-9);
        EXPECT_NEAR(e.blurRadius, c.blur, 1e-9);
        EXPECT_GE(e.opacity, 1.0); // never faded
    }
    EXPECT_NEAR(VisualEffectGridScrollView::itemEffect(-70).scale, 0.857, 1e-3);
}

TEST(GridScroll, TwoColumnsTenApartUnderThirtyPoints)
{
    Grid g;
    g.view->resize(240, 400);
    EXPECT_DOUBLE_EQ(g.view->columnWidth(), 105);
    EXPECT_EQ(g.view->contentFrame(0), QRectF(10, 30, 105, 80));
    EXPECT_EQ(g.view->contentFrame(1), QRectF(125, 30, 105, 80));
    EXPECT_EQ(g.view->contentFrame(2), QRectF(10, 110, 105, 80));
    EXPECT_DOUBLE_EQ(g.view->contentHeight(), 30 + 10 * 80);
    Grid odd(5);
    odd.view->resize(240, 400);
    EXPECT_DOUBLE_EQ(odd.view->contentHeight(), 30 + 3 * 80);
}

TEST(GridScroll, ASelectionChangeCentresTheItemAndNothingElseScrolls)
{
    Grid g(20, 9);
    ASSERT_TRUE(showWindow(g.view.get(), QSize(240, 400)));
    EXPECT_EQ(g.view->scrollOffset(), 0); // showing with a selection scrolls nothing

    for (int nowhere : {-1, 99}) {
        g.selected = nowhere;
        EXPECT_FALSE(g.view->scrollAnimation()) << nowhere;
        EXPECT_EQ(g.view->scrollTarget(), 0) << nowhere;
    }
    g.selected = 12; // row 6: its centre 30 + 6 × 80 + 40 = 550
    ASSERT_TRUE(g.view->scrollAnimation());
    EXPECT_EQ(*g.view->scrollAnimation(), AnimationCurve::spring(0.5, 1.0, 0));
    g.view->finishAnimations();
    EXPECT_DOUBLE_EQ(g.view->scrollOffset(), 550 - 200);
    EXPECT_DOUBLE_EQ(g.view->itemFrame(12).center().y(), 200);
    g.selected = 19; // the end: as far as the content goes
    g.view->finishAnimations();
    EXPECT_DOUBLE_EQ(g.view->scrollOffset(), g.view->maxScrollOffset());
    EXPECT_EQ(g.selected.value(), 19);
}

TEST(GridScroll, ATapReportsItsItemAndADragOnlyScrolls)
{
    Grid g(20, 0);
    ASSERT_TRUE(showWindow(g.view.get(), QSize(240, 400)));
    click(g.view.get(), QPoint(180, 150)); // row 1, column 2
    EXPECT_EQ(g.taps, std::vector<int>{3});
    click(g.view.get(), QPoint(120, 150)); // between the columns
    EXPECT_EQ(g.taps, std::vector<int>{3});
    drag(g.view.get(), QPoint(60, 300), QPoint(60, 140));
    EXPECT_NEAR(g.view->scrollOffset(), 160, 1);
    wheel(g.view.get(), QPoint(60, 200), QPoint(0, -120)); // a notch down scrolls 48 points
    EXPECT_NEAR(g.view->scrollOffset(), 208, 1);
    EXPECT_EQ(g.taps, std::vector<int>{3});
    EXPECT_EQ(g.selected.value(), 0);
}

TEST(GridScroll, TheGridFadesAtBothEndsAndPaintsEachItemOnce)
{
    QWidget black;
    black.setStyleSheet("background: black");
    black.setAutoFillBackground(true);
    Grid g(20);
    g.view->setParent(&black);
    g.view->setGeometry(0, 0, 240, 400);
    ASSERT_TRUE(showWindow(&black, QSize(240, 400)));
    const QImage top = paintedWindow(g.view.get());
    // Row 1 (y 30 … 110) is inside the bright band; the last rows fade out towards the bottom.
    EXPECT_GT(meanColor(top, QRect(20, 60, 80, 20)).luma(), 240);
    EXPECT_LT(meanColor(top, QRect(20, 394, 80, 6)).luma(), 40);
    EXPECT_GT(meanColor(top, QRect(20, 300, 80, 10)).luma(), meanColor(top, QRect(20, 370, 80, 10)).luma() + 30);

    const int painted = g.view->itemPaints();
    EXPECT_GT(painted, 0);
    EXPECT_LE(painted, 12); // only the items in view
    g.view->setScrollOffset(60);
    const QImage scrolled = paintedWindow(g.view.get());
    // The first row has passed the line: it is drawn smaller and further down than it lay.
    EXPECT_LT(meanColor(scrolled, QRect(10, 0, 4, 8)).luma(), 5);
    EXPECT_EQ(g.view->itemPaints(), painted + 2); // the row that came into view
    g.view->invalidateItems();
    paintedWindow(g.view.get());
    EXPECT_GT(g.view->itemPaints(), painted + 2);
}
