/*
 * Builds the look of camera frames out of a screen-ratio crop and a film. Both look functions
 * share the same crop and film helpers, so they keep the same part of the frame; one reads the
 * film settings itself, the other takes them from its caller. Nothing is stored here between
 * calls.
 */
#include "camera/preview/LiveLook.h"

#include "core/film/FilterSettings.h"
#include "effects/FilmProcessing.h"

#include <algorithm>

namespace kiplo::preview {

std::optional<gpu::Rect> previewCrop(int screenSize)
{
    // Case 1 keeps 0.75 of the height: 4:(3 × 0.75) is 16:9. FramePath::neededFrameSize reads
    // these fractions too, so a change also alters the requested frame size.
    switch (screenSize) {
    case 1: return gpu::Rect{0, 0.125, 1, 0.75};
    case 2: return gpu::Rect{0.125, 0, 0.75, 1};
    case 3: return gpu::Rect{0, 0.056, 1, 0.89};
    default: return std::nullopt;
    }
}

double recorderHeightFactor(int screenSize)
{
    switch (screenSize) {
    case 1: return 0.5625;
    case 2: return 1.0;
    case 3: return 2.0 / 3.0;
    default: return 0.75;
    }
}

std::optional<int> captureOrientation(int deviceOrientation)
{
    // On none, FramePath::takeFrame leaves the picture unturned.
    switch (deviceOrientation) {
    case 1: return 6;
    case 2: return 8;
    case 3: return 3;
    default: return std::nullopt;
    }
}

FilmChoice FilmChoice::current()
{
    const FilterSettings& settings = FilterSettings::shared();
    return {settings.filterName(), float(settings.filterOpacity())};
}

gpu::Image applyFilm(const FilmChoice& film, const gpu::Image& image)
{
    // No grain and no bloom: the preview never shows film grain.
    return FilmProcessing::applyFilm(film.name, image, 0, film.opacity, 0);
}

namespace {
gpu::Image cropped(const gpu::Image& image, int screenSize)
{
    const auto crop = previewCrop(screenSize);
    return crop ? image.croppedFractions(*crop) : image;
}
} // namespace

gpu::Image applyLiveLook(const gpu::Image& frame, int screenSize)
{
    return cropped(applyFilm(FilmChoice::current(), frame), screenSize);
}

gpu::Image applyPreviewLook(const gpu::Image& frame, const FilmChoice& film, int screenSize, int pixelWidth,
                            int pixelHeight)
{
    gpu::Image image = cropped(frame, screenSize);
    // An empty image would put a zero side in the divisions.
    if (pixelWidth > 0 && pixelHeight > 0 && !image.isEmpty()) {
        // The scale at which the image covers the view, as the view itself places it.
        const double s = std::max(pixelWidth / image.width(), pixelHeight / image.height());
        // A 4000 × 2250 crop in a 1000 × 500 view gives max(0.25, 0.222) = 0.25, hence 1000 ×
        // 562.5.
        if (s < 1)
            image = image.resized({image.width() * s, image.height() * s});
    }
    return applyFilm(film, image);
}

} // namespace kiplo::preview
