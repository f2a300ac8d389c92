#pragma once
// A control that takes presses landing up to some points outside its frame, as the platform's
// hit test grown past a control's bounds: presses that reach the control's parent there (on the
// parent itself, or on a view in front that leaves them to it) are handed to the control, with
// the moves and the release that follow, in the control's coordinates. Only within the parent.

#include <QMarginsF>
#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;

namespace kiplo {

class ExtendedHitArea : public QObject {
public:
    // Watches `control`'s parent (and its next parent when it moves); a child of `control`.
    ExtendedHitArea(QWidget* control, QMarginsF margins);

    // Whether `point` (the control's coordinates) lies in the grown frame.
    bool reaches(QPointF point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    bool handOver(const QMouseEvent& event);

    QWidget* control_;
    QMarginsF margins_;
    QPointer<QWidget> parent_;
    bool handing_ = false;
    bool dispatching_ = false;
};

} // namespace kiplo
