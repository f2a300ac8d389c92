// The album grids' collection view on a real window: the flow of rows, the clamped spacings and
// sizes, and which item a click or a drag reaches.
#include "collage/album/CollectionView.h"

#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;
using collage::CollectionView;
using collage::CollectionViewCell;

namespace {

class Items : public collage::CollectionViewDataSource {
public:
    int count = 0;
    std::function<QSizeF(int)> size = [](int) { return QSizeF(100, 50); };
    std::vector<int> selected;

    int numberOfItems(CollectionView&) override { return count; }
    CollectionViewCell* cellForItem(CollectionView& view, int item) override
    {
        return view.dequeueReusableCell(QStringLiteral("cell"), item);
    }
    QSizeF sizeForItem(CollectionView&, int item) override { return size(item); }
    void didSelectItem(CollectionView&, int item) override { selected.push_back(item); }
};

class CollectionViewTest : public ::testing::Test {
protected:
    // A grid of `count` items in a 320 × 200 window, spacing 1 both ways, loaded.
    void show(int count)
    {
        items.count = count;
        view.registerCell(QStringLiteral("cell"), [] { return new CollectionViewCell; });
        view.setDataSource(&items);
        view.setMinimumLineSpacing(1);
        view.setMinimumInteritemSpacing(1);
        ASSERT_TRUE(showWindow(&view, QSize(320, 200)));
        view.reloadData();
    }

    Items items;
    CollectionView view;
};

} // namespace

// As many to a row as fit, spread over the width; an item alone in its row centred; only the
// items in view have cells.
TEST_F(CollectionViewTest, ItemsFlowInRowsSpreadOverTheWidth)
{
    show(13);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(view.frameOfItem(i), QRectF(110.0 * (i % 3), 51.0 * (i / 3), 100, 50)) << i;
    EXPECT_EQ(view.frameOfItem(12), QRectF(110, 204, 100, 50));
    EXPECT_DOUBLE_EQ(view.contentHeight(), 254);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 54);
    EXPECT_EQ(view.visibleCells().size(), 12u);
    EXPECT_EQ(view.cellForItem(12), nullptr);
    view.scrollToItem(12);
    EXPECT_EQ(view.verticalScrollBar()->value(), 54);
    ASSERT_NE(view.cellForItem(12), nullptr);
    EXPECT_EQ(view.cellForItem(12)->geometry(), QRect(110, 150, 100, 50));
    EXPECT_EQ(view.cellForItem(0), nullptr);
}

// Negative spacings count as none; an item of negative size takes no room and gets no cell.
TEST_F(CollectionViewTest, NegativeSpacingsAndSizesAreClampedToNothing)
{
    const std::vector<QSizeF> sizes = {{160, 50}, {160, 50}, {161, 50}, {-20, -20}, {161, 50}};
    items.size = [&](int item) { return sizes[std::size_t(item)]; };
    show(5);
    view.setMinimumInteritemSpacing(-5);
    view.setMinimumLineSpacing(-5);
    // Two of 160 fill 320 exactly; 161 + 161 do not fit: the second wide one alone, centred. The
    // empty one takes no width and ends its row at the trailing edge.
    EXPECT_EQ(view.frameOfItem(0), QRectF(0, 0, 160, 50));
    EXPECT_EQ(view.frameOfItem(1), QRectF(160, 0, 160, 50));
    EXPECT_EQ(view.frameOfItem(2), QRectF(0, 50, 161, 50));
    EXPECT_EQ(view.frameOfItem(3), QRectF(320, 75, 0, 0));
    EXPECT_EQ(view.frameOfItem(4), QRectF(79.5, 100, 161, 50));
    EXPECT_EQ(view.cellForItem(3), nullptr);
    EXPECT_NE(view.cellForItem(4), nullptr);
}

// A click reaches the item whose painted cell is under it (a gap reaches none), also once the
// content has scrolled; a drag scrolls and selects nothing.
TEST_F(CollectionViewTest, AClickSelectsThePaintedCellUnderIt)
{
    show(30);
    struct Hit {
        QPoint at;
        int item;
    };
    const Hit hits[] = {
        {{0, 0}, 0},      {{99, 49}, 0},   {{100, 10}, -1}, {{109, 10}, -1}, {{110, 10}, 1},
        {{319, 10}, 2},   {{50, 50}, -1},  {{50, 51}, 3},   {{209, 60}, 4},  {{210, 60}, -1},
        {{220, 100}, 5},  {{220, 101}, -1},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(view.itemAt(h.at), h.item) << h.at.x() << "," << h.at.y();

    drag(&view, QPoint(160, 150), QPoint(160, 90));
    EXPECT_EQ(view.verticalScrollBar()->value(), 60);
    EXPECT_TRUE(items.selected.empty());
    // Row 1 (51 to 101 in the content) now shows from -9 to 41.
    EXPECT_EQ(view.itemAt(QPoint(50, 0)), 3);
    EXPECT_EQ(view.itemAt(QPoint(50, 40)), 3);
    EXPECT_EQ(view.itemAt(QPoint(50, 41)), -1);
    EXPECT_EQ(view.itemAt(QPoint(50, 42)), 6);
    click(&view, QPoint(250, 30));
    click(&view, QPoint(105, 30));
    EXPECT_EQ(items.selected, std::vector<int>{5});
}
