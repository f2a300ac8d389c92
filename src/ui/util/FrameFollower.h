#pragma once
// Calls `onChange` whenever one of the watched views moves or changes its size: a view placed
// by hand that keeps to others' frames (constraints, as the phone's layout has them).

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace kiplo {

class FrameFollower : public QObject {
public:
    FrameFollower(QObject* parent, std::function<void()> onChange) : QObject(parent), onChange_(std::move(onChange)) {}
    void watch(QWidget* view)
    {
        if (view)
            view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            onChange_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onChange_;
};

} // namespace kiplo
