#pragma once
// Helpers shared by every test executable.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo {
class ManualScheduler;
class RecordingHapticsSink;
} // namespace kiplo

namespace kiplo::testing {

// The per-test home folder (KIPLO_HOME), created empty before each test and removed after it. A
// death test's child shares its test's home.
QString homeDir();

// A file of the source tree, e.g. sourcePath("tests/media/fixtures/tiny_depth.onnx").
QString sourcePath(const QString& relative);

// How long a test waits for real work (photos through the capture pipeline, exports, renders)
// before it calls it hung. A loaded machine (a second build beside the tests) takes many times
// as long as a quiet one: the wait ends as soon as the work does.
inline constexpr std::chrono::seconds kWorkWait{120};

// Runs the Qt event loop (and with it the main queue) until idle, or until `until` holds
// (at most `timeout`, which only guards against a hang: the wait ends when `until` holds).
void pumpEvents();
bool pumpUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Hooks run before each test to bring process-wide state back to a clean start
// (shared instances, stores bound to the previous KIPLO_HOME, injected fakes).
// Before every test the platform layer is reset too: shared instances dropped, the Qt
// scheduler back, haptics silent, URL opening recorded instead of launched, injected
// languages cleared, SDK stand-ins cleared.
void addResetHook(std::function<void()> hook);

// Replaces the main-queue scheduler for the current test: main-queue work, asyncAfter, timers
// and settings writes run only when the test calls runMainQueue() / advance().
std::shared_ptr<ManualScheduler> useManualScheduler();
// With a manual scheduler: runs what is due now / moves the clock. Returns tasks run.
int runMainQueue();
// At most `most` tasks (work that keeps posting itself shows as `most`).
int runMainQueueAtMost(int most);
int advance(double seconds);

// Records haptic events for the current test.
std::shared_ptr<RecordingHapticsSink> recordHaptics();

// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::function<void(const std::string&)> previous_;
};

} // namespace kiplo::testing
