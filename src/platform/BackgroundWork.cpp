#include "platform/BackgroundWork.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace kiplo {

struct BackgroundWork::Token::State {
    std::mutex mutex;
    std::condition_variable idle;
    int held = 0;
    std::uint64_t lastNamed = 0;
    std::map<std::uint64_t, std::string> named; // by when it began
};

namespace {

// Set once the process's last step begins (trivially destroyed: readable to the end).
std::atomic<bool> g_ending{false};

// One counter for the process, never reset or destroyed: work begun before a reset of shared
// instances (between tests) still holds the process's end, and a token released while the
// process exits still finds its counter.
std::shared_ptr<BackgroundWork::Token::State> current()
{
    static const auto* state = new std::shared_ptr<BackgroundWork::Token::State>(
        std::make_shared<BackgroundWork::Token::State>());
    return *state;
}

// What runs as the last step begins; never destroyed.
struct EndingSteps {
    std::mutex mutex;
    bool began = false;
    std::uint64_t last = 0;
    std::map<std::uint64_t, std::function<void()>> steps;
};
EndingSteps& endingSteps()
{
    static auto* const steps = new EndingSteps;
    return *steps;
}

void runEndingSteps()
{
    std::map<std::uint64_t, std::function<void()>> steps;
    {
        EndingSteps& all = endingSteps();
        std::lock_guard lock(all.mutex);
        all.began = true;
        steps.swap(all.steps);
    }
    for (auto& [id, step] : steps)
        step();
}

} // namespace

BackgroundWork::Token& BackgroundWork::Token::operator=(Token&& other) noexcept
{
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        named_ = std::exchange(other.named_, 0);
    }
    return *this;
}

BackgroundWork::Token::~Token() { release(); }

void BackgroundWork::Token::release()
{
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        --state_->held;
        if (named_)
            state_->named.erase(std::exchange(named_, 0));
    }
    state_->idle.notify_all();
    state_.reset();
}

BackgroundWork::Token BackgroundWork::begin(std::string what)
{
    auto state = current();
    std::uint64_t named = 0;
    {
        std::lock_guard lock(state->mutex);
        ++state->held;
        if (!what.empty()) {
            named = ++state->lastNamed;
            state->named.emplace(named, std::move(what));
        }
    }
    return Token(std::move(state), named);
}

int BackgroundWork::inProgress()
{
    auto state = current();
    std::lock_guard lock(state->mutex);
    return state->held;
}

std::vector<std::string> BackgroundWork::namedInProgress()
{
    auto state = current();
    std::lock_guard lock(state->mutex);
    std::vector<std::string> names;
    for (const auto& [id, what] : state->named)
        if (std::find(names.begin(), names.end(), what) == names.end())
            names.push_back(what);
    return names;
}

bool BackgroundWork::waitUntilIdle(double seconds)
{
    auto state = current();
    std::unique_lock lock(state->mutex);
    return state->idle.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return state->held == 0; });
}

Cancellable BackgroundWork::whenEnding(std::function<void()> fn)
{
    EndingSteps& all = endingSteps();
    std::uint64_t id;
    {
        std::lock_guard lock(all.mutex);
        if (!all.began) {
            id = ++all.last;
            all.steps.emplace(id, std::move(fn));
            return Cancellable([id] {
                EndingSteps& steps = endingSteps();
                std::function<void()> gone; // destroyed unlocked: it may hold what takes the lock
                std::lock_guard lock(steps.mutex);
                if (const auto it = steps.steps.find(id); it != steps.steps.end()) {
                    gone = std::move(it->second);
                    steps.steps.erase(it);
                }
            });
        }
    }
    fn();
    return {};
}

bool BackgroundWork::ending() { return g_ending; }

int BackgroundWork::finishProcess(int status, double seconds)
{
    g_ending = true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto left = [&] { return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count()); };
    runEndingSteps();
    // The event loop has ended: work handed to the main queue never runs, and what it holds (a
    // photo's token on its way to the screen's road, which its pressed shot keeps on disk) is let
    // go as it comes; the work that holds the process's end runs here when it falls due. Until
    // one look finds nothing under way: a token's work may hand work to the global queues and
    // theirs may take a token.
    constexpr double kLook = 0.02;
    const bool onMain = MainQueue::isMainThread();
    bool ended = false;
    for (;;) {
        if (onMain) {
            MainQueue::scheduler().dropPending();
            MainQueue::runHeldWork();
        }
        if (inProgress() == 0 && DispatchQueue::waitForGlobalWork(0) && inProgress() == 0) {
            ended = true;
            break;
        }
        if (left() <= 0)
            break;
        if (waitUntilIdle(std::min(left(), kLook)))
            DispatchQueue::waitForGlobalWork(std::min(left(), kLook));
    }
    ended = DispatchQueue::finishGlobalWork(0) && ended && inProgress() == 0;
    if (!ended) {
        std::string unfinished;
        for (const std::string& what : namedInProgress())
            unfinished += (unfinished.empty() ? "; not finished: " : ", ") + what;
        log("⚠️ [Kiplo] Work still under way after " + std::to_string(int(seconds))
            + " s: the process ends without tearing its shared state down under it" + unfinished);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace kiplo
