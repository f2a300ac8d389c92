#pragma once
// The camera's zoom dial: a large circle with a tick scale, centred beyond the dial's right
// edge so that only its left arc shows. At rest only a small dark box with the value ("1.0 x")
// is seen; while the user drags vertically on the touch area the circle fades in, turns with the
// finger (50 points per radian) and the value follows the angle between minValue and maxValue.
// Each value goes to onValueChanged and to the delegate (not owned). The dial is painted: it
// rotates.
//
// TouchHandlerView is the dial's touch area: it reports the vertical distance of each drag move
// and grows to the dial's size while a drag lasts.

#include "ui/controls/Animation.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace kiplo {

class DragTracker;

struct RotatingCircleView_Delegate {
    virtual ~RotatingCircleView_Delegate() = default;
    virtual void setZoomFactor(float value) = 0;
};

class TouchHandlerView : public QWidget {
    Q_OBJECT
public:
    explicit TouchHandlerView(QWidget* parent = nullptr);

    // The vertical distance since the previous call, on every move and on the release.
    std::function<void(double)> onPanChanged;
    std::function<void()> onPanChangeEnd;
    // A press (the dial opens) and a release without a drag.
    std::function<void()> onPress;
    std::function<void()> onTap;

    bool isPanning() const { return panning_; }
    // Ends a drag under way as a release would (the window hid it or lost the pointer).
    void cancelPan();
    // The frame it keeps at rest in a parent of `size`.
    static QRect restingFrame(QSize size);
    void finishAnimations() { grow_.finish(); }

protected:
    bool event(QEvent* event) override;

private:
    void moved(double translation);
    void ended(double translation);
    void place(double grown);

    DragTracker* tracker_ = nullptr;
    double last_ = 0;
    bool panning_ = false;
    bool cancelled_ = false; // the rest of a cancelled drag is ignored until the release
    AnimatedValue grow_{0}; // 0 at rest, 1 covering the parent
};

class RotatingCircleView : public QWidget {
    Q_OBJECT
public:
    explicit RotatingCircleView(QWidget* parent = nullptr);
    ~RotatingCircleView() override;

    double minValue = 1;
    double maxValue = 8;
    RotatingCircleView_Delegate* delegate = nullptr;
    std::function<void(double)> onValueChanged;

    double currentAngle() const { return currentAngle_; }
    double currentValue() const { return currentValue_; }
    const QString& labelText() const { return label_; }
    // Open while dragged: the circle shown, the label at the left in 20 points.
    bool isOpen() const { return open_; }
    // The dial's first layout has run (0.1 s after it first got a size).
    bool isLaidOut() const { return touchHandler_ != nullptr; }
    TouchHandlerView* touchHandlerView() const { return touchHandler_; }
    // What is drawn now (animations included).
    double shownAngle() const { return shownAngle_.value(); }
    double circleAlpha() const { return openness_.value(); }
    double viewAlpha() const { return alpha_; }
    void finishAnimations();

    // Moves the dial to `value` from outside (0.3 s) and tells the delegate, without opening it.
    // Values outside the range are ignored.
    void animateRotation(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finishLayout();
    void resetRotation();
    void valueChanged();
    void panChanged(double d);
    void panEnded();
    void open();
    void close();

    double currentAngle_ = 0;
    double currentValue_ = 0;
    QString label_;
    bool open_ = false;
    bool layOutCalled_ = false;
    double alpha_ = 0;
    TouchHandlerView* touchHandler_ = nullptr;
    AnimatedValue shownAngle_{0};
    AnimatedValue openness_{0};   // 0 closed (box and label at the right), 1 open
    AnimatedValue labelAlpha_{1};
};

} // namespace kiplo
