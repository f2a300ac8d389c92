#pragma once
// Stateless helpers shared by the screens (one shared instance, no fields).

#include <optional>

#include "gpu/PlatformImage.h"

class QWidget;

namespace kiplo {

class UtilClass {
public:
    static UtilClass& shared();

    // The main window's root screen followed through the screens it presents to the last one;
    // nullptr when there is no window or root screen.
    QWidget* topViewController() const;

    // The picture turned the right way up at its full pixel size, scale kept: an upright image
    // is returned as it is; an empty image stays empty.
    gpu::PlatformImage normalizedOrientation(const gpu::PlatformImage& image) const;
    // Rotates the stored pixels by the orientation's rotation (mirrored orientations are not
    // flipped back) into an upright image of the same scale, logging the orientation. An
    // upright image is returned as a copy; none for an empty image.
    std::optional<gpu::PlatformImage> fixOrientation(const gpu::PlatformImage& image) const;
    // The picture as shown, turned by 180 degrees, same scale, upright. Empty stays empty.
    gpu::PlatformImage rotated180(const gpu::PlatformImage& image) const;

    // Adds a blur of `style` covering `view` (see addBlurBackground).
    QWidget* addBlurBackground(QWidget* view, int style) const;

    // True for Korean, Japanese or an unknown language (logging which); false otherwise.
    bool usesKoreanOrJapanese() const;

    // Logs, family by family in ascending order, the ascending list of each family's font names
    // ("Family-Style"), one line a family: ["DejaVu Sans-Bold", "DejaVu Sans-Book"].
    void printInstalledFontNames() const;
};

// The picture redrawn the right way up: orientation up, the same size and scale (alpha kept). An
// upright or empty image is returned as it is. Used on picked photos by the depth editor and the
// gallery's photo store.
gpu::PlatformImage fixedOrientation(const gpu::PlatformImage& image);

} // namespace kiplo
