// The older video editor with its five panels in use: the film "KD Gold 200.jpg" at 0.7; grain
// 0.5, bloom 0.3, cinematic 0.4; the cinema preset "CINEMA" at 0.7; contrast 0.3 and temperature
// 0.4; the 4:5 frame.
//
// BM_RndApplyPanels1080p: one 1920 × 1080 picture through the editor's applyPanels, rendered to
// BGRA as its render queue does. Goal: at most 33 ms on 8 cores ("ms"); the floor is the picture
// rendered as it is ("floor_ms"), measured in turn in the same run.
// BM_RndVideoEditorPlayback: the editor, shown offscreen at 844 × 390, playing a 10 s 1920 × 1080
// 30 frames-per-second clip (no sound: the scheduler is the clock) through the same panels.
// Goals: at least 97 % of the clip's pictures shown on time ("on_time_pct": within one picture's
// time after their own), the interface thread busy under 10 % of the time ("main_busy_pct": its
// processor time over the wall time). Beside them: the render queue's time per picture
// ("making_ms") against the one-picture time of the first benchmark measured again here
// ("panels_floor_ms"), and the pictures skipped.
// KIPLO_BENCH_CLIP=PATH plays that clip instead (written there first when it is missing). Needs
// the generated bundle.

#include "BenchSupport.h"
#include "RndEditorStage.h"
#include "SceneClip.h"
#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_EditControl.h"
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/Player.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace kiplo;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = bench::kClipWidth, kH = bench::kClipHeight, kFps = bench::kClipFps, kSeconds = 10;
constexpr double kPanelsGoalMs = 33;
const bench::RndPanels kPanels{"KD Gold 200.jpg", 0.5f, 0.3f, 0.4f, true, 6};


void BM_RndApplyPanels1080p(benchmark::State& state)
{
    bench::RndEditorStage stage;
    if (!stage.make(state, std::nullopt, kPanels))
        return;
    const gpu::Image picture = gpu::Image::fromBuffer(bench::testFrame(kW, kH, gpu::PixelFormat::BGRA8), true);
    gpu::PixelBuffer out(kW, kH, gpu::PixelFormat::BGRA8);
    const auto renderAsIs = [&] {
        QElapsedTimer timer;
        timer.start();
        if (!bench::benchContext()->renderInto(picture, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
        return double(timer.nsecsElapsed()) / 1e6;
    };
    for (int i = 0; i < 3; ++i)
        bench::rndPanelsOnce(*stage.editor, picture); // tables and kernels ready
    std::vector<double> ms, floor;
    const double load = bench::oneMinuteLoad();
    const double cpu = bench::processCpuMs();
    for (auto _ : state) {
        ms.push_back(bench::rndPanelsOnce(*stage.editor, picture));
        floor.push_back(renderAsIs());
        state.SetIterationTime(ms.back() / 1000);
    }
    bench::reportAgainstFloor(state, ms, floor, cpu, load, kPanelsGoalMs);

    // Each step alone on the picture, rendered: where the time goes.
    KiploRND_VideoEditor& editor = *stage.editor;
    const Kiplo_EditControl_Render edit = editor.editControl()->editControlRender;
    const std::pair<const char*, std::function<gpu::Image(const gpu::Image&)>> steps[] = {
        {"filter_ms", [&](const gpu::Image& in) { return editor.filterView()->applyFilter(in); }},
        {"effect_ms", [&](const gpu::Image& in) { return editor.effectView()->applyEffect(in); }},
        {"cinema_ms", [&](const gpu::Image& in) { return editor.cinemaView()->applyCinema(in); }},
        {"edit_ms", [&](const gpu::Image& in) { return edit.render(in); }},
        {"frame_ms", [&](const gpu::Image& in) { return editor.frameMakerView()->makeFramedImage(in); }},
    };
    for (const auto& [name, step] : steps) {
        std::vector<double> stepMs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const gpu::PixelBuffer pixels = bench::benchContext()->render(step(picture), gpu::PixelFormat::BGRA8);
            benchmark::DoNotOptimize(pixels.data());
            stepMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        state.counters[name] = bench::median(stepMs);
    }
}

void BM_RndVideoEditorPlayback(benchmark::State& state)
{
    const double load = bench::oneMinuteLoad();
    QTemporaryDir scratch;
    const char* kept = std::getenv("KIPLO_BENCH_CLIP");
    const std::string path = bench::writeSceneClip(kept ? std::string(kept) : scratch.filePath("clip.mov").toStdString(),
                                                   kSeconds, false, media::VideoCodec::H264);
    if (path.empty()) {
        state.SkipWithError("the clip could not be written");
        return;
    }
    for (auto _ : state) {
        bench::RndEditorStage stage;
        if (!stage.make(state, QUrl::fromLocalFile(QString::fromStdString(path)), kPanels))
            return;
        KiploRND_VideoEditor& editor = *stage.editor;
        bench::runEventsUntil([&] { return editor.player() && editor.player()->currentFrame() && editor.rebuildCount() > 0; }, 15000);
        const auto player = editor.player();
        if (!player || editor.rebuildCount() == 0) {
            state.SkipWithError("the clip did not play at the framed size");
            return;
        }
        // The one-picture time here, on a decoded picture of the clip, on the render queue (the
        // panels' steps run one at a time).
        const gpu::Image picture = gpu::Image::fromBuffer(player->currentFrame()->buffer, true);
        std::vector<double> floorMs;
        editor.videoComposition2()->queue()->sync([&] {
            for (int i = 0; i < 8; ++i)
                floorMs.push_back(bench::rndPanelsOnce(editor, picture));
        });

        bool ended = false;
        Cancellable end = NotificationCenter::defaultCenter().addObserver(media::kPlayerItemDidPlayToEndTime,
                                                                          [&](const Notification&) { ended = true; });
        player->pause();
        bool sought = false;
        player->seek(media::MediaTime::zero(), [&](bool) { sought = true; });
        bench::runEventsUntil([&] { return sought; }, 10000);
        bench::runEventsUntil([] { return false; }, 300);
        const auto composition = editor.videoComposition2();
        const int64_t shown0 = player->shownFrames(), skipped0 = player->skippedFrames();
        const int64_t made0 = composition->composedFrames();
        const double making0 = composition->composingSeconds();
        int onTime = 0;
        Cancellable output = player->addVideoOutput([&](const media::VideoFrame& frame) {
            const double late = player->currentTime().seconds() - frame.time.seconds();
            onTime += late <= 1.0 / kFps + 1e-3;
        });
        const double cpu0 = bench::threadCpuMs();
        const auto start = Clock::now();
        player->play();
        bench::runEventsUntil([&] { return ended; }, (kSeconds + 5) * 1000);
        const double wall = bench::msSince(start);
        const double mainCpu = bench::threadCpuMs() - cpu0;
        state.SetIterationTime(wall / 1000);

        const double pictures = double(kSeconds * kFps);
        const double made = double(composition->composedFrames() - made0);
        state.counters["on_time_pct"] = 100.0 * onTime / pictures;
        state.counters["shown"] = double(player->shownFrames() - shown0);
        state.counters["skipped"] = double(player->skippedFrames() - skipped0);
        state.counters["main_busy_pct"] = 100.0 * mainCpu / wall;
        state.counters["making_ms"] = made > 0 ? (composition->composingSeconds() - making0) * 1000 / made : 0;
        state.counters["panels_floor_ms"] = bench::median(floorMs);
        state.counters["rebuilds"] = editor.rebuildCount();
    }
    state.counters["load"] = load;
}

} // namespace

BENCHMARK(BM_RndApplyPanels1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_RndVideoEditorPlayback)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KIPLO_AUDIO_OUTPUT", "none", 0);
    QApplication app(argc, argv);
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    kiplo::bench::requireInputs({.bundle = true});
    return kiplo::bench::runBenchmarks(argc, argv);
}
