#pragma once
// The live look of the camera frames and the tables behind it: the screen-ratio crop, the
// recorder's height factor and the orientation of a frame taken as a photo.

#include "gpu/Image.h"

#include <optional>
#include <string>

namespace kiplo::preview {

// The part of a landscape 4:3 frame the preview keeps, as fractions of the frame: 1 (16:9)
// (0, 0.125, 1, 0.75), 2 (1:1) (0.125, 0, 0.75, 1), 3 (3:2) (0, 0.056, 1, 0.89); 0 (4:3) and
// every other value none.
std::optional<gpu::Rect> previewCrop(int screenSize);
// Recorded height = 1920 × factor: 0.5625 (16:9), 1 (1:1), two thirds (3:2), 0.75 otherwise.
double recorderHeightFactor(int screenSize);
// The EXIF orientation that turns a frame taken as a photo upright, by device orientation:
// 1 → 6, 2 → 8, 3 → 3; none for 4 and every other value.
std::optional<int> captureOrientation(int deviceOrientation);

// The selected film of the shared filter settings at its opacity (no grain), then the crop of
// `screenSize`.
gpu::Image applyLiveLook(const gpu::Image& frame, int screenSize);

// The same look (with `film`) for a view `pixelWidth` × `pixelHeight` pixels large that fills itself with
// it: the crop first, then the frame reduced to the size that fills the view (never enlarged),
// then the film, so the film works on the view's pixels and not the camera's. A crop commutes
// with the film; a reduction before it differs from one after it only at edges finer than a
// view pixel. Zero view sizes reduce nothing.
struct FilmChoice;
gpu::Image applyPreviewLook(const gpu::Image& frame, const FilmChoice& film, int screenSize, int pixelWidth,
                            int pixelHeight);

// The film of the look and its opacity, read together from the shared filter settings.
struct FilmChoice {
    std::string name;
    float opacity = 0;
    static FilmChoice current();
};
// The film at its opacity, no grain and no bloom.
gpu::Image applyFilm(const FilmChoice& film, const gpu::Image& image);

} // namespace kiplo::preview
