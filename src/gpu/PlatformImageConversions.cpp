/*
 * Carries pictures between the two image types, always as upright pixels, so the GPU side needs no
 * orientation.
 */
#include "gpu/PlatformImageConversions.h"

#include "gpu/Context.h"

#include <QImage>

namespace kiplo::gpu {

Image imageFromPlatformImage(const PlatformImage& image, bool opaque)
{
    if (image.isNull())
        return {};
    return Image::fromQImage(image.uprightBitmap(), opaque);
}

PlatformImage renderPlatformImage(const Context& context, const Image& image, double scale, std::string* error)
{
    if (image.isEmpty()) {
        if (error)
            *error = "empty image";
        return {};
    }
    QImage bitmap = context.renderQImage(image, error);
    if (bitmap.isNull())
        return {};
    // A scale that is not above zero becomes 1, because the constructor would otherwise discard
    // the rendered bitmap.
    return PlatformImage(std::move(bitmap), scale > 0 ? scale : 1.0, ImageOrientation::up);
}

} // namespace kiplo::gpu
