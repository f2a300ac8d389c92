#pragma once
// The white-balance panel's tint dial, in its plain form: a strip of 21 positions from −100 to
// 100 in steps of 10 with a mark on the chosen one and its value ÷ 10 above it. A horizontal drag
// steps one position per 15 points and switches reporting on; a double tap returns to 0. Picks
// reach the delegate only while `delegateEnable` is on, and only when the value changes.
// Main thread.

#include <QWidget>

#include <vector>

namespace kiplo {

class DragTracker;

struct TintSliderDelegate {
    virtual ~TintSliderDelegate() = default;
    virtual void tintSliderChanged(float value) = 0;
};

class TintSlider : public QWidget {
    Q_OBJECT
public:
    // Points of drag per position.
    static constexpr double kStepLength = 15;

    explicit TintSlider(QWidget* parent = nullptr);
    ~TintSlider() override;

    TintSliderDelegate* delegate = nullptr; // not owned
    // Reports reach the delegate only while true: set when a drag begins, cleared by the owner.
    bool delegateEnable = false;

    const std::vector<float>& data() const { return data_; }
    int selectedRow() const { return row_; }
    float value() const { return data_[std::size_t(row_)]; }
    // The value label's text: the value × 0.1 truncated ("-10", "5", "0").
    QString labelText() const;

    // Selects the row nearest to `value` (a tie keeps the lower row) without reporting.
    void selectValue(float value);
    // The row nearest to `value`.
    int nearestRow(float value) const;
    void handleDoubleTap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Selects `row` (clamped) and reports its value when it changed.
    void pick(int row);

    std::vector<float> data_;
    int row_ = 10;
    int dragStartRow_ = 10;
    DragTracker* tracker_ = nullptr;
};

} // namespace kiplo
