#pragma once
// ProcessingMotionView: a full-size dimming overlay (black at 0.75) with a small arc in its
// centre, a quarter of a white circle in a 36 × 36 container that stays centred when the overlay
// is resized. hide() fades it out over 0.15 s, takes it off the screen (it is deleted once
// control returns to the event loop) and then calls back.
// Nothing in the system puts one on screen; the capture flows only take one away.

#include "capture/ProcessingOverlay.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kiplo {

class AnimatedValue;

class ProcessingMotionView : public QWidget, public ProcessingOverlay {
    Q_OBJECT
public:
    static constexpr int kSpinnerSide = 36;
    static constexpr double kHideDuration = 0.15;

    explicit ProcessingMotionView(QWidget* parent = nullptr);
    // An overlay over `parent`, held as the camera screen holds it: when the last holder lets go
    // it is deleted, unless its parent has deleted it already.
    static std::shared_ptr<ProcessingMotionView> make(QWidget* parent);

    // The square holding the arc, and the arc.
    QWidget* spinnerContainer() const { return spinnerContainer_; }

    virtual void setupView();
    virtual void setupSpinner();
    void hide(std::function<void()> completion) override;
    using QWidget::hide;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void centreSpinner();

    QWidget* spinnerContainer_;
    QWidget* spinner_;
    AnimatedValue* fade_ = nullptr;
};

} // namespace kiplo
