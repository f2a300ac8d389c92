#pragma once
// Work queues: serial named queues with their own worker thread, concurrent pools by quality
// of service, a counting semaphore with timeout and groups of work.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <type_traits>

namespace kiplo {

namespace detail {
// Hands fn to `post` (which runs it elsewhere) and blocks until it has run.
void postAndWait(const std::function<void(std::function<void()>)>& post, const std::function<void()>& fn);
} // namespace detail

enum class QoS { background, utility, defaultQoS, userInitiated, userInteractive };

class DispatchQueue {
public:
    enum class Kind { serial, concurrent };

    // A serial queue: one worker thread runs the work in submission order. A concurrent queue
    // runs `threads` workers (0: one per core). Worker threads carry the label as their name;
    // background and utility work runs at a lower scheduling priority.
    explicit DispatchQueue(std::string label, Kind kind = Kind::serial, int threads = 0, QoS qos = QoS::defaultQoS);
    // Runs all work already submitted, then stops the worker threads.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const;
    Kind kind() const;

    void async(std::function<void()> fn);
    // Delay measured on the main-queue scheduler's clock (so tests can advance it).
    void asyncAfter(double seconds, std::function<void()> fn);
    // Runs fn on the queue and waits for it. Called from the queue's own thread, fn runs inline.
    void sync(const std::function<void()>& fn);
    template <class F>
    auto syncResult(F&& f) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            sync(std::forward<F>(f));
        } else {
            std::optional<R> out;
            sync([&] { out.emplace(f()); });
            return std::move(*out);
        }
    }
    // True when the calling thread is one of this queue's workers.
    bool isCurrent() const;
    // Work handed over from now on holds the process's end (a BackgroundWork token) until it has
    // run or is dropped: for the queue of something that lives as long as the process, whose
    // work must end before the process tears its shared state down.
    void holdProcessEndForWork();
    // A queue that does so from the start.
    static std::unique_ptr<DispatchQueue> holdingProcessEnd(std::string label, Kind kind = Kind::serial,
                                                            int threads = 0, QoS qos = QoS::defaultQoS);
    // Blocks until all work submitted so far has finished.
    void waitIdle();

    // Process-wide concurrent queues by quality of service. They live until the process ends;
    // the process entry finishes their work before it returns (finishGlobalWork).
    static DispatchQueue& global(QoS qos = QoS::defaultQoS);
    // The process entry's last step: waits, at most `seconds`, for the work handed to the global
    // queues (and the work that work hands on) to end, then closes them: work handed to them from
    // then on is dropped, so none runs while the process's shared instances are destroyed. True
    // when every piece of work ended in time.
    static bool finishGlobalWork(double seconds);
    // Waits, at most `seconds`, until the global queues hold no work (the work that work hands
    // on included) and leaves them open. True when they are idle.
    static bool waitForGlobalWork(double seconds);

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0) : count_(value) {}
    void signal();
    void wait();
    // False when the timeout passed without a signal.
    bool wait(double timeoutSeconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_;
};

class DispatchQueue;

class DispatchGroup {
public:
    DispatchGroup();
    void enter();
    void leave();
    // When the group is empty: fn runs on the main queue.
    void notify(std::function<void()> fn);
    void notify(DispatchQueue& queue, std::function<void()> fn);
    void wait();
    bool wait(double timeoutSeconds);

private:
    void whenEmpty(std::function<void()> post);
    struct State;
    std::shared_ptr<State> s_;
};

} // namespace kiplo
