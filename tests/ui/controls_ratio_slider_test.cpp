// The ratio slider as a person uses it on a shown window: its look (the fading line and the
// grip image), a drag from anywhere moving the handle by the drag's movement and reporting each
// step, one layout animation at the release, and a press that stays still reaching the picture
// beneath it (the before/after preview's hold).
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "ui/controls/PresetImagePreview.h"
#include "ui/controls/RatioSliderView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

struct Recorder : RatioSliderViewDelegate {
    std::vector<double> ratios;
    void sliderPositionDidChange(double ratio) override { ratios.push_back(ratio); }
};

// A slider 302 wide (a travel of 300) over a dark window.
struct Stage {
    QWidget window;
    RatioSliderView* slider;
    Recorder recorder;
    Stage()
    {
        window.setStyleSheet(QStringLiteral("background: #202020;"));
        slider = new RatioSliderView(&window);
        slider->setGeometry(0, 0, 302, 200);
        slider->setDelegate(&recorder);
    }
};

} // namespace

TEST(RatioSlider, DrawsTheFadingLineAndTheGripImage)
{
    Stage s;
    ASSERT_TRUE(showWindow(&s.window, QSize(302, 200)));
    EXPECT_TRUE(s.recorder.ratios.empty()) << "nothing reported until touched";
    EXPECT_EQ(s.slider->ratio(), 0.5);
    ASSERT_FALSE(s.slider->icon().isNull());
    for (auto [set, held] : {std::pair<double, double>{-3, 0}, {4, 1}, {std::nan(""), 0.5}, {0.5, 0.5}}) {
        s.slider->setRatio(set);
        EXPECT_EQ(s.slider->ratio(), held) << set;
    }
    EXPECT_TRUE(s.recorder.ratios.empty()) << "set in code: not reported";
    const QImage shown = paintedWindow(&s.window);
    // The line (a point wide across two pixels): bright towards the middle, faded out at the ends.
    const double x = s.slider->handleCenterX();
    const double upper = meanColor(shown, QRect(int(x) - 1, 20, 2, 6)).g;
    const double middle = meanColor(shown, QRect(int(x) - 1, 64, 2, 6)).g;
    EXPECT_LT(meanColor(shown, QRect(int(x) - 1, 0, 2, 2)).g, 45);
    EXPECT_GT(upper, 45);
    EXPECT_GT(middle, upper + 20);
    // The grip: 40 × 30 around the middle, nothing of it beyond.
    int bright = 0;
    for (int py = 85; py < 115; ++py)
        for (int px = int(x) - 20; px < int(x) + 20; ++px)
            bright += std::abs(px - x) > 2 && qGreen(shown.pixel(px, py)) > 150;
    EXPECT_GT(bright, 20) << "the grip beside the line";
    EXPECT_LT(meanColor(shown, QRect(int(x) - 30, 98, 6, 4)).g, 40) << "nothing of it beyond 20 points";
}

TEST(RatioSlider, ADragFromAnywhereMovesTheHandleByItsMovementToTheEnds)
{
    struct Case {
        const char* what;
        int from;
        int to;
        double ratio;
    };
    const Case cases[] = {
        {"far past the left edge", 250, -200, 0},
        {"far past the right edge", 20, 600, 1},
        {"a third of the travel left, started away from the handle", 280, 180, 0.5 - 100.0 / 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        ASSERT_TRUE(showWindow(&s.window, QSize(302, 200)));
        drag(&s.window, QPoint(c.from, 60), QPoint(c.to, 60), 10);
        EXPECT_NEAR(s.slider->ratio(), c.ratio, 1e-9);
        ASSERT_GE(s.recorder.ratios.size(), 8u) << "a report after every move";
        EXPECT_NEAR(s.recorder.ratios.back(), c.ratio, 1e-9);
        EXPECT_EQ(s.slider->layoutAnimations(), 1) << "one layout at the release";
        EXPECT_EQ(s.slider->layoutAnimation(), AnimationCurve::easeInOut(0.2));
    }
}

TEST(RatioSlider, MovingLaysNothingOutUntilTheRelease)
{
    Stage s;
    ASSERT_TRUE(showWindow(&s.window, QSize(302, 200)));
    press(&s.window, QPoint(100, 100));
    moveTo(&s.window, QPoint(130, 100));
    moveTo(&s.window, QPoint(160, 100));
    EXPECT_EQ(s.slider->layoutAnimations(), 0);
    EXPECT_NEAR(s.slider->ratio(), 0.7, 1e-9);
    EXPECT_EQ(s.slider->shownHandleCenterX(), s.slider->handleCenterX()) << "the handle follows at once";
    release(&s.window, QPoint(160, 100));
    EXPECT_EQ(s.slider->layoutAnimations(), 1);
}

TEST(RatioSlider, APressThatStaysStillReachesThePreviewsHold)
{
    useManualScheduler();
    UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(false));
    PresetImagePreview preview;
    ASSERT_TRUE(showWindow(&preview, QSize(300, 200)));
    advance(0.5);
    preview.finishAnimations();
    ASSERT_EQ(preview.beforeAlpha(), 1);

    // Held still on the slider: the preview's hold takes it and shows the after image alone.
    press(&preview, QPoint(60, 100));
    advance(PresetImagePreview::longPressDuration);
    preview.finishAnimations();
    EXPECT_EQ(preview.beforeAlpha(), 0);
    EXPECT_EQ(preview.sliderAlpha(), 0);
    EXPECT_EQ(preview.slideView()->ratio(), 0.5) << "the handle stays";
    release(&preview, QPoint(60, 100));
    preview.finishAnimations();
    EXPECT_EQ(preview.beforeAlpha(), 1) << "released: the split again";

    // Moved at once: a drag of the handle, and no hold.
    press(&preview, QPoint(60, 100));
    moveTo(&preview, QPoint(90, 100));
    advance(PresetImagePreview::longPressDuration);
    moveTo(&preview, QPoint(120, 100));
    preview.finishAnimations();
    EXPECT_EQ(preview.beforeAlpha(), 1) << "no hold";
    release(&preview, QPoint(120, 100));
    EXPECT_NEAR(preview.slideView()->ratio(), 0.5 + 60.0 / 298, 1e-9);
    EXPECT_NEAR(preview.lastMaskRatio(), preview.slideView()->ratio(), 1e-9);
}
