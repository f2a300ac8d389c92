/*
 * Shows by exit code whether a process end waited for its pending work. Gated work blocks while
 * end() runs finishProcess, and a helper thread opens the gate after 200 ms: an end that waits
 * sees the work run, one that returns sooner finds the counts unequal. Copies of a gate share one
 * State, kept alive by the work and the helper.
 */
#include "EndGate.h"

#include "Slowdown.h"

#include "platform/BackgroundWork.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kiplo::testing {

struct EndGate::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool returned = false; // the end's wait has returned
    int handedOut = 0, ran = 0;
};

EndGate::EndGate() : state_(std::make_shared<State>())
{
    // Whatever the work waits for, the child ends by this limit, and its test fails by name.
    new HangGuard("A process ending with work at a gate", std::chrono::seconds(40));
}

void EndGate::pass() const
{
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->open; });
}

std::function<void()> EndGate::gatedWork() const
{
    {
        std::lock_guard lock(state_->mutex);
        // Counted when handed out, not when started, so work that never runs still shows: two
        // handed out and one run ends in 9.
        ++state_->handedOut;
    }
    return [gate = *this] {
        gate.pass();
        std::lock_guard lock(gate.state_->mutex);
        ++gate.state_->ran;
    };
}

void EndGate::end(int status, const std::function<bool()>& done) const
{
    std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return state->returned; });
        state->open = true;
        state->changed.notify_all();
    }).detach();
    const int ended = BackgroundWork::finishProcess(status, 20);
    bool finished;
    {
        // Compared before returned is set, since that lets the helper open the gate and late work
        // would then count as waited for.
        std::lock_guard lock(state_->mutex);
        finished = state_->ran == state_->handedOut;
    }
    finished = finished && (!done || done());
    {
        std::lock_guard lock(state_->mutex);
        state_->returned = true;
    }
    state_->changed.notify_all();
    const char said[] = "the end's wait returned\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, said, sizeof said - 1);
    std::_Exit(finished ? ended : 9);
}

} // namespace kiplo::testing
