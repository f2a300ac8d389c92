#include "platform/Dispatch.h"

#include "platform/BackgroundWork.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <deque>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace kiplo {

struct DispatchQueue::Impl {
    std::string label;
    Kind kind;
    // A worker waiting for work. Work is handed to the worker that went idle last: it stays on
    // as few threads as it needs, whose caches and allocator heaps are warm, instead of going
    // round every worker in turn (each of which would then keep a heap of its own grown to the
    // work's size).
    struct Waiter {
        std::condition_variable cv;
        std::function<void()> handed; // the work it was woken for; none when the queue stops
        bool woken = false;
    };
    std::mutex mutex;
    std::vector<Waiter*> waiting;    // most recently idle last
    std::condition_variable idleCv;  // queue drained
    std::deque<std::function<void()>> work; // waiting for a worker to come free
    int running = 0;                 // work handed out and not finished
    bool stopping = false;
    bool closed = false; // work handed over from now on is dropped
    std::atomic<bool> holdsProcessEnd{false}; // work holds a BackgroundWork token
    // Workers start as work comes, up to `width`: a queue no one hands work to costs no threads
    // (the five global queues alone would start forty at the application's start).
    int width = 1;
    QoS qos = QoS::defaultQoS;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> ids;

    // Under the lock: one more worker, if the queue may have one.
    void startWorker(const std::shared_ptr<Impl>& self)
    {
        if (stopping || int(threads.size()) >= width)
            return;
        // Each worker keeps the queue's state alive: a queue destroyed from its own work finishes
        // that work and the rest of its queue on a detached thread. It takes the lock first.
        threads.emplace_back([self, q = qos] { self->loop(q); });
        ids.push_back(threads.back().get_id());
    }

    // `self` is this queue's state, which a worker started for the work keeps.
    void enqueue(const std::shared_ptr<Impl>& self, std::function<void()> fn)
    {
        if (holdsProcessEnd)
            fn = [token = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin()), fn = std::move(fn)] { fn(); };
        std::lock_guard lock(mutex);
        if (closed)
            return;
        if (waiting.empty() || !work.empty()) {
            work.push_back(std::move(fn));
            // Every worker is busy (or about to take earlier work): another may start.
            if (waiting.empty())
                startWorker(self);
            return;
        }
        // Notified under the lock: the worker may leave as soon as it can take the mutex.
        Waiter* w = waiting.back();
        waiting.pop_back();
        w->handed = std::move(fn);
        w->woken = true;
        ++running;
        w->cv.notify_one();
    }

    void stop()
    {
        std::lock_guard lock(mutex);
        stopping = true;
        for (Waiter* w : waiting) {
            w->woken = true;
            w->cv.notify_one();
        }
        waiting.clear();
    }

    void loop(QoS qos)
    {
        // Thread names are limited to 15 characters: keep the end of the label.
        const std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
        pthread_setname_np(pthread_self(), name.c_str());
        if (qos == QoS::background || qos == QoS::utility)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), qos == QoS::background ? 10 : 5);
        Waiter me;
        std::unique_lock lock(mutex);
        for (;;) {
            std::function<void()> fn;
            if (!work.empty()) {
                fn = std::move(work.front());
                work.pop_front();
                ++running;
            } else if (stopping) {
                return; // stopping and drained
            } else {
                me.woken = false;
                waiting.push_back(&me);
                me.cv.wait(lock, [&] { return me.woken; });
                if (!me.handed)
                    continue; // stopping: finish what is queued
                fn = std::move(me.handed);
                me.handed = nullptr;
            }
            lock.unlock();
            fn();
            fn = nullptr; // its captures go unlocked: they may hand work over
            lock.lock();
            // Back among the waiting in the same turn of the lock: whoever sees the queue idle
            // and hands it more work finds this worker, the one that went idle last.
            --running;
            if (work.empty() && running == 0)
                idleCv.notify_all();
        }
    }
};

DispatchQueue::DispatchQueue(std::string label, Kind kind, int threads, QoS qos) : d_(std::make_shared<Impl>())
{
    d_->label = std::move(label);
    d_->kind = kind;
    d_->qos = qos;
    if (kind == Kind::concurrent)
        d_->width = threads > 0 ? threads : std::max(2, int(std::thread::hardware_concurrency()));
}

DispatchQueue::~DispatchQueue()
{
    d_->stop();
    // No worker starts once the queue stops.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(d_->mutex);
        threads.swap(d_->threads);
    }
    for (auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach(); // destroyed from its own work: let the thread finish by itself
        else
            t.join();
    }
}

const std::string& DispatchQueue::label() const { return d_->label; }
DispatchQueue::Kind DispatchQueue::kind() const { return d_->kind; }

void DispatchQueue::async(std::function<void()> fn) { d_->enqueue(d_, std::move(fn)); }

void DispatchQueue::asyncAfter(double seconds, std::function<void()> fn)
{
    // Work falling due after the queue is gone is dropped.
    std::weak_ptr<Impl> weak = d_;
    MainQueue::scheduler().postAfter(seconds, [weak, fn = std::move(fn)]() mutable {
        if (auto d = weak.lock())
            d->enqueue(d, std::move(fn));
    });
}

void DispatchQueue::sync(const std::function<void()>& fn)
{
    if (isCurrent()) {
        fn();
        return;
    }
    detail::postAndWait([this](std::function<void()> f) { async(std::move(f)); }, fn);
}

void detail::postAndWait(const std::function<void(std::function<void()>)>& post, const std::function<void()>& fn)
{
    DispatchSemaphore done;
    post([&] {
        fn();
        done.signal();
    });
    done.wait();
}

bool DispatchQueue::isCurrent() const
{
    std::lock_guard lock(d_->mutex);
    const auto me = std::this_thread::get_id();
    return std::find(d_->ids.begin(), d_->ids.end(), me) != d_->ids.end();
}

void DispatchQueue::holdProcessEndForWork() { d_->holdsProcessEnd = true; }

std::unique_ptr<DispatchQueue> DispatchQueue::holdingProcessEnd(std::string label, Kind kind, int threads, QoS qos)
{
    auto made = std::make_unique<DispatchQueue>(std::move(label), kind, threads, qos);
    made->holdProcessEndForWork();
    return made;
}

void DispatchQueue::waitIdle()
{
    std::unique_lock lock(d_->mutex);
    d_->idleCv.wait(lock, [&] { return d_->work.empty() && d_->running == 0; });
}

namespace {
constexpr QoS kGlobalQueues[] = {QoS::background, QoS::utility, QoS::defaultQoS, QoS::userInitiated,
                                 QoS::userInteractive};
} // namespace

bool DispatchQueue::waitForGlobalWork(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Work on one queue may hand work to another: until a whole pass finds every queue idle.
    for (;;) {
        bool idle = true;
        for (QoS qos : kGlobalQueues) {
            Impl& d = *global(qos).d_;
            std::unique_lock lock(d.mutex);
            if (d.work.empty() && d.running == 0)
                continue;
            idle = false;
            if (!d.idleCv.wait_until(lock, deadline, [&] { return d.work.empty() && d.running == 0; }))
                return false;
        }
        if (idle)
            return true;
    }
}

bool DispatchQueue::finishGlobalWork(double seconds)
{
    const bool idle = waitForGlobalWork(seconds);
    for (QoS qos : kGlobalQueues) {
        Impl& d = *global(qos).d_;
        std::deque<std::function<void()>> dropped; // destroyed unlocked: its captures may hand work over
        std::lock_guard lock(d.mutex);
        d.closed = true;
        dropped.swap(d.work);
    }
    return idle;
}

DispatchQueue& DispatchQueue::global(QoS qos)
{
    // Never destroyed (finishGlobalWork ends their work instead): destroying them would join
    // their workers while other static objects go.
    static DispatchQueue* background = new DispatchQueue("com.kiplo.global.background", Kind::concurrent, 0, QoS::background);
    static DispatchQueue* utility = new DispatchQueue("com.kiplo.global.utility", Kind::concurrent, 0, QoS::utility);
    static DispatchQueue* defaultQ = new DispatchQueue("com.kiplo.global.default", Kind::concurrent);
    static DispatchQueue* userInitiated = new DispatchQueue("com.kiplo.global.userInitiated", Kind::concurrent, 0, QoS::userInitiated);
    static DispatchQueue* userInteractive = new DispatchQueue("com.kiplo.global.userInteractive", Kind::concurrent, 0, QoS::userInteractive);
    switch (qos) {
    case QoS::background: return *background;
    case QoS::utility: return *utility;
    case QoS::defaultQoS: return *defaultQ;
    case QoS::userInitiated: return *userInitiated;
    case QoS::userInteractive: return *userInteractive;
    }
    return *defaultQ;
}

// ---- DispatchSemaphore

void DispatchSemaphore::signal()
{
    // Notified under the lock: a waiter may destroy the semaphore as soon as it wakes.
    std::lock_guard lock(mutex_);
    ++count_;
    cv_.notify_one();
}

void DispatchSemaphore::wait()
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ > 0; });
    --count_;
}

bool DispatchSemaphore::wait(double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    const auto timeout = std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
    if (!cv_.wait_for(lock, timeout, [&] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

// ---- DispatchGroup

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    std::vector<std::function<void()>> notifies;
};

DispatchGroup::DispatchGroup() : s_(std::make_shared<State>()) {}

void DispatchGroup::enter()
{
    std::lock_guard lock(s_->mutex);
    ++s_->count;
}

void DispatchGroup::leave()
{
    std::vector<std::function<void()>> fire;
    {
        std::lock_guard lock(s_->mutex);
        if (s_->count == 0)
            return; // unbalanced leave: ignored instead of underflowing
        if (--s_->count == 0) {
            fire.swap(s_->notifies);
            s_->cv.notify_all();
        }
    }
    for (auto& f : fire)
        f();
}

void DispatchGroup::notify(std::function<void()> fn)
{
    whenEmpty([fn = std::move(fn)] { MainQueue::async(fn); });
}

void DispatchGroup::notify(DispatchQueue& queue, std::function<void()> fn)
{
    whenEmpty([&queue, fn = std::move(fn)] { queue.async(fn); });
}

void DispatchGroup::whenEmpty(std::function<void()> post)
{
    std::unique_lock lock(s_->mutex);
    if (s_->count == 0) {
        lock.unlock();
        post();
        return;
    }
    s_->notifies.push_back(std::move(post));
}

void DispatchGroup::wait()
{
    std::unique_lock lock(s_->mutex);
    s_->cv.wait(lock, [&] { return s_->count == 0; });
}

bool DispatchGroup::wait(double timeoutSeconds)
{
    std::unique_lock lock(s_->mutex);
    return s_->cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)), [&] { return s_->count == 0; });
}

} // namespace kiplo
