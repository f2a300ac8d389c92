#pragma once
// The intensity ruler: a strip of ticks (a wheel picker) under a red centre indicator, with a
// small label showing the selected step's value mapped into a range. Every change is reported
// to the owner as a fraction from 0 to 1.

#include "ui/controls/Binding.h"

#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kiplo {

class WheelPickerView;

// The text of a value in a range: "0" for 0 (and for anything that rounds to no digit but
// zeros, such as 0.001 or -0.001); whole numbers for a range wider than 10; else two decimals
// without leading and trailing zeros (.7, 1, -0.5, .05).
QString valueText(double value, double minValue, double maxValue);

// The tick: a white bar 2 × 24 turned a quarter, centred in the frame it is given.
struct IntensityCell {
    static void paint(QPainter& painter, const QRectF& frame);
};

class IntensityControl_horizon : public QWidget {
    Q_OBJECT
public:
    // The callers pass the 21 steps 0 … 20; the label reads a step s as the fraction s × 0.05.
    IntensityControl_horizon(Binding<int> indexBasic, std::vector<int> items,
                             std::function<void(double)> valueChangedCallBack, double minValue, double maxValue,
                             bool liveUpdate = false, QWidget* parent = nullptr);
    ~IntensityControl_horizon() override;

    // Last fraction reported (the starting value until the first report; never shown).
    double intensity() const { return intensity_; }
    void setStartingIntensity(double intensity) { intensity_ = intensity; }
    const std::vector<int>& items() const { return items_; }
    bool liveUpdate() const { return liveUpdate_; }
    // A new range for the label (the reports stay fractions of the steps).
    void setRange(double minValue, double maxValue);
    // Kept for the callers; the layout does not read them (ticks are always 16 points wide).
    double spacing = 0;
    double cellWidth = 16;
    std::optional<int> scrollPosition;

    // The label's text for the current index.
    QString labelText() const;
    // The label's value: the fraction mapped into the range, written by valueText.
    static QString formattedValue(double fraction, double minValue, double maxValue);
    // The step shown: indexBasic limited to 0 … n − 1 (empty for an empty list).
    static std::optional<int> labelIndex(int indexBasic, std::size_t count);
    // The fraction reported for step value s: s ÷ (n − 1); 0 for a list of fewer than two steps.
    static double reportedFraction(int stepValue, std::size_t count);

    // Called by the picker with the step value of a newly chosen step.
    void handleValueChanged(int stepValue);

    WheelPickerView* picker() const { return picker_; }
    // Geometry of the layers (for the layout and tests).
    QRectF pickerFrame() const;
    QRectF indicatorFrame() const;
    QRectF labelFrame() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;
    double intensity_ = 0;
    Binding<int> indexBasic_;
    std::vector<int> items_;
    std::function<void(double)> valueChangedCallBack_;
    bool liveUpdate_;
    double minValue_;
    double maxValue_;
    WheelPickerView* picker_ = nullptr;
    Overlay* overlay_ = nullptr;
    Cancellable indexObserver_;
};

// The 21-step ruler of the effect panels: steps 0 … 20, spacing 0, live update off, starting
// value 0.7, in a frame 60 points tall. A release reports step / 20.
struct StepRulerOptions {
    double cellWidth = 40;
    double minValue = 0;
    double maxValue = 1;
};
struct StepRuler {
    QWidget* frame = nullptr; // the 60-point frame holding the ruler
    IntensityControl_horizon* ruler = nullptr;
};
StepRuler makeStepRuler(Binding<int> step, std::function<void(double)> report, StepRulerOptions options = {},
                        QWidget* parent = nullptr);

} // namespace kiplo
