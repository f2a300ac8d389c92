#pragma once
// Once-initialised shared instances. The instance is created on first use, safely from any
// thread. Every SharedInstance registers itself so that tests can drop them all between
// cases (resetSharedInstances()), e.g. stores bound to the previous home folder.

#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace kiplo {

namespace detail {
void registerSharedReset(std::function<void()> reset);
// Which shared instances this thread is constructing now.
bool constructingOnThisThread(const void* slot);
struct ConstructionMark {
    explicit ConstructionMark(const void* slot);
    ~ConstructionMark();
    ConstructionMark(const ConstructionMark&) = delete;
    ConstructionMark& operator=(const ConstructionMark&) = delete;
    const void* slot;
};
// Ends the process with a message naming the type (a constructor asked for its own instance).
[[noreturn]] void sharedInstanceReentered(const char* typeName);
} // namespace detail

// Drops every shared instance (tests only). An instance still pinned elsewhere lives on until
// its last pin is let go; a reference from get() must not be held across a reset.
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
        auto lock = locked();
        return made();
    }
    // The instance, kept alive for as long as the caller holds it: for work on another thread
    // that a reset (or the end of the process) may overlap.
    std::shared_ptr<T> pin()
    {
        auto lock = locked();
        made();
        return instance_;
    }
    bool exists() const
    {
        auto lock = locked();
        return instance_ != nullptr;
    }
    void reset()
    {
        std::shared_ptr<T> old;
        {
            auto lock = locked();
            old = std::move(instance_);
        }
    }

private:
    T& made()
    {
        if (!instance_) {
            detail::ConstructionMark mark(this);
            instance_ = make_();
        }
        return *instance_;
    }
    // A constructor that reaches its own shared instance would wait for itself: say so instead
    // of hanging.
    std::unique_lock<std::mutex> locked() const
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            if (detail::constructingOnThisThread(this))
                detail::sharedInstanceReentered(typeid(T).name());
            lock.lock();
        }
        return lock;
    }

    Factory make_;
    mutable std::mutex mutex_;
    std::shared_ptr<T> instance_;
};

} // namespace kiplo
