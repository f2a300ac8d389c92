/*
 * Runs a client call on a global queue and brings its result back to the main queue. The handle,
 * the queued work and the registry meet in one State, which holds the stop source and the running
 * flag. Cancelling just requests a stop; the result still travels the usual path to `done`.
 */
#include "ai/clients/web/ServiceTask.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace kiplo::web {

struct ServiceTask::State {
    std::stop_source stop;
    std::atomic<bool> running{true};
};

namespace {

// The tasks still running, for cancelAll().
class TaskRegistry {
public:
    void add(const std::shared_ptr<ServiceTask::State>& state)
    {
        std::lock_guard lock(mutex_);
        // The registry holds weak pointers, so it keeps no task alive; dropping the expired ones
        // at each add stops the list from growing for good.
        std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
        tasks_.push_back(state);
    }
    std::vector<std::shared_ptr<ServiceTask::State>> live()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<ServiceTask::State>> out;
        for (const auto& weak : tasks_)
            if (auto state = weak.lock())
                out.push_back(std::move(state));
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<ServiceTask::State>> tasks_;
};

TaskRegistry& registry()
{
    static SharedInstance<TaskRegistry> instance;
    return instance.get();
}

} // namespace

ServiceTask ServiceTask::start(std::optional<OwnerGuard> owner, Call call, Done done)
{
    auto state = std::make_shared<State>();
    registry().add(state);
    DispatchQueue::global(QoS::userInitiated)
        .async([state, owner = std::move(owner), call = std::move(call), done = std::move(done)] {
            const std::stop_token stop = state->stop.get_token();
            // A task cancelled while still queued gets its cancellation here, without `call` being
            // started.
            Result result = stop.stop_requested() ? Result(unexpected(ServiceError::cancelled())) : call(stop);
            MainQueue::async([state, owner, done, result = std::move(result)]() mutable {
                // Cleared before the owner check and before `done`, so isRunning() is already
                // false inside `done` and also turns false when the owner is gone.
                state->running = false;
                if (!owner || owner->alive())
                    done(std::move(result));
            });
        });
    return ServiceTask(std::move(state));
}

ServiceTask ServiceTask::run(OwnerGuard owner, Call call, Done done)
{
    return start(std::move(owner), std::move(call), std::move(done));
}

ServiceTask ServiceTask::run(Call call, Done done) { return start(std::nullopt, std::move(call), std::move(done)); }

void ServiceTask::cancel() const
{
    if (state_)
        state_->stop.request_stop();
}

bool ServiceTask::isRunning() const { return state_ && state_->running; }

void ServiceTask::cancelAll()
{
    // live() returns strong references and releases the lock first. request_stop runs stop
    // callbacks on this thread, so they don't run under the registry's mutex.
    for (const auto& state : registry().live())
        state->stop.request_stop();
}

} // namespace kiplo::web
