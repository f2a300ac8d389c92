#pragma once
// A value shared between the main thread and the frame queue, read and replaced under a lock
// held only for the copy.

#include <mutex>
#include <utility>

namespace kiplo {

template <class T>
class Guarded {
public:
    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value)
    {
        T old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(value_, std::move(value));
        }
        // `old` goes here, outside the lock.
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace kiplo
