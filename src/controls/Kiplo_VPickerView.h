#pragma once
// A compact vertical value wheel: evenly spaced numbers between a minimum and a maximum (the
// largest at the top) drawn as a tick scale with a red centre bar and a value label beside it.
// The value under the bar is reported live while the wheel turns, with the picker's identifier,
// so one delegate can serve several pickers; a double tap returns to the default value.
//
// The range is set with setSliderRange(), which also selects the default value 0.3 s later.

#include "controls/InsetControl.h"
#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace kiplo {

class WheelPickerView;

struct Kiplo_VPickerView_Delegate {
    virtual ~Kiplo_VPickerView_Delegate() = default;
    virtual void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) = 0;
};

class Kiplo_VPickerView : public controls::InsetControl {
    Q_OBJECT
public:
    // `orientation` is kept for callers; the label sits right of a narrow wheel when
    // `isLabelRightAligned`, else left of a full-width one.
    Kiplo_VPickerView(bool orientation, bool isLabelRightAligned, std::optional<std::string> identifier,
                      QWidget* parent = nullptr);
    ~Kiplo_VPickerView() override;

    Kiplo_VPickerView_Delegate* delegate = nullptr; // not owned
    bool isLiveUpdateMode = true;
    bool useRedBar = true; // read when the wheel is built
    std::string label_prefix;
    std::string label_suffix;

    // Rows minimum + i·step up to the maximum, largest first; reports may start at once, and
    // the default is selected 0.3 s later. A minimum not below the maximum, a step not above 0
    // (or numbers that are not finite, or too many rows) are refused with a log line.
    virtual void setSliderRange(float defaultValue, float minimum, float maximum, float step);
    // Selects the row nearest to `value` at once and reports it.
    void selectValue(float value);
    // Shows `value` in the label ("%.2f" without trailing zeros, with the prefix and suffix).
    void valueToText(float value);
    void setText(const QString& text);

    const std::vector<float>& sliderValues() const { return sliderValues_; }
    const std::string& identifier() const { return identifier_; }
    float defaultValue() const { return defaultValue_; }
    float lastSendValue() const { return lastSendValue_; }
    bool isDoubleTapInProgress() const { return isDoubleTapInProgress_; }
    const QString& labelText() const { return label_; }
    // The wheel; none before the first valid range.
    WheelPickerView* pickerView() const { return pickerView_; }
    // The drag feedback's scale of the whole picker (1 at rest).
    double feedbackScale() const { return scale_.value(); }
    std::optional<AnimationCurve> feedbackAnimation() const { return scale_.lastStyle(); }
    virtual void finishAnimations();

    // Blocks the wheel, selects the default 0.3 s later and frees the wheel 0.5 s after the tap.
    virtual void handleDoubleTap();

protected:
    virtual void setupPicker();
    // The platform asks for row views whenever the wheel's rows move: the live report.
    virtual void rowsMoved();
    // The user's choice of a row (and the second half of selectValue).
    void didSelectRow(int row);
    // Where a press reaches the picker, in the widget's coordinates (the frame by default).
    virtual QRectF touchArea() const;
    virtual void paintOver(QPainter& p) const;

    QMargins margins(QSize size) const override;
    void frameChanged() override;

private:
    void placePicker();

    bool orientation_;
    bool isLabelRightAligned_;
    std::string identifier_;
    std::vector<float> sliderValues_;
    WheelPickerView* pickerView_ = nullptr;
    QString label_;
    bool isDoubleTapInProgress_ = false;
    float defaultValue_ = 0;
    bool didSelected_ = false;
    float lastSendValue_ = -10000;
    AnimatedValue scale_{1};
};

} // namespace kiplo
