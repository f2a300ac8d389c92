#pragma once
// The geometry the album collage makers share: the 9:16 strip of three slots stacked, and the
// screen's strip beside its grid, or above it in a portrait window.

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

// Where a maker's strip and grid lie in `bounds` (the safe area), and whether stacked.
struct MakerPanes {
    QRectF strip;
    QRectF grid;
    bool stacked = false;
};

// Beside: the strip at the leading edge, as tall as the bounds and 9/16 as wide; the grid from 10
// points past the strip to 10 points before the trailing edge.
inline MakerPanes besideMakerPanes(const QRectF& bounds)
{
    MakerPanes panes;
    panes.strip = {bounds.left() + kStripLeading, bounds.top(), bounds.height() * kStripWidthPerHeight, bounds.height()};
    const double left = panes.strip.right() + kStripToGrid;
    panes.grid = {left, bounds.top(), std::max(0.0, bounds.right() - kGridTrailing - left), bounds.height()};
    return panes;
}

// Stacked: the strip on top, centred between 20 points from the leading edge and 10 before the
// trailing one, half of what the gap leaves of the height (less when that is too wide); the grid
// across the same span from 10 points under the strip to the bottom.
inline MakerPanes stackedMakerPanes(const QRectF& bounds)
{
    MakerPanes panes;
    panes.stacked = true;
    const double span = std::max(0.0, bounds.width() - kStripLeading - kGridTrailing);
    const double height = std::max(0.0, std::min((bounds.height() - kStripToGrid) / 2, stripHeightForWidth(span)));
    const double width = height * kStripWidthPerHeight;
    const double left = bounds.left() + kStripLeading;
    panes.strip = {left + (span - width) / 2, bounds.top(), width, height};
    const double top = panes.strip.bottom() + kStripToGrid;
    panes.grid = {left, top, span, std::max(0.0, bounds.bottom() - top)};
    return panes;
}

// The makers' panes: beside where that leaves the narrowest side of either pane the longer, else
// stacked (a portrait window, where the strip beside would leave the grid no room or run off).
inline MakerPanes makerPanes(const QRectF& bounds)
{
    const auto narrowest = [](const MakerPanes& p) {
        return std::min({p.strip.width(), p.grid.width(), p.grid.height()});
    };
    const MakerPanes beside = besideMakerPanes(bounds);
    const MakerPanes stacked = stackedMakerPanes(bounds);
    return narrowest(stacked) > narrowest(beside) ? stacked : beside;
}

} // namespace kiplo::collage
