// The compare pieces as painted over a white picture: the button's and the label's veils.

#include "editor/kit/EditorCompare.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

TEST(ComparePieces, TheirVeilsDarkenWhatLiesBelow)
{
    QWidget white;
    white.setStyleSheet("background: white");
    white.setAutoFillBackground(true);
    int holds = 0, ends = 0;
    auto* button = new EditorCompareButton([&] { ++holds; }, [&] { ++ends; }, &white);
    button->move(10, 10);
    auto* label = new EditorOriginalLabel(&white);
    label->placeIn(QRect(0, 60, 200, 100));
    ASSERT_TRUE(showWindow(&white, QSize(200, 200)));
    const QImage shown = paintedWindow(&white);
    // Black at 0.6 over white leaves 0.4 of it; black at 0.8, 0.2. Sampled clear of the symbol
    // and the text, away from the rounded corners.
    const QPoint buttonSample = button->geometry().topLeft() + QPoint(button->width() / 2, 3);
    EXPECT_NEAR(qGray(shown.pixel(buttonSample)), 255 * 0.4, 6);
    const QPoint labelSample = label->geometry().topLeft() + QPoint(3, label->height() / 2);
    EXPECT_NEAR(qGray(shown.pixel(labelSample)), 255 * 0.2, 6);
    EXPECT_EQ(label->geometry().top(), 60 + EditorOriginalLabel::kTopInset);
    EXPECT_NEAR(label->geometry().center().x(), 100, 1);

    // Held from the press, wherever the pointer goes, until the release.
    press(&white, button->geometry().center());
    moveTo(&white, QPoint(150, 150));
    EXPECT_TRUE(button->isHeld());
    release(&white, QPoint(150, 150));
    EXPECT_FALSE(button->isHeld());
    EXPECT_GE(holds, 2); // the press and the move
    EXPECT_EQ(ends, 1);
}
