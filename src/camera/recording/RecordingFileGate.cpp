/*
 * Lets one caller at a time hold the recording file, the others waiting in a queue. A hold is a
 * shared pointer, and when its last copy goes, its deleter calls release, which serves the oldest
 * waiting caller. There is no explicit unlock, so whoever keeps a copy keeps the file.
 */
#include "camera/recording/RecordingFileGate.h"

#include "platform/SharedInstance.h"

#include <deque>
#include <mutex>

namespace kiplo {

struct RecordingFileGate::State : std::enable_shared_from_this<RecordingFileGate::State> {
    std::mutex mutex;
    bool held = false;
    std::deque<std::function<void(std::shared_ptr<const void>)>> waiting;

    // With `mutex` held: a hold whose end serves the next waiting caller.
    std::shared_ptr<const void> makeHold()
    {
        held = true;
        // The char is only something to point at; the captured state lets a hold outlive the gate.
        return std::shared_ptr<const void>(new char(0), [state = shared_from_this()](const void* p) {
            delete static_cast<const char*>(p);
            state->release();
        });
    }

    void release()
    {
        std::function<void(std::shared_ptr<const void>)> next;
        std::shared_ptr<const void> hold;
        {
            std::lock_guard lock(mutex);
            held = false;
            if (waiting.empty())
                return;
            next = std::move(waiting.front());
            waiting.pop_front();
            // Made under the same lock that cleared `held`, so no new caller can get ahead of the
            // queue.
            hold = makeHold();
        }
        // Called unlocked: the function may drop its hold at once, and release would then lock the
        // mutex again.
        next(std::move(hold));
    }
};

RecordingFileGate& RecordingFileGate::shared()
{
    static SharedInstance<RecordingFileGate> instance;
    return instance.get();
}

RecordingFileGate::RecordingFileGate() : state_(std::make_shared<State>()) {}

void RecordingFileGate::acquire(std::function<void(std::shared_ptr<const void>)> fn)
{
    std::shared_ptr<const void> hold;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->held) {
            state_->waiting.push_back(std::move(fn));
            return;
        }
        hold = state_->makeHold();
    }
    fn(std::move(hold));
}

bool RecordingFileGate::isHeld() const
{
    std::lock_guard lock(state_->mutex);
    return state_->held;
}

} // namespace kiplo
