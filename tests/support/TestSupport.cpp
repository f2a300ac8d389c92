/*
 * Pumps Qt events and an optional manual scheduler for tests, and provides a hang guard and
 * recorders for haptics and log lines. useManualScheduler() fills g_manual; until runResetHooks()
 * clears it, pumpUntil(), runMainQueue() and advance() drive that scheduler, and without it the
 * latter two return 0. The hang guard and log capture each keep their data in a shared state
 * behind a mutex.
 */
#include "TestSupport.h"
#include "Slowdown.h"

#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace kiplo::testing {

namespace {
QString g_home;
std::shared_ptr<ManualScheduler> g_manual;

// A function-local static is built on first use, so hooks can be added even during static
// initialisation.
std::vector<std::function<void()>>& hooks()
{
    static std::vector<std::function<void()>> h;
    return h;
}
} // namespace

void setHomeDir(const QString& dir) { g_home = dir; }
QString sourcePath(const QString& relative)
{
    return QStringLiteral(KIPLO_SOURCE_DIR "/") + relative;
}

// A death test's child hears of no test start: the home it inherited is its test's.
QString homeDir() { return g_home.isEmpty() ? qEnvironmentVariable("KIPLO_HOME") : g_home; }

// Hooks run in the order they were added and stay registered for the next reset. A hook must not
// add another, since growing the vector would invalidate this loop.
void runResetHooks()
{
    g_manual.reset();
    for (auto& h : hooks())
        h();
}

void addResetHook(std::function<void()> hook) { hooks().push_back(std::move(hook)); }

namespace {
void processOnce(int maxMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
    // Outside a running event loop deleteLater() is only honoured on request.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

void pumpEvents()
{
    // Further passes pick up events that handling the earlier ones posted.
    for (int i = 0; i < 3; ++i)
        processOnce(0);
}

int sanitizerSlowdown()
{
#if defined(__SANITIZE_THREAD__)
    return 5;
#elif defined(__SANITIZE_ADDRESS__)
    return 3;
#else
    return 1;
#endif
}

struct HangGuard::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread watcher;
};

HangGuard::HangGuard(std::string what, std::chrono::seconds limit) : state_(std::make_shared<State>())
{
    const auto deadline = limit * sanitizerSlowdown();
    state_->watcher = std::thread([s = state_, what = std::move(what), deadline] {
        std::unique_lock lock(s->mutex);
        // The predicate covers spurious wakeups and a guard that finished before this wait began.
        // With a limit of 20 s, AddressSanitizer builds wait 60 s.
        if (s->cv.wait_for(lock, deadline, [&] { return s->done; }))
            return;
        std::fprintf(stderr, "%s did not finish within %lld s: giving up on this test run\n", what.c_str(),
                     static_cast<long long>(deadline.count()));
        std::fflush(stderr);
        std::abort();
    });
}

HangGuard::~HangGuard()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->done = true;
    }
    // The mutex is released first so the woken watcher can take it. The join is required:
    // destroying a joinable std::thread terminates the process.
    state_->cv.notify_all();
    state_->watcher.join();
}

bool pumpUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout)
{
    timeout *= sanitizerSlowdown();
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one already true succeeds even with a zero
    // timeout, and the last pass still counts.
    while (!until()) {
        if (t.elapsed() > timeout.count())
            return false;
        processOnce(5);
        if (g_manual)
            g_manual->runPending();
        QThread::usleep(500);
    }
    return true;
}

std::shared_ptr<ManualScheduler> useManualScheduler()
{
    if (!g_manual) {
        g_manual = std::make_shared<ManualScheduler>();
        MainQueue::setScheduler(g_manual);
    }
    return g_manual;
}

int runMainQueue() { return g_manual ? g_manual->runPending() : 0; }
int runMainQueueAtMost(int most) { return g_manual ? g_manual->runPending(most) : 0; }
int advance(double seconds) { return g_manual ? g_manual->advance(seconds) : 0; }

std::shared_ptr<RecordingHapticsSink> recordHaptics()
{
    auto sink = std::make_shared<RecordingHapticsSink>();
    Haptics::setSink(sink);
    return sink;
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : state_(std::make_shared<State>())
{
    auto s = state_;
    // The sink captures the state, not this, so it stays valid if a copy outlives the capture.
    // Nested captures must end in reverse order, as each puts back the sink it replaced.
    previous_ = setLogSink([s](const std::string& line) {
        std::lock_guard lock(s->mutex);
        s->lines.push_back(line);
    });
}

LogCapture::~LogCapture() { setLogSink(previous_); }

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(const std::string& fragment) const
{
    std::lock_guard lock(state_->mutex);
    for (auto& l : state_->lines)
        if (l.find(fragment) != std::string::npos)
            return true;
    return false;
}

void LogCapture::clear()
{
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

} // namespace kiplo::testing
