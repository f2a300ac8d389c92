/*
 * Narrows a store's change notices to one key and brings the callback to the main thread: directly
 * for a write made there, otherwise through the main queue.
 */
#include "platform/KeyObserver.h"

#include "platform/UserDefaults.h"

#include <utility>

namespace kiplo {

Cancellable observeKey(OwnerGuard owner, std::string key, std::function<void()> changed)
{
    return observeKey(UserDefaults::standard(), std::move(owner), std::move(key), std::move(changed));
}

Cancellable observeKey(KeyValueStore& store, OwnerGuard owner, std::string key, std::function<void()> changed)
{
    // Shared with the queued call, which may run after the subscription's own closure is gone.
    auto guarded = std::make_shared<std::function<void()>>(owner.guard(std::move(changed)));
    return store.onChange([key = std::move(key), guarded](const std::string& written) {
        if (written != key)
            return;
        if (MainQueue::isMainThread())
            (*guarded)();
        else
            MainQueue::async([guarded] { (*guarded)(); });
    });
}

} // namespace kiplo
