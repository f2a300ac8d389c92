#pragma once
// The custom ratio overlay: over a backdrop of black at 60 % (a click on it closes the overlay
// without applying), a 550-point panel (black at 50 % over a blur, corner 12, a faint outline and
// a shadow) holds "CUSTOM RATIO" and APPLY, then the ratio box and two wheels of 1 … 5 beside it.
// In a window too narrow for that panel (a portrait one) the panel keeps 20 points from either
// side and the wheels lie under the box. The
// wheels write the presenter's numbers as soon as they settle; the box follows the numbers at
// once. APPLY calls onApply, then writes false. The overlay holds no numbers of its own.
//
// It enters and leaves with a fade and a scale of 0.9 ↔ 1 of the panel (spring 0.3 / 0.8 in,
// 0.3 / 0.825 out), on the main-queue clock.

#include "ui/controls/Binding.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kiplo {

class ClockValue;
class PaintedButton;
class WheelPickerView;

class CustomRatioOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBackdropOpacity = 0.6;
    static constexpr double kPanelWidth = 550, kPadding = 28, kCorner = 12, kNarrowMargin = 20;
    static constexpr double kPanelOpacity = 0.5, kOutlineOpacity = 0.15, kOutlineWidth = 0.5;
    static constexpr double kShadowOpacity = 0.4, kShadowRadius = 30, kShadowDrop = 10;
    static constexpr double kHiddenScale = 0.9;
    static constexpr double kTitleSize = 12, kTitleOpacity = 0.7, kTitleTracking = 0.8, kHeaderGap = 20;
    static constexpr double kApplySize = 11, kApplyTracking = 0.5, kApplyPaddingX = 16, kApplyPaddingY = 8;
    static constexpr double kApplyCorner = 6, kApplyOpacity = 0.9;
    static constexpr double kBoxHeight = 180, kBoxCorner = 10, kBoxStrokeOpacity = 0.6, kBoxStrokeWidth = 2.5;
    static constexpr int kWheelWidth = 100, kWheelHeight = 240;
    static constexpr double kWheelSpacing = 20, kRowTextSize = 28, kRowPadding = 20;
    static constexpr double kColonSize = 36, kColonOpacity = 0.7;
    static constexpr int kSmallest = 1, kLargest = 5;

    CustomRatioOverlay(Binding<int> customWidth, Binding<int> customHeight, Binding<bool> isPresented,
                       std::function<void()> onApply, QWidget* parent = nullptr);
    ~CustomRatioOverlay() override;

    // The panel, the ratio box and the wheels' boxes, in the overlay's coordinates.
    QRectF panelFrame() const;
    QRectF ratioBoxFrame() const;
    QRectF colonFrame() const;
    // Narrower than the panel with its margins: the wheels go under the box.
    bool isNarrow() const;
    WheelPickerView* widthWheel() const { return wheels_[0]; }
    WheelPickerView* heightWheel() const { return wheels_[1]; }
    PaintedButton* applyButton() const { return apply_; }

    // The wheel row of a presenter's number: the nearest of 1 … 5.
    static int rowOf(int number);
    // 0 hidden … 1 shown.
    double presence() const;
    bool isLeaving() const { return leaving_; }

    // Fades in; or out, then `gone` (the presenter deletes the overlay there).
    void appear();
    void disappear(std::function<void()> gone);

    // The APPLY button's action, and a click on the backdrop.
    void applyTapped();
    void backdropTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Panel;
    void layoutPanel();
    QRectF wheelRowFrame() const;
    void presenceChanged();

    Binding<int> customWidth_, customHeight_;
    Binding<bool> isPresented_;
    std::function<void()> onApply_;
    Panel* panel_ = nullptr;
    PaintedButton* apply_ = nullptr;
    WheelPickerView* wheels_[2] = {nullptr, nullptr};
    std::unique_ptr<ClockValue> presence_;
    std::vector<Cancellable> observations_;
    bool leaving_ = false;
    bool backdropPressed_ = false;
};

} // namespace kiplo
