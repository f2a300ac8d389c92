// The print effect base: defaults, the cache key and the nine-scale frame preparation.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/print/BasicEffectClass.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Checks what a print effect inherits when it overrides nothing, or only its name, and how a frame
// picture is fitted to a photo. The cache key is built from the class name, effect name, date and
// size, so a subclass gets its own keys without extra code. Frame preparation is judged by single
// pixels placed on either side of the border's edges.
class DatePrintFrame : public BasicEffectClass {
public:
    std::string name() const override { return "Date 01"; }
};

TEST(PrintBase, DefaultsOfTheBase)
{
    BasicEffectClass print;
    EXPECT_EQ(print.name(), "None");
    EXPECT_EQ(print.fontName(), "DS-Digital-Italic");
    EXPECT_FALSE(print.useNineScale());
    EXPECT_FALSE(print.monthFirstDate());
    EXPECT_FALSE(print.tileNineScale());
    EXPECT_EQ(print.customText(), "Nature");
    EXPECT_EQ(print.nineScaleInsets(), (BasicEffectClass::NineScaleInsets{0.1, 0.1, 0.1, 0.1}));
    const auto photo = colourfulImage(8, 8);
    EXPECT_EQ(print.apply(photo, QDateTime::currentDateTime()).identity(), photo.identity());
    // The test owns the returned button, so the smart pointer has to delete it.
    std::unique_ptr<QPushButton> button(print.makeButton());
    EXPECT_EQ(button->text(), "None");
    EXPECT_EQ(button->font().pixelSize(), 14);
}

TEST(PrintBase, CacheKeyOfClassNameDateAndWholeSize)
{
    const QDateTime day(QDate(2026, 12, 13), QTime(15, 30));
    const DatePrintFrame stamp;
    EXPECT_EQ(stamp.cacheKey(day, 4032, 3024), "DatePrintFrame_Date 01_2026.12.13_4032x3024");
    // Fractions of the size are cut off, not rounded: 3024.99 still gives 3024 and hits the same
    // cache entry.
    EXPECT_EQ(stamp.cacheKey(day, 4032.7, 3024.99), "DatePrintFrame_Date 01_2026.12.13_4032x3024");
    // Width and height keep their order, so portrait and landscape prints of one photo size do not
    // share an entry.
    EXPECT_NE(stamp.cacheKey(day, 3024, 4032), stamp.cacheKey(day, 4032, 3024));
    EXPECT_EQ(BasicEffectClass().cacheKey(day, 10, 20), "BasicEffectClass_None_2026.12.13_10x20");
}

TEST(PrintBase, NineScaleFramePreparationFitsThenStretches)
{
    // A 200 × 100 frame: a black border 10 % thick around a white inside.
    QImage frame(200, 100, QImage::Format_RGBA8888);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            frame.setPixelColor(x, y, (x < 20 || x >= 180 || y < 10 || y >= 90) ? Qt::black : Qt::white);
    const BasicEffectClass print;
    // The base insets of 0.1 apply to the fitted 400 × 200 frame, so the middle grows from 160 to
    // 360 rows while the borders keep 20 each.
    const auto out = print.prepareNineScaleFrame(gpu::PlatformImage(frame), 400, 400);
    ASSERT_EQ(out.pixelSize(), QSize(400, 400));
    // Fitted to 400 × 200 first (border 40 and 20), insets 20 top/bottom and 40 left/right,
    // which keep their size while the middle stretches to 400 high.
    const QImage img = out.uprightBitmap();
    EXPECT_EQ(img.pixelColor(10, 200), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(200, 10), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(200, 200), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(200, 395), QColor(Qt::black));
    // This pixel tells the two methods apart. The bottom border starts at row 380, so 370 is
    // white; plain stretching to 400 × 400 would make the border 40 thick and this pixel black.
    EXPECT_EQ(img.pixelColor(200, 370), QColor(Qt::white));
}

} // namespace
