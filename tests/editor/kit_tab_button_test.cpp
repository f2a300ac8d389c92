// The editors' tab buttons as painted on screen and clicked.

#include "editor/kit/VRXEffectButton.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

bool isDotRed(const QColor& c) { return c.red() > 200 && c.green() < 110 && c.blue() < 100; }

int brightPixels(const QImage& image, QRect rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qGray(image.pixel(x, y)) > 120;
    return n;
}

} // namespace

TEST(TabButton, TheDotIsRedAtItsPlaceOnlyWhileTheTabHasAnEffect)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    row.setStyleSheet("background: black");
    row.setAutoFillBackground(true);
    std::vector<VRXEffectButton*> buttons;
    for (VRXEffectCategory c : allEffectCategories()) {
        const bool dot = c == VRXEffectCategory::cinema || c == VRXEffectCategory::print;
        buttons.push_back(new VRXEffectButton(c, c == VRXEffectCategory::filter, {}, dot));
        layout->addWidget(buttons.back());
    }
    ASSERT_TRUE(showWindow(&row, QSize(80 * 7, 66)));
    for (VRXEffectButton* b : buttons) {
        SCOPED_TRACE(VRXEffectButton::title(b->effect()).toStdString());
        const QImage painted = paintedWindow(b);
        ASSERT_EQ(painted.size(), QSize(80, 66));
        EXPECT_EQ(isDotRed(painted.pixelColor(68, 12)), b->hasEffect());
        // The dot is 6 points across: 4 points off its centre is the black ground again.
        EXPECT_FALSE(isDotRed(painted.pixelColor(72, 12)));
        // The symbol and the title are drawn in white inside the frame.
        EXPECT_GT(brightPixels(painted, b->iconFrame().toRect()), 8);
        EXPECT_GT(brightPixels(painted, b->titleFrame().toRect()), 15);
    }
    buttons[2]->setHasEffect(true);
    EXPECT_TRUE(isDotRed(paintedWindow(buttons[2]).pixelColor(68, 12)));
}

TEST(TabButton, SelectionChangesOnlyTheWeights)
{
    QWidget pair;
    VRXEffectButton plain(VRXEffectCategory::overlay, false, {}, true, &pair);
    VRXEffectButton chosen(VRXEffectCategory::overlay, true, {}, true, &pair);
    EXPECT_EQ(plain.size(), chosen.size());
    EXPECT_EQ(plain.size(), QSize(80, 66));
    EXPECT_EQ(plain.iconFrame(), chosen.iconFrame());
    EXPECT_EQ(plain.titleFrame(), chosen.titleFrame());
    chosen.move(80, 0);
    pair.setStyleSheet("background: black");
    pair.setAutoFillBackground(true);
    ASSERT_TRUE(showWindow(&pair, QSize(160, 66)));
    const QImage a = paintedWindow(&plain), b = paintedWindow(&chosen);
    // The same colours: the outline, the dot, and white strokes on black, only thicker.
    EXPECT_EQ(a.pixelColor(40, 0), b.pixelColor(40, 0));
    EXPECT_EQ(a.pixelColor(68, 12), b.pixelColor(68, 12));
    const MeanColor icon = meanColor(b, chosen.iconFrame().toRect());
    EXPECT_NEAR(icon.r, icon.g, 1);
    EXPECT_NEAR(icon.g, icon.b, 1);
    EXPECT_GE(icon.luma(), meanColor(a, plain.iconFrame().toRect()).luma());
}

TEST(TabButton, TheWholeFrameTakesOneClick)
{
    int taps = 0;
    VRXEffectButton button(VRXEffectCategory::edit, false, [&] { ++taps; }, false);
    ASSERT_TRUE(showWindow(&button));
    const QRectF icon = button.iconFrame(), title = button.titleFrame();
    // Between the icon and the title, and in a corner far from both.
    click(&button, QPoint(40, int((icon.bottom() + title.top()) / 2)));
    EXPECT_EQ(taps, 1);
    click(&button, QPoint(3, 63));
    EXPECT_EQ(taps, 2);
}
