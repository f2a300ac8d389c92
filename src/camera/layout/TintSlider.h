#pragma once
// The white-balance panel's tint dial: a wheel of 21 positions from −100 to 100 in steps of 10
// laid on its side (rows 15 points, white ticks, lower values left), a small black label 30
// points above the centre showing the value ÷ 10 truncated, a green box at the left end that
// jumps to −100 and a purple one at the right end that jumps to 100. A double tap returns to 0.
// Each move of a drag steps exactly one position towards the drag's side (its offset since the
// press) and lights that side's box. The dial starts on 50.
//
// The delegate (not owned) hears the raw value, only while `delegateEnable` is on (a drag turns
// it on; the owner turns it off to move the dial without an echo), and only for a choice: a
// drag step that moves, a box, a double tap, a wheel notch or a tap on a row. Selections in code
// and repaints report nothing. Main thread.

#include "controls/InsetControl.h"
#include "ui/controls/Animation.h"

#include <QString>

#include <optional>

#include <vector>

namespace kiplo {

class DragTracker;
class WheelPickerView;

struct TintSliderDelegate {
    virtual ~TintSliderDelegate() = default;
    virtual void tintSliderChanged(float value) = 0;
};

class TintSlider : public controls::InsetControl {
    Q_OBJECT
public:
    static constexpr double kRowLength = 15;
    static constexpr int kStartRow = 15;
    // The picker lies this far inside each side; the boxes are this wide at the ends.
    static constexpr double kPickerInset = 20;
    static constexpr double kBoxWidth = 10;
    // The label: its size and how far its centre lies above the dial's.
    static constexpr double kLabelWidth = 30, kLabelHeight = 20, kLabelRise = 30;
    // Boxes at rest, and lit by a drag (scaled as well).
    static constexpr double kBoxRestAlpha = 0.5, kBoxLitScale = 1.2, kBoxSeconds = 0.2;

    // A dial of `frame` in the parent's coordinates (an empty one for the plain constructor).
    explicit TintSlider(QWidget* parent = nullptr) : TintSlider(QRect(), parent) {}
    TintSlider(const QRect& frame, QWidget* parent);
    ~TintSlider() override;

    TintSliderDelegate* delegate = nullptr; // not owned
    bool delegateEnable = false;

    const std::vector<float>& data() const { return data_; }
    int selectedRow() const;
    float value() const { return data_[std::size_t(selectedRow())]; }
    // The label's text: the value × 0.1 truncated toward zero ("-10", "5", "0").
    const QString& labelText() const { return label_; }
    static QString labelText(float value);
    // The row nearest to `value`; a tie keeps the lower row.
    int nearestRow(float value) const;

    // The boxes' actions: the end row, animated, reported; the boxes at 1.0 and 0.7.
    void selectMinValue();
    void selectMaxValue();
    // The nearest row, without a report (at once / animated).
    void selectValue(float value);
    void selectValueAnimated(float value);
    // Back to 0, animated, reported.
    void handleDoubleTap();

    // The drag on the wheel: its phase and the translation since it began (positive: right).
    enum class Pan { began, changed, ended };
    void touchAction(Pan phase, double x);

    WheelPickerView* picker() const { return picker_; }
    // The boxes as drawn now (alpha 0…1, scale 1 at rest), and their frames in the widget.
    double minBoxAlpha() const { return minAlpha_.value(); }
    double maxBoxAlpha() const { return maxAlpha_.value(); }
    double minBoxScale() const { return minScale_.value(); }
    double maxBoxScale() const { return maxScale_.value(); }
    // The curve of the boxes' latest change (none before the first drag).
    std::optional<AnimationCurve> boxAnimation() const { return minAlpha_.lastStyle(); }
    QRectF minBoxFrame() const;
    QRectF maxBoxFrame() const;
    QRectF labelFrame() const;
    void finishAnimations();

protected:
    QMargins margins(QSize size) const override;
    void frameChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int row, bool animated);
    void report(float value);
    void setBoxes(double minAlpha, double maxAlpha);
    void lightBoxes(double minAlpha, double minScale, double maxAlpha, double maxScale);
    // A press on a box: which one (−1 minimum, 1 maximum, 0 none).
    int boxAt(QPointF point) const;

    std::vector<float> data_;
    QString label_;
    WheelPickerView* picker_ = nullptr;
    DragTracker* pan_ = nullptr;
    DragTracker* taps_ = nullptr;
    bool panning_ = false;
    QPointF lastPan_;
    AnimatedValue minAlpha_{kBoxRestAlpha};
    AnimatedValue maxAlpha_{kBoxRestAlpha};
    AnimatedValue minScale_{1};
    AnimatedValue maxScale_{1};
};

} // namespace kiplo
