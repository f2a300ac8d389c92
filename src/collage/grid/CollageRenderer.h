#pragma once
// The export of the grid collage: the canvas of a ratio, the cells of a layout, the photo of a
// slot drawn aspect-filled into its cell, and the whole collage rendered from a copy of the
// view model's state. Nothing here touches the view model, so a worker can render.

#include "collage/grid/CollageValues.h"
#include "gpu/PlatformImage.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace kiplo::collage {

// The long side of an exported canvas in points, and its pixels per point.
inline constexpr double kExportLongSide = 1080;
inline constexpr double kExportScale = 2.0;
// The shorter side of a slot's working copy at most, in pixels: the export's long side, so no
// cell of any export needs more of a photo.
inline constexpr int kWorkingCopyShortSide = 2160;

// The canvas of an export in points: 1080 × 1080 for square; for a ratio r ≥ 1, 1080 × 1080 / r;
// below 1, 1080 r × 1080. Not rounded. A ratio that is not a positive finite number gives a size
// no canvas can have.
QSizeF exportCanvasSize(const AspectRatio& ratio);

// The cells of `layout` on a width × height canvas with `spacing` between neighbours, in slot
// order (x, y, width, height in points from the top left; outer cells touch the edge).
std::vector<QRectF> exportCells(CollageLayout layout, double width, double height, double spacing);

// Where a picture of `imageSize` is drawn to fill `cell` with its aspect kept: wider than the
// cell, its height fits and it is centred across; otherwise its width fits and it is centred
// down. The part outside the cell is cut away.
QRectF aspectFillRect(QSizeF imageSize, const QRectF& cell);

// What an export reads of the view model, copied so that it can be rendered anywhere.
struct CollageSnapshot {
    std::vector<CollageItem> items;
    CollageLayout layout;
    AspectRatio aspectRatio;
    CollageConfiguration configuration;
};

// The collage in an opaque bitmap at scale 2: the background colour over black (the canvas has
// no alpha), then item i in cell i. None, after "❌ Failed to get graphics context", when the
// canvas cannot be made (a ratio of no usable size), or after "❌ Failed to create image from
// context" when the memory for it or its photos cannot be had. It does not ask whether any slot holds a photo. Any
// thread.
std::optional<gpu::PlatformImage> renderCollage(const CollageSnapshot& snapshot);

// Item i into cell i; items past the cells are skipped, cells past the items stay as they are.
// A photo is drawn as drawPhoto draws it, an item without one as drawPlaceholder does. The photos
// are scaled in parallel, then painted in slot order. False when a photo found no memory to be
// scaled in (and was left out).
bool drawCells(QPainter& painter, const std::vector<CollageItem>& items, const std::vector<QRectF>& cells);

// `photo` upright, aspect-filled into `cell` (points of the painter) and clipped to it. The
// photo is scaled once to the pixels it covers with area averaging, from the part of it that
// shows. A photo of no size draws nothing. False when there was no memory to scale it in.
bool drawPhoto(QPainter& painter, const gpu::PlatformImage& photo, const QRectF& cell);

// An empty slot: opaque black, stroked in white at alpha 0.1 with a 1-point line centred on the
// cell's edge.
void drawPlaceholder(QPainter& painter, const QRectF& cell);

// The working copy a slot keeps: `image` turned upright and reduced with area averaging so that
// its shorter side is at most 2160 pixels; 8-bit RGB (premultiplied alpha when it has alpha),
// same scale. A smaller photo keeps its size. The empty image gives the empty image. Any thread.
gpu::PlatformImage collagePhoto(const gpu::PlatformImage& image);

} // namespace kiplo::collage
