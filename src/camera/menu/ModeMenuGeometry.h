#pragma once
// The mode menu as numbers: its six tiles in order (title, symbol) and where the tiles, the
// separators and the close button sit in a panel of a given size (points, the panel's own
// coordinates). The grid of 3 × 2 tiles of 100 × 100, pitch 124 across and 120 down, is centred
// in the panel; the separators lie in the middle of the gaps and reach 60 points beyond the grid
// at both ends; the close button sits 16 points inside the bottom-right corner.

#include <QRectF>
#include <QSizeF>

#include <array>

namespace kiplo::menu {

enum class ModeTile { photo, video, gallery, collage, ai, focus };

struct ModeTileSpec {
    ModeTile tile;
    const char* title;
    const char* symbol;
};

inline constexpr std::array<ModeTileSpec, 6> kModeTiles{{
    {ModeTile::photo, "PHOTO", "photo.fill"},
    {ModeTile::video, "VIDEO", "video.fill"},
    {ModeTile::gallery, "GALLERY", "photo.stack.fill"},
    {ModeTile::collage, "COLLAGE", "rectangle.3.offgrid.fill"},
    {ModeTile::ai, "AI", "sparkles"},
    {ModeTile::focus, "FOCUS", "camera.aperture"},
}};

inline constexpr double kTileSide = 100;
inline constexpr double kColumnPitch = 124;
inline constexpr double kRowPitch = 120;
inline constexpr int kColumns = 3;
inline constexpr double kGridWidth = kColumnPitch * (kColumns - 1) + kTileSide;
inline constexpr double kGridHeight = kRowPitch + kTileSide;
// A separator's reach beyond the grid, and its thickness.
inline constexpr double kSeparatorOverhang = 60;
inline constexpr double kSeparatorThickness = 0.5;
inline constexpr double kCloseSide = 36;
inline constexpr double kCloseInset = 16;
// Inside a tile.
inline constexpr QRectF kIconFrame{(kTileSide - 30) * 0.5, (kTileSide - 30) * 0.5 - 12, 30, 30};
inline constexpr QRectF kTitleFrame{0, kTileSide - 32, kTileSide, 20};
inline constexpr double kTitleFontSize = 12;
// The panel fades out over this long when closed (seconds).
inline constexpr double kCloseFadeSeconds = 0.25;

struct ModeMenuGeometry {
    std::array<QRectF, 6> tiles;
    // Between columns 1 and 2, then 2 and 3.
    std::array<QRectF, 2> verticalSeparators;
    // Between the two rows.
    QRectF horizontalSeparator;
    QRectF closeButton;
};

ModeMenuGeometry modeMenuGeometry(QSizeF panel);

// Whether a panel of `panel` size holds the whole grid with the close button clear of every
// tile. The camera area of a portrait window does not (the button would lie on FOCUS); the menu
// then covers the whole screen.
bool holdsGridAndClose(QSizeF panel);

} // namespace kiplo::menu
