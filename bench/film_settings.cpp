// The live preview's per-frame read of the camera film: filterName plus filterOpacity of the
// shared filter settings, alone and while another thread keeps writing them (goal: 1 µs or less
// per read pair on one core; reads never touch the file).

#include "BenchSupport.h"
#include "core/film/FilterSettings.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace kiplo;

namespace {

// A home folder of its own, and a scheduler that never runs the store's delayed writes.
struct Setup {
    QTemporaryDir home;
    Setup()
    {
        setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
        MainQueue::setScheduler(std::make_shared<ManualScheduler>());
        FilterSettings::shared().setFilterName("KD Portra 400.jpg");
    }
};

void readPair(benchmark::State& state)
{
    static Setup setup;
    auto& settings = FilterSettings::shared();
    std::atomic<bool> stop{false};
    std::thread writer;
    if (state.range(0)) {
        writer = std::thread([&] {
            for (int i = 0; !stop; ++i) {
                settings.setFilterName(i % 2 ? "Ziro.jpg" : "Pelro.jpg");
                settings.setFilterOpacity(i % 2 ? 0.3 : 0.8);
            }
        });
    }
    for (auto _ : state) {
        std::string name = settings.filterName();
        double opacity = settings.filterOpacity();
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(opacity);
    }
    stop = true;
    if (writer.joinable())
        writer.join();
}

} // namespace

BENCHMARK(readPair)->ArgName("writer")->Arg(0)->Arg(1)->UseRealTime();

int main(int argc, char** argv) { return kiplo::bench::runBenchmarks(argc, argv); }
