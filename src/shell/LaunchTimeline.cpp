/*
 * Measures the application's start. The process's age, read from the system, fixes a start point
 * on the steady clock, and mark() stores each stage as seconds from that point. secondsAt()
 * answers -1 for an unknown stage, which mark() relies on to keep first times and line() to print
 * "none".
 */
#include "shell/LaunchTimeline.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kiplo {

double secondsSinceProcessStart()
{
    // Field 22 of /proc/self/stat: the start in clock ticks after boot (the boot-time clock).
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The second field is the program's name in parentheses and may itself hold spaces or a ')',
    // so splitting starts after the last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skipping ") " lands on field 3, which is why the count below starts at 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            startTicks = std::stoull(field);
    const long ticks = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (startTicks == 0 || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    // With 100 ticks a second, a start at tick 50000 is 500 s after boot; a clock reading of
    // 500.31 s then gives 0.31.
    const double seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(startTicks) / double(ticks);
    return seconds >= 0 && seconds < 3600 ? seconds : -1;
}

// An unreadable age of -1 is raised to 0, so the timeline then begins now.
LaunchTimeline::LaunchTimeline() : LaunchTimeline(Clock::now(), std::max(0.0, secondsSinceProcessStart())) {}

LaunchTimeline::LaunchTimeline(Clock::time_point now, double sinceStart)
    : processStart_(now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sinceStart)))
{
}

void LaunchTimeline::mark(const std::string& stage, Clock::time_point at)
{
    if (secondsAt(stage) >= 0)
        return;
    stages_.emplace_back(stage, std::chrono::duration<double>(at - processStart_).count());
}

double LaunchTimeline::secondsAt(const std::string& stage) const
{
    for (const auto& [name, seconds] : stages_)
        if (name == stage)
            return seconds;
    return -1;
}

std::string LaunchTimeline::line() const
{
    auto seconds = [](double s) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", s);
        return std::string(text);
    };
    auto headline = [&](const std::string& stage) {
        const double s = secondsAt(stage);
        return stage + (s >= 0 ? " " + seconds(s) + " s" : " none");
    };
    std::string line = "⏱ [Launch] " + headline("window") + ", " + headline("camera picture") + " (";
    for (size_t i = 0; i < stages_.size(); ++i)
        line += (i ? ", " : "") + stages_[i].first + " " + seconds(stages_[i].second);
    return line + ")";
}

} // namespace kiplo
