#pragma once
// Shared helpers of the collage tests: photos of one colour, pixels of an export read by the
// point, and colours compared within a few levels.

#include "collage/grid/CollageValues.h"
#include "gpu/PlatformImage.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kiplo::testing {

inline gpu::PlatformImage solidPhoto(QColor color, int width = 64, int height = 48)
{
    QImage bitmap(width, height, QImage::Format_RGB32);
    bitmap.fill(color);
    return gpu::PlatformImage(bitmap);
}

// The pixel of `image` under the point `at` (points, upright).
inline QColor pixelAt(const gpu::PlatformImage& image, QPointF at)
{
    const QImage upright = image.uprightBitmap();
    const int x = int(std::floor(at.x() * image.scale())), y = int(std::floor(at.y() * image.scale()));
    if (x < 0 || y < 0 || x >= upright.width() || y >= upright.height())
        return QColor();
    return upright.pixelColor(x, y);
}

inline std::string describeColor(const QColor& c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// Whether two opaque colours are within `levels` on every channel.
inline ::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected, int levels = 2)
{
    if (actual.isValid() && std::abs(actual.red() - expected.red()) <= levels
        && std::abs(actual.green() - expected.green()) <= levels && std::abs(actual.blue() - expected.blue()) <= levels)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describeColor(actual) << " where " << describeColor(expected)
                                         << " was expected";
}

} // namespace kiplo::testing
