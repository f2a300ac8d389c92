/*
 * Subscribes through the default notification centre and passes its token straight back to the
 * caller.
 */
#include "camera/camcorder/UINotification.h"

namespace kiplo {

Cancellable UINotification::observe(const std::string& name, std::function<void(const Notification&)> handler)
{
    return NotificationCenter::defaultCenter().addObserverOnMain(name, std::move(handler));
}

} // namespace kiplo
