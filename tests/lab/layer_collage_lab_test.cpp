// kiplo-lab layer-collage in the window asked for: the collage painted in the preview, above the
// panel in a portrait window and beside it in a landscape one; a window size that is not WxH is
// bad usage.

#include "lab/LayerCollageLab.h"

#include <QImage>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

bool near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
        && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

TEST(LayerCollageLab, TheWindowTakesTheSizeAskedAndShowsTheCollage)
{
    const QString home = kiplo::testing::homeDir();
    QImage red(64, 48, QImage::Format_RGB32), blue(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(home + "/red.png"));
    ASSERT_TRUE(blue.save(home + "/blue.png"));
    struct Case {
        QStringList window; // none: the main window's default
        QSize size;
        QPoint redAt, blueAt; // in the collage, red beside blue
    };
    const Case cases[] = {
        // The preview 390 × 464 over the panel; the 4:3 collage 390 × 292 in its middle.
        {{"--window", "390x844"}, {390, 844}, {97, 232}, {292, 232}},
        // The preview 534 × 390 beside the panel; the collage 520 × 390.
        {{}, {844, 390}, {137, 195}, {397, 195}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        const QString shot = home + "/layer.png";
        EXPECT_EQ(kiplo::lab::layerCollage(QStringList{home + "/red.png", home + "/blue.png"} + c.window
                                           + QStringList{"--grab", shot}),
                  0);
        const QImage window(shot);
        ASSERT_EQ(window.size(), c.size);
        EXPECT_TRUE(near(window.pixel(c.redAt), Qt::red));
        EXPECT_TRUE(near(window.pixel(c.blueAt), Qt::blue));
    }
    for (const char* size : {"0x500", "wide", "390"})
        EXPECT_EQ(kiplo::lab::layerCollage({home + "/red.png", "--window", size}), 2) << size;
}

} // namespace
