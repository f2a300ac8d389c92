#pragma once
// Who may replace the recording file: the save of the last recording holds it until the photo
// library has its copy; a finished new recording waits for that before it takes the file's place.

#include <functional>
#include <memory>

namespace kiplo {

class RecordingFileGate {
public:
    static RecordingFileGate& shared();
    RecordingFileGate();

    // Runs `fn` with a new hold once nobody holds the file: at once on the calling thread, or
    // later on the thread that lets go of the last hold. Waiting callers are served in order.
    void acquire(std::function<void(std::shared_ptr<const void> hold)> fn);
    bool isHeld() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace kiplo
