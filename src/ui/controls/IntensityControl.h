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

    // Last fraction reported.
    double intensity() const { return intensity_; }
    int indexBasic() const { return indexBasic_.get(); }
    const std::vector<int>& items() const { return items_; }
    bool liveUpdate() const { return liveUpdate_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    // Kept for the callers; the layout does not read them (ticks are always 16 points wide).
    double spacing = 0;
    double cellWidth = 16;
    std::optional<int> scrollPosition;

    // The label's text for the current index.
    QString labelText() const;
    // The label's value mapped into the range: "0" for exactly 0; whole numbers for a range
    // wider than 10; else two decimals without leading and trailing zeros (.7, 1, -0.5).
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

} // namespace kiplo
