#pragma once
// The process's end in a death test's child, with work under way that waits at a gate: whether
// the end waited for that work before its wait returned.
//
//   EndGate gate;
//   queue.async(gate.gatedWork());
//   gate.end(4); // exits with 4 when the work ran before the end's wait returned, else 9

#include <functional>
#include <memory>

namespace kiplo::testing {

class EndGate {
public:
    // Made in the child: it ends the child (abort, with a line) should it still run 40 s on.
    EndGate();

    // Blocks the calling work until the gate opens: once the end's wait has returned, or 0.2 s
    // after the end began (work the end waits for runs then, before the wait returns).
    void pass() const;
    // Work that passes the gate; counted once it has run.
    std::function<void()> gatedWork() const;

    // Ends the process through BackgroundWork::finishProcess (a 20 s limit). Once its wait has
    // returned, and before the gate opens, it looks whether every gatedWork has run and `done`
    // (when given) holds: what else the end should have waited for is done. Then it says "the
    // end's wait returned" on stderr (an end that gave up at its limit says nothing of it) and
    // exits with the end's status when all was done, else with 9.
    [[noreturn]] void end(int status, const std::function<bool()>& done = {}) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace kiplo::testing
