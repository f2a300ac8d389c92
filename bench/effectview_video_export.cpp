// The older video editor's export of a 10 s 1920 × 1080 30 frames-per-second clip with sound,
// its panels in use (the film "KD Ektar 100.jpg" at 0.7, grain and bloom 0.5, the cinema preset
// "CINEMA" at 0.7, contrast 0.3), as its Save starts it: every picture through the panels on the
// editor's render queue, encoded as H.264 with AAC into the private temporary folder.
//
// BM_RndVideoExport1080p. Goal: the export ("export_ms") within 1.25 × the sum of two floors
// measured first in the same run ("export_per_floors"): 300 × one picture through the editor's
// applyPanels rendered to pixels ("panels_floor_ms", BM_RndApplyPanels1080p's work), and the
// encoder alone on the clip's pictures with the export's settings ("encode_floor_ms"). Beside
// it: the interface thread's processor time over the wall time ("main_busy_pct": no per-picture
// work there) and the resident memory's peak above the start ("peak_growth_MiB", goal at most
// 200 MB: "peak_goal_MiB"). KIPLO_BENCH_CLIP=PATH exports that clip (written there first when missing). Needs the
// generated bundle.

#include "BenchSupport.h"
#include "RndEditorStage.h"
#include "SceneClip.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/Player.h"
#include "media/video/VideoReader.h"
#include "media/video/VideoWriter.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace kiplo;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 10;
constexpr int kPictures = kSeconds * bench::kClipFps;
const bench::RndPanels kPanels{"KD Ektar 100.jpg", 0.5f, 0.5f, 0.0f, false, -1};

void BM_RndVideoExport1080p(benchmark::State& state)
{
    const double load = bench::oneMinuteLoad();
    QTemporaryDir scratch;
    const char* kept = std::getenv("KIPLO_BENCH_CLIP");
    const std::string path = bench::writeSceneClip(kept ? std::string(kept) : scratch.filePath("clip.mov").toStdString(),
                                                   kSeconds, true, media::VideoCodec::H264);
    if (path.empty()) {
        state.SkipWithError("the clip could not be written");
        return;
    }
    // The clip's pictures, for both floors.
    std::vector<gpu::PixelBuffer> pictures;
    {
        media::VideoReader reader;
        if (!reader.open(path)) {
            state.SkipWithError("the clip cannot be read");
            return;
        }
        while (pictures.size() < 20)
            if (auto frame = reader.nextFrame())
                pictures.push_back(frame->buffer);
            else
                break;
    }
    for (auto _ : state) {
        bench::RndEditorStage stage;
        if (!stage.make(state, QUrl::fromLocalFile(QString::fromStdString(path)), kPanels))
            return;
        KiploRND_VideoEditor& editor = *stage.editor;
        if (!bench::runEventsUntil([&] { return editor.player() && editor.player()->currentFrame(); }, 15000)) {
            state.SkipWithError("the clip did not play");
            return;
        }
        editor.player()->pause();

        // Floor 1: the panels on one picture, on the render queue (their steps run one at a time).
        std::vector<double> panelsMs;
        editor.videoComposition2()->queue()->sync([&] {
            for (int i = 0; i < 8; ++i)
                panelsMs.push_back(
                    bench::rndPanelsOnce(editor, gpu::Image::fromBuffer(pictures[size_t(i) % pictures.size()], true)));
        });
        const double panelsFloorMs = kPictures * bench::median(panelsMs);

        // Floor 2: the encoder alone on the clip's pictures with the export's video settings.
        double encodeFloorMs = 0;
        {
            media::VideoWriter writer(scratch.filePath("encode_floor.mp4").toStdString(), media::ContainerType::Mpeg4);
            media::VideoSettings settings;
            settings.codec = media::VideoCodec::H264;
            settings.width = pictures.front().width();
            settings.height = pictures.front().height();
            settings.frameRate = bench::kClipFps;
            settings.lowMemory = true; // as the export encodes
            const auto start = Clock::now();
            if (!writer.setVideoSettings(settings) || !writer.startWriting()) {
                state.SkipWithError("the encoder floor could not start");
                return;
            }
            writer.startSession(media::MediaTime::zero());
            for (int i = 0; i < kPictures; ++i)
                writer.appendVideo(pictures[size_t(i) % pictures.size()], media::MediaTime(i, bench::kClipFps));
            writer.finishWritingAndWait();
            encodeFloorMs = bench::msSince(start);
        }

        // The peak is the kernel's (VmHWM, reset here), not samples of the interface thread.
        const double rssStart = bench::statusMiB("VmRSS");
        bench::resetPeakMemory();
        double rssPeak = rssStart;
        const double cpu0 = bench::threadCpuMs();
        const auto start = Clock::now();
        editor.exportVideo();
        if (!editor.isExporting()) {
            state.SkipWithError("the export did not start");
            return;
        }
        bench::runEventsUntil(
            [&] {
                rssPeak = std::max(rssPeak, bench::statusMiB("VmRSS"));
                return !editor.isExporting();
            },
            600000);
        const double exportMs = bench::msSince(start);
        rssPeak = std::max(rssPeak, bench::statusMiB("VmHWM"));
        const double mainCpu = bench::threadCpuMs() - cpu0;
        state.SetIterationTime(exportMs / 1000);
        const QString file = editor.exportFile();
        if (!QFile::exists(file)) {
            state.SkipWithError("the export failed");
            return;
        }
        QFile::remove(file);
        state.counters["export_ms"] = exportMs;
        state.counters["panels_floor_ms"] = panelsFloorMs;
        state.counters["encode_floor_ms"] = encodeFloorMs;
        state.counters["export_per_floors"] = exportMs / (panelsFloorMs + encodeFloorMs);
        state.counters["goal"] = 1.25;
        state.counters["main_busy_pct"] = 100.0 * mainCpu / exportMs;
        state.counters["peak_growth_MiB"] = rssPeak - rssStart;
        state.counters["peak_goal_MiB"] = 200 / 1.048576; // 200 MB
    }
    state.counters["load"] = load;
}

} // namespace

BENCHMARK(BM_RndVideoExport1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
