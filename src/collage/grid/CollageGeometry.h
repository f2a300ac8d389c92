#pragma once
// The grid collage screen's geometry as plain numbers: the canvas of a ratio in the screen's
// canvas area and the slots of a layout on that canvas, the control panel's layout thumbnails and
// ratio frames, and the custom ratio overlay's box. The screen splits its three-cell layouts at
// 0.6 of the whole side, where the export (collage::exportCells) splits the side less the
// spacing; the two are kept apart on purpose.

#include "collage/grid/CollageValues.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace kiplo::collage {

// The margin between the canvas and the canvas area's shorter side, on each side.
inline constexpr double kCanvasMargin = 20;

// The canvas of `ratio` in a canvas area of `area` points. S = min(W, H) − 40, never below 0:
// square S × S, portrait 0.8S × S, landscape S × S / (4/3), instagram 0.5625S × S, wide
// S × S / (16/9); a custom ratio r ≥ 1 gives S × S / r, below 1 rS × S. A custom ratio that is
// not a positive finite number gives the empty size.
QSizeF screenCanvasSize(QSizeF area, const AspectRatio& ratio);

// Where a canvas of `size` lies in a canvas area whose trailing `column` points hold a column of
// controls: centred on the whole area, column included, and moved towards the leading edge only
// as far as it must to stay kCanvasMargin clear of the column (of the trailing edge without one).
// A canvas sized for the area the column leaves (screenCanvasSize) thus never reaches it.
QRectF placeScreenCanvas(const QRectF& area, double column, QSizeF size);

// The slots of `layout` on a width × height canvas with `spacing` between neighbours, in slot
// order (points from the canvas's top left). Stacks share what their gaps leave; the large cell
// of the three-cell layouts is 0.6 of the whole side and its pair takes 0.4 of it less the gap.
// No slot has a negative size.
std::vector<QRectF> collageScreenCells(CollageLayout layout, double width, double height, double spacing);

// The gap between a thumbnail's cells, in points.
inline constexpr double kThumbnailGap = 2;

// The cells of `layout`'s thumbnail in a box of `size` (40 × 40 in a tile): 2 points apart,
// stacks sharing their space equally; the large cell of the three-cell layouts is 0.6 of the
// whole box (24 of 40), not of the box less the gap.
std::vector<QRectF> layoutThumbnailCells(CollageLayout layout, QSizeF size);

// The long side of a ratio button's frame, in points.
inline constexpr double kRatioFrameSide = 28;

// A ratio button's frame: a ratio r ≥ 1 gives 28 × 28 / r, below 1 28r × 28. A ratio that is not
// a positive finite number gives the empty size.
QSizeF ratioFrameSize(double ratio);

// The height of the custom ratio overlay's box, in points.
inline constexpr double kCustomRatioBoxSide = 180;

// The custom ratio overlay's box for `width` : `height`: r = width / height; r < 1 gives
// 180r × 180, else 180 × 180 / r. A number of 0 or below gives the empty size.
QSizeF customRatioBoxSize(int width, int height);

} // namespace kiplo::collage
