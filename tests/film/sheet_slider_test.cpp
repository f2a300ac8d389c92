// The camera style slider: value arithmetic, drag on the thumb, taps, degenerate widths.
#include "film/CameraStyleSlider.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "TestSupport.h"

using namespace kiplo;

namespace {

// The slider writes to value through its binding and appends to editing through a callback that
// holds this, so a fixture must stay where it was built. slider is declared last and so destroyed
// first, while both members it reaches still exist.
struct SliderFixture {
    Published<float> value{0.0f};
    std::vector<bool> editing;
    std::unique_ptr<CameraStyleSlider> slider;

    explicit SliderFixture(float start, double trackWidth = 200)
    {
        value = start;
        slider = std::make_unique<CameraStyleSlider>(Binding<float>::of(value), 0.0f, 1.0f,
                                                     [this](bool e) { editing.push_back(e); });
        slider->resize(int(trackWidth + 2 * CameraStyleSlider::kInset), 12);
        slider->show();
    }
    // Widget point of a track position.
    static QPoint at(double x) { return QPoint(int(x + CameraStyleSlider::kInset), 6); }
};

} // namespace

TEST(CameraStyleSliderTest, ValueArithmetic)
{
    EXPECT_FLOAT_EQ(cameraSliderValueAt(50, 200, 0, 1), 0.25f);
    EXPECT_EQ(cameraSliderValueAt(260, 200, 0, 1), 1.0f);
    EXPECT_EQ(cameraSliderValueAt(-30, 200, 0, 1), 0.0f);
    // With bounds of 0.2 and 0.8 the clamp has to return the bound itself: EXPECT_EQ leaves no
    // room for rounding from scaling and adding back.
    EXPECT_EQ(cameraSliderValueAt(-30, 200, 0.2f, 0.8f), 0.2f);
    EXPECT_EQ(cameraSliderValueAt(999, 200, 0.2f, 0.8f), 0.8f);
    // The quotient is narrowed before it scales the range.
    EXPECT_EQ(cameraSliderValueAt(1, 3, 10, 20), 10.0f + 10.0f * float(1.0 / 3.0));
    EXPECT_DOUBLE_EQ(cameraSliderFraction(1.7f, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(cameraSliderFraction(-0.2f, 0, 1), 0.0);
    // Equal bounds would make the divisor zero; the fraction is 0 in that case.
    EXPECT_DOUBLE_EQ(cameraSliderFraction(0.5f, 1, 1), 0.0);
}

TEST(CameraStyleSliderTest, DragOnTheThumb)
{
    SliderFixture f(0.0f);
    QTest::mousePress(f.slider.get(), Qt::LeftButton, Qt::NoModifier, SliderFixture::at(0));
    QTest::mouseMove(f.slider.get(), SliderFixture::at(5));
    EXPECT_TRUE(f.editing.empty()) << "no drag before 10 points";
    QTest::mouseMove(f.slider.get(), SliderFixture::at(30));
    EXPECT_TRUE(f.slider->isDragging());
    QTest::mouseMove(f.slider.get(), SliderFixture::at(50));
    EXPECT_FLOAT_EQ(f.value.value(), 0.25f);
    // The thumb follows a drag directly, so its centre is 50 without a finishAnimations call,
    // unlike after a tap.
    EXPECT_DOUBLE_EQ(f.slider->thumbCentre(), 50);
    QTest::mouseMove(f.slider.get(), SliderFixture::at(400));
    EXPECT_EQ(f.value.value(), 1.0f) << "past the end: exactly the bound";
    QTest::mouseMove(f.slider.get(), SliderFixture::at(-100));
    EXPECT_EQ(f.value.value(), 0.0f);
    QTest::mouseRelease(f.slider.get(), Qt::LeftButton, Qt::NoModifier, SliderFixture::at(-100));
    EXPECT_FALSE(f.slider->isDragging());
    // One true when the drag begins and one false at the release; the moves between them, even
    // those past the ends, report nothing.
    EXPECT_EQ(f.editing, (std::vector<bool>{true, false}));
}

TEST(CameraStyleSliderTest, MovingPressAwayFromTheThumbChangesNothing)
{
    SliderFixture f(0.0f);
    // The thumb sits at 0, so this press is 120 points off. The moves of 30 and 60 points exceed
    // the 10-point threshold, which leaves the starting place as the reason no drag begins. Nor
    // may the release count as a tap, which would set 0.9.
    QTest::mousePress(f.slider.get(), Qt::LeftButton, Qt::NoModifier, SliderFixture::at(120));
    QTest::mouseMove(f.slider.get(), SliderFixture::at(150));
    QTest::mouseMove(f.slider.get(), SliderFixture::at(180));
    QTest::mouseRelease(f.slider.get(), Qt::LeftButton, Qt::NoModifier, SliderFixture::at(180));
    EXPECT_EQ(f.value.value(), 0.0f);
    EXPECT_TRUE(f.editing.empty());
}

TEST(CameraStyleSliderTest, TapGlidesAndReportsOnlyTheEnd)
{
    SliderFixture f(0.0f);
    QTest::mouseClick(f.slider.get(), Qt::LeftButton, Qt::NoModifier, SliderFixture::at(200));
    EXPECT_EQ(f.value.value(), 1.0f);
    EXPECT_EQ(f.editing, std::vector<bool>{false});
    EXPECT_LT(f.slider->thumbCentre(), 200) << "the thumb glides";
    EXPECT_EQ(f.slider->glideStyle(), AnimationCurve::easeOut(0.1));
    f.slider->finishAnimations();
    EXPECT_DOUBLE_EQ(f.slider->thumbCentre(), 200);

    // Taps beyond either end land exactly on the bounds.
    f.slider->tapped(340);
    EXPECT_EQ(f.value.value(), 1.0f);
    f.slider->tapped(-25);
    EXPECT_EQ(f.value.value(), 0.0f);
    f.slider->tapped(50);
    EXPECT_FLOAT_EQ(f.value.value(), 0.25f);
}

TEST(CameraStyleSliderTest, DrawsTrackFillAndThumb)
{
    SliderFixture f(0.5f);
    QWidget ground; // black behind the slider
    ground.setAutoFillBackground(true);
    QPalette pal = ground.palette();
    pal.setColor(QPalette::Window, Qt::black);
    ground.setPalette(pal);
    // A parent deletes its children, so a slider left in the unique_ptr would be deleted twice.
    // ground is declared after f and goes first, taking the slider with it while the bound value
    // still exists.
    CameraStyleSlider* slider = f.slider.release(); // the ground owns it now
    slider->setParent(&ground);
    slider->move(0, 0);
    // setParent hides a widget, even one shown before, so it has to be shown again to appear in
    // the grab.
    slider->show();
    ground.resize(slider->size());
    ground.show();
    const QImage image = ground.grab().toImage();
    auto at = [&](double x, int y) { return QColor(image.pixel(int(x + CameraStyleSlider::kInset), y)); };
    EXPECT_GT(at(50, 5).red(), 180) << "red fill up to the value";
    EXPECT_LT(at(50, 5).green(), 60);
    EXPECT_LT(at(50, 1).red(), 20) << "nothing above the 2-point track";
    EXPECT_GT(at(150, 5).red(), 10) << "the dim track after the value";
    EXPECT_LT(at(150, 5).red(), 80);
    EXPECT_GT(at(100, 1).green(), 200) << "the white thumb, 12 points high, centred on the value";
    EXPECT_GT(at(95, 10).green(), 200);
    // Row 1 is above the track, so only the thumb can paint there; 12 points left of the centre at
    // 100 is already outside it.
    EXPECT_LT(at(88, 1).green(), 20);
}

TEST(CameraStyleSliderTest, NoWidthIgnoresInput)
{
    // A track width of 0 leaves a widget of just the two insets, where a position has no fraction
    // to turn into a value.
    SliderFixture f(0.3f, 0);
    f.slider->tapped(10);
    f.slider->dragChanged(10);
    EXPECT_FLOAT_EQ(f.value.value(), 0.3f);
    EXPECT_TRUE(f.editing.empty());
    EXPECT_FALSE(f.slider->isDragging());
}
