#pragma once
// The adjustment panel's own ruler: a wheel of values, highest first, drawn as ticks, with a
// label naming the control being adjusted. It stores nothing; it reports each row the user
// settles on and, in live mode, each new value under its centre while the wheel turns (never
// while a range is being set up). Values lie on an even grid with both ends present, so the
// middle row of −1 … 1 is 0 exactly.

#include "effectview/controls/RulerWheel.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace kiplo {

enum class SliderOrientation;

class Kiplo_PhotoEdit_Slider_Delegate {
public:
    virtual ~Kiplo_PhotoEdit_Slider_Delegate() = default;
    virtual void sliderValueChanged(float value) = 0;
};

class Kiplo_PhotoEdit_Slider : public RulerWheelHost {
    Q_OBJECT
public:
    static constexpr double rowHeight = 15;

    explicit Kiplo_PhotoEdit_Slider(SliderOrientation orientation, QWidget* parent = nullptr);
    ~Kiplo_PhotoEdit_Slider() override;

    Kiplo_PhotoEdit_Slider_Delegate* delegate = nullptr; // not owned
    std::string saveKey; // kept for the hosts; not used
    std::string prefix;  // kept for the hosts; not used
    bool isLiveUpdateMode = true;
    bool valueTextAlignCenter = false; // a wider wheel and a centred, framed label

    const std::vector<float>& sliderValues() const { return sliderValues_; }
    bool didSelected() const { return didSelected_; }
    float lastSendValue() const { return lastSendValue_; }
    const QString& labelText() const { return label_; }

    // New rows from minimum to maximum by step, highest first, on a new wheel, and the row nearest
    // to `value` selected without a report (of two equally near, the higher). An invalid range
    // is logged and changes nothing.
    void setSliderRange(float value, float minimum, float maximum, float step);
    void setText(const QString& text);
    // "%.2f" without the leading zero below 1 (the minus kept: "-.5"), trailing zeros and point.
    void valueToText(float value);
    static QString valueTextFor(float value);
    void deviceDidRotate() override;
    void applyOrientation();

    // Geometry in the slider's coordinates: the wheel's strip; the label's frame and turn and
    // whether it shows the red background.
    QRectF pickerFrame() const;
    QRectF labelFrame() const { return labelFrame_; }
    double labelRotation() const { return labelRotation_; }
    bool labelHasBackground() const { return labelBackground_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildPicker();
    void rowsMoved();
    void didSelectRow(int row);
    void paintLabel(QPainter& p) const;
    // The label as set up with the wheel, before the device's turn.
    void placeLabel();

    SliderOrientation orientation_;
    std::vector<float> sliderValues_;
    QString label_;
    bool didSelected_ = false;
    float lastSendValue_ = -10000;
    QRectF labelFrame_;
    double labelRotation_ = 0;
    bool labelBackground_ = false;
};

} // namespace kiplo
