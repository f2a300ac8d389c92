// Text rendered to images: the font's colour, the shadow, kerning and the scale.
#include "gpu/text/TextImage.h"

#include <gtest/gtest.h>

using namespace kiplo::gpu;

namespace {

struct Coverage {
    int exact = 0;   // opaque pixels of exactly the colour
    int tinted = 0;  // any visible pixel
};

// Converts to ARGB32 first so that the pixels are read in one known format. QColor::rgb() drops
// the alpha, so exact tests alpha 255 separately; without that, a half-transparent edge pixel of
// the right hue would count as solid. Each exact pixel is also tinted, and tinted ignores the
// colour argument.
Coverage coverage(const QImage& bitmap, const QColor& colour)
{
    const QImage img = bitmap.convertToFormat(QImage::Format_ARGB32);
    Coverage c;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            c.tinted += p.alpha() > 0;
            c.exact += p.alpha() == 255 && p.rgb() == colour.rgb();
        }
    return c;
}

} // namespace

TEST(TextImage, DrawsTheTextInItsColourOnTransparent)
{
    TextStyle style;
    style.fontName = "NN1050";
    style.pointSize = 24;
    style.color = QColor(200, 30, 40);
    const PlatformImage image = textImage("KIPLO 24", style);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.size().width(), image.size().height());
    const Coverage c = coverage(image.bitmap(), style.color);
    EXPECT_GT(c.exact, 20);
    // The corner lies outside the glyphs, so alpha 0 there shows that the background was not
    // filled.
    EXPECT_EQ(image.bitmap().pixelColor(0, 0).alpha(), 0);

    EXPECT_TRUE(textImage("", style).isNull());
}

TEST(TextImage, ShadowKerningAndScale)
{
    TextStyle plain;
    plain.pointSize = 20;
    plain.color = QColor(255, 255, 255);
    const QString text = "12 '24";
    const PlatformImage base = textImage(text, plain);

    TextStyle shadowed = plain;
    // With a blur of 0 the shadow keeps solid pixels of pure blue, and the (4, 4) offset moves
    // some of them out from under the white text, where exact can count them.
    shadowed.shadow = TextShadow{QColor(0, 0, 255), QPointF(4, 4), 0};
    const PlatformImage withShadow = textImage(text, shadowed);
    EXPECT_GT(coverage(withShadow.bitmap(), QColor(0, 0, 255)).exact, 10);
    EXPECT_GT(coverage(withShadow.bitmap(), plain.color).exact, 10);
    EXPECT_GT(withShadow.size().width(), base.size().width());

    // A blurred shadow spreads: more tinted pixels than the sharp one.
    TextStyle blurred = shadowed;
    blurred.shadow->blurRadius = 6;
    TextStyle shadowOnly = shadowed;
    // Transparent text leaves the shadow as the only source of visible pixels, so tinted measures
    // its spread alone.
    shadowOnly.color = Qt::transparent;
    TextStyle blurredOnly = blurred;
    blurredOnly.color = Qt::transparent;
    EXPECT_GT(coverage(textImage(text, blurredOnly).bitmap(), Qt::blue).tinted,
              coverage(textImage(text, shadowOnly).bitmap(), Qt::blue).tinted);

    // Kerning adds space after each character.
    TextStyle spaced = plain;
    spaced.kerning = 5;
    // Six characters at 5 each should add 30; the tolerance of 6 allows for one missing gap, such
    // as after the last character, plus one unit of rounding.
    EXPECT_NEAR(textSize(text, spaced).width() - textSize(text, plain).width(), 5.0 * text.size(), 5.0 + 1.0);

    // The scale multiplies pixels, not points.
    const PlatformImage sharp = textImage(text, plain, 3.0);
    EXPECT_EQ(sharp.scale(), 3.0);
    EXPECT_NEAR(sharp.size().width(), base.size().width(), 1.0);
    // Three bitmap pixels are one point at scale 3, the same slack as the size check above.
    EXPECT_NEAR(sharp.bitmap().width(), 3 * base.bitmap().width(), 3.0);
}
