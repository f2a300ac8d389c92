#pragma once
// The stages of the application's start, in seconds since the process began: marked as they
// happen and logged as one line ("⏱ [Launch] …") once the camera's first picture is shown, or
// when the launch ends without one (the onboarding gate, a camera that does not start).

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kiplo {

class LaunchTimeline {
public:
    using Clock = std::chrono::steady_clock;
    // Starts at the process's own start where the system tells it, else now.
    LaunchTimeline();
    // A timeline whose process began `sinceStart` seconds before `now` (for tests).
    LaunchTimeline(Clock::time_point now, double sinceStart);

    // Records `stage` at `at` (now by default); a stage already recorded keeps its first time.
    void mark(const std::string& stage, Clock::time_point at = Clock::now());
    double secondsAt(const std::string& stage) const; // -1 when not recorded
    // "⏱ [Launch] window 0.31 s, camera picture 0.84 s (application 0.05, …)": the window's and
    // the picture's times first ("none" for one not recorded), then every stage in order.
    std::string line() const;

private:
    Clock::time_point processStart_;
    std::vector<std::pair<std::string, double>> stages_;
};

// The seconds since this process began, as the system counts them; -1 when it cannot be read.
double secondsSinceProcessStart();

} // namespace kiplo
