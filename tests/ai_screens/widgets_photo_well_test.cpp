// The photo well as painted: the placeholder's texts where they belong, a photo of any shape
// filling the rounded square, the result never drawn, and a click asking for the picker.
#include "ai/screens/widgets/AiEditImagePreview.h"

#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "ai_screens_test_support.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

const QColor kRed(210, 30, 30);

// A grey ground (128) with the well at (30, 30).
struct Well {
    QWidget window;
    Published<std::optional<gpu::PlatformImage>> original;
    Published<bool> showImagePicker{false};
    AiEditImagePreview* well;

    explicit Well(std::optional<gpu::PlatformImage> photo = std::nullopt) : original(std::move(photo))
    {
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(128, 128, 128)));
        well = new AiEditImagePreview(Binding<std::optional<gpu::PlatformImage>>::of(original), std::nullopt,
                                      Binding<bool>::of(showImagePicker), &window);
        well->move(30, 30);
    }
    // The square and 20 points below it.
    QImage square() { return paintedWindow(&window).copy(30, 30, 140, 160); }
};

// White at `alpha` over the grey ground.
int overGrey(double alpha) { return int(std::lround(128 + 127 * alpha)); }

// The rows of the square's middle columns holding ink brighter than the fill, each with its
// brightest grey, gathered into runs (the symbol, "NO IMAGE", "TAP TO SELECT").
struct InkRun {
    int first = 0, last = 0, brightest = 0;
};
std::vector<InkRun> inkRuns(const QImage& image)
{
    std::vector<InkRun> runs;
    for (int y = 0; y < 140; ++y) {
        int brightest = 0;
        for (int x = 20; x < 120; ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
        if (brightest <= 150)
            continue;
        if (runs.empty() || y > runs.back().last + 1)
            runs.push_back({y, y, 0});
        runs.back().last = y;
        runs.back().brightest = std::max(runs.back().brightest, brightest);
    }
    return runs;
}

TEST(AiEditImagePreview, WithoutAPhotoItAsksForOne)
{
    Well w;
    ASSERT_TRUE(showWindow(&w.window, QSize(200, 220)));
    EXPECT_EQ(w.well->size(), QSize(140, 140));
    const QImage square = w.square();
    // The faint fill, white at 8 % at the top left to 4 % at the bottom right.
    // (The painter's gradient is exact to a level: these are the levels it paints.)
    EXPECT_NEAR(qGray(square.pixel(8, 8)), 136, 1);
    EXPECT_NEAR(qGray(square.pixel(131, 131)), 133, 1);
    // The outline (white at 30 % to 15 %, half a point) on its edge.
    EXPECT_NEAR(qGray(square.pixel(0, 100)), 143, 1);
    EXPECT_NEAR(qGray(square.pixel(100, 0)), 144, 1);
    const std::vector<InkRun> runs = inkRuns(square);
    ASSERT_EQ(runs.size(), 3u) << "symbol, NO IMAGE, TAP TO SELECT";
    // The symbol (white at 70 %) and "NO IMAGE" (60 %) centred together, 10 apart.
    EXPECT_NEAR(runs[0].brightest, overGrey(0.7), 5);
    EXPECT_NEAR(runs[1].brightest, overGrey(0.6), 6);
    // Each text as wide as its letters and their tracking (1.2 and 1), centred.
    struct Text {
        const InkRun& run;
        QFont font;
        QString text;
    };
    for (const Text& t : {Text{runs[1], style::tracked(KiploViewTheme::font(9), 1.2), QStringLiteral("NO IMAGE")},
                          Text{runs[2], style::tracked(KiploViewTheme::font(8), 1), QStringLiteral("TAP TO SELECT")}}) {
        int left = 140, right = -1;
        for (int y = t.run.first; y <= t.run.last; ++y)
            for (int x = 0; x < 140; ++x)
                if (qGray(square.pixel(x, y)) > 150) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const double advance = QFontMetricsF(t.font).horizontalAdvance(t.text) - t.font.letterSpacing();
        EXPECT_NEAR(right - left + 1, advance, 1.2) << t.text.toStdString();
        EXPECT_NEAR((left + right + 1) / 2.0, 70, 2) << t.text.toStdString();
    }
    EXPECT_NEAR((runs[0].first + runs[1].last) / 2.0, 70, 3);
    EXPECT_GE(runs[1].first - runs[0].last, 10);
    // "TAP TO SELECT" (50 %) ending 8 above the bottom (its letters sit on the line).
    EXPECT_NEAR(runs[2].brightest, overGrey(0.5), 6);
    const QFontMetricsF hint(KiploViewTheme::font(8));
    EXPECT_NEAR(runs[2].last, 140 - 8 - (hint.height() - hint.ascent()), 3);
    // The well's shadow follows what it draws: the faint placeholder casts next to none.
    EXPECT_NEAR(qGray(square.pixel(70, 141)), 128, 2);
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
        EXPECT_NEAR(qGray(square.pixel(0, 0)), 128, 12) << "the corner is rounded";
        // A shadow of black at 20 %, 4 down: the ground just under the photo darkened by a fifth.
        EXPECT_NEAR(qGray(square.pixel(70, 140)), 128 * 0.81, 4);
    }
    // The outline of white at 20 %, half a point, over a black photo.
    QImage black(50, 50, QImage::Format_RGB32);
    black.fill(Qt::black);
    Well w{gpu::PlatformImage(black)};
    ASSERT_TRUE(showWindow(&w.window, QSize(200, 220)));
    const QImage square = w.square();
    EXPECT_NEAR(qGray(square.pixel(0, 70)), 13, 1);
    EXPECT_EQ(qGray(square.pixel(2, 70)), 0);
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
