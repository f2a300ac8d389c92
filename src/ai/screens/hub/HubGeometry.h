#pragma once
// Where the hub puts its parts, in points, for a hub of a given size (W × H). A wide hub (a
// landscape window) keeps the header button at its trailing edge, the tiles three over two; a tall
// one (a portrait window) keeps the button in its top trailing corner, the tiles two by two
// under it, and the role of the trailing room passes to the top.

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

// Taller than wide: the tall arrangement.
bool isTall(QSizeF hub);

// The tile grid: the hub less its trailing padding (tall: its top padding), widened so that no
// tile reaches within kHeaderClearance of the header button (54 points in all).
QRectF gridFrame(QSizeF hub);
// A feature's screen: the hub less its trailing padding (tall: the same room at the top).
QRectF featureFrame(QSizeF hub);
// The header button, 44 × 44: 24 from the trailing edge, centred vertically (tall: 24 from the
// trailing edge and from the top).
QRectF headerButtonFrame(QSizeF hub);

// The frames of `count` tiles in a grid of `grid` size, one per tile of each row in order.
// Wide: row 1 the first min(3, count) tiles, row 2 those from index max(count − 2, 0) to the end,
// the rows sharing the height inside a 20-point padding with 15 between them; a tile at most
// (width − 70) / 3 wide, each row centred (with fewer than five tiles some appear twice).
// Tall: rows of two in order (the last alone when the count is odd, centred), sharing the height
// the same way; the tiles share the width inside the padding with 15 between them.
struct TileFrame {
    int index; // into the features
    QRectF frame;
};
std::vector<TileFrame> tileFrames(QSizeF grid, int count, bool tall = false);

} // namespace kiplo::ai::hub
