#pragma once
// Work on a worker, then its completion on the main thread, only while the work's owner lives.
// The owner is a QObject (seen as gone once its QObject destructor runs) or anything holding a
// Lifetime (gone as soon as the Lifetime is destroyed or ended).
//
//   runOnWorker(this, [image] { return scaled(image); }, [this](QImage copy) { show(copy); });
//   runOnMainAfter(lifetime_, 0.3, [this] { settle(); });

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace kiplo {

// The life of an owner that is not a QObject. A widget holds one too where a guarded callback
// may fire while the widget is being torn down (a child's completion during deletion): a member
// Lifetime has ended by then, while the QObject base is still alive. A copy is a new life.
// Guards may be taken on any thread while the owner ends it (a worker still finishing a frame).
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) : Lifetime() {}
    ~Lifetime() = default;

    // Ends the life early; guards see the owner gone from now on.
    void end()
    {
        std::shared_ptr<const char> last;
        std::lock_guard lock(mutex_);
        last.swap(token_);
    }

private:
    friend class OwnerGuard;
    std::weak_ptr<const char> watch() const
    {
        std::lock_guard lock(mutex_);
        return token_;
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

// A weak handle on an owner: alive() while it lives. A QObject owner's guard is read on the
// main thread (where such owners are destroyed); a Lifetime's guard may be read anywhere.
class OwnerGuard {
public:
    OwnerGuard(const QObject* object) : object_(object), isObject_(true) {}
    OwnerGuard(const Lifetime& lifetime) : token_(lifetime.watch()) {}

    bool alive() const { return isObject_ ? !object_.isNull() : !token_.expired(); }

    // A callable that forwards its arguments to fn while the owner lives and does nothing after.
    template <class F>
    auto guard(F fn) const
    {
        return [owner = *this, fn = std::move(fn)](auto&&... args) mutable {
            if (owner.alive())
                fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    QPointer<const QObject> object_;
    std::weak_ptr<const char> token_;
    bool isObject_ = false;
};

// fn on the main queue, if the owner still lives when its turn comes.
inline void runOnMain(OwnerGuard owner, std::function<void()> fn)
{
    MainQueue::async(owner.guard(std::move(fn)));
}

// fn on the main queue after `seconds` (the main-queue clock), if the owner still lives then.
inline void runOnMainAfter(OwnerGuard owner, double seconds, std::function<void()> fn)
{
    MainQueue::asyncAfter(seconds, owner.guard(std::move(fn)));
}

// The same for work that something the process must finish before it ends waits for: it holds
// the process's end until it has run, and runs at the end when no loop does
// (MainQueue::asyncHoldingEnd).
inline void runOnMainHoldingEnd(OwnerGuard owner, std::function<void()> fn, std::string what = {})
{
    MainQueue::asyncHoldingEnd(owner.guard(std::move(fn)), std::move(what));
}
inline void runOnMainAfterHoldingEnd(OwnerGuard owner, double seconds, std::function<void()> fn, std::string what = {})
{
    MainQueue::asyncAfterHoldingEnd(seconds, owner.guard(std::move(fn)), std::move(what));
}

// work() on `queue`; then, on the main queue and only if the owner still lives, done(result)
// (done() when the work returns nothing). The work itself always runs: it must not touch the
// owner. Both callables are copied, as queued work is.
template <class Work, class Done>
void runOnWorker(DispatchQueue& queue, OwnerGuard owner, Work work, Done done)
{
    queue.async([owner = std::move(owner), work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            runOnMain(std::move(owner), std::move(done));
        } else {
            runOnMain(std::move(owner), [done = std::move(done), result = work()]() mutable { done(std::move(result)); });
        }
    });
}

// The same on the shared user-initiated queue.
template <class Work, class Done>
void runOnWorker(OwnerGuard owner, Work work, Done done)
{
    runOnWorker(DispatchQueue::global(QoS::userInitiated), std::move(owner), std::move(work), std::move(done));
}

} // namespace kiplo
