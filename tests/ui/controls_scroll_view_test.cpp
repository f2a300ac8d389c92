// The visual-effect list: each item's effects from its position, the fade at both ends, and
// scrolling the selected item to the centre.
#include "ui/controls/ImageEffects.h"
#include "ui/controls/VisualEffectScrollView.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls_test_support.h"

using namespace kiplo;

TEST(ScrollItemEffects, FromTheItemsTopEdge)
{
    struct Case {
        double top;
        ScrollItemEffect e;
    };
    // The hue is a tenth of the top in degrees. The other effects grow with the distance d above
    // the line at 30: scale 1 - d / 700, offset 0.8 d, brightness d / 1200, opacity 1 + d / 10 and
    // blur d / 100. A top of -70 gives d = 100, hence an offset of 80 and an opacity of 11.
    const Case cases[] = {
        {100, {10, 1, 0, 0, 1, 0}},                                // only the hue turns
        {30, {3, 1, 0, 0, 1, 0}},                                  // on the line: neutral
        {0, {0, 1 - 30.0 / 700, 24, 0.025, 4, 0.3}},               // 30 points above the line
        {-70, {-7, 1 - 100.0 / 700, 80, 100.0 / 1200, 11, 1.0}},   // far above
        {400, {40, 1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const ScrollItemEffect e = scrollItemEffect(c.top);
        EXPECT_NEAR(e.hueDegrees, c.e.hueDegrees, 1e-12);
        EXPECT_NEAR(e.scale, c.e.scale, 1e-12);
        EXPECT_NEAR(e.offsetY, c.e.offsetY, 1e-12);
        EXPECT_NEAR(e.brightness, c.e.brightness, 1e-12);
        EXPECT_NEAR(e.opacity, c.e.opacity, 1e-12);
        EXPECT_NEAR(e.blurRadius, c.e.blurRadius, 1e-12);
    }
    EXPECT_NEAR(scrollItemEffect(0).scale, 0.957, 0.001);
}

TEST(ScrollItemEffects, HueBrightnessAndBlurOnPixels)
{
    QImage grey(1, 1, QImage::Format_ARGB32_Premultiplied);
    grey.fill(QColor(120, 120, 120));
    // Grey has no hue to turn, so the channels must stay equal. The tolerance of 1 leaves room for
    // rounding.
    rotateHueAndBrighten(grey, 75, 0);
    const QColor g = grey.pixelColor(0, 0);
    EXPECT_NEAR(g.red(), 120, 1);
    EXPECT_NEAR(g.green(), 120, 1);
    EXPECT_NEAR(g.blue(), 120, 1);

    QImage red(1, 1, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(200, 0, 0));
    rotateHueAndBrighten(red, 120, 0);
    const QColor r = red.pixelColor(0, 0);
    EXPECT_GT(r.green(), r.red()) << "a third of a turn takes red towards green";
    EXPECT_GT(r.green(), r.blue());

    QImage dark(1, 1, QImage::Format_ARGB32_Premultiplied);
    // The pixels are premultiplied. Half brightness added to straight black is about 128, and the
    // alpha of 128 scales that to the stored 64; adding to the stored value directly would give
    // about twice as much.
    dark.fill(QColor(0, 0, 0, 128));
    rotateHueAndBrighten(dark, 0, 0.5);
    EXPECT_EQ(qRed(dark.pixel(0, 0)), 64) << "brightness is added to the straight colour";
    EXPECT_EQ(qAlpha(dark.pixel(0, 0)), 128);

    QImage dot(9, 9, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixelColor(4, 4, Qt::white);
    // The white dot loses some of its alpha to its neighbours, both sideways and downwards, so
    // both directions of the blur are checked.
    const QImage blurred = gaussianBlurred(dot, 1.0);
    EXPECT_LT(qAlpha(blurred.pixel(4, 4)), 255);
    EXPECT_GT(qAlpha(blurred.pixel(5, 4)), 0);
    EXPECT_GT(qAlpha(blurred.pixel(4, 6)), 0);
    EXPECT_EQ(gaussianBlurred(dot, 0.05), dot) << "too small to blur";
}

namespace {

struct List {
    // The view holds a binding to selection, so selection is declared first: members are destroyed
    // in reverse order, and the view goes before the value it is bound to.
    Published<int> selection;
    std::unique_ptr<VisualEffectScrollView> view;

    explicit List(int count, int selected = 0, QColor colour = Qt::white) : selection(selected)
    {
        std::vector<ScrollItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back({40, [colour](QPainter& p, const QRectF& f) { p.fillRect(f, colour); }});
        view = std::make_unique<VisualEffectScrollView>(std::move(items), 40, 4, Binding<int>::of(selection));
        view->resize(300, 200);
        view->show();
    }
};

} // namespace

TEST(VisualEffectScrollView, LaysItemsOutUnderTheTopSpacer)
{
    List l(20);
    EXPECT_EQ(l.view->contentFrame(0), QRectF(16, 54, 268, 40));
    EXPECT_EQ(l.view->contentFrame(1), QRectF(16, 102, 268, 40));
    // Items are 48 apart, 40 high with 8 between them, so twenty of them make 54 + 960 + 40 + 16 =
    // 1070. In a view 200 high this leaves 870 to scroll.
    EXPECT_DOUBLE_EQ(l.view->contentHeight(), 54 + 20 * 48 + 40 + 16);
    EXPECT_DOUBLE_EQ(l.view->maxScrollOffset(), l.view->contentHeight() - 200);
    // Item 0 starts at 54, so this offset brings its top to 0 and it gets the same 24 as the top 0
    // row of the effects table. Item 2 is 96 further down, which turns its hue by 9.6 degrees.
    l.view->setScrollOffset(54);
    EXPECT_DOUBLE_EQ(l.view->itemFrame(0).top(), 0);
    EXPECT_NEAR(l.view->itemEffect(0).offsetY, 24, 1e-12);
    EXPECT_NEAR(l.view->itemEffect(2).hueDegrees, 9.6, 1e-12);
}

TEST(VisualEffectScrollView, SelectionChangeScrollsTheItemToTheCentre)
{
    List l(20);
    EXPECT_FALSE(l.view->scrollAnimation()) << "nothing scrolls when first shown";
    l.selection.set(10);
    // Asserted because the next line dereferences the animation.
    ASSERT_TRUE(l.view->scrollAnimation());
    EXPECT_EQ(*l.view->scrollAnimation(), AnimationCurve::spring(0.5, 1.0, 0));
    l.view->finishAnimations();
    // The centre of item 10 lies at 54 + 480 + 20 = 554 in the content, so an offset of 454 brings
    // it to 100, the middle of the view.
    EXPECT_NEAR(l.view->itemFrame(10).center().y(), 100, 1e-9);

    // Centring item 19 would need an offset of 986 - 100 = 886, which is more than the 870 there
    // is, so the scroll stops at the maximum.
    l.selection.set(19); // the last one: only as far as the content goes
    l.view->finishAnimations();
    EXPECT_DOUBLE_EQ(l.view->scrollOffset(), l.view->maxScrollOffset());
}

TEST(VisualEffectScrollView, SameOrMissingIndexScrollsNothing)
{
    List l(20, 3);
    // An offset that no selection led to: if it is still 40 at the end, none of the three changes
    // moved the list.
    l.view->setScrollOffset(40);
    l.selection.set(3);
    EXPECT_FALSE(l.view->scrollAnimation());
    l.selection.set(42);
    EXPECT_FALSE(l.view->scrollAnimation());
    l.selection.set(-1);
    EXPECT_FALSE(l.view->scrollAnimation());
    EXPECT_DOUBLE_EQ(l.view->scrollOffset(), 40);
}

TEST(VisualEffectScrollView, TapsReportTheItemAndDragsScroll)
{
    List l(20);
    QSignalSpy tapped(l.view.get(), &VisualEffectScrollView::itemTapped);
    QTest::mouseClick(l.view.get(), Qt::LeftButton, Qt::NoModifier, l.view->itemFrame(2).center().toPoint());
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.at(0).at(0).toInt(), 2);
    EXPECT_EQ(l.selection.value(), 0) << "the owner decides the selection";

    // The finger goes up by 120 points and the content follows it one to one. The second drag
    // pulls down by 170, which would give -50 and is held at 0.
    kiplo::testing::drag(l.view.get(), {150, 180}, {150, 60});
    EXPECT_DOUBLE_EQ(l.view->scrollOffset(), 120);
    EXPECT_EQ(tapped.count(), 1) << "a drag is no tap";
    kiplo::testing::drag(l.view.get(), {150, 20}, {150, 190});
    EXPECT_DOUBLE_EQ(l.view->scrollOffset(), 0) << "no scrolling above the top";
}

TEST(VisualEffectScrollView, BothEndsFadeOut)
{
    List l(20);
    l.view->setScrollOffset(200);
    QImage shot(300, 200, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the alpha in the image comes from
    // what the view paints and the fade can be measured.
    l.view->render(&shot, {}, {}, QWidget::DrawChildren);
    // Offset 200 puts items under the rows checked: item 0 (rolled up) over the top rows,
    // item 5 over the middle, item 6 over row 170.
    auto alphaAt = [&](int y) { return qAlpha(shot.pixel(150, y)); };
    EXPECT_LT(alphaAt(1), 30) << "clear at the top";
    // Row 5 being a quarter of the way in makes the top fade 20 points high. At the bottom, row
    // 170 being a quarter of the way in makes it 40, from 160 to 200.
    EXPECT_NEAR(alphaAt(5), 0.25 * 255, 20) << "a quarter of the way into the top fade";
    EXPECT_GT(alphaAt(100), 240);
    EXPECT_NEAR(alphaAt(170), 0.75 * 255, 20) << "a quarter of the way into the bottom fade";
    EXPECT_LT(alphaAt(199), 15) << "clear at the bottom";
}
