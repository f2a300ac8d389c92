#pragma once
// Shared by the benchmarks: the megapixel rate and the processor time of all threads.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace kiplo::bench {

inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Megapixels per second ("MP/s"), and the processor time of all threads per iteration
// ("cpu_ms"): on a busy machine the wall time depends on the load, while cpu_ms / cores is what
// an idle machine needs. Create it just before the timed loop, report after it.
struct Meter {
    benchmark::State& state;
    double start = processCpuMs();
    explicit Meter(benchmark::State& s) : state(s) {}
    void report(int w, int h)
    {
        const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["MP/s"] = benchmark::Counter(double(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["cpu_ms"] = (processCpuMs() - start) / iterations;
    }
};

} // namespace kiplo::bench
