#pragma once
// A thin horizontal slider: a 2-point track, a red fill up to the value and a 12-point square
// thumb. The thumb drags after 10 points of movement; a tap anywhere glides the value there.
// It tells its owner when a drag starts (true) and when editing ends (false; a tap reports only
// the end).
//
// The thumb overhangs the track by half its width at either end, so the track is inset by 6
// points on both sides of the widget; positions below are measured from the track's start.

#include "ui/controls/Animation.h"
#include "ui/controls/Binding.h"

#include <QWidget>

#include <functional>

namespace kiplo {

// The value at position x on a track `width` wide: x limited to 0 … width, the quotient taken in
// 64 bits and narrowed before it scales the range.
float cameraSliderValueAt(double x, double width, float lower, float upper);
// The drawn fraction of `value`, limited to 0 … 1 (0 for an empty range).
double cameraSliderFraction(float value, float lower, float upper);

class CameraStyleSlider : public QWidget {
public:
    static constexpr double kHeight = 12;
    static constexpr double kThumb = 12;
    static constexpr double kInset = kThumb / 2;
    static constexpr double kDragThreshold = 10;

    CameraStyleSlider(Binding<float> value, float lower, float upper,
                      std::function<void(bool)> onEditingChanged = {}, QWidget* parent = nullptr);
    ~CameraStyleSlider() override;

    bool isDragging() const { return isDragging_; }
    // The track's width W (the widget less the two insets; 0 or less draws nothing).
    double trackWidth() const { return width() - 2 * kInset; }
    // Where the thumb's centre is drawn now, from the track's start (it glides after a tap).
    double thumbCentre() const;
    void finishAnimations() { shown_.finish(); }
    // The style of the latest glide (after a tap), if any.
    std::optional<AnimationCurve> glideStyle() const { return shown_.lastStyle(); }

    // The gestures, by position from the track's start (the widget's events call these).
    void dragChanged(double x);
    void dragEnded();
    void tapped(double x);

    QSize sizeHint() const override { return QSize(200, int(kHeight)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool onThumb(QPointF widgetPoint) const;

    Binding<float> value_;
    float lower_, upper_;
    std::function<void(bool)> onEditingChanged_;
    bool isDragging_ = false;
    bool pressOnThumb_ = false; // the drag belongs to the thumb only
    double pressX_ = 0;         // where the press began, in the widget
    AnimatedValue shown_; // the drawn fraction
    Cancellable valueObserver_;
};

} // namespace kiplo
