#pragma once
// The classic editors' value slider: a thin grey track, a small round thumb carrying its value
// (rounded to tenths), a title above the left end, and touch areas that make the thumb easy to
// catch while a press on the track away from it changes nothing. It is not continuous: the
// value is reported, and its label moved, when the finger lifts. Touches reach it up to 20
// points past its frame.

#include "controls/InsetControl.h"

#include <QImage>
#include <QString>

namespace kiplo {

class CustomSlider_edit : public controls::InsetControl {
    Q_OBJECT
public:
    explicit CustomSlider_edit(QWidget* parent = nullptr);

    float value() const { return value_; }
    void setRange(float minimum, float maximum);
    // Moves the thumb and updates the value label.
    void setValue(float value, bool animated = false);

    void setTitle(const QString& title);

    const QString& valueLabelText() const { return valueText_; }
    // The value label's centre, in the widget's coordinates.
    QPointF valueLabelCentre() const { return valueCentre_; }
    // Track and thumb, in the widget's coordinates.
    QRectF trackRect() const;
    QRectF thumbRect() const;
    bool isTracking() const { return tracking_; }

signals:
    // The value when the finger lifts after moving it.
    void valueChanged(float value);

protected:
    QMargins margins(QSize size) const override;
    void frameChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateValueLabel();
    float clamped(float value) const;

    float minimum_ = 0;
    float maximum_ = 1;
    float value_ = 0;
    QString title_;
    QString valueText_ = "0";
    QPointF valueCentre_;
    bool tracking_ = false;
    double grabbedThumbX_ = 0; // the thumb's centre when the press caught it
    float trackingStart_ = 0;
    QImage knob_;
};

} // namespace kiplo
