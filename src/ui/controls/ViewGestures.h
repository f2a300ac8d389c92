#pragma once
// Lets any widget be dragged, pinched and rotated; 1.0 s after the last gesture ends it springs
// back to its place (centred in its parent) and its identity transform.
//
// Mouse: a left-button drag pans. Touchpad: pinch and rotation gestures; with the mouse wheel,
// Ctrl+wheel pinches and Alt+wheel rotates (each notch is a short gesture of its own).

#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"

#include <QObject>
#include <QPointF>
#include <QTransform>
#include <functional>
#include <memory>

class QWidget;

namespace kiplo {

enum class GestureState { possible, began, changed, ended, cancelled, failed };

class ViewGestures : public QObject {
    Q_OBJECT
public:
    enum Kind { Pan = 1, Pinch = 2, Rotation = 4, All = Pan | Pinch | Rotation };

    // Adds the gestures of `kinds` to `view` (merged with those already attached).
    static ViewGestures* attach(QWidget* view, int kinds = All);
    // The gestures attached to `view`, if any.
    static ViewGestures* of(const QWidget* view);

    QWidget* view() const;
    int kinds() const { return kinds_; }

    // The actions, as a recogniser would call them: the recogniser's value is consumed (reset
    // to 0 for translation and rotation, 1 for scale).
    void handlePanGesture(GestureState state, QPointF& translation);
    void handlePinchGesture(GestureState state, double& scale);
    void handleRotationGesture(GestureState state, double& rotation); // radians, clockwise
    // Animates over 0.5 s to the identity transform, centred in the parent ((0, 0) without one).
    void resetToOriginalState();

    // The view's transform: a uniform scale and a rotation, about its centre.
    QTransform transform() const;
    double scale() const { return scale_; }
    double rotation() const { return rotation_; }
    QPointF center() const;
    bool resetPending() const;
    int resetCount() const { return resets_; }
    void finishAnimations() { progress_.finish(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewGestures(QWidget* view, int kinds);
    // The steps every gesture shares: began stops a spring-back, changed applies, ended and
    // cancelled schedule the next spring-back.
    void handleGesture(GestureState state, const std::function<void()>& changed);
    void gestureEnded();
    void stopReset();
    void apply();
    void setCenter(QPointF center);

    int kinds_;
    double scale_ = 1;
    double rotation_ = 0;
    std::shared_ptr<DispatchWorkItem> pendingReset_;
    int resets_ = 0;
    AnimatedValue progress_;
    struct From {
        QPointF center;
        double scale;
        double rotation;
        QPointF target;
    } from_{};
    bool panning_ = false;
    QPointF lastPanPoint_;
};

} // namespace kiplo
