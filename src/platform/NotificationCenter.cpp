/*
 * Delivers named notifications to registered callbacks on the posting thread, the main queue or a
 * given dispatch queue. A post copies the matching observers under the lock and calls them without
 * it, so a callback may itself post, register or cancel.
 */
#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kiplo {

namespace {
struct Observer {
    std::string name;
    NotificationCenter::Callback cb;
    enum class Where { posting, main, queue } where = Where::posting;
    // Not owned: set only for Where::queue, and the queue must outlive the registration.
    DispatchQueue* queue = nullptr;
    // Atomic because deliveries read it without the mutex while another thread may cancel.
    std::atomic<bool> alive{true};
};
} // namespace

struct NotificationCenter::Impl {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;

    Cancellable add(std::shared_ptr<Observer> o, const std::shared_ptr<Impl>& self)
    {
        {
            std::lock_guard lock(mutex);
            observers.push_back(o);
        }
        // Weak, so that a Cancellable kept longer than the center does not keep its list alive.
        std::weak_ptr<Impl> weak = self;
        return Cancellable([weak, o] {
            // Cleared first, since removal from the list cannot stop deliveries already copied or
            // queued. A callback that is already running is not waited for.
            o->alive = false;
            if (auto d = weak.lock()) {
                std::lock_guard lock(d->mutex);
                std::erase(d->observers, o);
            }
        });
    }
};

NotificationCenter::NotificationCenter() : d_(std::make_shared<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const std::string& name, std::any object, Dict userInfo)
{
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& n)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(d_->mutex);
        // An observer registered with an empty name gets every notification.
        for (auto& o : d_->observers)
            if (o->name.empty() || o->name == n.name)
                targets.push_back(o);
    }
    for (auto& o : targets) {
        if (!o->alive)
            continue;
        switch (o->where) {
        case Observer::Where::posting:
            o->cb(n);
            break;
        case Observer::Where::main:
            // The closure copies n, a reference that may be gone when its turn comes, and checks
            // the flag again for a cancellation made meanwhile.
            MainQueue::async([o, n] {
                if (o->alive)
                    o->cb(n);
            });
            break;
        case Observer::Where::queue:
            o->queue->async([o, n] {
                if (o->alive)
                    o->cb(n);
            });
            break;
        }
    }
}

Cancellable NotificationCenter::addObserver(std::string name, Callback cb)
{
    auto o = std::make_shared<Observer>();
    o->name = std::move(name);
    o->cb = std::move(cb);
    return d_->add(std::move(o), d_);
}

Cancellable NotificationCenter::addObserver(std::string name, DispatchQueue& queue, Callback cb)
{
    auto o = std::make_shared<Observer>();
    o->name = std::move(name);
    o->cb = std::move(cb);
    o->where = Observer::Where::queue;
    o->queue = &queue;
    return d_->add(std::move(o), d_);
}

Cancellable NotificationCenter::addObserverOnMain(std::string name, Callback cb)
{
    auto o = std::make_shared<Observer>();
    o->name = std::move(name);
    o->cb = std::move(cb);
    o->where = Observer::Where::main;
    return d_->add(std::move(o), d_);
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard lock(d_->mutex);
    std::size_t n = 0;
    // Compares names exactly, so observers of every notification count only when the empty name is
    // asked for.
    for (auto& o : d_->observers)
        if (o->name == name)
            ++n;
    return n;
}

} // namespace kiplo
