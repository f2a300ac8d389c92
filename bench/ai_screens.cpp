// The AI screens' widgets on their hot path:
// - BM_BeforeAfterSweepFrame: one frame of the before/after sweep, a 584 × 390 view over two
//   4032 × 3024 photos, rendered on the calling thread (goal: 4 ms on one core). The photos are
//   scaled once for the view's size before the timing; a frame only draws and clips them, with
//   the divider. Beside it, in the same run, the floor: one plain draw of a prepared 584 × 390
//   picture into the same target ("floor_ms"), and the frame's ratio to it.
// - BM_AiScreenRequest/<feature>: the remove-people and upscale screens' request for a 4032 × 3024
//   photo against the in-process stand-in service (instant answers, no poll wait), from the tap
//   to the result on the screen (goal: 1.5 s on 2 cores); "stall_ms" the longest the interface
//   thread went without its 5 ms timer meanwhile (goal: under 50 ms), "peak_MiB" the resident
//   memory the request added (upscale goal: under 192 MiB, four decoded photos). The stand-in runs
//   in this process and makes its replies on the same cores: "service_ms" is its own time making
//   them (decoding, negating, scaling, encoding), "client_ms" the request without it, which the
//   goal is about. The floors, in the same run: what any client must do, one JPEG encoding of
//   the photo at quality 0.95 and one decoding of the result as the stand-in sends it (PNG for
//   remove-people, JPEG for upscale) ("floor_ms", and client_ms's ratio to it); for memory, the
//   decoded result alone ("result_MiB": upscale's doubled photo is itself four decoded photos).

#include "BenchSupport.h"
#include "FakeAiService.h"
#include "ai/clients/web/Sleeper.h"
#include "ai/screens/features/GenerativeDemoScreens.h"
#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"
#include "ai/screens/widgets/BeforeAfterViewModel.h"
#include "gpu/PhotoReader.h"
#include "platform/MainQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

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

// The stand-in service and the configuration pointing at it, in a home of the run's own.
fake::FakeAiService& service()
{
    static QTemporaryDir home;
    static fake::FakeAiService fake;
    static bool started = [] {
        qputenv("KIPLO_HOME", home.path().toUtf8());
        if (!fake.start())
            return false;
        fake.writeConfigurationFile();
        return true;
    }();
    (void)started;
    return fake;
}

void BM_AiScreenRequest(benchmark::State& state)
{
    const bool upscale = state.range(0) == 1;
    state.SetLabel(upscale ? "upscale" : "removePeople");
    fake::FakeAiService& fake = service();
    if (fake.port() == 0) {
        state.SkipWithError("the stand-in service did not start");
        return;
    }
    const gpu::PlatformImage shot = photo(QColor(150, 110, 70));
    ReplicateAPI::Options options;
    options.sleeper = std::make_shared<web::RecordingSleeper>();
    std::vector<double> requestMs, serviceMs, floorMs;
    double stallMs = 0, peakMiB = 0, resultMiB = 0;
    for (auto _ : state) {
        std::unique_ptr<ai::AiFeatureScreen> screen;
        if (upscale)
            screen = std::make_unique<AiEdit_Upscale>(options);
        else
            screen = std::make_unique<AiEdit_RemovePeople>(options);
        screen->resize(844, 390);
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->show();
        screen->originalImage = shot;
        QCoreApplication::processEvents();
        // The interface thread's pulse while the request runs.
        QElapsedTimer pulse;
        double longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, double(pulse.restart()));
        });
        const double baseMiB = bench::statusMiB("VmRSS");
        bench::resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        fake.clearRequests();
        pulse.start();
        tick.start();
        screen->startAction();
        while (screen->isProcessing.value())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        requestMs.push_back(msSince(start));
        serviceMs.push_back(fake.replyMakingSeconds() * 1000.0);
        tick.stop();
        peakMiB = std::max(peakMiB, bench::statusMiB("VmHWM") - baseMiB);
        stallMs = std::max(stallMs, longest);
        if (!screen->resultImage.value()) {
            state.SkipWithError(("no result: " + screen->failureText()).toStdString().c_str());
            return;
        }
        const QSize result = screen->resultImage.value()->pixelSize();
        resultMiB = double(result.width()) * result.height() * 4 / (1024.0 * 1024.0);
        state.PauseTiming();
        const QByteArray sent = upscale ? screen->resultImage.value()->jpegData(0.92)
                                        : screen->resultImage.value()->pngData();
        screen.reset();
        const auto floorStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(shot.jpegData(0.95).size());
        const auto decoded = gpu::decodePhoto(sent);
        floorMs.push_back(msSince(floorStart));
        if (!decoded) {
            state.SkipWithError("the floor's result did not decode");
            return;
        }
        state.ResumeTiming();
    }
    std::vector<double> clientMs;
    for (std::size_t i = 0; i < requestMs.size(); ++i)
        clientMs.push_back(requestMs[i] - serviceMs[i]);
    state.counters["request_ms"] = bench::median(requestMs);
    state.counters["service_ms"] = bench::median(serviceMs);
    state.counters["client_ms"] = bench::median(clientMs);
    state.counters["floor_ms"] = bench::median(floorMs);
    state.counters["ratio"] = bench::median(clientMs) / std::max(bench::median(floorMs), 1e-9);
    state.counters["result_MiB"] = resultMiB;
    state.counters["stall_ms"] = stallMs;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["goal_ms"] = 1500;
}
BENCHMARK(BM_AiScreenRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KIPLO_QUIET", "1", 0);
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
