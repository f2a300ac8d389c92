#pragma once
// The processor time of every thread of the process so far, in milliseconds.

#include <ctime>

namespace kiplo::lab {

inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace kiplo::lab
