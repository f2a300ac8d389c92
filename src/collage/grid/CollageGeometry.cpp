/*
 * Computes the canvas, slot, thumbnail and ratio frame rectangles from the arguments alone, with
 * no shared state. The two cell functions work alike: small helpers append stacks or grids to one
 * list, and each layout's case calls them in slot order. The order of the calls within a case is
 * therefore the slot numbering, and swapping two of them would move photos to other slots.
 */
#include "collage/grid/CollageGeometry.h"

#include <algorithm>
#include <cmath>

namespace kiplo::collage {

QSizeF screenCanvasSize(QSizeF area, const AspectRatio& ratio)
{
    // An area of 390 × 600 gives S = 350; one whose shorter side is 30 gives 0 rather than −10.
    const double S = std::max(0.0, std::min(area.width(), area.height()) - 2 * kCanvasMargin);
    using K = AspectRatio::Kind;
    switch (ratio.kind()) {
    case K::square: return {S, S};
    case K::portrait: return {0.8 * S, S};
    case K::landscape: return {S, S / (4.0 / 3.0)};
    case K::instagram: return {0.5625 * S, S};
    case K::wide: return {S, S / (16.0 / 9.0)};
    case K::custom: break;
    }
    // Only a custom ratio gets here. The test is written as !(r > 0) so that NaN fails it too.
    const double r = ratio.ratio();
    if (!(r > 0) || !std::isfinite(r))
        return {};
    // The longer side is S either way: with S = 350, r = 2 gives 350 × 175 and r = 0.5 gives 175 ×
    // 350.
    if (r >= 1)
        return {S, S / r};
    return {r * S, S};
}

QRectF placeScreenCanvas(const QRectF& area, double column, QSizeF size)
{
    // For an area 1000 wide from x = 0, a column of 320 and a canvas 560 wide, centred is 220 and
    // clear is 1000 − 320 − 20 − 560 = 100, so the canvas moves to 100 and ends at 660, 20 short
    // of the column. Without a column clear is 420 and the centred place wins.
    const double centred = area.center().x() - size.width() / 2;
    const double clear = area.right() - std::max(0.0, column) - kCanvasMargin - size.width();
    return {QPointF(std::min(centred, clear), area.center().y() - size.height() / 2), size};
}

std::vector<QRectF> collageScreenCells(CollageLayout layout, double W, double H, double s)
{
    using K = CollageLayout::Kind;
    // Spacing can exceed the side it divides: three columns in a width of 10 with spacing 10 would
    // each be (10 − 20) / 3 wide, and become 0 instead.
    const auto size = [](double v) { return std::max(0.0, v); };
    std::vector<QRectF> cells;
    // A stack of n slots along one side, from `at` (the other side given).
    const auto columns = [&](int n, double x0, double y0, double width, double height) {
        // Three columns in 320 with spacing 10 are 100 wide and start at 0, 110 and 220.
        const double w = size((width - (n - 1) * s) / n);
        for (int i = 0; i < n; ++i)
            cells.emplace_back(x0 + i * (w + s), y0, w, size(height));
    };
    const auto rows = [&](int n, double x0, double y0, double width, double height) {
        const double h = size((height - (n - 1) * s) / n);
        for (int i = 0; i < n; ++i)
            cells.emplace_back(x0, y0 + i * (h + s), size(width), h);
    };
    // Slot r·k + c centred at (w/2 + c(w + s), h/2 + r(h + s)).
    const auto grid = [&](int k) {
        // Slots run row by row: with k = 3, i = 5 is column 2 of row 1, counted from 0.
        const double w = size((W - (k - 1) * s) / k), h = size((H - (k - 1) * s) / k);
        for (int i = 0; i < k * k; ++i)
            cells.emplace_back((i % k) * (w + s), (i / k) * (h + s), w, h);
    };
    const double large = 0.6;
    switch (layout.kind()) {
    case K::horizontal2: columns(2, 0, 0, W, H); break;
    case K::vertical2: rows(2, 0, 0, W, H); break;
    case K::horizontal3: columns(3, 0, 0, W, H); break;
    case K::vertical3: rows(3, 0, 0, W, H); break;
    case K::horizontal4: columns(4, 0, 0, W, H); break;
    case K::vertical4: rows(4, 0, 0, W, H); break;
    case K::grid2x2: grid(2); break;
    case K::grid3x3: grid(3); break;
    case K::threeLeft:
        // The gap comes out of the pair alone. With W = 300 and s = 10 the large cell is 180 wide,
        // and the pair starts at 190 and is 120 − 10 = 110 wide, ending at 300.
        cells.emplace_back(0, 0, size(large * W), size(H));
        rows(2, large * W + s, 0, (1 - large) * W - s, H);
        break;
    case K::threeRight:
        // The pair comes first here, so the large cell is slot 2, where threeLeft has it as slot
        // 0. With W = 300 and s = 10 the pair ends at 110 and the large cell starts at 120.
        rows(2, 0, 0, (1 - large) * W - s, H);
        cells.emplace_back((1 - large) * W, 0, size(large * W), size(H));
        break;
    case K::threeTop:
        cells.emplace_back(0, 0, size(W), size(large * H));
        columns(2, 0, large * H + s, W, (1 - large) * H - s);
        break;
    case K::threeBottom:
        // As in threeRight, the pair takes slots 0 and 1 and the large cell slot 2.
        columns(2, 0, 0, W, (1 - large) * H - s);
        cells.emplace_back(0, (1 - large) * H, size(W), size(large * H));
        break;
    }
    return cells;
}

std::vector<QRectF> layoutThumbnailCells(CollageLayout layout, QSizeF box)
{
    using K = CollageLayout::Kind;
    const double W = box.width(), H = box.height(), g = kThumbnailGap;
    const auto size = [](double v) { return std::max(0.0, v); };
    std::vector<QRectF> cells;
    // A row of n cells and a column of n cells in a rectangle.
    const auto row = [&](int n, const QRectF& r) {
        // Three cells in 40 points are (40 − 4) / 3 = 12 wide, at 0, 14 and 28.
        const double w = size((r.width() - (n - 1) * g) / n);
        for (int i = 0; i < n; ++i)
            cells.emplace_back(r.x() + i * (w + g), r.y(), w, r.height());
    };
    const auto column = [&](int n, const QRectF& r) {
        const double h = size((r.height() - (n - 1) * g) / n);
        for (int i = 0; i < n; ++i)
            cells.emplace_back(r.x(), r.y() + i * (h + g), r.width(), h);
    };
    // A column of k rows of k cells.
    const auto grid = [&](int k) {
        // For k = 2 in a box of 40 the rows are 19 high and start at 0 and 21; row() then splits
        // each the same way across.
        const double h = size((H - (k - 1) * g) / k);
        for (int r = 0; r < k; ++r)
            row(k, QRectF(0, r * (h + g), W, h));
    };
    const double large = 0.6;
    switch (layout.kind()) {
    case K::horizontal2: row(2, QRectF(0, 0, W, H)); break;
    case K::vertical2: column(2, QRectF(0, 0, W, H)); break;
    case K::horizontal3: row(3, QRectF(0, 0, W, H)); break;
    case K::vertical3: column(3, QRectF(0, 0, W, H)); break;
    case K::horizontal4: row(4, QRectF(0, 0, W, H)); break;
    case K::vertical4: column(4, QRectF(0, 0, W, H)); break;
    case K::grid2x2: grid(2); break;
    case K::grid3x3: grid(3); break;
    case K::threeLeft:
        cells.emplace_back(0, 0, large * W, H);
        column(2, QRectF(large * W + g, 0, size(W - large * W - g), H));
        break;
    case K::threeRight:
        // In a box of 40 the pair is 40 − 24 − 2 = 14 wide and the large cell starts at 16, which
        // leaves the gap of 2.
        column(2, QRectF(0, 0, size(W - large * W - g), H));
        cells.emplace_back(W - large * W, 0, large * W, H);
        break;
    case K::threeTop:
        cells.emplace_back(0, 0, W, large * H);
        row(2, QRectF(0, large * H + g, W, size(H - large * H - g)));
        break;
    case K::threeBottom:
        row(2, QRectF(0, 0, W, size(H - large * H - g)));
        cells.emplace_back(0, H - large * H, W, large * H);
        break;
    }
    return cells;
}

QSizeF ratioFrameSize(double r)
{
    if (!(r > 0) || !std::isfinite(r))
        return {};
    // A ratio of 16:9 gives 28 × 15.75, one of 4:5 gives 22.4 × 28.
    if (r >= 1)
        return {kRatioFrameSide, kRatioFrameSide / r};
    return {kRatioFrameSide * r, kRatioFrameSide};
}

QSizeF customRatioBoxSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // Converted before dividing, as integer division would turn 4:5 into 0. 4:5 gives 144 × 180
    // and 16:9 gives 180 × 101.25.
    const double r = double(width) / double(height);
    if (r < 1)
        return {kCustomRatioBoxSide * r, kCustomRatioBoxSide};
    return {kCustomRatioBoxSide, kCustomRatioBoxSide / r};
}

} // namespace kiplo::collage
