#pragma once
// Helpers of the AI screens' tests: photos of one colour and colour checks of painted pixels.

#include "gpu/PlatformImage.h"

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace kiplo::testing {

inline gpu::PlatformImage solidPhoto(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return gpu::PlatformImage(image);
}

// Each channel of `pixel` within `tolerance` of `colour`.
inline bool near(QRgb pixel, const QColor& colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace kiplo::testing
