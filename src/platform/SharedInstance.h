#pragma once
// Once-initialised shared instances. The instance is created on first use, safely from any
// thread. Every SharedInstance registers itself so that tests can drop them all between
// cases (resetSharedInstances()), e.g. stores bound to the previous home folder.

#include <functional>
#include <memory>
#include <mutex>

namespace kiplo {

namespace detail {
void registerSharedReset(std::function<void()> reset);
}

// Drops every shared instance (tests only; no other thread may hold one).
void resetSharedInstances();

template <class T>
class SharedInstance {
public:
    using Factory = std::function<std::unique_ptr<T>()>;
    explicit SharedInstance(Factory make = [] { return std::make_unique<T>(); }) : make_(std::move(make))
    {
        detail::registerSharedReset([this] { reset(); });
    }
    T& get()
    {
        std::lock_guard lock(mutex_);
        if (!instance_)
            instance_ = make_();
        return *instance_;
    }
    bool exists() const
    {
        std::lock_guard lock(mutex_);
        return instance_ != nullptr;
    }
    void reset()
    {
        std::unique_ptr<T> old;
        {
            std::lock_guard lock(mutex_);
            old = std::move(instance_);
        }
    }

private:
    Factory make_;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<T> instance_;
};

} // namespace kiplo
