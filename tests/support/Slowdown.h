#pragma once
// Waits in sanitizer builds: how much slower they run, and a guard for steps that can hang.

#include <chrono>
#include <memory>
#include <string>

namespace kiplo::testing {

// How much slower this build runs than a plain one: 5 under ThreadSanitizer, 3 under
// AddressSanitizer, else 1. pumpUntil() stretches its timeout by it; other waits for real work
// should too, and nothing else.
int sanitizerSlowdown();

// Ends the process with a message when it is still alive after `limit` (stretched by
// sanitizerSlowdown()): a step that can hang inside a foreign library fails the run at once
// instead of holding it up until the test driver's timeout.
class HangGuard {
public:
    HangGuard(std::string what, std::chrono::seconds limit);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace kiplo::testing
