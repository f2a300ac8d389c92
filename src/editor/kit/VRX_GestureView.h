#pragma once
// The container in which both editors show their preview: the content on black, enlarged or
// shrunk by a pinch, moved by a drag and brought back by a double click. It is purely visual:
// nothing of the edited picture, the video or any parameter changes.
//
// Pinch: a touchpad pinch (native zoom gesture) or Ctrl + wheel, where each notch is one short
// pinch of 1.1 per notch; a pinch starts once its scale has changed by 0.01. Drag: the left
// button, once the pointer has travelled 10 points; the picture follows the pointer 1:1 at any
// zoom. Double click: back to scale 1 and no offset, animated. There are no limits. The
// container watches input over its whole area, the content included, without taking it from
// the content: the content's own presses keep working. A press on a button of the content is
// the button's alone.

#include "ui/controls/Animation.h"

#include <QPointF>
#include <QWidget>

namespace kiplo {

// The container's four values and how gestures change them.
struct ZoomPanState {
    double scale = 1;
    QPointF offset;
    double lastScale = 1;
    QPointF lastOffset;

    // `magnification` is relative to the start of the pinch; ≤ 0 or not finite is ignored.
    void pinchChanged(double magnification);
    void pinchEnded() { lastScale = scale; }
    void dragChanged(QPointF translation) { offset = lastOffset + translation; }
    void dragEnded() { lastOffset = offset; }
    void reset() { *this = ZoomPanState{}; }
    bool operator==(const ZoomPanState&) const = default;
};

class VRX_GestureView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPinchThreshold = 0.01;
    static constexpr double kDragThreshold = 10;
    static constexpr double kWheelNotchMagnification = 1.1;

    // Takes `content` (reparented into the container, stretched over it).
    explicit VRX_GestureView(QWidget* content, QWidget* parent = nullptr);
    ~VRX_GestureView() override;

    const ZoomPanState& state() const { return state_; }
    double scale() const { return state_.scale; }
    QPointF offset() const { return state_.offset; }

    // What is drawn now: the state, or on the way back to rest after a double click.
    double shownScale() const;
    QPointF shownOffset() const;
    void finishAnimations() { settle_.finish(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Stage;
    bool onButton(QPointF at) const;
    void showState();
    void reset();

    QWidget* content_;
    Stage* stage_;
    ZoomPanState state_;
    // The return to rest: 0 … 1 from where it started.
    AnimatedValue settle_;
    double settleFromScale_ = 1;
    QPointF settleFromOffset_;
};

} // namespace kiplo
