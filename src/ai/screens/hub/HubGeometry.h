#pragma once
// Where the hub puts its parts, in points, for a hub of a given size (W × H).

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace kiplo::ai::hub {

inline constexpr double kGridTrailingPadding = 24;    // the grid's room for the header button
inline constexpr double kFeatureTrailingPadding = 80; // a feature's room for the header button
inline constexpr double kGridPadding = 20;
inline constexpr double kGridSpacing = 15;  // between rows and between tiles
inline constexpr double kHeaderSide = 44;
inline constexpr double kHeaderTrailing = 24;
// The least room between the tiles and the header button. The 24-point trailing padding alone
// let the outer tiles of the first row run under the button.
inline constexpr double kHeaderClearance = 6;

// The tile grid: the hub less its trailing padding, widened so that no tile reaches within
// kHeaderClearance of the header button (54 points in all).
QRectF gridFrame(QSizeF hub);
// A feature's screen: the hub less its trailing padding.
QRectF featureFrame(QSizeF hub);
// The header button: 44 × 44, 24 from the trailing edge, centred vertically.
QRectF headerButtonFrame(QSizeF hub);

// The frames of `count` tiles in a grid of `grid` size: row 1 the first min(3, count) tiles, row
// 2 those from index max(count − 2, 0) to the end, the rows sharing the height inside a 20-point
// padding with 15 between them; a tile at most (width − 70) / 3 wide, each row centred. One frame
// per tile of row 1, then per tile of row 2 (with fewer than five tiles some appear twice).
struct TileFrame {
    int index; // into the features
    QRectF frame;
};
std::vector<TileFrame> tileFrames(QSizeF grid, int count);

} // namespace kiplo::ai::hub
