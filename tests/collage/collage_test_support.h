#pragma once
// Shared helpers of the collage tests: photos of one colour, pixels of an export read by the
// point, colours compared within a few levels, cells compared with the ones expected, files
// written into the test's home, and the grid collage screen shown as a person uses it.

#include "collage/grid/CollageLayoutView.h"
#include "collage/grid/CollageValues.h"
#include "collage/grid/GridCollage.h"
#include "gpu/PlatformImage.h"

#include "HostilePhotos.h"
#include "PaintedWindow.h"
#include "TestSupport.h"

#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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

// Photo colours told apart easily.
inline const QColor kRed(220, 40, 40), kBlue(30, 60, 220), kGreen(40, 200, 60);

inline QString photoFile(const QString& name, QColor colour)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(colour);
    return writeHomeFile(name, encodedPhoto(image, "jpeg", 95));
}

// The screen shown in its own window at 844 × 390, as the camera's landscape window holds it.
struct Screen {
    std::vector<QString> shared;
    int closes = 0;
    std::unique_ptr<GridCollage> grid;

    explicit Screen(QSize size = QSize(844, 390))
        : grid(std::make_unique<GridCollage>([this](const QString& path) { shared.push_back(path); },
                                             [this] { ++closes; }))
    {
        EXPECT_TRUE(showWindow(grid.get(), size));
    }
    CollageViewModel& model() const { return grid->viewModel(); }
    CollageLayoutView* canvas() const { return grid->layoutView(); }
    QPoint inWindow(QWidget* w, QPointF at) const { return w->mapTo(grid.get(), at.toPoint()); }
    QPoint slotCentre(int slot) const { return inWindow(canvas(), canvas()->slotFrames()[size_t(slot)].center()); }
    QPoint centreOf(QWidget* w) const { return inWindow(w, QRectF(w->rect()).center()); }

    void clickSlot(int slot) { click(grid.get(), slotCentre(slot)); }
    // The file chosen in the open picker.
    void choose(const QString& path)
    {
        QPointer<QFileDialog> dialog = grid->picker();
        ASSERT_TRUE(dialog) << "the picker is open";
        // Typed into its file name field, as a person would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
        ASSERT_FALSE(grid->picker()) << "the picker closed";
    }
    // A click on `slot`, `path` chosen, and the wait for the pick's end.
    void pick(int slot, const QString& path)
    {
        clickSlot(slot);
        choose(path);
        ASSERT_TRUE(pumpUntil([this] { return !grid->isLoadingPick(); }));
    }
    std::optional<gpu::PlatformImage> photoIn(int slot) const
    {
        const auto items = model().collageItems.value();
        return size_t(slot) < items.size() ? items[size_t(slot)].image : std::nullopt;
    }
    bool anyLoading() const
    {
        const auto items = model().collageItems.value();
        return std::any_of(items.begin(), items.end(), [](const CollageItem& i) { return i.isLoading; });
    }
    QImage painted()
    {
        EXPECT_TRUE(pumpUntil([this] { return canvas()->displayCopiesReady(); }));
        return paintedWindow(grid.get());
    }
};

// The bounding box of the pixels painted within `levels` of one of `colours` on each channel
// (empty: none).
inline QRect paintedIn(const QImage& shot, const std::vector<QColor>& colours, int levels = 8)
{
    const QImage argb = shot.convertToFormat(QImage::Format_ARGB32);
    const auto near = [levels](QRgb pixel, const QColor& c) {
        return std::abs(qRed(pixel) - c.red()) <= levels && std::abs(qGreen(pixel) - c.green()) <= levels
            && std::abs(qBlue(pixel) - c.blue()) <= levels;
    };
    QRect box;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (std::any_of(colours.begin(), colours.end(), [&](const QColor& c) { return near(line[x], c); }))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The brightest grey inside a widget as painted.
inline int brightest(const QImage& shot, const QRect& area)
{
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, qGray(shot.pixel(x, y)));
    return most;
}

} // namespace kiplo::testing
