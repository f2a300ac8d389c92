/*
 * Runs closures on the main thread through a replaceable scheduler: the Qt one turns each post
 * into an event of the application object, the manual one keeps a list that is run as its clock is
 * moved. Work that holds the process's end is also entered in a shared list, so that the
 * scheduler's callback or runHeldWork() may run it, and removal from that list decides which does.
 * A Timer goes through the same path, posting itself anew after each call.
 */
#include "platform/MainQueue.h"

#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/HandOver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>

namespace kiplo {

namespace {

class QtScheduler : public Scheduler {
public:
    QtScheduler() { clock_.start(); }

    void post(std::function<void()> fn) override
    {
        auto* app = QCoreApplication::instance();
        if (!app)
            return;
        // Queued even when the caller is on the main thread, so fn does not run inside post().
        QMetaObject::invokeMethod(app, handedOver(std::move(fn)), Qt::QueuedConnection);
    }

    void postAfter(double seconds, std::function<void()> fn) override
    {
        auto* app = QCoreApplication::instance();
        if (!app)
            return;
        // Rounds to the nearest millisecond and caps at the largest int, beyond which the cast
        // would be undefined: 0.25 s gives 250, 0.0004 s gives 0.
        const int ms = seconds <= 0 ? 0 : int(std::min(seconds * 1000.0 + 0.5, 2147483647.0));
        // The timer is started from the application's thread, since it needs a running event loop
        // there and a calling worker may have none. The delay counts from that moment, not from
        // this call.
        QMetaObject::invokeMethod(
            app,
            handedOver([ms, fn = std::move(fn)]() mutable {
                QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(fn));
            }),
            Qt::QueuedConnection);
    }

    double now() const override { return double(clock_.nsecsElapsed()) / 1e9; }

    void dropPending() override
    {
        if (auto* app = QCoreApplication::instance())
            QCoreApplication::removePostedEvents(app, QEvent::MetaCall);
    }

private:
    QElapsedTimer clock_;
};

// Never destroyed: a worker that hands work to the main queue while the process's static objects
// go finds the slot still there (and, the application gone, its work dropped).
std::mutex& schedulerMutex()
{
    static auto* const m = new std::mutex;
    return *m;
}
std::shared_ptr<Scheduler>& schedulerSlot()
{
    static auto* const s = new std::shared_ptr<Scheduler>;
    return *s;
}
std::shared_ptr<Scheduler> currentScheduler()
{
    // The lock covers the lazy creation, so two first callers get the same scheduler. The returned
    // pointer keeps it alive for the caller if setScheduler() replaces it meanwhile.
    std::lock_guard lock(schedulerMutex());
    auto& s = schedulerSlot();
    if (!s)
        s = makeQtScheduler();
    return s;
}

// Main-queue work that holds the process's end, until it has run: by the scheduler, or by the
// process's last step once no loop runs. Never destroyed: work may be handed over to the end.
struct HeldWork {
    double due = 0;
    // Breaks ties between equal due times: the lower number was handed over first.
    std::uint64_t order = 0;
    std::function<void()> fn;
    BackgroundWork::Token token;
};
struct HeldWorkList {
    std::mutex mutex;
    std::uint64_t last = 0;
    std::vector<std::shared_ptr<HeldWork>> waiting;
};
HeldWorkList& heldWork()
{
    static auto* const list = new HeldWorkList;
    return *list;
}

// Takes `item` out of the list; false when it was taken (it has run or is running).
bool takeHeld(const std::shared_ptr<HeldWork>& item)
{
    HeldWorkList& list = heldWork();
    std::lock_guard lock(list.mutex);
    const auto it = std::find(list.waiting.begin(), list.waiting.end(), item);
    if (it == list.waiting.end())
        return false;
    list.waiting.erase(it);
    return true;
}

// The scheduler's callback and runHeldWork() may both come here for one item; whichever takes it
// off the list runs it, and the other returns.
void runHeld(const std::shared_ptr<HeldWork>& item)
{
    if (!takeHeld(item))
        return;
    auto fn = std::move(item->fn);
    const BackgroundWork::Token token = std::move(item->token); // released once fn has run
    fn();
}

} // namespace

std::shared_ptr<Scheduler> makeQtScheduler() { return std::make_shared<QtScheduler>(); }

// ---- ManualScheduler

void ManualScheduler::post(std::function<void()> fn) { postAfter(0, std::move(fn)); }

void ManualScheduler::postAfter(double seconds, std::function<void()> fn)
{
    std::lock_guard lock(mutex_);
    // A negative delay counts as zero, and seq_ keeps tasks of equal due time in posting order.
    tasks_.push_back({now_ + std::max(0.0, seconds), seq_++, std::move(fn)});
}

double ManualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

// Takes the earliest task due by `limit` and moves the clock up to its due time, never back. With
// tasks due at 1 and 3 and a limit of 2, the first call yields the task due at 1 and sets now_ to
// 1; the second returns false.
bool ManualScheduler::popDue(double limit, Task& out)
{
    std::lock_guard lock(mutex_);
    auto best = tasks_.end();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
        if (it->due <= limit && (best == tasks_.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)))
            best = it;
    if (best == tasks_.end())
        return false;
    out = std::move(*best);
    tasks_.erase(best);
    if (out.due > now_)
        now_ = out.due;
    return true;
}

int ManualScheduler::runPending(int most)
{
    int n = 0;
    Task t;
    // The mutex is free again while fn runs, so a task may post more; one that reposts itself
    // without delay goes on until `most` stops it.
    while (n < most && popDue(now(), t)) {
        t.fn();
        ++n;
    }
    return n;
}

int ManualScheduler::advance(double seconds)
{
    const double target = now() + std::max(0.0, seconds);
    int n = 0;
    Task t;
    while (popDue(target, t)) {
        t.fn();
        ++n;
    }
    std::lock_guard lock(mutex_);
    // The clock stands at the last task's due time, so this covers the rest of the window; max
    // keeps a later time reached by a nested advance().
    now_ = std::max(now_, target);
    return n;
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

// ---- DispatchWorkItem

void DispatchWorkItem::perform()
{
    if (!cancelled_ && fn_)
        fn_();
}

// ---- MainQueue

void MainQueue::async(std::function<void()> fn) { currentScheduler()->post(std::move(fn)); }

void MainQueue::asyncAfter(double seconds, std::function<void()> fn) { currentScheduler()->postAfter(seconds, std::move(fn)); }

void MainQueue::asyncAfter(double seconds, std::shared_ptr<DispatchWorkItem> item)
{
    currentScheduler()->postAfter(seconds, [item = std::move(item)] { item->perform(); });
}

void MainQueue::asyncHoldingEnd(std::function<void()> fn, std::string what)
{
    asyncAfterHoldingEnd(0, std::move(fn), std::move(what));
}

void MainQueue::asyncAfterHoldingEnd(double seconds, std::function<void()> fn, std::string what)
{
    // One scheduler gives the due time and takes the post, so both use the same clock even if it
    // is replaced in between.
    auto scheduler = currentScheduler();
    auto item = std::make_shared<HeldWork>();
    item->due = scheduler->now() + std::max(0.0, seconds);
    item->fn = std::move(fn);
    item->token = BackgroundWork::begin(std::move(what));
    {
        // Listed before it is posted: a callback that came first would find no entry in runHeld()
        // and skip the work.
        HeldWorkList& list = heldWork();
        std::lock_guard lock(list.mutex);
        item->order = ++list.last;
        list.waiting.push_back(item);
    }
    scheduler->postAfter(seconds, [item] { runHeld(item); });
}

int MainQueue::runHeldWork()
{
    int ran = 0;
    for (;;) {
        std::shared_ptr<HeldWork> next;
        {
            // Read before the list is locked, so the scheduler's mutexes are not taken under the
            // list's.
            const double now = MainQueue::now();
            HeldWorkList& list = heldWork();
            std::lock_guard lock(list.mutex);
            for (const auto& item : list.waiting)
                if (item->due <= now && (!next || item->due < next->due || (item->due == next->due && item->order < next->order)))
                    next = item;
        }
        if (!next)
            return ran;
        // Runs with the list unlocked, as fn may hand over more held work, which the next round
        // then considers.
        runHeld(next);
        ++ran;
    }
}

void MainQueue::dropHeldWork()
{
    std::vector<std::shared_ptr<HeldWork>> dropped;
    {
        HeldWorkList& list = heldWork();
        std::lock_guard lock(list.mutex);
        dropped.swap(list.waiting);
    }
    // Let go unlocked (what they hold may hand work over), also where a scheduler still holds one.
    for (const auto& item : dropped) {
        // A scheduler's later callback finds the item off the list, so the emptied fn is not
        // called.
        item->fn = nullptr;
        item->token = BackgroundWork::Token();
    }
}

void MainQueue::sync(const std::function<void()>& fn)
{
    // Waiting on the main thread would block the very loop that has to run fn.
    if (isMainThread()) {
        fn();
        return;
    }
    detail::postAndWait([](std::function<void()> f) { async(std::move(f)); }, fn);
}

bool MainQueue::isMainThread()
{
    auto* app = QCoreApplication::instance();
    // Without an application every thread counts as the main one, so sync() runs fn inline instead
    // of waiting for a post the Qt scheduler drops.
    return app ? QThread::currentThread() == app->thread() : true;
}

double MainQueue::now() { return currentScheduler()->now(); }

Scheduler& MainQueue::scheduler() { return *currentScheduler(); }

void MainQueue::setScheduler(std::shared_ptr<Scheduler> scheduler)
{
    std::lock_guard lock(schedulerMutex());
    schedulerSlot() = scheduler ? std::move(scheduler) : makeQtScheduler();
}

// ---- Timer

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> fn)
    : interval_(interval), repeats_(repeats), fn_(std::move(fn))
{
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fn)
{
    auto t = std::make_shared<Timer>(interval, repeats, std::move(fn));
    // Not done in the constructor, because shared_from_this() needs a shared_ptr that already owns
    // the timer.
    t->arm();
    return t;
}

void Timer::arm()
{
    // The pending task keeps the timer alive while it is valid, as a run loop keeps its timers.
    auto self = shared_from_this();
    // The floor keeps a zero-interval repeating timer from falling due again at the same instant,
    // which would keep ManualScheduler::advance() from ending.
    MainQueue::asyncAfter(std::max(interval_, 0.0001), [self] {
        if (!self->valid_)
            return;
        if (!self->repeats_)
            self->valid_ = false;
        self->fn_(*self);
        // Checked after the callback, which may have invalidated the timer. The callback's own
        // duration adds to the period.
        if (self->repeats_ && self->valid_)
            self->arm();
    });
}

void Timer::invalidate() { valid_ = false; }

} // namespace kiplo
