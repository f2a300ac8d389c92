#pragma once
// The main queue: work run on the main (GUI) thread through the Qt event loop, and the
// scheduler/clock behind it, which tests replace with a ManualScheduler to advance time.

#include "platform/Cancellable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo {

// Where main-queue work and delays go. Seconds are measured on the scheduler's own monotonic
// clock (now()).
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void post(std::function<void()> fn) = 0;
    virtual void postAfter(double seconds, std::function<void()> fn) = 0;
    virtual double now() const = 0;
    // Drops the work posted and not yet run, letting go of what it holds: for the process's end,
    // once the event loop that would run it has ended. Main thread.
    virtual void dropPending() {}
};

// Production scheduler: posts to the Qt event loop of the application object.
std::shared_ptr<Scheduler> makeQtScheduler();

// Test scheduler: nothing runs until the test calls runPending() or advance().
class ManualScheduler : public Scheduler {
public:
    void post(std::function<void()> fn) override;
    void postAfter(double seconds, std::function<void()> fn) override;
    double now() const override;

    // Runs everything due at the current time, including work posted while running, but at most
    // `most` tasks. Returns the number of tasks run.
    int runPending(int most = std::numeric_limits<int>::max());
    // Moves the clock forward by `seconds`, running every task in due-time order (tasks posted
    // meanwhile run too if they fall due within the window).
    int advance(double seconds);
    std::size_t pendingCount() const;

private:
    struct Task {
        double due;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    bool popDue(double limit, Task& out);

    mutable std::mutex mutex_;
    double now_ = 0;
    std::uint64_t seq_ = 0;
    std::vector<Task> tasks_;
};

// A cancellable unit of work (a pending asyncAfter that can be called off).
class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> fn) : fn_(std::move(fn)) {}
    void perform();
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    std::function<void()> fn_;
    std::atomic<bool> cancelled_{false};
};

class MainQueue {
public:
    static void async(std::function<void()> fn);
    static void asyncAfter(double seconds, std::function<void()> fn);
    static void asyncAfter(double seconds, std::shared_ptr<DispatchWorkItem> item);
    // Work that something the process must finish before it ends waits for (a recording on its
    // way to the album): it holds the process's end (a BackgroundWork token named `what`) until
    // it has run. While the event loop runs it runs as any other work; once the loop has ended,
    // the process's last step runs it when it falls due (runHeldWork) instead of dropping it.
    static void asyncHoldingEnd(std::function<void()> fn, std::string what = {});
    static void asyncAfterHoldingEnd(double seconds, std::function<void()> fn, std::string what = {});
    // Runs the work held that way that is due by the scheduler's clock, in the order it falls
    // due, work it hands over meanwhile included; the number run. Main thread.
    static int runHeldWork();
    // Drops the work held that way and not yet run, letting go of what it holds: between tests,
    // where what a test left on its own clock never runs. Main thread.
    static void dropHeldWork();
    // Runs fn on the main thread and waits for it; runs inline when called on the main thread.
    static void sync(const std::function<void()>& fn);
    static bool isMainThread();
    static double now();

    static Scheduler& scheduler();
    // Installs a scheduler (tests); nullptr restores the Qt scheduler.
    static void setScheduler(std::shared_ptr<Scheduler> scheduler);
};

// A timer on the main queue (one-shot or repeating), driven by the scheduler.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> fn);
    void invalidate();
    bool isValid() const { return valid_; }

    Timer(double interval, bool repeats, std::function<void(Timer&)> fn);

private:
    void arm();
    double interval_;
    bool repeats_;
    std::function<void(Timer&)> fn_;
    std::atomic<bool> valid_{true};
};

} // namespace kiplo
