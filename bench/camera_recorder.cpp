// The long-press recorder and the recorded-video player in real time.
//
// Record: 10 s of the synthetic back camera as the application runs it (1920 × 1440 at 24 frames a
// second, rendered live, late frames discarded by its output, delivered on a frame queue) and the
// synthetic microphone's 48 kHz stereo sound, through the look "KD Portra 400.jpg" at 0.7, pinned
// to 4 cores. Goals: at least 95 % of the frames the camera delivered while recording in the movie
// (in_file_pct), the frame queue never waiting for the encoder (its time per frame beside the
// floor: the same look rendered into a buffer alone, measured first in the same run,
// queue_per_floor and queue_p99_per_floor near 1), memory flat (rss_growth_MiB from the 2nd to
// the 10th second). encoder_floor_fps: the encoder alone on these cores; load: the machine's.
// Play: that movie in the player's layer (844 × 390, offscreen), pinned to 2 cores, with its sound
// when the computer has an audio output (sound 1). Goal: at most 1 % of the pictures skipped
// (skipped_pct); its processor time per picture beside the floor: decoding the movie at the
// layer's size alone, measured in the same run (play_cpu_per_floor).
// Needs the generated bundle (KIPLO_BUNDLE, else the build's). KIPLO_BENCH_MOVIE=PATH keeps a copy
// of the recorded movie there (to play it with kiplo-lab recorded-video); the play benchmark run
// alone (--benchmark_filter=play) plays that file.

#include "BenchSupport.h"

#include "camera/preview/LiveLook.h"
#include "camera/recording/VideoRecorder.h"
#include "camera/session/MidasCamera.h"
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
#include <dirent.h>
#include <sched.h>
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

// Every thread of the process, and those it starts later, on the first `cores` processors it
// was given.
void pinProcess(int cores)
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

void recordTenSeconds(benchmark::State& state)
{
    pinProcess(4);
    const auto& frames = cameraFrames();
    // The floor: the look rendered into a buffer of the movie's size, nothing else.
    std::vector<double> floorMs;
    {
        auto context = gpu::Context::create();
        gpu::PixelBuffer target(kWidth, kHeight, gpu::PixelFormat::BGRA8);
        for (int i = 0; i < 2 * kFps; ++i) {
            const auto t = Clock::now();
            context->renderInto(look(gpu::Image::fromBuffer(frames[size_t(i % kFps)], true)), target);
            if (i >= 4)
                floorMs.push_back(msSince(t));
        }
    }
    const double floorMean = mean(floorMs);
    // The encoder's own pace on these cores: the movie's settings, frames given as fast as it
    // takes them, over 2 s of frames.
    double encoderFps = 0;
    {
        const std::string path = QDir(Paths::temporary()).filePath("encoder-floor.mov").toStdString();
        Paths::ensureDir(Paths::temporary());
        media::VideoWriter writer(path, media::ContainerType::QuickTimeMovie);
        media::VideoSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.averageBitRate = int64_t(kWidth) * kHeight * 3;
        settings.frameRate = kFps;
        settings.profile = media::VideoProfile::hevcMain;
        settings.realTime = true;
        writer.setVideoSettings(settings);
        writer.startWriting();
        writer.startSession(media::MediaTime::zero());
        const auto t = Clock::now();
        for (int i = 0; i < 2 * kFps; ++i) {
            while (!writer.isReadyForMoreMediaData())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            writer.appendVideo(frames[size_t(i % kFps)], media::MediaTime(i, kFps));
        }
        writer.finishWritingAndWait();
        encoderFps = 2 * kFps / (msSince(t) / 1000);
        QFile::remove(QString::fromStdString(path));
    }

    for (auto _ : state) {
        VideoRecorderHooks hooks;
        hooks.applyLiveLook = look;
        auto recorder = std::make_shared<VideoRecorder>(hooks);
        auto indicator = std::make_shared<Indicator>();
        recorder->setDelegate(indicator);
        std::mutex timesMutex;
        std::vector<double> queueMs;
        std::atomic<int> delivered{0}, deliveredRecording{0};
        std::atomic<bool> recording{true};
        double rssAt2 = 0, rssAtEnd = 0;

        // The camera as the application runs it: the synthetic back camera at 24 frames a second
        // (late frames discarded by its output) on the frame queue, the synthetic microphone on
        // the main queue, both into the recorder.
        DispatchQueue frameQueue("frame.queue");
        MidasCamera camera(media::SessionPreset::photo, media::DevicePosition::back);
        if (!camera.configureDevice(media::DevicePosition::back, {})) {
            state.SkipWithError("no synthetic camera");
            return;
        }
        camera.enableVideoDataOutput(
            media::deliverOn(frameQueue),
            media::SampleBufferDelegate::make([&](media::CaptureOutput&, const media::SampleBuffer& buffer, media::CaptureConnection&) {
                if (!recording)
                    return;
                ++delivered;
                if (recorder->isRecording())
                    ++deliveredRecording;
                const auto t = Clock::now();
                recorder->recordVideo(buffer, 0.75);
                std::lock_guard lock(timesMutex);
                queueMs.push_back(msSince(t));
            }));
        camera.enableAudioDataOutput(media::deliverOnMainQueue(),
                                     media::SampleBufferDelegate::make([&](media::CaptureOutput&, const media::SampleBuffer& buffer,
                                                                           media::CaptureConnection&) {
                                         if (recording)
                                             recorder->recordVideo(buffer, 0.75);
                                     }));
        camera.captureSession->startRunning();
        const auto start = Clock::now();
        while (msSince(start) < kSeconds * 1000.0) {
            if (rssAt2 == 0 && msSince(start) >= 2000)
                rssAt2 = bench::statusMiB("VmRSS");
            QApplication::processEvents(QEventLoop::AllEvents, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        recording = false;
        frameQueue.waitIdle();
        const uint64_t cameraDiscarded = camera.videoDataOutput->droppedFrameCount();
        rssAtEnd = bench::statusMiB("VmRSS");
        recorder->endVideoRecord();
        camera.stop();
        const auto waitStart = Clock::now();
        while (!indicator->done && msSince(waitStart) < 30000)
            pump(10);
        state.SetIterationTime(msSince(start) / 1000);

        int inFile = 0;
        media::VideoReader reader;
        if (!indicator->url.empty() && reader.open(indicator->url))
            while (reader.nextFrame())
                ++inFile;
        else
            state.SkipWithError("no movie was recorded");
        recordedMovie() = indicator->url;
        if (const char* keep = std::getenv("KIPLO_BENCH_MOVIE"); keep && !indicator->url.empty()) {
            QFile::remove(keep);
            QFile::copy(QString::fromStdString(indicator->url), keep);
        }
        // The first frame sets the writer up and 0.1 s passes before recording starts: the frames
        // offered are those the camera delivered while recording.
        const double offered = std::max(1, deliveredRecording.load());
        const double queueMean = mean(queueMs);
        state.counters["delivered"] = delivered.load();
        state.counters["delivered_fps"] = delivered.load() / double(kSeconds);
        state.counters["in_file"] = inFile;
        state.counters["in_file_pct"] = 100.0 * inFile / offered;
        // The share of the frames the encoder alone could have taken that reached the movie.
        state.counters["in_file_per_floor_pct"] = 100.0 * inFile / std::min(offered, std::max(1.0, encoderFps * kSeconds));
        state.counters["camera_discarded"] = double(cameraDiscarded);
        state.counters["recorder_dropped"] = double(recorder->framesDropped());
        state.counters["queue_ms"] = queueMean;
        state.counters["queue_p99_ms"] = percentile(queueMs, 0.99);
        state.counters["floor_ms"] = floorMean;
        state.counters["queue_per_floor"] = queueMean / floorMean;
        state.counters["queue_p99_per_floor"] = percentile(queueMs, 0.99) / percentile(floorMs, 0.99);
        state.counters["rss_growth_MiB"] = rssAtEnd - rssAt2;
        state.counters["encoder_floor_fps"] = encoderFps;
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
    pinProcess(2);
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

BENCHMARK(recordTenSeconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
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
