// The controls gallery's gesture page, driven as a person would: Ctrl + wheel pinches the pad's
// picture, a drag moves it, a held press marks it until the release, a double click puts it back,
// and the painted buttons click; the readout and the painted window show each.
#include "lab/ControlsGallery.h"
#include "lab/GestureKitPage.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <chrono>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// Pixels of the pad's blue picture in the painted window.
int pictureArea(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.blue() > 170 && c.red() < 90;
        }
    return n;
}

} // namespace

TEST(GestureKitPage, ThePadAndTheButtonsAnswerRealInput)
{
    ControlsGallery gallery;
    auto* page = gallery.findChild<GestureKitPage*>();
    ASSERT_TRUE(page) << "the gallery shows the gesture page";
    GestureKitPage standalone;
    ASSERT_TRUE(kt::showWindow(&standalone, QSize(390, 420)));
    GesturePad* pad = standalone.pad();
    const QPoint centre = pad->rect().center();
    const int before = pictureArea(kt::paintedWindow(pad));
    EXPECT_GT(before, 5000);

    kt::wheel(pad, centre, {0, 240}, Qt::ControlModifier);
    EXPECT_NEAR(pad->scale(), 1.21, 1e-9);
    EXPECT_EQ(standalone.readout(), QStringLiteral("pinch ended at 1.21×"));
    EXPECT_NEAR(double(pictureArea(kt::paintedWindow(pad))) / before, 1.21 * 1.21, 0.1);

    kt::drag(pad, centre, centre + QPoint(40, 0));
    EXPECT_EQ(pad->offset(), QPointF(40, 0));
    EXPECT_EQ(standalone.readout(), QStringLiteral("drag ended at 40, 0"));

    // A held press: marked after half a second, unmarked by the release.
    kt::press(pad, centre);
    ASSERT_TRUE(kt::pumpUntil([&] { return pad->isMarked(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(standalone.readout().startsWith(QStringLiteral("long press at")));
    kt::release(pad, centre);
    EXPECT_FALSE(pad->isMarked());

    kt::doubleClick(pad, centre);
    EXPECT_EQ(pad->scale(), 1.0);
    EXPECT_EQ(pad->offset(), QPointF());
    EXPECT_TRUE(standalone.readout().startsWith(QStringLiteral("double tap at")));
    EXPECT_NEAR(double(pictureArea(kt::paintedWindow(pad))) / before, 1.0, 0.05);

    auto buttons = standalone.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (QAbstractButton* b : buttons) {
        kt::click(b, b->rect().center());
        EXPECT_EQ(standalone.readout(), b->accessibleName() + QStringLiteral(" clicked"));
    }
}
