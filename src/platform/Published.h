#pragma once
// An observable property. Every assignment is delivered to the subscribers, an equal value
// too; subscribe() delivers the current value first, subscribeDropFirst() only later ones,
// subscribeOnMain() delivers on the main queue. Delivery happens after the value is stored,
// synchronously on the assigning thread.

#include "platform/Cancellable.h"
#include "platform/MainQueue.h"
#include "platform/Signal.h"

#include <functional>
#include <mutex>
#include <utility>

namespace kiplo {

template <class T>
class Published {
public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T value() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    T operator()() const { return value(); }

    void set(T v)
    {
        {
            std::lock_guard lock(mutex_);
            value_ = v;
        }
        signal_.fire(v);
    }
    Published& operator=(T v)
    {
        set(std::move(v));
        return *this;
    }
    // Changes the value in place and delivers the result.
    template <class F>
    void modify(F&& f)
    {
        T copy;
        {
            std::lock_guard lock(mutex_);
            f(value_);
            copy = value_;
        }
        signal_.fire(copy);
    }

    Cancellable subscribe(std::function<void(const T&)> fn)
    {
        fn(value());
        return signal_.connect(std::move(fn));
    }
    Cancellable subscribeDropFirst(std::function<void(const T&)> fn) { return signal_.connect(std::move(fn)); }
    Cancellable subscribeOnMain(std::function<void(const T&)> fn, bool dropFirst = false)
    {
        auto alive = std::make_shared<std::atomic<bool>>(true);
        auto deliver = [alive, fn = std::move(fn)](const T& v) {
            MainQueue::async([alive, fn, v] {
                if (*alive)
                    fn(v);
            });
        };
        if (!dropFirst)
            deliver(value());
        Cancellable inner = signal_.connect(deliver);
        auto holder = std::make_shared<Cancellable>(std::move(inner));
        return Cancellable([alive, holder] {
            *alive = false;
            holder->cancel();
        });
    }

    std::size_t subscriberCount() const { return signal_.size(); }

private:
    mutable std::mutex mutex_;
    T value_{};
    Signal<const T&> signal_;
};

} // namespace kiplo
