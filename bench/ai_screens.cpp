// The AI screens' widgets on their hot path:
// - BM_BeforeAfterSweepFrame: one frame of the before/after sweep, a 584 × 390 view over two
//   4032 × 3024 photos, rendered on the calling thread (goal: 4 ms on one core). The photos are
//   scaled once for the view's size before the timing; a frame only draws and clips them, with
//   the divider. Beside it, in the same run, the floor: one plain draw of a prepared 584 × 390
//   picture into the same target ("floor_ms"), and the frame's ratio to it.

#include "BenchSupport.h"
#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"
#include "ai/screens/widgets/BeforeAfterViewModel.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace kiplo;
using bench::msSince;

namespace {

constexpr QSize kView(584, 390);

gpu::PlatformImage photo(const QColor& base)
{
    QImage image(4032, 3024, QImage::Format_RGB32);
    image.fill(base);
    QPainter p(&image);
    for (int y = 0; y < image.height(); y += 96)
        p.fillRect(0, y, image.width(), 48, base.lighter(130));
    return gpu::PlatformImage(image);
}

void BM_BeforeAfterSweepFrame(benchmark::State& state)
{
    // A manual clock holds the sweep half-way, the divider showing.
    auto clock = std::make_shared<ManualScheduler>();
    MainQueue::setScheduler(clock);
    {
        AiEdit_BeforeAfterView view(photo(QColor(200, 40, 40)), photo(QColor(40, 60, 200)));
        view.resize(kView);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        clock->advance(1.0);
        if (view.drawnMaskPosition() < 0.2 || view.drawnMaskPosition() > 0.8) {
            state.SkipWithError("the sweep did not start");
            return;
        }
        QImage target(kView, QImage::Format_ARGB32_Premultiplied);
        view.render(&target); // scales both photos once for this size
        QImage prepared(kView, QImage::Format_ARGB32_Premultiplied);
        prepared.fill(QColor(90, 90, 90));

        double frameMs = 0, floorMs = 0;
        std::int64_t frames = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            view.render(&target);
            benchmark::DoNotOptimize(target.constBits());
            frameMs += msSince(start);
            // The floor, in turn with it: one draw of a picture of the view's size.
            state.PauseTiming();
            start = std::chrono::steady_clock::now();
            {
                QPainter p(&target);
                p.drawImage(0, 0, prepared);
            }
            benchmark::DoNotOptimize(target.constBits());
            floorMs += msSince(start);
            ++frames;
            state.ResumeTiming();
        }
        state.counters["frame_ms"] = frameMs / double(frames);
        state.counters["floor_ms"] = floorMs / double(frames);
        state.counters["ratio"] = frameMs / std::max(floorMs, 1e-9);
        state.counters["goal_ms"] = 4;
    }
    MainQueue::setScheduler(nullptr);
}
BENCHMARK(BM_BeforeAfterSweepFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KIPLO_QUIET", "1", 0);
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
