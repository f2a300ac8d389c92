#pragma once
// What the benchmarks of live recording share: pinning the process to a few cores, busy threads
// standing for outside load, and how a recorded take spans its length, read back from the file
// (the picture's frame times, the largest gap between them with the file's start counted as an
// edge, and where the picture and the sound start and end).

#include "media/video/VideoReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace kiplo::bench {

// Every thread of the process, and those it starts later, on the first `cores` processors it
// was given.
inline void pinProcess(int cores)
{
    static const cpu_set_t given = [] {
        cpu_set_t s;
        CPU_ZERO(&s);
        sched_getaffinity(0, sizeof s, &s);
        return s;
    }();
    cpu_set_t use;
    CPU_ZERO(&use);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &use);
            ++taken;
        }
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (const int tid = std::atoi(e->d_name); tid > 0)
                sched_setaffinity(tid, sizeof use, &use);
        closedir(dir);
    }
}

// Busy threads on the process's cores, standing for other programs' load, while it lives.
class OutsideLoad {
public:
    explicit OutsideLoad(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_)
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~OutsideLoad()
    {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }
    OutsideLoad(const OutsideLoad&) = delete;
    OutsideLoad& operator=(const OutsideLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct TakeSpan {
    bool read = false;
    int frames = 0;
    double videoStart = 0, videoEnd = 0; // the end: the last frame's time plus one frame
    double audioStart = 0, audioEnd = 0;
    bool hasAudio = false;
    double largestGap = 0; // seconds between neighbouring frames, or from 0 to the first
    double startApart() const { return hasAudio ? std::abs(audioStart - videoStart) : 0; }
    double endApart() const { return hasAudio ? std::abs(audioEnd - videoEnd) : 0; }
};

inline TakeSpan readTakeSpan(const std::string& path, double frameRate)
{
    TakeSpan span;
    media::VideoReader reader;
    if (!reader.open(path, {.fitInside = {320, 320}}))
        return span;
    double last = -1;
    while (auto f = reader.nextFrame()) {
        const double t = f->time.seconds();
        span.largestGap = std::max(span.largestGap, last < 0 ? t : t - last);
        if (last < 0)
            span.videoStart = t;
        last = t;
        ++span.frames;
    }
    span.videoEnd = last + 1.0 / frameRate;
    media::AudioTrackReader audio;
    if (audio.open(path)) {
        bool first = true;
        while (auto block = audio.read(4096)) {
            if (first)
                span.audioStart = block->time.seconds();
            first = false;
            span.audioEnd = block->time.seconds() + double(block->frameCount()) / block->sampleRate;
        }
        span.hasAudio = !first;
    }
    span.read = span.frames > 0;
    return span;
}

} // namespace kiplo::bench
