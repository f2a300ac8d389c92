#pragma once
// The film-opacity slider of the film panels: a horizontal slider over 0 … 1 in thousandths. A
// value set by code moves the thumb (gliding when animated) and reports nothing; the user's
// movements report through the value-changed action, every movement while it is continuous and
// only where the finger lifts otherwise.
//
// Its look: a light track left of the thumb and a darker one right of it, the "sliderBtn" thumb
// drawn 20 points square (a plain disc when the image is missing) carrying the value rounded to
// tenths ("0", "0.5", "1") in black, and a title above its leading edge. Presses reach it up to
// 10 points outside its frame and start tracking only within 20 points of the thumb; the thumb
// then follows the finger's movement.

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QSlider>

#include <functional>
#include <memory>

class QLabel;

namespace kiplo {

class AnimatedValue;
class DragTracker;
class ExtendedHitArea;

class FilterOpacitySlider : public QSlider {
public:
    static constexpr int kSteps = 1000;
    static constexpr double kGlideSeconds = 0.25;
    const QSizeF thumbTouchSize{20, 20};

    explicit FilterOpacitySlider(QWidget* parent = nullptr);
    ~FilterOpacitySlider() override;

    // 0 … 1.
    float value() const { return float(QSlider::value()) / kSteps; }
    void setValue(float value, bool animated);
    bool isContinuous() const { return hasTracking(); }
    void setContinuous(bool on) { setTracking(on); }
    // Plays a glide to its end at once.
    void finishAnimations();

    // The user moved the slider (its value is the new one).
    std::function<void(FilterOpacitySlider&)> valueChangedAction;

    // The thumb's label: the value shown rounded to tenths, centred on the thumb.
    QString valueLabelText() const { return valueText_; }
    QRectF valueLabelFrame() const;
    // The title above the slider's leading edge, 80 × 10 (a view of the parent: it lies outside
    // the slider's frame).
    void setTitle(const QString& title);
    QLabel* titleLabel() const;

    // The thumb and the track, in the widget's coordinates.
    QRectF thumbRect() const;
    QRectF trackRect() const;
    // The text of a value: rounded to tenths, written without a trailing ".0".
    static QString valueText(double value);

    QSize sizeHint() const override { return {200, 30}; }
    QSize minimumSizeHint() const override { return {60, 30}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void show(double value);
    void setupThumbImage();
    void updateValueLabel();
    void placeTitle();
    double thumbCentreX(double value) const;
    // Where the thumb stands: the value, or where the finger has taken it before the release.
    double shownValue() const;

    std::unique_ptr<AnimatedValue> glide_;
    bool byCode_ = false;
    QImage thumb_;
    QString valueText_ = QStringLiteral("0");
    QPointer<QLabel> titleLabel_;
    ExtendedHitArea* hitArea_ = nullptr;
    DragTracker* drag_ = nullptr;
    bool tracking_ = false;
    double grabOffset_ = 0;
};

} // namespace kiplo
