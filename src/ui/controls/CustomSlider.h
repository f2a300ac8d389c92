#pragma once
// The classic editors' plain slider (the camera's focus control, the texture panel's opacity): a
// thin white track, white left of the thumb and faint right of it, and the "sliderBtn" thumb (a
// plain white disc when the image is missing). Presses count up to `thumbTouchSize` points
// outside the frame (within the parent) and start tracking only that near the thumb's estimated
// place; the thumb then follows the finger's movement. Values set by code report nothing; the
// user's report every move while continuous, else once when the finger lifts after a change.
//
// CustomSliderFocus is the same with the highlighted "sliderBtnFocus.png" thumb, continuous.

#include <QImage>
#include <QSizeF>
#include <QWidget>

namespace kiplo {

class DragTracker;
class ExtendedHitArea;

class CustomSlider : public QWidget {
    Q_OBJECT
public:
    explicit CustomSlider(QWidget* parent = nullptr);
    ~CustomSlider() override;

    const double trackWidth = 3;
    const QSizeF thumbTouchSize{80, 80};

    float value() const { return value_; }
    float maximumValue() const { return maximum_; }
    // A range that is not finite or not rising is ignored; the value is kept within the range.
    void setRange(float minimum, float maximum);
    // A value that is not a number is ignored; others are kept within the range. Reports nothing.
    void setValue(float value);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    // The thumb's image (a plain disc when null).
    const QImage& thumbImage() const { return thumb_; }
    void setThumbImage(const QImage& image);

    // The track and the thumb, in the widget's coordinates.
    QRectF trackRect() const;
    QRectF thumbRect() const;
    // Whether a press at `point` would start tracking: within thumbTouchSize of the thumb.
    bool beginsTracking(QPointF point) const;

    QSize sizeHint() const override { return {200, 30}; }

signals:
    // The user's value.
    void valueChanged(float value);

protected:
    // The look; a subclass runs this first.
    virtual void setup();

    void paintEvent(QPaintEvent* event) override;

private:
    // The thumb's size in points.
    QSizeF thumbSize() const;
    // The thumb's centre for `value` (the base rectangle, before it is raised by a point).
    double thumbCentreX(float value) const;
    float clamped(float value) const;

    float minimum_ = 0;
    float maximum_ = 1;
    float value_ = 0;
    bool continuous_ = true;
    QImage thumb_;
    ExtendedHitArea* hitArea_ = nullptr;
    DragTracker* drag_ = nullptr;
    bool tracking_ = false;
    double grabOffset_ = 0;
    float trackingStart_ = 0;
};

class CustomSliderFocus : public CustomSlider {
    Q_OBJECT
public:
    explicit CustomSliderFocus(QWidget* parent = nullptr);

protected:
    void setup() override;
};

} // namespace kiplo
