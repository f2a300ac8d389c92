#pragma once
// The overlay textures of the bundle (2048 × 1536 pictures) as small thumbnails for the editors'
// grids: decoded on workers at a reduced size and kept for the process, so a panel built again
// paints at once.

#include "gallery/grid/ThumbnailCache.h"

#include <QImage>
#include <string>

namespace kiplo {

// The process's cache of texture thumbnails (main thread; `loaded` is told as they arrive).
ThumbnailCache& textureThumbnails();

// Decodes the bundle picture `name` with its shorter side at least `side` pixels, letting the
// decoder skip detail it does not need; a null image when the bundle has no such picture.
QImage decodeBundleThumbnail(const std::string& name, int side);

} // namespace kiplo
