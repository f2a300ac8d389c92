#pragma once
// The classic effect panel's controls:
//
//   CustomPicker     a one-column wheel over the values of one effect control, 21 rows from min
//                    to max drawn as white lines (long on even rows), reporting the value the
//                    user picks and, while it turns, the value under its centre;
//   CustomGaugeView  a ring on a dark disc whose stroke, clockwise from the top, shows a
//                    progress from 0 to 1;
//   ImageEffectCell  the round cell of the panel's column: a control's symbol inside a gauge.

#include "ui/controls/Animation.h"

#include <QWidget>

#include <string>
#include <vector>

namespace kiplo {

class BundleImageView;
class CustomPicker;
class WheelPickerView;

class CustomPickerDelegte {
public:
    virtual ~CustomPickerDelegte() = default;
    // The user picked `value`.
    virtual void valueChanged(CustomPicker& picker, float value) = 0;
    // The value under the wheel's centre whenever its rows move.
    virtual void scrolling(float value) = 0;
};

class CustomPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 20;

    explicit CustomPicker(QWidget* parent = nullptr);
    ~CustomPicker() override;

    CustomPickerDelegte* slider_delegate = nullptr; // not owned
    std::vector<float> data{0, 1};
    float max = 1;
    float min = 0;
    float value = 0;
    std::string title;
    std::string iconImageName = "gearshape";

    // Rows from min to max in 20 equal steps, each rounded to two decimals (0, .05, … 1), and
    // the row nearest to `value` selected (animated, not reported). Bounds that are not finite
    // numbers or not rising are refused with a log line; the rows stay.
    void setRange(float minimum, float maximum);

    WheelPickerView* pickerView() const { return picker_; }
    // The row under the centre (while dragged) or selected.
    int selectedRow() const;
    // The white line of row `row` in a row frame of `width` (its top at 0).
    static QRectF rowLine(int row, double width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void picked(int row);
    void rowsMoved();

    WheelPickerView* picker_ = nullptr;
};

class CustomGaugeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double lineWidth = 1.5;

    explicit CustomGaugeView(QWidget* parent = nullptr);
    ~CustomGaugeView() override;

    // 0 … 1 in use; drawn within that range.
    double progress = 0;
    // The stroke drawn now (updateProgress animates it to `progress`).
    double strokeEnd() const { return strokeEnd_.value(); }
    void updateProgress();
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void finishAnimations() { strokeEnd_.finish(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimatedValue strokeEnd_{0};
    double cornerRadius_ = 0;
};

class ImageEffectCell : public QWidget {
    Q_OBJECT
public:
    explicit ImageEffectCell(QWidget* parent = nullptr);
    ~ImageEffectCell() override;

    BundleImageView* imageView() const { return imageView_; }
    CustomGaugeView* gaugeView() const { return gaugeView_; }
    QWidget* contentView() const { return contentView_; }
    float max = 1;
    float min = 0;

    // Moves the gauge to `value`'s place between the bounds 0.3 s later (main queue); ignored
    // unless min < max. A value outside the bounds is held to them; one not a number reads as
    // the minimum.
    void updateGauge(float minimum, float maximum, float value);
    // The share of the ring `value` fills between the bounds.
    static double gaugeRatio(float minimum, float maximum, float value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* contentView_;
    BundleImageView* imageView_;
    CustomGaugeView* gaugeView_;
};

} // namespace kiplo
