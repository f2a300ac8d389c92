// The long-press recorder and the recorded-video player in real time.
//
// record/outside_load:N: 10 s of the synthetic back camera as the application runs it (1920 × 1440
// at 24 frames a second, rendered live, late frames discarded by its output, delivered on a frame
// queue) and the synthetic microphone's 48 kHz stereo sound, through the look "KD Portra 400.jpg"
// at 0.7 into the recorder, each recorded frame shown in a preview view (844 × 633, rendered on its
// own worker) as the screen does; pinned to 4 cores, with N busy threads on the same cores as
// outside load. Read back from the file: kept / delivered (kept_pct; goal ≥ 95 % with no outside
// load), the largest gap between kept frames (largest_gap_ms, goal ≤ 250) and how far apart the
// picture and the sound start and end (start_apart_ms, end_apart_ms, goal ≤ 100). Floors in the
// same run: the encoder alone on these cores with the same outside load (encoder_floor_fps; the
// kept share is told beside it as kept_per_floor_pct), the look rendered into a buffer alone
// (floor_ms, beside the frame queue's time per frame: queue_per_floor). Where the cost goes per
// frame: the look's render (floor_ms), the conversion for the encoder and its queueing
// (append_ms), and the encoder (encode_ms = 1000 / encoder_floor_fps). load: the machine's.
// memory: a 5 s take and then a 60 s take, the resident memory at the end of each
// (rss_5s_MiB, rss_60s_MiB; goal: rss_60_minus_5_MiB ≤ 50).
// play: that movie in the player's layer (844 × 390, offscreen), pinned to 2 cores, with its sound
// when the computer has an audio output (sound 1). Goal: at most 1 % of the pictures skipped
// (skipped_pct); its processor time per picture beside the floor: decoding the movie at the
// layer's size alone, measured in the same run (play_cpu_per_floor).
// Needs the generated bundle (KIPLO_BUNDLE, else the build's). KIPLO_BENCH_MOVIE=PATH keeps a copy
// of the recorded movie there (to play it with kiplo-lab recorded-video); the play benchmark run
// alone (--benchmark_filter=play) plays that file.

#include "BenchSupport.h"
#include "LiveTake.h"

#include "camera/preview/LiveLook.h"
#include "camera/recording/VideoRecorder.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureTypes.h"
#include "media/capture/SyntheticCamera.h"
#include "media/video/Player.h"
#include "media/video/VideoReader.h"
#include "media/video/VideoWriter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "ui/controls/PlayerLayerView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace kiplo;
using bench::mean;
using bench::percentile;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1440, kFps = 24, kSeconds = 10;
constexpr const char* kFilm = "KD Portra 400.jpg";
constexpr float kOpacity = 0.7f;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void pump(double ms)
{
    const auto until = Clock::now() + std::chrono::duration<double, std::milli>(ms);
    while (Clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

const std::vector<gpu::PixelBuffer>& cameraFrames()
{
    static const std::vector<gpu::PixelBuffer> frames = [] {
        std::vector<gpu::PixelBuffer> out;
        for (int i = 0; i < kFps; ++i) // a second of the scene, looped
            out.push_back(media::SyntheticCamera::renderScene({kWidth, kHeight}, media::DevicePosition::back,
                                                              double(i) / kFps));
        return out;
    }();
    return frames;
}

gpu::Image look(const gpu::Image& image)
{
    return preview::applyFilm({kFilm, kOpacity}, image);
}

struct Indicator : VideoRecorderDelegate {
    std::atomic<bool> done{false};
    std::string url;
    void recorderDidFinishRecording(const RecordedMovie& movie) override
    {
        url = movie.url;
        done = true;
    }
    void recorderDidFailRecording(const std::string&) override { done = true; }
};

std::string& recordedMovie()
{
    static std::string path;
    return path;
}

media::VideoSettings movieSettings()
{
    media::VideoSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.averageBitRate = int64_t(kWidth) * kHeight * 3;
    settings.frameRate = kFps;
    settings.profile = media::VideoProfile::hevcMain;
    settings.realTime = true;
    return settings;
}

// A writer with the movie's settings, writing a scratch file of that name.
std::unique_ptr<media::VideoWriter> scratchWriter(const char* name)
{
    Paths::ensureDir(Paths::temporary());
    auto writer = std::make_unique<media::VideoWriter>(QDir(Paths::temporary()).filePath(name).toStdString(),
                                                       media::ContainerType::QuickTimeMovie);
    writer->setVideoSettings(movieSettings());
    writer->startWriting();
    writer->startSession(media::MediaTime::zero());
    return writer;
}

// The encoder's own pace on these cores: the movie's settings, each frame given as soon as none
// waits, over 2 s of frames.
double encoderAloneFps()
{
    const auto& frames = cameraFrames();
    const auto owned = scratchWriter("encoder-floor.mov");
    media::VideoWriter& writer = *owned;
    const auto t = Clock::now();
    for (int i = 0; i < 2 * kFps; ++i) {
        while (!writer.isReadyForMoreMediaData())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        writer.appendVideo(frames[size_t(i % kFps)], media::MediaTime(i, kFps));
    }
    writer.finishWritingAndWait();
    const double fps = 2 * kFps / (msSince(t) / 1000);
    QFile::remove(QDir(Paths::temporary()).filePath("encoder-floor.mov"));
    return fps;
}

struct Take {
    std::string url;
    VideoRecorder::FrameCounts counts;
    std::vector<double> queueMs;
    double rssAtEnd = 0;
    uint64_t cameraDiscarded = 0;
};

// A take of `seconds` as the application records one: the synthetic camera and microphone into
// the recorder, its frames shown in a preview view.
Take recordTake(double seconds)
{
    Take take;
    VideoRecorderHooks hooks;
    std::mutex timesMutex;
    hooks.applyLiveLook = look;
    gpu::ImageView preview;
    preview.setContext(gpu::Context::create());
    preview.resize(844, 633);
    preview.show();
    hooks.showPreviewImage = [&](const gpu::Image& image) { preview.setImage(image); };
    auto recorder = std::make_shared<VideoRecorder>(hooks);
    auto indicator = std::make_shared<Indicator>();
    recorder->setDelegate(indicator);
    std::atomic<bool> recording{true};

    DispatchQueue frameQueue("frame.queue");
    MidasCamera camera(media::SessionPreset::photo, media::DevicePosition::back);
    if (!camera.configureDevice(media::DevicePosition::back, {}))
        return take;
    camera.enableVideoDataOutput(
        media::deliverOn(frameQueue),
        media::SampleBufferDelegate::make([&](media::CaptureOutput&, const media::SampleBuffer& buffer, media::CaptureConnection&) {
            if (!recording)
                return;
            const auto t = Clock::now();
            recorder->recordVideo(buffer, 0.75);
            std::lock_guard lock(timesMutex);
            take.queueMs.push_back(msSince(t));
        }));
    camera.enableAudioDataOutput(media::deliverOnMainQueue(),
                                 media::SampleBufferDelegate::make([&](media::CaptureOutput&, const media::SampleBuffer& buffer,
                                                                       media::CaptureConnection&) {
                                     if (recording)
                                         recorder->recordVideo(buffer, 0.75);
                                 }));
    camera.captureSession->startRunning();
    const auto start = Clock::now();
    while (msSince(start) < seconds * 1000.0) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    recording = false;
    frameQueue.waitIdle();
    take.cameraDiscarded = camera.videoDataOutput->droppedFrameCount();
    take.rssAtEnd = bench::statusMiB("VmRSS");
    recorder->endVideoRecord();
    camera.stop();
    const auto waitStart = Clock::now();
    while (!indicator->done && msSince(waitStart) < 60000)
        pump(10);
    take.url = indicator->url;
    take.counts = recorder->frameCounts();
    return take;
}

void record(benchmark::State& state)
{
    bench::pinProcess(4);
    const int outside = int(state.range(0));
    const auto& frames = cameraFrames();
    bench::OutsideLoad load(outside);
    // Floors in the same run, under the same outside load: the look rendered into a buffer of the
    // movie's size alone; the conversion and queueing alone (an encoder that never runs out of
    // room: only the append is timed); the encoder alone.
    std::vector<double> floorMs, appendMs;
    {
        auto context = gpu::Context::create();
        gpu::PixelBuffer target(kWidth, kHeight, gpu::PixelFormat::BGRA8);
        for (int i = 0; i < 2 * kFps; ++i) {
            const auto t = Clock::now();
            context->renderInto(look(gpu::Image::fromBuffer(frames[size_t(i % kFps)], true)), target);
            if (i >= 4)
                floorMs.push_back(msSince(t));
        }
        const auto writer = scratchWriter("append-floor.mov");
        for (int i = 0; i < kFps; ++i) {
            const auto t = Clock::now();
            writer->appendVideo(target, media::MediaTime(i, kFps));
            appendMs.push_back(msSince(t));
        }
        writer->cancelWriting();
    }
    const double floorMean = mean(floorMs);
    const double encoderFps = encoderAloneFps();

    for (auto _ : state) {
        const auto start = Clock::now();
        const Take take = recordTake(kSeconds);
        state.SetIterationTime(msSince(start) / 1000);
        if (take.url.empty()) {
            state.SkipWithError("no movie was recorded");
            return;
        }
        recordedMovie() = take.url;
        if (const char* keep = std::getenv("KIPLO_BENCH_MOVIE")) {
            QFile::remove(keep);
            QFile::copy(QString::fromStdString(take.url), keep);
        }
        const bench::TakeSpan span = bench::readTakeSpan(take.url, kFps);
        const VideoRecorder::FrameCounts& c = take.counts;
        const double delivered = std::max<int64_t>(1, c.delivered);
        const double queueMean = mean(take.queueMs);
        state.counters["delivered"] = double(c.delivered);
        state.counters["kept"] = double(c.kept);
        state.counters["in_file"] = span.frames;
        state.counters["kept_pct"] = 100.0 * double(c.kept) / delivered;
        state.counters["kept_per_floor_pct"] =
            100.0 * double(c.kept) / std::min(delivered, std::max(1.0, encoderFps * span.videoEnd));
        state.counters["passed_over"] = double(c.passedOver);
        state.counters["camera_missed"] = double(c.cameraMissed);
        state.counters["largest_gap_ms"] = 1000 * span.largestGap;
        state.counters["start_apart_ms"] = 1000 * span.startApart();
        state.counters["end_apart_ms"] = 1000 * span.endApart();
        state.counters["picture_s"] = span.videoEnd - span.videoStart;
        state.counters["sound_s"] = span.audioEnd - span.audioStart;
        state.counters["queue_ms"] = queueMean;
        state.counters["queue_p99_ms"] = percentile(take.queueMs, 0.99);
        state.counters["floor_ms"] = floorMean;
        state.counters["queue_per_floor"] = queueMean / floorMean;
        state.counters["append_ms"] = mean(appendMs);
        state.counters["encode_ms"] = 1000 / encoderFps;
        state.counters["encoder_floor_fps"] = encoderFps;
        state.counters["load"] = bench::oneMinuteLoad();
    }
}

void memory(benchmark::State& state)
{
    bench::pinProcess(4);
    for (auto _ : state) {
        const auto start = Clock::now();
        const Take shortTake = recordTake(5);
        const Take longTake = recordTake(60);
        state.SetIterationTime(msSince(start) / 1000);
        if (shortTake.url.empty() || longTake.url.empty()) {
            state.SkipWithError("no movie was recorded");
            return;
        }
        state.counters["rss_5s_MiB"] = shortTake.rssAtEnd;
        state.counters["rss_60s_MiB"] = longTake.rssAtEnd;
        state.counters["rss_60_minus_5_MiB"] = longTake.rssAtEnd - shortTake.rssAtEnd;
        state.counters["kept_pct_60s"] = 100.0 * double(longTake.counts.kept) / std::max<int64_t>(1, longTake.counts.delivered);
        state.counters["load"] = bench::oneMinuteLoad();
    }
}

void playRecording(benchmark::State& state)
{
    if (const char* kept = std::getenv("KIPLO_BENCH_MOVIE"); recordedMovie().empty() && kept)
        recordedMovie() = kept;
    if (recordedMovie().empty() || !QFileInfo::exists(QString::fromStdString(recordedMovie()))) {
        state.SkipWithError("run the recording first (no movie)");
        return;
    }
    bench::pinProcess(2);
    const std::string path = recordedMovie();
    PlayerLayerView view;
    view.resize(844, 390);
    view.show();
    // The floor: every picture decoded at the layer's size, nothing else.
    double floorCpu = 0;
    int floorFrames = 0;
    {
        media::VideoReader reader;
        reader.open(path, {.fitInside = {844, 390}});
        const double cpu = bench::processCpuMs();
        while (reader.nextFrame())
            ++floorFrames;
        floorCpu = (bench::processCpuMs() - cpu) / std::max(1, floorFrames);
    }
    for (auto _ : state) {
        auto item = std::make_shared<media::PlayerItem>(path);
        auto player = std::make_shared<media::Player>(item);
        view.setPlayer(player);
        bool ended = false;
        Cancellable end = NotificationCenter::defaultCenter().addObserver(media::kPlayerItemDidPlayToEndTime,
                                                                          [&](const Notification&) { ended = true; });
        while (item->status.value() == media::PlayerItemStatus::unknown)
            pump(5);
        const auto start = Clock::now();
        const double cpu = bench::processCpuMs();
        player->play();
        while (!ended && msSince(start) < (kSeconds + 5) * 1000.0)
            pump(5);
        state.SetIterationTime(msSince(start) / 1000);
        const double pictures = double(player->shownFrames() + player->skippedFrames());
        state.counters["shown"] = double(player->shownFrames());
        state.counters["skipped_pct"] = pictures > 0 ? 100.0 * double(player->skippedFrames()) / pictures : 100;
        state.counters["sound"] = player->playsSound() ? 1 : 0;
        state.counters["play_cpu_ms"] = (bench::processCpuMs() - cpu) / std::max(1.0, pictures);
        state.counters["floor_cpu_ms"] = floorCpu;
        state.counters["play_cpu_per_floor"] = state.counters["play_cpu_ms"] / floorCpu;
        view.setPlayer(nullptr);
    }
}

} // namespace

BENCHMARK(record)->ArgName("outside_load")->Arg(0)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(memory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(playRecording)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    setenv("KIPLO_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("KIPLO_CAMERA", "synthetic", 1);
    setenv("KIPLO_SYNTHETIC_CAPS", "front,back", 1);
    setenv("KIPLO_MICROPHONE", "tone", 1);
    kiplo::bench::requireInputs({.bundle = true});
    QApplication app(argc, argv); // the player's layer is a widget
    return bench::runBenchmarks(argc, argv);
}
