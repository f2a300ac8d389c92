#pragma once
// Shared helpers of the collage tests: photos of one colour, pixels of an export read by the
// point, colours compared within a few levels, cells compared with the ones expected, and files
// written into the test's home.

#include "collage/grid/CollageValues.h"
#include "gpu/PlatformImage.h"

#include "TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

inline std::string rectText(const QRectF& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", "
           + std::to_string(r.height()) + ")";
}

inline void expectCells(const std::vector<QRectF>& actual, const std::vector<QRectF>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i) + " " + rectText(actual[i]));
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9);
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9);
        EXPECT_NEAR(actual[i].width(), expected[i].width(), 1e-9);
        EXPECT_NEAR(actual[i].height(), expected[i].height(), 1e-9);
    }
}

// `bytes` written as the file `name` in the test's home; its path.
inline QString writeHomeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = homeDir() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace kiplo::testing
