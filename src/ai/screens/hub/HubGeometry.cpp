/*
 * Computes rectangles from sizes and keeps no state. The arrangement follows from isTall, a square
 * hub counting as wide. Grid, feature and button frames are in the hub's coordinates, while tile
 * frames are relative to the grid, so tileFrames wants the size of gridFrame's result and the
 * matching tall flag. Widths and heights that subtract padding are held at 0 or more, so a hub too
 * small for it gives empty frames, not negative ones.
 */
#include "ai/screens/hub/HubGeometry.h"

#include <algorithm>

namespace kiplo::ai::hub {

namespace {

// The tiles keep kGridPadding inside the grid's edge.
double gridHeaderRoom() { return std::max(kGridTrailingPadding, kHeaderTrailing + kHeaderSide + kHeaderClearance - kGridPadding); }

} // namespace

bool isTall(QSizeF hub) { return hub.height() > hub.width(); }

QRectF gridFrame(QSizeF hub)
{
    const double room = gridHeaderRoom();
    if (isTall(hub))
        return QRectF(0, std::min(room, hub.height()), hub.width(), std::max(0.0, hub.height() - room));
    return QRectF(0, 0, std::max(0.0, hub.width() - room), hub.height());
}

QRectF featureFrame(QSizeF hub)
{
    if (isTall(hub))
        return QRectF(0, std::min(kFeatureTrailingPadding, hub.height()), hub.width(),
                      std::max(0.0, hub.height() - kFeatureTrailingPadding));
    return QRectF(0, 0, std::max(0.0, hub.width() - kFeatureTrailingPadding), hub.height());
}

QRectF headerButtonFrame(QSizeF hub)
{
    const double x = hub.width() - kHeaderTrailing - kHeaderSide;
    if (isTall(hub))
        return QRectF(x, kHeaderTrailing, kHeaderSide, kHeaderSide);
    return QRectF(x, (hub.height() - kHeaderSide) / 2, kHeaderSide, kHeaderSide);
}

std::vector<TileFrame> tileFrames(QSizeF grid, int count, bool tall)
{
    std::vector<TileFrame> frames;
    if (count <= 0)
        return frames;
    const double inner = std::max(0.0, grid.width() - 2 * kGridPadding);
    const auto rowHeightOf = [&](int rows) {
        return std::max(0.0, (grid.height() - 2 * kGridPadding - kGridSpacing * (rows - 1)) / rows);
    };
    const auto row = [&](int first, int last, double top, double height, double widthLimit) {
        const int n = last - first;
        // What each of n tiles could have; the limit keeps a shorter row from getting wider tiles.
        const double fitting = std::max(0.0, (inner - kGridSpacing * (n - 1)) / n);
        const double width = std::min(widthLimit, fitting);
        const double total = width * n + kGridSpacing * (n - 1);
        double x = kGridPadding + (inner - total) / 2;
        for (int i = first; i < last; ++i, x += width + kGridSpacing)
            frames.push_back({i, QRectF(x, top, width, height)});
    };
    if (tall) {
        // Rounds up: five tiles need three rows.
        const int rows = (count + 1) / 2;
        const double height = rowHeightOf(rows);
        // A lone last tile is as wide as the others.
        const double width = std::max(0.0, (inner - kGridSpacing) / 2);
        for (int r = 0; r < rows; ++r)
            row(2 * r, std::min(count, 2 * r + 2), kGridPadding + r * (height + kGridSpacing), height, width);
        return frames;
    }
    const double height = rowHeightOf(2);
    // 70 is two paddings of 20 and two gaps of 15. In a grid 820 wide the limit is 250: a row of
    // three fills the inner 780 from x 20, a row of two takes 515 and starts at 20 + (780 - 515) /
    // 2 = 152.5.
    const double widthLimit = std::max(0.0, (grid.width() - 70) / 3);
    row(0, std::min(3, count), kGridPadding, height, widthLimit);
    row(std::max(count - 2, 0), count, kGridPadding + height + kGridSpacing, height, widthLimit);
    return frames;
}

} // namespace kiplo::ai::hub
