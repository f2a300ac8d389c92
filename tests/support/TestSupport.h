#pragma once
// Helpers shared by every test executable.

#include <QString>
#include <chrono>
#include <functional>

namespace kiplo::testing {

// The per-test home folder (KIPLO_HOME), created empty before each test and removed after it.
QString homeDir();

// Runs the Qt event loop (and with it the main queue) until idle, or until `until` holds.
void pumpEvents();
bool pumpUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Hooks run before each test to bring process-wide state back to a clean start
// (shared instances, stores bound to the previous KIPLO_HOME, injected fakes).
void addResetHook(std::function<void()> hook);

} // namespace kiplo::testing
