// The photo well as painted: the placeholder's texts where they belong, a photo of any shape
// filling the rounded square, the result never drawn, and a click asking for the picker.
#include "ai/screens/widgets/AiEditImagePreview.h"

#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

const QColor kRed(210, 30, 30);

bool near(QRgb pixel, const QColor& colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// A black ground with the well at (30, 30).
struct Well {
    QWidget window;
    Published<std::optional<gpu::PlatformImage>> original;
    Published<bool> showImagePicker{false};
    AiEditImagePreview* well;

    explicit Well(std::optional<gpu::PlatformImage> photo = std::nullopt) : original(std::move(photo))
    {
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(Qt::black));
        well = new AiEditImagePreview(Binding<std::optional<gpu::PlatformImage>>::of(original), std::nullopt,
                                      Binding<bool>::of(showImagePicker), &window);
        well->move(30, 30);
    }
    QImage square() { return paintedWindow(&window).copy(30, 30, 140, 140); }
};

// Rows of `image` holding bright ink (text, symbol) inside the square's middle columns.
std::vector<int> inkRows(const QImage& image, int threshold)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 20; x < 120; ++x)
            if (qGray(image.pixel(x, y)) > threshold) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(AiEditImagePreview, WithoutAPhotoItAsksForOne)
{
    Well w;
    ASSERT_TRUE(showWindow(&w.window, QSize(200, 220)));
    EXPECT_EQ(w.well->size(), QSize(140, 140));
    const QImage square = w.square();
    // The faint gradient fill: lighter at the top left than at the bottom right.
    EXPECT_GT(qGray(square.pixel(10, 10)), qGray(square.pixel(129, 129)));
    EXPECT_LT(qGray(square.pixel(129, 129)), 20);
    const std::vector<int> rows = inkRows(square, 70);
    ASSERT_FALSE(rows.empty());
    // The symbol and "NO IMAGE" around the middle, "TAP TO SELECT" ending 8 above the bottom.
    const QFontMetricsF hint(KiploViewTheme::font(8));
    EXPECT_NEAR(rows.back(), 140 - 8 - (hint.height() - hint.ascent()), 3);
    int groups = 1;
    for (std::size_t i = 1; i < rows.size(); ++i)
        groups += rows[i] > rows[i - 1] + 1;
    EXPECT_EQ(groups, 3) << "symbol, NO IMAGE, TAP TO SELECT";
    EXPECT_LT(rows.front(), 70) << "the symbol above the middle";
    EXPECT_GT(rows.front(), 35);
}

TEST(AiEditImagePreview, APhotoOfAnyShapeFillsTheRoundedSquare)
{
    // A wide photo whose middle is red: only the middle shows. And a photo 1 × 4000.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QPainter(&wide).fillRect(150, 0, 100, 100, kRed);
    QImage thin(1, 4000, QImage::Format_RGB32);
    thin.fill(kRed);
    for (const QImage& photo : {wide, thin}) {
        SCOPED_TRACE(photo.width());
        Well w{gpu::PlatformImage(photo)};
        ASSERT_TRUE(showWindow(&w.window, QSize(200, 220)));
        const QImage square = w.square();
        // Just inside each rounded corner, and across the middle.
        for (const QPoint p : {QPoint(2, 2), QPoint(137, 2), QPoint(2, 137), QPoint(137, 137), QPoint(70, 70),
                               QPoint(1, 70), QPoint(138, 70)})
            EXPECT_TRUE(near(square.pixel(p), kRed, 40)) << p.x() << "," << p.y();
        EXPECT_LT(qGray(square.pixel(0, 0)), qGray(square.pixel(2, 2))) << "the corner is rounded";
    }
}

TEST(AiEditImagePreview, AClickAsksForThePickerAndTheResultIsNeverDrawn)
{
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(kRed);
    for (const bool withPhoto : {false, true}) {
        SCOPED_TRACE(withPhoto);
        Well w(withPhoto ? std::optional(gpu::PlatformImage(red)) : std::nullopt);
        ASSERT_TRUE(showWindow(&w.window, QSize(200, 220)));
        click(&w.window, QPoint(100, 100));
        EXPECT_TRUE(w.showImagePicker.value());
        EXPECT_EQ(w.original.value().has_value(), withPhoto) << "the well never writes the photo";
    }

    Well w{gpu::PlatformImage(red)};
    ASSERT_TRUE(showWindow(&w.window, QSize(200, 220)));
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(Qt::green);
    w.well->setResultImage(gpu::PlatformImage(green));
    w.well->update();
    EXPECT_TRUE(near(w.square().pixel(70, 70), kRed)) << "still the chosen photo";
    // A new photo chosen through the binding is drawn.
    w.original = gpu::PlatformImage(green);
    EXPECT_TRUE(near(w.square().pixel(70, 70), QColor(Qt::green)));
}

} // namespace
} // namespace kiplo
