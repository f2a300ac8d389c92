#pragma once
// The one live object of a kind that others look up while it lives (the camera screen, its
// white-balance panel, its lens picker, the notice on screen): the object publishes itself, and
// the slot reads null before that, once the object is gone (it is a QObject) or once it clears
// itself. A shared instance, so tests start without one. Main thread.
//
//   WhiteBalanceController* WhiteBalanceController::instance() { return LiveInstance<WhiteBalanceController>::get(); }

#include "platform/SharedInstance.h"

#include <QPointer>

namespace kiplo {

template <class T>
class LiveInstance {
public:
    static T* get() { return slot().get().data(); }
    static void set(T* object) { slot().get() = object; }
    // Empties the slot when it still holds `object` (a newer one stays).
    static void clear(const T* object)
    {
        if (get() == object)
            set(nullptr);
    }

private:
    static SharedInstance<QPointer<T>>& slot()
    {
        static SharedInstance<QPointer<T>> instance;
        return instance;
    }
};

} // namespace kiplo
