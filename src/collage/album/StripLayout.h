#pragma once
// The geometry the album collage makers share: the 9:16 strip of three slots stacked, and the
// screen's strip beside its grid.

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace kiplo::collage {

inline constexpr int kStripSlots = 3;
inline constexpr double kStripWidthPerHeight = 0.5625;          // 9:16
inline constexpr double kStripLeading = 20;                     // from the leading edge
inline constexpr double kStripToGrid = 10;                      // from the strip to the grid
inline constexpr double kGridTrailing = 10;                     // from the grid to the trailing edge

// The strip's height for a width: 16/9 of it.
inline double stripHeightForWidth(double width) { return width * 16.0 / 9.0; }

// Slot `index` (0 on top) of a strip of `size`: the full width, a third of the height.
inline QRect stripSlotFrame(QSize size, int index)
{
    const int top = int(std::lround(size.height() * index / double(kStripSlots)));
    const int bottom = int(std::lround(size.height() * (index + 1) / double(kStripSlots)));
    return {0, top, size.width(), bottom - top};
}

// Inside `bounds` (the safe area): the strip at the leading edge, as tall as the bounds and
// 9/16 as wide; the grid from 10 points past the strip to 10 points before the trailing edge.
inline QRectF makerStripFrame(const QRectF& bounds)
{
    return {bounds.left() + kStripLeading, bounds.top(), bounds.height() * kStripWidthPerHeight, bounds.height()};
}
inline QRectF makerGridFrame(const QRectF& bounds)
{
    const double left = makerStripFrame(bounds).right() + kStripToGrid;
    return {left, bounds.top(), std::max(0.0, bounds.right() - kGridTrailing - left), bounds.height()};
}

} // namespace kiplo::collage
