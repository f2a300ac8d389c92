#pragma once
// A thread-safe list of callbacks. Emission is synchronous on the emitting thread; a callback
// removed (its Cancellable cancelled) is not called again once cancel() has returned, provided
// cancel() runs on the emitting thread or no emission is under way.

#include "platform/Cancellable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kiplo {

template <class... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Cancellable connect(Slot slot)
    {
        auto entry = std::make_shared<Entry>();
        entry->slot = std::move(slot);
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weak = state_;
        return Cancellable([weak, entry] {
            entry->alive = false;
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                auto& v = s->entries;
                for (auto it = v.begin(); it != v.end(); ++it)
                    if (*it == entry) {
                        v.erase(it);
                        break;
                    }
            }
        });
    }

    void fire(Args... args) const
    {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            snapshot = state_->entries;
        }
        for (auto& e : snapshot)
            if (e->alive)
                e->slot(args...);
    }
    void operator()(Args... args) const { fire(args...); }

    std::size_t size() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct Entry {
        Slot slot;
        std::atomic<bool> alive{true};
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

} // namespace kiplo
