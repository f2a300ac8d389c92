#pragma once
// Work handed to another thread through a channel the thread sanitizer cannot see (Qt's event
// queue, guarded inside the uninstrumented Qt libraries). handedOver() makes the hand-over
// visible: everything the posting thread did before the call happens before the wrapped function
// runs. Outside sanitizer builds it returns the function unchanged.

#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kiplo {

inline std::function<void()> handedOver(std::function<void()> fn)
{
#if defined(__SANITIZE_THREAD__)
    // One token for every hand-over, as Qt's queue has one lock: whatever was posted before is
    // visible to whatever runs after. The wrapper is complete before the release, and acquiring
    // is the first thing it does.
    static char token;
    std::function<void()> run = [fn = std::move(fn)] {
        __tsan_acquire(&token);
        fn();
    };
    __tsan_release(&token);
    return run;
#else
    return fn;
#endif
}

// Marks the end of work whose finish another thread learns of through such a channel (a blocking
// queued call): what happened before handOverDone(token) happens before handOverSeen(token).
inline void handOverDone([[maybe_unused]] void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}
inline void handOverSeen([[maybe_unused]] void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}

} // namespace kiplo
