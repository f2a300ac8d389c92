#pragma once
// Shared by the benchmarks: the megapixel rate and the processor time of all threads.

#include "gpu/Context.h"
#include "gpu/PixelBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <tuple>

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

// One render context for the benchmark's renders.
inline std::shared_ptr<gpu::Context> benchContext()
{
    static const auto ctx = gpu::Context::create();
    return ctx;
}

// Runs the registered benchmarks with the command line; 1 for arguments it does not know.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A daylight-like frame: a colour gradient with a few bright lamps, so bloom has work to do.
inline gpu::PixelBuffer makeTestFrame(int w, int h, gpu::PixelFormat format)
{
    gpu::PixelBuffer b(w, h, format);
    const bool bgra = format == gpu::PixelFormat::BGRA8;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        const float v = float(y) / float(h);
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / float(w);
            float lamp = 0;
            for (const float cx : {0.2f, 0.55f, 0.8f}) {
                const float dx = (u - cx) * 4, dy = (v - 0.3f) * 3;
                lamp = std::max(lamp, std::exp(-(dx * dx + dy * dy) * 40));
            }
            const float c[3] = {std::min(1.0f, 0.25f + 0.5f * u + lamp), std::min(1.0f, 0.3f + 0.4f * v + lamp),
                                std::min(1.0f, 0.55f - 0.3f * u * v + lamp)};
            uint8_t* p = row + size_t(x) * 4;
            p[0] = uint8_t(std::lround(255 * c[bgra ? 2 : 0]));
            p[1] = uint8_t(std::lround(255 * c[1]));
            p[2] = uint8_t(std::lround(255 * c[bgra ? 0 : 2]));
            p[3] = 255;
        }
    }
    return b;
}

// The same, made once per size and format (benchmarks run on one thread).
inline const gpu::PixelBuffer& testFrame(int w, int h, gpu::PixelFormat f)
{
    static std::map<std::tuple<int, int, gpu::PixelFormat>, gpu::PixelBuffer> cache;
    auto& b = cache[{w, h, f}];
    if (b.isNull())
        b = makeTestFrame(w, h, f);
    return b;
}

} // namespace kiplo::bench
