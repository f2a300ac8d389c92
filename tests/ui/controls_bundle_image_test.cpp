// Bundle pictures by name in image views and image buttons: fitted and centred, drawn scaled
// about the centre, symbols in white, nothing for an unknown name, a held button dimmed.
#include "ui/controls/BundleImage.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A black ground for one child.
struct Ground : QWidget {
    Ground()
    {
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::black));
    }
};

// The box of the pixels brighter than `level`.
QRect brightBox(const QImage& image, int level = 100)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > level)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(BundleImageView, FitsThePictureCentredScalesItAndDrawsNothingForAnUnknownName)
{
    Ground ground;
    auto* view = new BundleImageView(QStringLiteral("focusImg"), &ground);
    view->setGeometry(0, 0, 200, 70);
    ASSERT_TRUE(showWindow(&ground, QSize(200, 70)));
    EXPECT_EQ(view->imageName(), "focusImg");
    // The 100 × 70 bracket fitted into 200 × 70: centred across.
    const QRect full = brightBox(paintedWindow(&ground));
    ASSERT_FALSE(full.isEmpty());
    EXPECT_NEAR(full.center().x(), 100, 2);
    EXPECT_NEAR(full.width(), 100, 6);
    view->setScale(0.5);
    const QRect half = brightBox(paintedWindow(&ground));
    EXPECT_NEAR(half.width(), full.width() / 2.0, 4);
    EXPECT_NEAR(half.center().x(), 100, 2) << "about the centre";

    view->setImage(QStringLiteral("no such picture"));
    EXPECT_TRUE(brightBox(paintedWindow(&ground)).isEmpty());
    view->setScale(1);
    view->setPicture(BundlePicture::symbol(QStringLiteral("film"), 30));
    const QRect symbol = brightBox(paintedWindow(&ground));
    EXPECT_NEAR(symbol.height(), 30, 4);
    EXPECT_NEAR(symbol.center().y(), 35, 2);
    // Without a size: 0.6 of the shorter side.
    view->setPicture(BundlePicture::symbol(QStringLiteral("film")));
    EXPECT_NEAR(brightBox(paintedWindow(&ground)).height(), 42, 4);
    // A fill behind the picture.
    view->setPicture({});
    view->setFill(QColor(0x21, 0x21, 0x21), 4);
    EXPECT_NEAR(meanColor(paintedWindow(&ground), QRect(20, 20, 160, 30)).r, 0x21, 1);
}

TEST(BundleImageButton, ShowsItsPictureInItsBoxAndDimsItWhileHeld)
{
    Ground ground;
    auto* button = new BundleImageButton(QSize(60, 38), BundlePicture::image(QStringLiteral("rightBtn_off")), &ground);
    button->setPictureSize(QSizeF(26, 26));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(showWindow(&ground, QSize(60, 38)));
    const QImage shown = paintedWindow(&ground);
    const QRect box = brightBox(shown, 60);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(QRect(17, 6, 26, 26).contains(box)) << "inside the centred 26-point box";
    const double resting = meanColor(shown, QRect(17, 6, 26, 26)).luma();
    press(&ground, QPoint(30, 19));
    EXPECT_NEAR(meanColor(paintedWindow(&ground), QRect(17, 6, 26, 26)).luma() / resting, 0.5, 0.06) << "held: at half";
    release(&ground, QPoint(30, 19));
    EXPECT_EQ(clicks, 1);
    button->setImage(QStringLiteral("rightBtn_on"));
    EXPECT_EQ(button->imageName(), "rightBtn_on");
    EXPECT_GT(differingPixels(shown, paintedWindow(&ground), QRect(0, 0, 60, 38), 30), 10) << "the lit glyph";
}
