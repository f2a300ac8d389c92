// The camcorder's frame paths on a 1080 × 1920 camera buffer (a portrait BGRA frame), each beside
// a plain copy of that buffer measured in the same run (the floor): wrapping the buffer as a
// texture (no copy: far below the floor), rendering an image of it into a pooled buffer for the
// recorder (over 300 frames, a consumer holding the two newest as a writer does, the pool never
// holds more than 5 buffers), and the LUT preview's contrast render into its drawable.
// Counters: ms (per frame), floor_ms (the copy), per_floor, and pool_buffers (distinct buffers
// handed out).
//
// BM_CamcorderRecord/outside_load:N records a take as the camcorder does: 300 synthetic 1080 × 1920
// frames at 30 frames per second (a camera that drops a frame while the previous one is still
// being handled, as the video output does) and 48 kHz sound through the preview's
// processVideoFrame, the recorder's recordFrame and the writer, pinned to 4 cores with N busy
// threads on them as outside load, then reads the file back. Goals: kept / delivered ≥ 95 % with
// no outside load (kept_pct: the frames in the file of those the handler was given, less the
// take's first, which only sets its start), the largest gap between kept frames ≤ 250 ms
// (largest_gap_ms), the picture and the sound starting and ending within 100 ms of each other
// (start_apart_ms, end_apart_ms), the resident memory flat over the take (rss_growth_MiB from
// frame 100 to frame 300). Floors in the same run under the same load: the encoder alone
// (encoder_floor_fps; kept_per_floor_pct), the take's own length (per_realtime: the time from the
// first frame to the finished file over 10 s) and handler_ms against the copy floor.

#include "BenchSupport.h"
#include "LiveTake.h"

#include "camera/camcorder/BufferManager.h"
#include "camera/camcorder/CamcorderGpuContext.h"
#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/CameraPreviewView.h"
#include "camera/camcorder/MetalImageToPixelBuffer.h"
#include "camera/camcorder/PreviewMetalViewLUT.h"
#include "camera/camcorder/VideoRecordManager.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/SyntheticCamera.h"
#include "media/video/VideoReader.h"
#include "media/video/VideoWriter.h"
#include "platform/Paths.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <thread>

using namespace kiplo;

namespace {

constexpr int kWidth = 1080, kHeight = 1920;

const gpu::PixelBuffer& cameraFrame() { return bench::testFrame(kWidth, kHeight, gpu::PixelFormat::BGRA8); }

double nowMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The floor: the frame copied row by row into a buffer made beforehand, per copy.
double copyFloorMs(int copies)
{
    const auto& src = cameraFrame();
    gpu::PixelBuffer dst(kWidth, kHeight, gpu::PixelFormat::BGRA8);
    const size_t rowBytes = size_t(kWidth) * 4;
    const double start = nowMs();
    for (int i = 0; i < copies; ++i) {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(dst.row(y), src.row(y), rowBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    return (nowMs() - start) / copies;
}

void reportAgainstFloor(benchmark::State& state, double elapsedMs)
{
    const double ms = elapsedMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double floor = copyFloorMs(50);
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floor;
    state.counters["per_floor"] = ms / floor;
}

void wrapCameraBuffer(benchmark::State& state)
{
    BufferManager manager;
    const auto& frame = cameraFrame();
    bool shared = true;
    const double start = nowMs();
    for (auto _ : state) {
        auto texture = manager.makeTexture(frame);
        shared = shared && texture && texture->buffer().sharesMemoryWith(frame);
        benchmark::DoNotOptimize(texture);
    }
    reportAgainstFloor(state, nowMs() - start);
    state.counters["copied"] = shared ? 0 : 1;
}

void renderToPooledBuffer(benchmark::State& state)
{
    MetalImageToPixelBuffer renderer;
    const auto context = CamcorderGpuContext::shared().context;
    const gpu::Image image = gpu::Image::fromBuffer(cameraFrame(), /*opaque*/ true);
    std::set<const uint8_t*> handedOut;
    std::deque<gpu::PixelBuffer> writer; // the two newest, as the recorder's writer holds them
    int missed = 0;
    double elapsed = 0;
    for (auto _ : state) {
        const double start = nowMs();
        for (int frame = 0; frame < 300; ++frame) {
            gpu::PixelBuffer buffer = renderer.render(image, context);
            if (buffer.isNull()) {
                ++missed;
                continue;
            }
            handedOut.insert(buffer.data());
            writer.push_back(std::move(buffer));
            if (writer.size() > 2)
                writer.pop_front();
        }
        elapsed += nowMs() - start;
    }
    state.SetItemsProcessed(state.iterations() * 300);
    reportAgainstFloor(state, elapsed / 300);
    state.counters["pool_buffers"] = double(handedOut.size());
    state.counters["missed"] = missed;
}

void previewContrastRender(benchmark::State& state)
{
    PreviewMetalViewLUT view;
    auto source = gpu::Texture::wrap(cameraFrame());
    auto drawable = gpu::Texture::wrap(gpu::PixelBuffer(kWidth, kHeight, gpu::PixelFormat::BGRA8));
    view.render(source, drawable); // the context is made at the first draw
    const double start = nowMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.render(source, drawable));
    reportAgainstFloor(state, nowMs() - start);
}

// 48 kHz stereo sound of one block from `at`: a quiet tone.
media::SampleBuffer soundBlock(media::MediaTime at, int64_t firstSample)
{
    constexpr int kRate = 48000, kBlock = 1024;
    auto samples = std::make_shared<media::AudioBuffer>();
    samples->sampleRate = kRate;
    samples->channels = 2;
    samples->time = at;
    samples->floats.resize(size_t(kBlock) * 2);
    for (int i = 0; i < kBlock; ++i)
        samples->floats[size_t(i) * 2] = samples->floats[size_t(i) * 2 + 1] =
            0.1f * float(std::sin(2 * M_PI * 440.0 * double(firstSample + i) / kRate));
    return media::SampleBuffer::audio(samples, media::MediaTime(kBlock, kRate));
}

// The encoder alone at the camcorder's settings: frames given as soon as none waits, 2 s of them.
double encoderAloneFps(const std::vector<gpu::PixelBuffer>& scenes, double rate)
{
    const QString path = QDir(Paths::temporary()).filePath("camcorder-encoder-floor.mp4");
    Paths::ensureDir(Paths::temporary());
    media::VideoWriter writer(path.toStdString(), media::ContainerType::Mpeg4);
    VideoRecordManager settingsOf({.documents = {}, .now = {}, .frameRate = [rate] { return rate; }});
    writer.setVideoSettings(*settingsOf.makeVideoInput(kWidth, kHeight));
    writer.startWriting();
    writer.startSession(media::MediaTime::zero());
    const double start = nowMs();
    const int frames = int(2 * rate);
    for (int i = 0; i < frames; ++i) {
        while (!writer.isReadyForMoreMediaData())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        writer.appendVideo(scenes[size_t(i) % scenes.size()], media::MediaTime(i, int32_t(rate)));
    }
    writer.finishWritingAndWait();
    QFile::remove(path);
    return frames / ((nowMs() - start) / 1000);
}

void BM_CamcorderRecord(benchmark::State& state)
{
    constexpr int kFrames = 300;
    constexpr double kRate = 30;
    QTemporaryDir home;
    setenv("KIPLO_HOME", qPrintable(home.path()), 1);
    bench::pinProcess(4);
    bench::OutsideLoad load(int(state.range(0)));
    // A few distinct scenes, so the encoder works on moving pictures.
    std::vector<gpu::PixelBuffer> scenes;
    for (int i = 0; i < 6; ++i)
        scenes.push_back(media::SyntheticCamera::renderScene({kWidth, kHeight}, media::DevicePosition::back, i * 0.4));
    const double encoderFps = encoderAloneFps(scenes, kRate);

    for (auto _ : state) {
        CameraPreviewView view; // installs the sound handler, shows nothing
        auto& camera = CameraManager::shared();
        const auto handler = view.videoDataHandler();
        view.videoRecordHelper->start();

        DispatchQueue videoQueue("VideoDataOutputQueue"), audioQueue("AudioDataOutputQueue");
        std::atomic<bool> busy{false}, soundRunning{true};
        std::atomic<int> cameraDrops{0};
        std::atomic<double> handlerMs{0};
        std::atomic<double> rssAt100{0};
        const auto start = std::chrono::steady_clock::now();
        const media::MediaTime origin = media::captureClockNow();
        auto at = [&](double seconds) { return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)); };

        std::thread sound([&] {
            for (int64_t block = 0; soundRunning; ++block) {
                const int64_t first = block * 1024;
                std::this_thread::sleep_until(at(double(first + 1024) / 48000));
                const auto buffer = soundBlock(origin + media::MediaTime(first, 48000), first);
                audioQueue.async([&camera, buffer] { camera.captureOutput(*camera.audioOutput, buffer); });
            }
        });
        std::thread frames([&] {
            for (int i = 0; i < kFrames; ++i) {
                std::this_thread::sleep_until(at(i / kRate));
                if (i == 100)
                    rssAt100 = bench::statusMiB("VmRSS");
                if (busy.exchange(true)) { // the previous frame is still being handled: a late frame
                    ++cameraDrops;
                    continue;
                }
                const auto buffer = media::SampleBuffer::video(scenes[size_t(i) % scenes.size()],
                                                              origin + media::MediaTime(i, int32_t(kRate)),
                                                              media::MediaTime(1, int32_t(kRate)));
                videoQueue.async([&, buffer] {
                    const auto begin = std::chrono::steady_clock::now();
                    handler(buffer);
                    handlerMs = handlerMs + bench::msSince(begin);
                    busy = false;
                });
            }
        });
        // The main thread shows the frames meanwhile.
        while (!frames.joinable() || std::chrono::steady_clock::now() < at(kFrames / kRate))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        frames.join();
        videoQueue.waitIdle();
        const double rssAt300 = bench::statusMiB("VmRSS");
        soundRunning = false;
        sound.join();
        audioQueue.waitIdle();

        std::optional<std::string> path;
        bool done = false;
        view.videoRecordHelper->stop([&](std::optional<std::string> finished) {
            path = finished;
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double elapsed = bench::msSince(start);

        if (!path) {
            state.SkipWithError("the take did not finish");
            return;
        }
        const bench::TakeSpan span = bench::readTakeSpan(*path, kRate);
        const auto& recorder = VideoRecordManager::shared();
        const double delivered = std::max(1, kFrames - cameraDrops.load() - 1);
        state.counters["in_file"] = double(span.frames);
        state.counters["kept_pct"] = 100.0 * double(span.frames) / delivered;
        state.counters["kept_per_floor_pct"] =
            100.0 * double(span.frames) / std::min(delivered, std::max(1.0, encoderFps * span.videoEnd));
        state.counters["encoder_floor_fps"] = encoderFps;
        state.counters["largest_gap_ms"] = 1000 * span.largestGap;
        state.counters["start_apart_ms"] = 1000 * span.startApart();
        state.counters["end_apart_ms"] = 1000 * span.endApart();
        state.counters["picture_s"] = span.videoEnd - span.videoStart;
        state.counters["sound_s"] = span.audioEnd - span.audioStart;
        state.counters["load"] = bench::oneMinuteLoad();
        state.counters["camera_drops"] = cameraDrops.load();
        state.counters["recorder_drops"] = double(recorder.framesDropped());
        state.counters["handler_ms"] = handlerMs / std::max(1, kFrames - cameraDrops.load());
        state.counters["handler_per_floor"] = state.counters["handler_ms"] / copyFloorMs(20);
        state.counters["per_realtime"] = elapsed / (kFrames / kRate * 1000);
        state.counters["rss_growth_MiB"] = rssAt300 - rssAt100;
    }
}

} // namespace

BENCHMARK(BM_CamcorderRecord)->ArgName("outside_load")->Arg(0)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(wrapCameraBuffer)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(renderToPooledBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(previewContrastRender)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("KIPLO_CAMERA", "synthetic", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv); // the preview is a widget
    return bench::runBenchmarks(argc, argv);
}
