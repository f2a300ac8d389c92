#pragma once
// A delegate a control does not own: held weakly when it is a QObject (it may go first, and is
// then seen as none), else as a plain pointer that its owner keeps valid.

#include <QObject>
#include <QPointer>

namespace kiplo {

template <class T>
class WeakDelegate {
public:
    T* get() const { return isObject_ && !object_ ? nullptr : delegate_; }
    void set(T* delegate)
    {
        delegate_ = delegate;
        object_ = dynamic_cast<QObject*>(delegate);
        isObject_ = object_ != nullptr;
    }

private:
    T* delegate_ = nullptr;
    QPointer<QObject> object_;
    bool isObject_ = false;
};

} // namespace kiplo
