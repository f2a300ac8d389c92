/*
 * Computes the menu's frames from the panel size alone and tells whether that size is large
 * enough. Nothing is clamped: in a panel smaller than the grid the origins go negative, which the
 * containment tests of holdsGridAndClose then catch.
 */
#include "camera/menu/ModeMenuGeometry.h"

namespace kiplo::menu {

ModeMenuGeometry modeMenuGeometry(QSizeF panel)
{
    // An 800 × 400 panel gives left (800 − 348) / 2 = 226 and top (400 − 220) / 2 = 90; tile 4, in
    // column 1 and row 1, then starts at (350, 210).
    const double left = (panel.width() - kGridWidth) * 0.5;
    const double top = (panel.height() - kGridHeight) * 0.5;
    ModeMenuGeometry g;
    for (std::size_t i = 0; i < g.tiles.size(); ++i) {
        const int column = int(i) % kColumns;
        const int row = int(i) / kColumns;
        g.tiles[i] = QRectF(left + kColumnPitch * column, top + kRowPitch * row, kTileSide, kTileSide);
    }
    // In the middle of the gaps: 24 points between columns, 20 between rows.
    const double columnGap = kColumnPitch - kTileSide;
    const double rowGap = kRowPitch - kTileSide;
    for (std::size_t k = 0; k < g.verticalSeparators.size(); ++k)
        g.verticalSeparators[k] = QRectF(left + kColumnPitch * double(k + 1) - columnGap / 2, top - kSeparatorOverhang,
                                         kSeparatorThickness, kGridHeight + 2 * kSeparatorOverhang);
    g.horizontalSeparator = QRectF(left - kSeparatorOverhang, top + kTileSide + rowGap / 2,
                                   kGridWidth + 2 * kSeparatorOverhang, kSeparatorThickness);
    g.closeButton = QRectF(panel.width() - kCloseSide - kCloseInset, panel.height() - kCloseSide - kCloseInset,
                           kCloseSide, kCloseSide);
    return g;
}

bool holdsGridAndClose(QSizeF panel)
{
    const ModeMenuGeometry g = modeMenuGeometry(panel);
    const QRectF whole(QPointF(0, 0), panel);
    // The first and last tiles are opposite corners of the grid, so if both fit, the others do
    // too.
    if (!whole.contains(g.tiles.front()) || !whole.contains(g.tiles.back()) || !whole.contains(g.closeButton))
        return false;
    for (const QRectF& tile : g.tiles)
        if (tile.intersects(g.closeButton))
            return false;
    return true;
}

} // namespace kiplo::menu
