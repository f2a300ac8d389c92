#pragma once
// Opens the grid of cinema looks over the top-most screen (the photo effect editor's way in).

#include "gpu/Image.h"

#include <memory>

namespace kiplo {

class Delegate_Kiplo_PhotoCinemaView;
class Kiplo_PhotoCinemaView;
class Navigator;

// The long side of the copy the grid's thumbnails are rendered from when the caller gives none.
constexpr double kCinemaThumbnailSourceSide = 720;

// Presents a new grid through `navigator` (the main one when null) on `original`, its thumbnails
// from `resized` (a copy of `original` with a long side of kCinemaThumbnailSourceSide when empty;
// a smaller photo is used as it is). Saves are shared as JPEG when `useDefaultSave`, else handed
// to `delegate`. Null (nothing presented) without a navigator or a photo.
Kiplo_PhotoCinemaView* presentPhotoCinemaView(const gpu::Image& original, std::shared_ptr<Delegate_Kiplo_PhotoCinemaView> delegate,
                                              bool useDefaultSave, const gpu::Image& resized = {},
                                              Navigator* navigator = nullptr);

} // namespace kiplo
