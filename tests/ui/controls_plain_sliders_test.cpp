// The plain sliders with image thumbs: the film panels' opacity slider (its value label riding
// the thumb, its title, touch areas of 10 and 20 points, reports as before) and the classic
// editors' CustomSlider (presses 80 points outside, tracking only near the thumb), driven by
// real events on a shown window.
#include "platform/Bundle.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/FilterOpacitySlider.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using kiplo::testing::drag;
using kiplo::testing::showWindow;

namespace {

// A dark window holding one slider at `frame`.
struct Stage {
    QWidget window;
    // The dark grey has a green of 0x30 (48), which the paint checks below rely on to tell the
    // window from light tracks and thumbs.
    Stage() { window.setStyleSheet(QStringLiteral("background: #303030;")); }
};

} // namespace

TEST(FilterOpacitySliderLook, TheValueLabelReadsTenthsAndRidesTheThumb)
{
    struct Case {
        float value;
        const char* text;
    };
    // Rounded to one decimal, with a trailing zero dropped: 0.96 rounds to 1.0 and reads "1".
    for (const Case& c : {Case{0.47f, "0.5"}, Case{0.96f, "1"}, Case{0, "0"}, Case{0.14f, "0.1"}, Case{1, "1"}}) {
        FilterOpacitySlider slider;
        slider.resize(220, 30);
        slider.setValue(c.value, false);
        EXPECT_EQ(slider.valueLabelText(), c.text) << c.value;
        // Holds at both ends too, where the label, 40 wide on a thumb of 20, reaches past the
        // slider's edge.
        EXPECT_EQ(slider.valueLabelFrame().center(), slider.thumbRect().center()) << c.value;
        EXPECT_EQ(slider.valueLabelFrame().size(), QSizeF(40, 20));
    }
    FilterOpacitySlider slider;
    slider.resize(220, 30);
    EXPECT_EQ(slider.thumbRect().size(), QSizeF(20, 20)) << "the thumb drawn at the touch size";
    slider.setValue(1.5f, false);
    EXPECT_EQ(slider.value(), 1.0f) << "held to the range";
    // Not a number becomes 0 here, even though the value before was 1. CustomSlider keeps its old
    // value in the same case.
    slider.setValue(std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ(slider.value(), 0.0f);
    EXPECT_EQ(slider.thumbRect().left(), 0);
    slider.setValue(1, false);
    // The thumb stays wholly inside the slider, so its travel is the width less the thumb: 220 -
    // 20 = 200. The drags below count on the same rule.
    EXPECT_EQ(slider.thumbRect().right(), 220);
}

TEST(FilterOpacitySliderLook, PaintsTheThumbWithItsValueAndTheTitleAboveIt)
{
    Stage s;
    auto* slider = new FilterOpacitySlider(&s.window);
    slider->setGeometry(20, 50, 260, 30);
    slider->setTitle(QStringLiteral("OPACITY"));
    slider->setValue(0.5f, false);
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 120)));
    ASSERT_NE(slider->titleLabel(), nullptr);
    // In the window's coordinates, like the slider's own geometry: the title starts at the
    // slider's left edge, 20, and ends at 40 + 10 = 50, where the slider begins.
    EXPECT_EQ(slider->titleLabel()->geometry(), QRect(20, 40, 80, 10)) << "its bottom on the slider's top";
    EXPECT_TRUE(slider->titleLabel()->isVisible());

    const QImage shown = kiplo::testing::paintedWindow(&s.window);
    const QRect thumb = slider->thumbRect().translated(slider->pos()).toAlignedRect();
    int dark = 0, light = 0;
    // Three pixels in from the thumb's edge on each side, because the window's green of 48 would
    // count as dark and pass for text.
    for (int y = thumb.top() + 3; y < thumb.bottom() - 2; ++y)
        for (int x = thumb.left() + 3; x < thumb.right() - 2; ++x) {
            const int g = qGreen(shown.pixel(x, y));
            dark += g < 90;
            light += g > 200;
        }
    EXPECT_GT(light, 40) << "the light thumb";
    EXPECT_GT(dark, 3) << "the black value text on it";
    // At 0.5 the thumb spans 140 to 160 in the window and the slider's middle is at y = 65, so
    // this patch lies on the track and well clear of the thumb.
    EXPECT_GT(kiplo::testing::meanColor(shown, QRect(60, 64, 40, 2)).g, 200) << "the light track left of the thumb";
}

TEST(FilterOpacitySliderLook, PressesTrackWithin20PointsOfTheThumbAndReach10PointsOut)
{
    struct Case {
        const char* what;
        QPoint press; // relative to the thumb's centre
        bool tracks;
    };
    // The thumb's centre is 15 points above the slider's bottom edge, so a press 23 below the
    // centre is 8 points outside and one at 27 is 12 outside.
    const Case cases[] = {
        {"on the thumb", {0, 0}, true},
        {"15 points beside it", {25, 0}, true}, // the thumb is 20 wide: 10 to its edge, 15 more
        {"25 points beside it", {35, 0}, false},
        {"8 points below the slider", {0, 23}, true},
        {"12 points below the slider", {0, 27}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        auto* slider = new FilterOpacitySlider(&s.window);
        slider->setGeometry(20, 50, 260, 30);
        slider->setValue(0.3f, false);
        int reports = 0;
        slider->valueChangedAction = [&](FilterOpacitySlider&) { ++reports; };
        ASSERT_TRUE(showWindow(&s.window, QSize(300, 140)));
        const QPoint thumb = slider->mapTo(&s.window, slider->thumbRect().center().toPoint());
        // The drag moves the value by its own length, wherever the press landed: 60 points over a
        // travel of 240 add 0.25, from 0.3 to 0.55. The threshold of 0.45 lies between the two, so
        // it separates a tracked drag from an ignored one.
        drag(&s.window, thumb + c.press, thumb + c.press + QPoint(60, 0));
        EXPECT_EQ(slider->value() > 0.45f, c.tracks) << slider->value();
        EXPECT_EQ(reports > 0, c.tracks);
    }
}

TEST(FilterOpacitySliderLook, ReportsStayAsTheyWere)
{
    Stage s;
    auto* slider = new FilterOpacitySlider(&s.window);
    slider->setGeometry(20, 50, 260, 30);
    std::vector<float> reports;
    slider->valueChangedAction = [&](FilterOpacitySlider& sl) { reports.push_back(sl.value()); };
    slider->setValue(0.2f, false);
    slider->setValue(0.6f, true);
    // Brings the animated change to 0.6 to its end, so that the thumb's place read below is the
    // final one.
    slider->finishAnimations();
    EXPECT_TRUE(reports.empty()) << "values set by code report nothing";
    ASSERT_TRUE(showWindow(&s.window, QSize(300, 120)));

    // Not continuous: once, where the finger lifts; the thumb follows the finger meanwhile.
    slider->setContinuous(false);
    QPoint thumb = slider->mapTo(&s.window, slider->thumbRect().center().toPoint());
    kiplo::testing::press(&s.window, thumb);
    kiplo::testing::moveTo(&s.window, thumb - QPoint(30, 0));
    kiplo::testing::moveTo(&s.window, thumb - QPoint(60, 0));
    EXPECT_TRUE(reports.empty());
    // The thumb's rectangle is in the slider's coordinates and `thumb` in the window's, hence the
    // 20 for the slider's left edge. Fifty of the 60 points moved are asked for, which leaves some
    // room.
    EXPECT_LT(slider->thumbRect().center().x(), thumb.x() - 20 - 50) << "the thumb moved with the finger";
    kiplo::testing::release(&s.window, thumb - QPoint(60, 0));
    ASSERT_EQ(reports.size(), 1u);
    // The travel is 260 - 20 = 240, so 60 points to the left take 0.25 off 0.6 and leave 0.35.
    EXPECT_NEAR(reports[0], 0.6f - 60.0f / 240, 0.01f) << "by the finger's movement over the thumb's travel";

    // Continuous: every movement.
    reports.clear();
    slider->setContinuous(true);
    thumb = slider->mapTo(&s.window, slider->thumbRect().center().toPoint());
    drag(&s.window, thumb, thumb + QPoint(80, 0), 8);
    // Fewer than the eight steps asked for are accepted, but the values must rise with the finger.
    EXPECT_GE(reports.size(), 6u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(CustomSliderLook, GeometryRangeAndThumb)
{
    CustomSlider slider;
    slider.resize(200, 20);
    // The slider's middle is at y = 10; the track covers 8.5 to 10, so its lower edge lies on the
    // middle.
    EXPECT_EQ(slider.trackRect(), QRectF(0, 8.5, 200, 1.5)) << "half the track width, above the middle";
    ASSERT_FALSE(slider.thumbImage().isNull());
    EXPECT_EQ(slider.thumbRect().center().y(), 9) << "raised a point";
    EXPECT_EQ(slider.thumbRect().size(), QSizeF(21, 21)) << "the image at its natural size";

    slider.setValue(0.4f);
    // An empty range and an endless one are both turned down, and the earlier maximum of 1 stays
    // in force.
    slider.setRange(1, 1);
    slider.setRange(0, std::numeric_limits<float>::infinity());
    EXPECT_EQ(slider.maximumValue(), 1.0f) << "refused ranges leave it";
    // Ignored, so 0.4 stays, whereas a finite value outside the range, such as the 7 below, is
    // clamped.
    slider.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(slider.value(), 0.4f);
    slider.setValue(7);
    EXPECT_EQ(slider.value(), 1.0f);
    EXPECT_TRUE(slider.isContinuous()) << "as the platform's slider";

    CustomSliderFocus focus;
    EXPECT_TRUE(focus.isContinuous());
    EXPECT_EQ(focus.thumbImage().size(), Bundle::image("sliderBtnFocus.png").size());
    EXPECT_NE(focus.thumbImage(), slider.thumbImage()) << "the highlighted thumb";
}

TEST(CustomSliderLook, TakesPressesUpTo80PointsOutsideAndTracksNearTheThumb)
{
    struct Case {
        const char* what;
        QPoint press; // relative to the thumb's estimated place, at the slider's middle
        bool tracks;
    };
    // The slider is 20 high and the press is counted from its middle, so 90 down is 80 below its
    // bottom edge. Sideways the distance counts from the thumb's estimated centre, not from its
    // edge.
    const Case cases[] = {
        {"on the thumb", {0, 0}, true},
        {"80 points below the slider", {0, 90}, true},
        {"90 points below the slider", {0, 100}, false},
        {"75 points beside the thumb", {75, 0}, true},
        {"85 points beside the thumb", {85, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        auto* slider = new CustomSlider(&s.window);
        slider->setGeometry(40, 100, 300, 20);
        // 0.25 is exact as a float, so a slider that ignored the drag still compares equal and
        // fails the `< 0.25f` check at the end.
        slider->setValue(0.25f);
        // With a single report at the release, the number of reports is exactly 1 or 0, however
        // many moves the drag makes.
        slider->setContinuous(false);
        std::vector<float> reports;
        QObject::connect(slider, &CustomSlider::valueChanged, [&](float v) { reports.push_back(v); });
        ASSERT_TRUE(showWindow(&s.window, QSize(400, 260)));
        if (c.press == QPoint()) {
            // White left of the thumb, white at 0.3 right of it, over the dark window.
            const QImage shown = kiplo::testing::paintedWindow(&s.window);
            const int y = slider->mapTo(&s.window, slider->trackRect().center().toPoint()).y();
            EXPECT_GT(qGreen(shown.pixel(50, y)), 120);
            const int right = qGreen(shown.pixel(320, y));
            EXPECT_GT(right, 0x30 + 20);
            // White at 0.3 over the window's 48 gives 48 + 0.3 × 207, about 110, which lies inside
            // the bounds of 68 and 118.
            EXPECT_LT(right, 0x30 + 70);
        }
        // Where the slider takes its thumb to stand: its height in from the ends.
        const double t = slider->thumbRect().height();
        // With a thumb 21 high this is 21 + 0.25 × (300 - 42) = 85.5, cut to 85, or 125 in the
        // window. The presses are placed from this estimate and not from thumbRect(), because the
        // reach is measured from it.
        const QPoint estimate = slider->mapTo(&s.window, QPoint(int(t + 0.25 * (300 - 2 * t)), 10));
        drag(&s.window, estimate + c.press, estimate + c.press + QPoint(-60, 0));
        EXPECT_EQ(reports.size(), c.tracks ? 1u : 0u) << "one report where the finger lifts";
        EXPECT_EQ(slider->value() < 0.25f, c.tracks);
    }
}
