#pragma once
// The camera's exposure-bias wheel: a vertical value picker with a column of preset buttons
// (+1, 0, −2, −3) at its trailing edge, shown while the wheel turns and faded out 2 s after the
// last movement (never in the first second after the slider gets a parent). A tapped preset
// flashes red for 0.5 s and turns the wheel to its value, which is reported like any movement.
// Touches reach the slider up to 10 points past its frame.

#include "controls/Kiplo_VPickerView.h"
#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <memory>
#include <vector>

namespace kiplo {

class DispatchWorkItem;
class Timer;

// A button whose touch area is a 44 × 44 square whatever its drawn size: the widget is the
// square, and the button is drawn centred in it.
class ExtendedTouchButton : public PaintedButton {
    Q_OBJECT
public:
    explicit ExtendedTouchButton(QSizeF drawnSize, QWidget* parent = nullptr);

    QRectF drawnRect() const;
    const QColor& background() const { return background_; }
    void setBackground(const QColor& color);
    // The column's fade, applied to the drawing.
    void setOpacity(double opacity);

private:
    QSizeF drawnSize_;
    QColor background_;
    double opacity_ = 1;
};

class BiasSliderView : public Kiplo_VPickerView {
    Q_OBJECT
public:
    BiasSliderView(bool orientation, bool isLabelRightAligned, std::optional<std::string> identifier,
                   QWidget* parent = nullptr);
    ~BiasSliderView() override;

    // The preset buttons, top to bottom (made with the slider's first parent).
    const std::vector<ExtendedTouchButton*>& presetButtons() const { return presetButtons_; }
    ExtendedTouchButton* lastSelectedButton() const { return lastSelectedButton_; }
    // The column's opacity (0 hidden … 1 shown).
    double presetAlpha() const { return columnAlpha_.value(); }
    double presetAlphaTarget() const { return columnAlpha_.target(); }
    std::optional<AnimationCurve> presetAnimation() const { return columnAlpha_.lastStyle(); }
    void finishAnimations() override;

    void presetButtonTapped(ExtendedTouchButton* sender);

protected:
    void rowsMoved() override;
    QRectF touchArea() const override;
    void frameChanged() override;
    bool event(QEvent* event) override;

private:
    void didMoveToSuperview();
    void setupPresetButtons();
    void showPresets();
    void selectPresetButton(ExtendedTouchButton* button);
    void placePresets();
    void applyColumnAlpha(double alpha);

    bool isInitialDelay_ = true;
    std::shared_ptr<Timer> hideTimer_;
    ExtendedTouchButton* lastSelectedButton_ = nullptr;
    std::shared_ptr<DispatchWorkItem> pendingPlain_;
    std::vector<ExtendedTouchButton*> presetButtons_;
    AnimatedValue columnAlpha_{0};
    bool presetsAdded_ = false;
    // A new frame moves the rows under the wheel; that is no turn of it.
    bool placing_ = false;
};

} // namespace kiplo
