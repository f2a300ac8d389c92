// The screen's geometry: the canvas of each ratio in the canvas area, and the slots of each
// layout on the canvas (the three-cell layouts split the whole side at 0.6, unlike the export).

#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CollageRenderer.h"

#include "collage_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kiplo;
using namespace kiplo::collage;
using kiplo::testing::expectCells;

TEST(CollageScreenGeometry, TheCanvasFitsASquareFortyPointsShortOfTheAreasShorterSide)
{
    // The longer side of the canvas takes all of S = 700 - 40 = 660 and the other follows from the
    // ratio: 4:5 gives 660 × 0.8 = 528 wide, 4:3 gives 660 / (4 / 3) = 495 high, and 5:1 gives 660
    // / 5 = 132 high.
    struct Case {
        AspectRatio ratio;
        double w, h;
    };
    // A 1000 × 700 area: S = 660.
    const Case cases[] = {
        {AspectRatio::square, 660, 660},          {AspectRatio::portrait, 528, 660},
        {AspectRatio::landscape, 660, 495},       {AspectRatio::instagram, 371.25, 660},
        {AspectRatio::wide, 660, 371.25},         {AspectRatio::custom(3, 2), 660, 440},
        {AspectRatio::custom(2, 3), 440, 660},    {AspectRatio::custom(4, 3), 660, 495},
        {AspectRatio::custom(1, 1), 660, 660},    {AspectRatio::custom(5, 1), 660, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio.displayName());
        const QSizeF size = screenCanvasSize(QSizeF(1000, 700), c.ratio);
        EXPECT_NEAR(size.width(), c.w, 1e-9);
        EXPECT_NEAR(size.height(), c.h, 1e-9);
    }
    // The same canvas for the custom 4:3 as for the preset, though the two ratios differ.
    EXPECT_EQ(screenCanvasSize(QSizeF(1000, 700), AspectRatio::custom(4, 3)),
              screenCanvasSize(QSizeF(1000, 700), AspectRatio::landscape));
    EXPECT_NE(AspectRatio::custom(4, 3), AspectRatio::landscape);
    // A portrait area: its width is the shorter side.
    EXPECT_EQ(screenCanvasSize(QSizeF(390, 844), AspectRatio::wide).width(), 350);
}

TEST(CollageScreenGeometry, AnAreaTooSmallOrARatioOfNoSizeGivesNoCanvas)
{
    // Taking 40 from the shorter side leaves 0 for the first area and -10 for the second. Zero
    // counts as too small just as a negative rest does.
    for (const QSizeF area : {QSizeF(40, 700), QSizeF(700, 30), QSizeF(0, 0), QSizeF(-50, 300)}) {
        SCOPED_TRACE(kiplo::testing::rectText(QRectF(QPointF(), area)));
        for (const AspectRatio& ratio : {AspectRatio::square, AspectRatio::portrait, AspectRatio::custom(2, 3)}) {
            const QSizeF size = screenCanvasSize(area, ratio);
            // Both sides must be exactly 0. A negative size, or one side alone at 0, would carry
            // on into the placing and the slots.
            EXPECT_EQ(size.width(), 0);
            EXPECT_EQ(size.height(), 0);
        }
    }
    const double inf = std::numeric_limits<double>::infinity();
    // The quotients here are 0, infinity, -0.5, infinity and NaN. NaN fails every ordered
    // comparison, so a check written only as "ratio <= 0" would let it through.
    for (const AspectRatio& ratio : {AspectRatio::custom(0, 3), AspectRatio::custom(3, 0), AspectRatio::custom(-1, 2),
                                     AspectRatio::custom(inf, 1), AspectRatio::custom(std::nan(""), 1)})
        EXPECT_TRUE(screenCanvasSize(QSizeF(1000, 700), ratio).isEmpty()) << ratio.displayName();
}

TEST(CollageScreenGeometry, TheCanvasIsCentredOnItsAreaUnlessThatBringsItNearerTheColumnThanTheMargin)
{
    // The area's trailing 62 points hold the button column.
    struct Case {
        // column is the width of the strip at the area's trailing edge, and 0 stands for no strip.
        // size is the canvas to place, and canvas is the expected result in the same coordinates
        // as area.
        const char* name;
        QRectF area;
        double column;
        QSizeF size;
        QRectF canvas;
    };
    // The canvas is centred on the whole area first and moved only if its right edge passes the
    // area's right less the column less the margin. In 524 that limit is 524 - 62 - 20 = 442: a
    // width of 350 starts at 87 and ends at 437, and 360 ends at exactly 442, so both stay. In 704
    // the limit is 622, but a centred 602 would run from 51 to 653, so it starts at 622 - 602 =
    // 20. The vertical position is centred in each case.
    const Case cases[] = {
        {"wide area: centred on the whole", {0, 0, 524, 390}, 62, {350, 350}, {87, 20, 350, 350}},
        {"exactly the margin left", {0, 0, 524, 390}, 62, {360, 350}, {82, 20, 360, 350}},
        {"near-square area: moved left", {0, 0, 704, 768}, 62, {602, 602}, {20, 83, 602, 602}},
        {"a little too close: moved left", {0, 0, 580, 500}, 62, {460, 460}, {38, 20, 460, 460}},
        {"a short canvas", {0, 0, 960, 1000}, 62, {858, 482.625}, {20, 258.6875, 858, 482.625}},
        {"away from the origin", {100, 50, 704, 768}, 62, {602, 602}, {120, 133, 602, 602}},
        {"no column: centred", {0, 0, 390, 400}, 0, {350, 350}, {20, 25, 350, 350}},
        {"no canvas", {0, 0, 704, 768}, 62, {0, 0}, {352, 384, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF canvas = placeScreenCanvas(c.area, c.column, c.size);
        expectCells({canvas}, {c.canvas});
        // An empty canvas just sits at the centre of its area, here (352, 384), and has no edge to
        // keep clear. The small allowance is for the case that touches the limit exactly.
        if (!c.size.isEmpty()) {
            EXPECT_LE(canvas.right(), c.area.right() - c.column - kCanvasMargin + 1e-9) << "clear of the column";
        }
    }
}

TEST(CollageScreenGeometry, EachLayoutsSlotsOnTheCanvas)
{
    // 400 × 300, spacing 10.
    struct Case {
        // The order of the cells matters, because a cell's place in the list is its slot number:
        // threeRight lists the two small cells first and the large one last, and the grids run row
        // by row.
        CollageLayout layout;
        std::vector<QRectF> cells;
    };
    // Equal cells share what the gaps leave: two columns are (400 - 10) / 2 = 195 wide, four are
    // (400 - 30) / 4 = 92.5. The large cell of a three-cell layout takes 0.6 of the whole side,
    // 240 of 400 or 180 of 300. The small ones get the rest less the gap, 400 - 240 - 10 = 150 or
    // 300 - 180 - 10 = 110.
    const Case cases[] = {
        {CollageLayout::horizontal2, {{0, 0, 195, 300}, {205, 0, 195, 300}}},
        {CollageLayout::vertical2, {{0, 0, 400, 145}, {0, 155, 400, 145}}},
        {CollageLayout::threeLeft, {{0, 0, 240, 300}, {250, 0, 150, 145}, {250, 155, 150, 145}}},
        {CollageLayout::threeRight, {{0, 0, 150, 145}, {0, 155, 150, 145}, {160, 0, 240, 300}}},
        {CollageLayout::horizontal3, {{0, 0, 380.0 / 3, 300}, {380.0 / 3 + 10, 0, 380.0 / 3, 300}, {760.0 / 3 + 20, 0, 380.0 / 3, 300}}},
        {CollageLayout::vertical3, {{0, 0, 400, 280.0 / 3}, {0, 280.0 / 3 + 10, 400, 280.0 / 3}, {0, 560.0 / 3 + 20, 400, 280.0 / 3}}},
        {CollageLayout::grid2x2, {{0, 0, 195, 145}, {205, 0, 195, 145}, {0, 155, 195, 145}, {205, 155, 195, 145}}},
        {CollageLayout::horizontal4, {{0, 0, 92.5, 300}, {102.5, 0, 92.5, 300}, {205, 0, 92.5, 300}, {307.5, 0, 92.5, 300}}},
        {CollageLayout::vertical4, {{0, 0, 400, 67.5}, {0, 77.5, 400, 67.5}, {0, 155, 400, 67.5}, {0, 232.5, 400, 67.5}}},
        {CollageLayout::threeTop, {{0, 0, 400, 180}, {0, 190, 195, 110}, {205, 190, 195, 110}}},
        {CollageLayout::threeBottom, {{0, 0, 195, 110}, {205, 0, 195, 110}, {0, 120, 400, 180}}},
        {CollageLayout::grid3x3,
         {{0, 0, 380.0 / 3, 280.0 / 3},
          {380.0 / 3 + 10, 0, 380.0 / 3, 280.0 / 3},
          {760.0 / 3 + 20, 0, 380.0 / 3, 280.0 / 3},
          {0, 280.0 / 3 + 10, 380.0 / 3, 280.0 / 3},
          {380.0 / 3 + 10, 280.0 / 3 + 10, 380.0 / 3, 280.0 / 3},
          {760.0 / 3 + 20, 280.0 / 3 + 10, 380.0 / 3, 280.0 / 3},
          {0, 560.0 / 3 + 20, 380.0 / 3, 280.0 / 3},
          {380.0 / 3 + 10, 560.0 / 3 + 20, 380.0 / 3, 280.0 / 3},
          {760.0 / 3 + 20, 560.0 / 3 + 20, 380.0 / 3, 280.0 / 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout.displayName()));
        expectCells(collageScreenCells(c.layout, 400, 300, 10), c.cells);
        // slotCount() and the geometry are separate sources of the same number. If they differed,
        // a photo would have no cell or a cell no photo.
        EXPECT_EQ(int(collageScreenCells(c.layout, 400, 300, 10).size()), c.layout.slotCount());
    }
}

// The large cell is 0.6 × 300 = 180 wide on the screen but 0.6 × (300 - 10) = 174 in the export,
// so the two functions cannot stand in for each other when the spacing is not 0.
TEST(CollageScreenGeometry, TheLargeCellIsSixTenthsOfTheWholeSideNotOfTheSideLessTheGap)
{
    // 300 × 200, spacing 10: 180 × 200 and two 110 × 95.
    expectCells(collageScreenCells(CollageLayout::threeLeft, 300, 200, 10),
                {{0, 0, 180, 200}, {190, 0, 110, 95}, {190, 105, 110, 95}});
    // The export splits the side less the gap.
    EXPECT_NEAR(exportCells(CollageLayout::threeLeft, 300, 200, 10)[0].width(), 174, 1e-9);
    // 320 × 320 in three by three: 100 × 100, centres at 50, 160 and 270 on each axis.
    const std::vector<QRectF> grid = collageScreenCells(CollageLayout::grid3x3, 320, 320, 10);
    const double centres[] = {50, 160, 270};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(grid[size_t(i)].width(), 100, 1e-9);
        EXPECT_NEAR(grid[size_t(i)].height(), 100, 1e-9);
        // The index runs along the rows, so i % 3 is the column and i / 3 the row: slot 5 is in
        // column 2 and row 1, centred on (270, 160).
        EXPECT_NEAR(grid[size_t(i)].center().x(), centres[i % 3], 1e-9);
        EXPECT_NEAR(grid[size_t(i)].center().y(), centres[i / 3], 1e-9);
    }
}

TEST(CollageScreenGeometry, WithoutSpacingTheSlotsTileTheCanvasWithoutAMargin)
{
    for (const CollageLayout layout : CollageLayout::allCases()) {
        SCOPED_TRACE(std::string(layout.displayName()));
        const std::vector<QRectF> cells = collageScreenCells(layout, 300, 200, 0);
        // A default QRectF is null, and united() with a null rectangle returns the other one, so
        // the starting value adds nothing to the bounds.
        QRectF bounds;
        double area = 0;
        for (const QRectF& cell : cells) {
            bounds = bounds.united(cell);
            area += cell.width() * cell.height();
        }
        EXPECT_NEAR(bounds.left(), 0, 1e-9);
        EXPECT_NEAR(bounds.top(), 0, 1e-9);
        EXPECT_NEAR(bounds.right(), 300, 1e-9);
        EXPECT_NEAR(bounds.bottom(), 200, 1e-9);
        // The bounds alone would not notice a hole in the middle. The sum of the areas has to be
        // 60000 as well, and it would fall short with a gap and exceed that with an overlap.
        EXPECT_NEAR(area, 300 * 200, 1e-6) << "no gap, no overlap";
    }
}

TEST(CollageScreenGeometry, ACanvasSmallerThanItsGapsGivesSlotsOfNoNegativeSize)
{
    // With 12 × 8 and gaps of 10, two columns still get (12 - 10) / 2 = 1 point each, but two rows
    // would get (8 - 10) / 2 = -1. Such a side has to stop at 0.
    for (const CollageLayout layout : CollageLayout::allCases())
        for (const QRectF& cell : collageScreenCells(layout, 12, 8, 10)) {
            EXPECT_GE(cell.width(), 0) << layout.displayName();
            EXPECT_GE(cell.height(), 0) << layout.displayName();
        }
    // Four columns need 30 points of gaps: none is left for the slots.
    for (const QRectF& cell : collageScreenCells(CollageLayout::horizontal4, 12, 8, 10))
        EXPECT_EQ(cell.width(), 0);
}
