// The video editor's model playing a 1920 × 1080, 30 frames-per-second HEVC clip (5 s, no sound,
// so the scheduler is the clock) through the chain of BM_VideoChain1080p (brightness and
// contrast, the filter "KD Ektar 100.jpg" at 0.8, grain 0.3, the first overlay at 0.7, a 4:5
// frame with padding 1 and corner 2), its player in the player view at 390 × 844 (offscreen), as
// the editor shows it: decoding on the player's worker, the chain on the editors' render queue,
// the pictures shown on the main thread.
//
// BM_VideoEditorPlayback, one pass of the clip. Goals: at least 97 % of the clip's pictures shown
// on time ("on_time_pct": shown within one picture's time after their own; pictures shown later,
// dropped or never made count against it; "late_p95_ms"), while one run of the chain stays under
// 33 ms on 8 cores ("chain_ms"), and the interface thread busy under 10 % of the time
// ("main_busy_pct": its processor time over the wall time).
// Floors, measured first in the same run on the clip's decoded pictures: the chain alone rendered
// to pixels ("chain_ms", "chain_p95_ms", and "chain_cpu_ms": the processor time of all threads per
// run, over 8: what 8 idle cores would take), one picture made as the composition makes it for the
// view on the calling thread ("made_floor_ms"), decoding alone ("decode_ms"). While playing:
// "making_ms", the render queue's time per picture it made, and "making_per_floor" beside the
// floor. "load" is the machine's one-minute load when it started.
// KIPLO_BENCH_CLIP=PATH plays that clip instead (written there first when it is missing).
// BM_VideoExport1080p exports a 10 s clip with sound through the same chain (see there).
// Needs the generated bundle.

#include "BenchSupport.h"
#include "SceneClip.h"
#include "VideoChainSettings.h"
#include "editor/kit/EditorRenderQueue.h"
#include "editor/video/VRXVideoViewModel.h"
#include "editor/video/VideoPlayerUIView.h"
#include "engine/VRXEffectManager.h"
#include "gpu/Context.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/VideoReader.h"
#include "media/video/VideoWriter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace kiplo;
using bench::mean;
using bench::oneMinuteLoad;
using bench::percentile;
using bench::threadCpuMs;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1920, kH = 1080, kFps = 30, kSeconds = 5;

// The scene clip of `seconds` (see SceneClip.h); `withSound` adds a stereo tone.
std::string writeClip(const std::string& path, int seconds = kSeconds, bool withSound = false)
{
    return bench::writeSceneClip(path, seconds, withSound);
}

// The clip at `path` with the shared video manager on the whole chain; null, the benchmark
// skipped saying why, when the clip or the film table is missing.
std::shared_ptr<const media::MovieAsset> loadWithWholeChain(benchmark::State& state, const std::string& path)
{
    auto asset = path.empty() ? nullptr : media::MovieAsset::load(path).value_or(nullptr);
    if (!asset) {
        state.SkipWithError("the clip could not be written or read");
        return nullptr;
    }
    VRXEffectManager_Video& manager = VRXEffectManager_Video::shared();
    bench::useWholeVideoChain(manager);
    if (!manager.filterProcessor.lookupImage()) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return nullptr;
    }
    return asset;
}

// Runs the event loop until `done` holds or `ms` have passed; the main thread sleeps when idle.
void runFor(double ms, const std::function<bool()>& done = [] { return false; })
{
    const auto start = Clock::now();
    QTimer poll;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || bench::msSince(start) >= ms)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

void BM_VideoEditorPlayback(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    QTemporaryDir scratch;
    const char* kept = std::getenv("KIPLO_BENCH_CLIP");
    const std::string path = writeClip(kept ? std::string(kept) : scratch.filePath("clip.mov").toStdString());
    const auto asset = loadWithWholeChain(state, path);
    if (!asset)
        return;
    VRXEffectManager_Video& manager = VRXEffectManager_Video::shared();

    // Floors: decoding alone, then the chain alone on the decoded pictures.
    std::vector<gpu::PixelBuffer> decoded;
    double decodeMs = 0;
    {
        media::VideoReader reader;
        reader.open(path);
        const auto start = Clock::now();
        while (auto frame = reader.nextFrame())
            if (decoded.size() < 30)
                decoded.push_back(frame->buffer);
        decodeMs = bench::msSince(start) / double(asset->info().frameCountEstimate);
    }
    // The chain alone, rendered at its size; and one picture as the composition makes it for the
    // view (the chain, drawn into its render size, fitted into 390 x 844), on the calling thread.
    std::vector<double> chainMs, fittedMs;
    double chainCpuMs = 0;
    {
        const auto context = gpu::Context::create();
        auto composition = media::GpuVideoComposition::make(
            asset, context, std::make_shared<DispatchQueue>("bench.render"),
            [&manager](const media::GpuVideoComposition::Request& r) { return manager.applyEffects(*r.sourceFrame); });
        for (int i = 0; i < 2 * int(decoded.size()); ++i) {
            const gpu::PixelBuffer& frame = decoded[size_t(i) % decoded.size()];
            auto start = Clock::now();
            const double cpu = bench::processCpuMs();
            const gpu::Image out = manager.applyEffects(gpu::Image::fromBuffer(frame, true));
            benchmark::DoNotOptimize(context->render(out, gpu::PixelFormat::BGRA8).data());
            if (i >= 4) {
                chainMs.push_back(bench::msSince(start));
                chainCpuMs += bench::processCpuMs() - cpu;
            }
            (*composition)->setRenderSize(out.size());
            start = Clock::now();
            const media::VideoFrame made = (*composition)->composeFrame(media::VideoFrame{frame, {}}, {}, {390, 844});
            benchmark::DoNotOptimize(made.buffer.data());
            if (i >= 4)
                fittedMs.push_back(bench::msSince(start));
        }
    }

    for (auto _ : state) {
        QWidget window;
        window.resize(390, 844);
        VRXVideoViewModel model(asset);
        runFor(10000, [&] { return model.player.value() != nullptr; });
        const auto player = model.player.value();
        if (!player) {
            state.SkipWithError("the player did not start");
            return;
        }
        VideoPlayerUIView* view = VideoPlayerUIViewRepresentable(player).makeView(&window);
        view->setGeometry(window.rect());
        window.show();
        bool ended = false;
        Cancellable end = NotificationCenter::defaultCenter().addObserver(media::kPlayerItemDidPlayToEndTime,
                                                                          [&](const Notification&) { ended = true; });
        // From the start of the clip, with its first pictures made.
        player->pause();
        bool sought = false;
        player->seek(media::MediaTime::zero(), [&](bool) { sought = true; });
        runFor(10000, [&] { return sought; });
        runFor(300);
        const int64_t shown0 = player->shownFrames(), skipped0 = player->skippedFrames();
        const int64_t made0 = model.videoComposition->composedFrames();
        const double making0 = model.videoComposition->composingSeconds();
        // A picture is on time when it shows within one picture's time after its own.
        int onTime = 0;
        bool counting = false;
        std::vector<double> lateMs;
        Cancellable output = player->addVideoOutput([&](const media::VideoFrame& frame) {
            if (!counting)
                return;
            const double late = player->currentTime().seconds() - frame.time.seconds();
            lateMs.push_back(late * 1000);
            onTime += late <= 1.0 / kFps + 1e-3;
        });
        counting = true;
        const double cpu0 = threadCpuMs();
        const auto start = Clock::now();
        player->play();
        runFor((kSeconds + 5) * 1000.0, [&] { return ended; });
        const double wall = bench::msSince(start);
        const double mainCpu = threadCpuMs() - cpu0;
        state.SetIterationTime(wall / 1000);

        const double shown = double(player->shownFrames() - shown0);
        const double skipped = double(player->skippedFrames() - skipped0);
        const double made = double(model.videoComposition->composedFrames() - made0);
        const double pictures = double(asset->info().frameCountEstimate);
        state.counters["on_time_pct"] = 100.0 * onTime / pictures;
        state.counters["late_p95_ms"] = percentile(lateMs, 0.95);
        state.counters["shown"] = shown;
        state.counters["skipped"] = skipped;
        state.counters["main_busy_pct"] = 100.0 * mainCpu / wall;
        const double makingMs = made > 0 ? (model.videoComposition->composingSeconds() - making0) * 1000 / made : 0;
        state.counters["made"] = made;
        state.counters["making_ms"] = makingMs;
        state.counters["making_per_floor"] = makingMs / mean(fittedMs);
        model.cleanup();
        editorRenderQueue(EditorRenderQueue::video)->sync([] {});
    }
    state.counters["chain_ms"] = mean(chainMs);
    state.counters["chain_p95_ms"] = percentile(chainMs, 0.95);
    state.counters["chain_cpu_ms"] = chainCpuMs / double(std::max<size_t>(1, chainMs.size())) / 8;
    state.counters["made_floor_ms"] = mean(fittedMs);

    state.counters["decode_ms"] = decodeMs;
    state.counters["load"] = load;
}

// The export of a 10 s clip with sound through the same chain, as the editor's export button
// starts it: every picture through the chain on the render queue, encoded as H.264 with AAC into
// the temporary folder (the album save that follows is not timed). Goal: at most 1.5 × the floor
// ("export_per_floor"), the floor being 300 runs of the chain alone rendered to pixels on the
// clip's decoded pictures, measured first in the same run ("floor_ms"); and memory flat: the
// resident memory at the end of the export beside that at a tenth of it ("rss_growth_MiB").
// The encoder alone is measured after it: the exported pictures encoded again with the export's
// video settings ("encode_floor_ms", "export_per_encode_floor"); as the chain and the encoder
// each use every core, their sum is the export's floor ("export_per_both_floors").
void BM_VideoExport1080p(benchmark::State& state)
{
    const double load = oneMinuteLoad();
    QTemporaryDir scratch;
    qputenv("KIPLO_PICTURES", scratch.filePath("Pictures").toLocal8Bit());
    constexpr int kExportSeconds = 10;
    const std::string path = writeClip(scratch.filePath("export.mov").toStdString(), kExportSeconds, true);
    const auto asset = loadWithWholeChain(state, path);
    if (!asset)
        return;
    VRXEffectManager_Video& manager = VRXEffectManager_Video::shared();
    const int pictures = kExportSeconds * kFps;

    // The floor: one chain run rendered to pixels, on decoded pictures.
    std::vector<double> chainMs;
    {
        std::vector<gpu::PixelBuffer> decoded;
        media::VideoReader reader;
        reader.open(path);
        while (auto frame = reader.nextFrame())
            if (decoded.size() < 30)
                decoded.push_back(frame->buffer);
        const auto context = gpu::Context::create();
        for (int i = 0; i < 2 * int(decoded.size()); ++i) {
            const auto start = Clock::now();
            const gpu::Image out = manager.applyEffects(gpu::Image::fromBuffer(decoded[size_t(i) % decoded.size()], true));
            benchmark::DoNotOptimize(context->render(out, gpu::PixelFormat::BGRA8).data());
            if (i >= 4)
                chainMs.push_back(bench::msSince(start));
        }
    }
    const double floorMs = pictures * mean(chainMs);

    for (auto _ : state) {
        VRXVideoViewModel model(asset);
        runFor(10000, [&] { return model.videoComposition && model.currentRenderSize().width > 0; });
        if (!model.videoComposition) {
            state.SkipWithError("the movie did not load");
            return;
        }
        model.player.value()->pause();
        editorRenderQueue(EditorRenderQueue::video)->sync([] {});
        const double making0 = model.videoComposition->composingSeconds();
        const int64_t made0 = model.videoComposition->composedFrames();
        const auto composition = model.videoComposition;
        const auto start = Clock::now();
        model.exportVideo();
        double rssAtTenth = 0;
        runFor(600000, [&] {
            if (rssAtTenth == 0 && model.exportProgress.value() >= 0.1f)
                rssAtTenth = bench::statusMiB("VmRSS");
            return !model.isExporting.value();
        });
        const double exportMs = bench::msSince(start);
        const double rssAtEnd = bench::statusMiB("VmRSS");
        state.SetIterationTime(exportMs / 1000);
        if (model.exportProgress.value() != 1.0f) {
            state.SkipWithError("the export failed");
            return;
        }
        state.counters["export_ms"] = exportMs;
        // The render queue's time per exported picture (chain, drawing into the size, rendering).
        const double made = double(composition->composedFrames() - made0);
        state.counters["making_ms"] = made > 0 ? (composition->composingSeconds() - making0) * 1000 / made : 0;
        state.counters["size_w"] = model.currentRenderSize().width;
        state.counters["size_h"] = model.currentRenderSize().height;
        state.counters["export_per_floor"] = exportMs / floorMs;
        state.counters["rss_growth_MiB"] = rssAtEnd - rssAtTenth;
        runFor(2000); // the album save
        model.cleanup();

        // The encoder's floor: the exported pictures (20 of them, in turn) encoded again with the
        // export's video settings and nothing else, as fast as the encoder takes them.
        const QDir album(scratch.filePath("Pictures/KIPLO"));
        const QStringList movies = album.entryList({"*.mp4"}, QDir::Files);
        std::vector<gpu::PixelBuffer> exported;
        if (!movies.isEmpty()) {
            media::VideoReader reader;
            reader.open(album.filePath(movies.front()).toStdString());
            while (exported.size() < 20)
                if (auto frame = reader.nextFrame())
                    exported.push_back(frame->buffer);
                else
                    break;
        }
        if (!exported.empty()) {
            media::VideoWriter writer(scratch.filePath("encode_floor.mp4").toStdString(),
                                      media::ContainerType::Mpeg4);
            media::VideoSettings settings;
            settings.codec = media::VideoCodec::H264;
            settings.width = exported.front().width();
            settings.height = exported.front().height();
            settings.frameRate = kFps;
            const auto encodeStart = Clock::now();
            if (writer.setVideoSettings(settings) && writer.startWriting()) {
                writer.startSession(media::MediaTime::zero());
                for (int i = 0; i < pictures; ++i)
                    writer.appendVideo(exported[size_t(i) % exported.size()], media::MediaTime(i, kFps));
                if (writer.finishWritingAndWait()) {
                    const double encodeMs = bench::msSince(encodeStart);
                    state.counters["encode_floor_ms"] = encodeMs;
                    state.counters["export_per_encode_floor"] = exportMs / encodeMs;
                    // Both take every core they are given, so side by side they share them: the
                    // two floors one after the other is what the export cannot go below.
                    state.counters["export_per_both_floors"] = exportMs / (floorMs + encodeMs);
                }
            }
        }
    }
    state.counters["chain_ms"] = mean(chainMs);
    state.counters["floor_ms"] = floorMs;
    state.counters["load"] = load;
}

} // namespace

BENCHMARK(BM_VideoEditorPlayback)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_VideoExport1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KIPLO_AUDIO_OUTPUT", "none", 0);
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    bench::requireInputs({.bundle = true});
    QApplication app(argc, argv); // the player view is a widget
    return bench::runBenchmarks(argc, argv);
}
