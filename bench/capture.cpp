// The post-capture queue on 4032 × 3024 frames of the synthetic back camera, with its gallery and
// album in a temporary home:
// - BM_CaptureEnqueue: the record and enqueue on the interface thread ("enqueue_ms"), beside one
//   copy of the frame's pixels ("floor_ms": what an enqueue that copied the photo would cost at
//   least) and their ratio.
// - BM_CaptureQueue12MP/plain and /styled: enqueue to the task's end (record updated, JPEG in the
//   album), "task_ms", beside the least work a capture of that look needs ("floor_ms", below), and
//   their ratio. The photo is handed over as the camera's callback hands it (its delivered
//   pixels wrapped, a fresh copy each time), not converted on the interface thread first.
// - BM_PressToAlbum/plain and /styled: a press of the shutter on the synthetic back camera taking a
//   4032 × 3024 still, through the photo output's callback and the post-capture queue, until the
//   photo is in the album ("press_ms", one press at a time; "to_queue_ms" until the delivered photo
//   is handed to the queue), beside the floor and their ratio. /file_plain and /file_styled: the
//   same with the first real photo as the back camera (KIPLO_CAMERA=file:…), its stills
//   ("still_mpx") the floors' pixels.
// The floor of a capture, measured in the same run: a fresh copy of the still's pixels (the camera's
// delivery), the same look (film, grain, print) rendered into a fresh buffer and one JPEG 0.99 of
// it written to a file. Both looks need their film in the bundle: without it the case fails.
// BM_PressToAlbum also reports the road's own floor ("road_floor_ms", "road_ratio"): the work no
// road that keeps a photo safe can leave out, done at once where it can be: the copy and the look,
// the original's and the look's JPEG 0.99 (the road's banded encoder, the original beside the
// look), the original written and synced once (what keeps it from the press on) and the look's
// JPEG written and synced twice (the gallery's file and the album's). And "peak_over_preview_mb":
// the most resident memory of the first ten presses (back to back, before any floor runs) over
// that of the running preview alone, whose frames go through the film as the screen shows them
// (the goal: at most 150 MB). It is what the process keeps between presses ("kept_over_preview_mb",
// resident as the tenth press begins: the render pool's blocks, the allocator's heaps) and what a press adds to that
// ("press_adds_mb", the most of any of them: the first press's), beside what the floor's own work
// adds ("floor_adds_mb").
// With KIPLO_BENCH_TIMELINE=1 the queue and press cases print to stderr the log lines of their
// median run, each with its moment, its thread, that thread's processor time since its last line and
// the process's resident memory.
// - BM_StillJpeg12MP: the still's JPEG 0.99 as the road writes it (banded on every processor,
//   turned as it is read) beside Qt's one-thread writer of the picture turned first ("floor_ms"),
//   wall and processor time of each and their ratio.
// - BM_CaptureBurst/6 and /30: presses 0.2 s apart on the synthetic back camera, every photo
//   through the queue into the album; "peak_rss_mb" is the most resident memory the process had
//   meanwhile, "most_pictures_held" the most photos the queue held decoded at once; /30 also
//   reports "over_6_mb", its peak above the /6 peak of the same run, and "over_6_per_goal", that
//   over the 150 MB a burst of 30 may cost beyond one of 6.
// - BM_PreviewDuringPresses: the camera's preview (frames reduced to 1440 × 1080 and through the
//   film, rendered on a thread of their own, shown on the main thread) while ten presses a second
//   apart each reach the album: "press_max_gap_ms", the longest gap between shown frames, beside
//   "idle_max_gap_ms", the longest in as long a run of the preview alone right after, with their
//   medians, and "stall_ms", their difference (the goal: at most 50 ms).
// - BM_PhotoCallback12MP: a delivered 4032 × 3024 photo through the still capture's callback until
//   the screen is told to resume: "callback_ms" on the photo output's queue, "main_ms" on the
//   interface thread (the hand-over to the queue), beside one copy of the photo's pixels
//   ("floor_ms": a callback that copied the photo would cost at least that) and their ratios.
// - BM_InPlaceBurst/1 and /10: 12 MP in-place saves of one shot handed over at once and run to the
//   end through the in-place lane; "peak_rss_mb", and for /10 "over_1_mb", its peak above the /1
//   peak of the same run (the lane runs one save at a time, so ten hold little more than one).
// - BM_PressToKept: a burst of presses 70 ms apart on the synthetic back camera taking 4032 × 3024
//   stills: from each press until its shot is on disk ("p50_ms", "p90_ms", "max_ms", "within_500ms"
//   the share kept within half a second), beside one private file of the same description written
//   whole ("floor_ms": what keeping a press costs at least) and the ratio of the p90 to it.
// Needs the generated bundle (KIPLO_BUNDLE, or bundle/ beside the build's executables).

#include "BenchSupport.h"
#include "capture/CaptureEffectProcessor.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/ImageConversions.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PressedShots.h"
#include "capture/PrivateFiles.h"
#include "capture/StillCaptureController.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "effects/FilmProcessing.h"
#include "gpu/JpegWriter.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OwnFiles.h"
#include "platform/Permissions.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

using namespace kiplo;
using bench::median;
using bench::msSince;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 4032, kH = 3024;



gpu::PlatformImage frame(int i)
{
    return gpu::PlatformImage::fromPixelBuffer(
        media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, i * 0.2));
}

capture::CaptureChoices choices(bool styled)
{
    capture::CaptureChoices c;
    c.filmFilterName = styled ? "KD Ektar 100.jpg" : "Nature.png";
    c.filmOpacity = 0.7f;
    c.filmGrainStrength = styled ? 0.4 : 0;
    c.printEffectIndex = styled ? 1 : 0;
    return c;
}

// Runs the event loop (and the main queue) until `done` holds.
void runUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(200);
    }
}

CaptureProcessingQueue& queue() { return CaptureProcessingQueue::shared(); }

bool idle() { return queue().isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); }

// With KIPLO_BENCH_TIMELINE=1, the road's log lines of one press with their moments: wall time
// from the press, the thread (numbered as they first speak) and the processor time that thread
// spent since its previous line of the press. Printed to stderr for the median press.
class Timeline {
public:
    static bool wanted() { return qEnvironmentVariable("KIPLO_BENCH_TIMELINE") == QLatin1String("1"); }

    void start()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
        threadCpu_.clear();
        t0_ = Clock::now();
        if (!installed_)
            setLogSink([this](const std::string& line) { add(line); });
        installed_ = true;
    }
    void stop()
    {
        if (std::exchange(installed_, false))
            setLogSink(nullptr);
    }
    std::string text() const
    {
        std::lock_guard lock(mutex_);
        std::string out;
        char head[96];
        for (const Line& l : lines_) {
            std::snprintf(head, sizeof head, "%8.1f ms  t%-2d cpu %6.1f ms  rss %6.1f MB  ", l.ms, l.thread, l.cpuMs, l.rssMiB);
            out += head + l.text + "\n";
        }
        return out;
    }

private:
    struct Line {
        double ms;
        int thread;
        double cpuMs;
        double rssMiB;
        std::string text;
    };
    // Called under the log's own lock, on the thread that logs.
    void add(const std::string& line)
    {
        const double cpu = bench::threadCpuMs();
        const double rss = bench::statusMiB("VmRSS");
        std::lock_guard lock(mutex_);
        const auto id = std::this_thread::get_id();
        auto [it, fresh] = threadCpu_.try_emplace(id, std::pair<int, double>(int(threadCpu_.size()), cpu));
        const double spent = fresh ? 0 : cpu - it->second.second;
        it->second.second = cpu;
        lines_.push_back({msSince(t0_), it->second.first, spent, rss, line});
    }

    mutable std::mutex mutex_;
    Clock::time_point t0_ = Clock::now();
    std::vector<Line> lines_;
    std::map<std::thread::id, std::pair<int, double>> threadCpu_;
    bool installed_ = false;
};

// The timeline of the median one of these runs (the warm-up's left out), to stderr.
void printMedianTimeline(std::vector<std::pair<double, std::string>> runs, const char* name)
{
    if (runs.size() < 2)
        return;
    runs.erase(runs.begin());
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& [ms, text] = runs[runs.size() / 2];
    std::fprintf(stderr, "---- %s: the median run, %.1f ms\n%s", name, ms, text.c_str());
}

// Enqueues one frame and waits for its task to end; the wall time, or a negative one on failure.
// The photo is handed over as the camera's callback hands it: `pixels` wrapped, a fresh copy
// each time (made before the clock starts, as the camera delivers it), not converted.
double runOne(const gpu::PixelBuffer& delivered, bool styled, Timeline* timeline = nullptr,
              std::vector<std::pair<double, std::string>>* timelines = nullptr)
{
    const gpu::PixelBuffer pixels = delivered.clone();
    const gpu::PlatformImage original = capture::wrapPixelBuffer(pixels, gpu::ImageOrientation::up);
    bool ended = false, failed = false;
    auto subscription = queue().taskFinished.connect([&](const CaptureProcessingQueue::TaskOutcome& o) {
        ended = true;
        failed = o.failed || !o.galleryUpdated || !o.librarySaved;
    });
    if (timeline)
        timeline->start();
    const auto t0 = Clock::now();
    queue().enqueue(gpu::Image::fromBuffer(pixels, true), original,
                    CaptureSettings(choices(styled), std::nullopt, std::nullopt));
    runUntil([&] { return ended; });
    const double ms = msSince(t0);
    if (timeline)
        timelines->emplace_back(ms, timeline->text());
    runUntil(idle);
    return failed ? -1 : ms;
}

// Why a look cannot be measured (its film is not in the bundle), or nothing.
std::optional<std::string> missingFilm(bool styled)
{
    const std::string film = choices(styled).filmFilterName;
    if (!FilmProcessing::loadBundleTable(film))
        return "the film " + film + " is not in the bundle (set KIPLO_BUNDLE)";
    return std::nullopt;
}

// The look of these choices (film, grain, print) rendered into a fresh buffer; null when it failed.
gpu::PixelBuffer renderedLook(const gpu::PixelBuffer& copy, bool styled)
{
    const CaptureSettings s(choices(styled), std::nullopt, std::nullopt);
    gpu::Image look =
        FilmProcessing::applyFilm(s.filmFilterName, gpu::Image::fromBuffer(copy, true), s.filmRadius, s.filmOpacity, s.filmBloom);
    look = FilmSimulatorModel::applyGrain(look, s.filmGrainStrength);
    look = PrintSimulatorModel::shared().applyEffectWithoutSaving(look, s.printEffectIndex, s.timestamp, s.filmFilterName);
    const auto context = Kiplo_GpuContextHelper::shared().context();
    const gpu::PixelBuffer out = context ? context->render(look, gpu::PixelFormat::RGBA8, gpu::AlphaType::AlphaIsOne)
                                         : gpu::PixelBuffer();
    return out;
}

// A camera frame as the preview shows it: reduced to a 1440 × 1080 view and through the film
// (no grain, no bloom, no print); false when the render failed.
bool previewLook(const gpu::PixelBuffer& frame, bool styled)
{
    const capture::CaptureChoices c = choices(styled);
    const gpu::Image view = gpu::Image::fromBuffer(frame, true).resized({1440, 1080});
    const gpu::Image look = FilmProcessing::applyFilm(c.filmFilterName, view, 0, c.filmOpacity, 0);
    const auto context = Kiplo_GpuContextHelper::shared().context();
    return context && !context->render(look, gpu::PixelFormat::RGBA8, gpu::AlphaType::AlphaIsOne).isNull();
}

// The least work one capture of this look needs: a fresh copy of the pixels, the same look
// rendered into a fresh buffer, one JPEG 0.99 written to a file.
double floorOfOne(const gpu::PixelBuffer& pixels, bool styled)
{
    const auto t0 = Clock::now();
    const gpu::PixelBuffer copy = pixels.clone();
    const gpu::PixelBuffer out = renderedLook(copy, styled);
    if (out.isNull())
        return -1;
    const QString path = QDir::temp().filePath("kiplo-bench-floor.jpg");
    QImageWriter writer(path, "jpeg");
    writer.setQuality(99);
    const bool written =
        writer.write(QImage(out.data(), out.width(), out.height(), qsizetype(out.stride()), QImage::Format_RGBX8888));
    const double ms = msSince(t0);
    QFile::remove(path);
    return written ? ms : -1;
}

// A file written whole and synced, as the road writes each of its files; false when it failed.
bool writeSynced(const QString& path, const QByteArray& bytes)
{
    const bool ok = !OwnFiles::saveFile(path, bytes);
    QFile::remove(path);
    return ok;
}

// The road's floor (above) for one capture; negative when a piece failed.
double roadFloorOfOne(const gpu::PixelBuffer& pixels, bool styled)
{
    const auto t0 = Clock::now();
    const gpu::PixelBuffer copy = pixels.clone();
    const QImage stored(copy.data(), copy.width(), copy.height(), qsizetype(copy.stride()), QImage::Format_RGB32);
    // The original's JPEG and its synced file beside the look.
    auto original = std::async(std::launch::async, [&] {
        const QByteArray jpeg = gpu::writeJpeg(stored, gpu::ImageOrientation::up, 99);
        return !jpeg.isEmpty() && writeSynced(QDir::temp().filePath("kiplo-bench-road-original.jpg"), jpeg);
    });
    const gpu::PixelBuffer out = renderedLook(copy, styled);
    bool ok = !out.isNull();
    if (ok) {
        const QByteArray jpeg = gpu::writeJpeg(
            QImage(out.data(), out.width(), out.height(), qsizetype(out.stride()), QImage::Format_RGBX8888),
            gpu::ImageOrientation::up, 99);
        auto album = std::async(std::launch::async, [&] {
            return writeSynced(QDir::temp().filePath("kiplo-bench-road-album.jpg"), jpeg);
        });
        ok = !jpeg.isEmpty() && writeSynced(QDir::temp().filePath("kiplo-bench-road-gallery.jpg"), jpeg);
        ok = album.get() && ok;
    }
    ok = original.get() && ok;
    const double ms = msSince(t0);
    return ok ? ms : -1;
}

void BM_CaptureEnqueue(benchmark::State& state)
{
    const gpu::PlatformImage original = frame(0);
    const gpu::Image processed = gpu::imageFromPlatformImage(original, true);
    runOne(media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, 0), false); // warm-up
    std::vector<double> enqueueMs, floorMs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        queue().enqueue(processed, original, CaptureSettings(choices(false), std::nullopt, std::nullopt));
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000.0);
        enqueueMs.push_back(ms);
        const auto t1 = Clock::now();
        gpu::PixelBuffer copy(kW, kH, gpu::PixelFormat::BGRA8);
        for (int y = 0; y < kH; ++y)
            std::memcpy(copy.row(y), original.bitmap().constScanLine(y), size_t(kW) * 4);
        benchmark::DoNotOptimize(copy.data());
        floorMs.push_back(msSince(t1));
        runUntil(idle);
    }
    state.counters["enqueue_ms"] = median(enqueueMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(floorMs) > 0 ? median(enqueueMs) / median(floorMs) : 0;
}
BENCHMARK(BM_CaptureEnqueue)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void runQueue(benchmark::State& state, bool styled)
{
    if (const auto why = missingFilm(styled))
        return state.SkipWithError(why->c_str());
    const gpu::PixelBuffer pixels = media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, 0.2);
    if (runOne(pixels, styled) < 0) // warm-up: tables, fonts, the render pool
        return state.SkipWithError("the capture failed (is the bundle there? set KIPLO_BUNDLE)");
    std::vector<double> taskMs, floorMs;
    Timeline timeline;
    std::vector<std::pair<double, std::string>> timelines;
    for (auto _ : state) {
        const double ms = Timeline::wanted() ? runOne(pixels, styled, &timeline, &timelines) : runOne(pixels, styled);
        if (ms < 0)
            return state.SkipWithError("the capture failed");
        state.SetIterationTime(ms / 1000.0);
        taskMs.push_back(ms);
        const double floor = floorOfOne(pixels, styled);
        if (floor < 0)
            return state.SkipWithError("the floor's render or JPEG failed");
        floorMs.push_back(floor);
    }
    timeline.stop();
    if (!timelines.empty())
        timelines.insert(timelines.begin(), timelines.front()); // no warm-up among them
    printMedianTimeline(timelines, styled ? "BM_CaptureQueue12MP/styled" : "BM_CaptureQueue12MP/plain");
    state.counters["task_ms"] = median(taskMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(floorMs) > 0 ? median(taskMs) / median(floorMs) : 0;
}
void BM_CaptureQueue12MP_plain(benchmark::State& state) { runQueue(state, false); }
void BM_CaptureQueue12MP_styled(benchmark::State& state) { runQueue(state, true); }
BENCHMARK(BM_CaptureQueue12MP_plain)->Name("BM_CaptureQueue12MP/plain")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CaptureQueue12MP_styled)->Name("BM_CaptureQueue12MP/styled")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The camera screen as the still capture sees it, doing nothing, with a photo output to ask.
struct QuietScreen : capture::StillCaptureScreen {
    std::shared_ptr<media::PhotoOutput> output = media::PhotoOutput::create();
    capture::PressFacts pressFacts() const override { return {}; }
    std::shared_ptr<media::PhotoOutput> photoOutput() const override { return output; }
    void notePress(int, bool) override {}
    void setShutterEnable(bool) override {}
    void setLiveCaptureStart(bool) override {}
    void installShakeDetectionView() override {}
    void removeShakeDetectionView() override {}
    void requestReviewIfNeeded() override {}
    void resumePreview() override {}
    void restoreModeIndicator() override {}
    void hideProcessingOverlay(std::function<void()>) override {}
    void resetAfterSave() override {}
    void photoSaved(bool) override {}
    void photoNotKept() override {}
};

void BM_PhotoCallback12MP(benchmark::State& state)
{
    const gpu::PixelBuffer pixels = media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, 0.4);
    // The main thread's work is timed on a clock of its own: the hand-over runs when told to.
    auto manual = std::make_shared<ManualScheduler>();
    MainQueue::setScheduler(manual);
    const auto runUntilIdle = [&] {
        while (!idle()) {
            manual->advance(0.005);
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
    };
    Clock::time_point resumed;
    std::atomic<std::int64_t> requested{0};
    capture::StillCaptureController::Parts parts;
    parts.capture = [&](const std::shared_ptr<media::PhotoOutput>&, const media::PhotoSettings& settings,
                        std::shared_ptr<media::PhotoCaptureDelegate>) { requested = settings.uniqueID(); };
    parts.enqueue = [&](const gpu::Image& processed, const gpu::PlatformImage& original, const CaptureSettings& settings,
                        std::function<void()> completion, capture::PhotoHandoff) {
        queue().enqueue(processed, original, settings, [&resumed, completion] {
            resumed = Clock::now();
            completion();
        });
    };
    auto controller = std::make_shared<capture::StillCaptureController>(std::make_shared<QuietScreen>(), parts);
    std::vector<double> callbackMs, mainMs, totalMs, floorMs;
    // One delivery of a requested photo: its times on the photo output's queue, on the interface
    // thread and from the callback to the resume.
    const auto deliver = [&] {
        requested = 0;
        controller->requestPhotoCapture();
        while (requested == 0)
            QThread::usleep(100);
        capture::StillCaptureController::DeliveredPhoto photo;
        photo.uniqueID = requested;
        photo.pixelBuffer = pixels.clone(); // each photo its own pixels, as the camera delivers them
        photo.metadata.iso = 100;
        const auto start = Clock::now();
        double callback = 0;
        std::thread([&] {
            const auto t = Clock::now();
            controller->photoOutputDidFinishProcessing(std::move(photo));
            callback = msSince(t);
        }).join();
        const auto mainStart = Clock::now();
        while (manual->runPending() > 0) {
        }
        const double main = msSince(mainStart);
        const double total = std::chrono::duration<double, std::milli>(resumed - start).count();
        runUntilIdle(); // the queue finishes the photo before the next one comes
        return std::tuple(callback, main, total);
    };
    deliver(); // warm-up
    for (auto _ : state) {
        const auto [callback, main, total] = deliver();
        state.SetIterationTime(total / 1000.0);
        callbackMs.push_back(callback);
        mainMs.push_back(main);
        totalMs.push_back(total);
        const auto t = Clock::now();
        gpu::PixelBuffer copy = pixels.clone();
        benchmark::DoNotOptimize(copy.data());
        floorMs.push_back(msSince(t));
    }
    MainQueue::setScheduler(nullptr);
    const double floor = median(floorMs);
    state.counters["callback_ms"] = median(callbackMs);
    state.counters["main_ms"] = median(mainMs);
    state.counters["to_resume_ms"] = median(totalMs);
    state.counters["floor_ms"] = floor;
    state.counters["callback_ratio"] = floor > 0 ? median(callbackMs) / floor : 0;
    state.counters["main_ratio"] = floor > 0 ? median(mainMs) / floor : 0;
}
BENCHMARK(BM_PhotoCallback12MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The shots of PendingShots written whole so far.
int keptShots()
{
    const QDir root(capture::PressedShots::defaultFolder());
    int n = 0;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += QFileInfo::exists(root.filePath(name + "/shot.json")) ? 1 : 0;
    return n;
}

// The synthetic back camera running in `session` for `screen`'s photo output, taking 12 MP stills.
void runBackCamera(media::CaptureSession& session, QuietScreen& screen)
{
    session.beginConfiguration();
    session.setSessionPreset(media::SessionPreset::photo);
    session.addInput(media::CaptureDeviceInput::create(media::CaptureDevice::defaultDevice(media::MediaType::video)));
    session.addOutput(screen.output);
    session.commitConfiguration();
    session.startRunning();
    screen.output->setHighResolutionCaptureEnabled(true);
}

void BM_PressToKept(benchmark::State& state)
{
    media::SyntheticCamera::use({});
    media::CaptureSession session;
    auto screen = std::make_shared<QuietScreen>();
    runBackCamera(session, *screen);
    capture::StillCaptureController::Parts parts;
    // The photos go nowhere: what is measured ends with the press on disk.
    parts.enqueue = [](const gpu::Image&, const gpu::PlatformImage&, const CaptureSettings&, std::function<void()> completion,
                       capture::PhotoHandoff) { completion(); };
    auto controller = std::make_shared<capture::StillCaptureController>(screen, parts);
    constexpr int kPresses = 20;
    constexpr double kApartMs = 70;
    std::vector<double> toKept, floorMs;
    for (auto _ : state) {
        QDir(capture::PressedShots::defaultFolder()).removeRecursively();
        std::vector<Clock::time_point> pressed;
        std::vector<double> times;
        const auto start = Clock::now();
        // Entries are written in the order pressed: the n-th whole one is the n-th press's.
        while (times.size() < std::size_t(kPresses) && msSince(start) < 60000) {
            if (pressed.size() < std::size_t(kPresses) && msSince(start) >= double(pressed.size()) * kApartMs) {
                pressed.push_back(Clock::now());
                controller->requestPhotoCapture();
            }
            const std::size_t kept = std::size_t(keptShots());
            while (times.size() < kept && times.size() < pressed.size())
                times.push_back(msSince(pressed[times.size()]));
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        toKept.insert(toKept.end(), times.begin(), times.end());
        state.SetIterationTime(msSince(start) / 1000.0);
        // The floor: one description of the same size written whole.
        const QString folder = QDir::temp().filePath("kiplo-bench-press-floor");
        const auto t = Clock::now();
        capture::makePrivateFolder(folder);
        capture::writePrivateFile(QDir(folder).filePath("shot.json"), QByteArray(2048, 'x'));
        floorMs.push_back(msSince(t));
        QDir(folder).removeRecursively();
        session.stopRunning();
        runUntil([&] { return controller->pendingRequests() == 0; });
        session.startRunning();
    }
    session.stopRunning();
    std::vector<double> sorted = toKept;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(q * sorted.size()))]; };
    const double floor = median(floorMs);
    state.counters["p50_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["within_500ms"] =
        sorted.empty() ? 0 : double(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms <= 500; })) / sorted.size();
    state.counters["floor_ms"] = floor;
    state.counters["p90_per_floor"] = floor > 0 ? at(0.9) / floor : 0;
    if (sorted.size() < std::size_t(kPresses))
        state.SkipWithError("presses were not kept");
}
BENCHMARK(BM_PressToKept)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The camera's preview as the camera screen runs it: each video frame of the session reduced to
// the preview's 1440 × 1080 and through the film as a lazy graph on the frame queue, rendered on a
// renderer thread of its own (the newest frame kept, the others dropped) and shown on the main
// thread, which notes the moment of each frame shown.
class PreviewRun : public media::SampleBufferDelegate, public std::enable_shared_from_this<PreviewRun> {
public:
    explicit PreviewRun(std::string film) : film_(std::move(film)) {}
    ~PreviewRun() override { stop(); }

    void attach(media::CaptureSession& session)
    {
        output_ = media::VideoDataOutput::create();
        output_->setSampleBufferDelegate(shared_from_this(), media::deliverOn(frameQueue_));
        session.addOutput(output_);
        renderer_ = std::thread([this] { renderLoop(); });
    }
    void stop()
    {
        if (output_)
            output_->setSampleBufferDelegate(nullptr, {});
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (renderer_.joinable())
            renderer_.join();
    }
    media::Dimensions neededFrameSize(media::Dimensions full) override
    {
        const double scale = std::min(1.0, std::min(1440.0 / full.width, 1080.0 / full.height));
        return {int(full.width * scale), int(full.height * scale)};
    }
    void didOutput(media::CaptureOutput&, const media::SampleBuffer& buffer, media::CaptureConnection&) override
    {
        if (!buffer.hasImage())
            return;
        const gpu::Image frame = gpu::Image::fromBuffer(buffer.imageBuffer(), true);
        const gpu::Image view = frame.width() > 1440 ? frame.resized({1440, 1080}) : frame;
        const gpu::Image look = FilmProcessing::applyFilm(film_, view, 0, 0.7f, 0);
        {
            std::lock_guard lock(mutex_);
            newest_ = look;
        }
        wake_.notify_one();
    }
    // The moments frames were shown on the main thread, taken.
    std::vector<Clock::time_point> takeShown() { return std::exchange(shown_, {}); }

private:
    void renderLoop()
    {
        const auto context = Kiplo_GpuContextHelper::shared().context();
        for (;;) {
            gpu::Image image;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !newest_.isEmpty(); });
                if (stopping_)
                    return;
                image = std::exchange(newest_, gpu::Image());
            }
            if (context && !context->render(image, gpu::PixelFormat::RGBA8, gpu::AlphaType::AlphaIsOne).isNull())
                MainQueue::async([weak = weak_from_this()] {
                    if (const auto self = weak.lock())
                        self->shown_.push_back(Clock::now());
                });
        }
    }

    std::string film_;
    DispatchQueue frameQueue_{"com.kiplo.bench.frames"};
    std::shared_ptr<media::VideoDataOutput> output_;
    std::mutex mutex_;
    std::condition_variable wake_;
    gpu::Image newest_;
    bool stopping_ = false;
    std::thread renderer_;
    std::vector<Clock::time_point> shown_; // main thread
};

// The longest gap between frames shown one after the other, and the median gap.
std::pair<double, double> gapsOf(const std::vector<Clock::time_point>& shown)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < shown.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(shown[i] - shown[i - 1]).count());
    if (gaps.empty())
        return {0, 0};
    return {*std::max_element(gaps.begin(), gaps.end()), median(gaps)};
}

// Files in the album folder of this run's home.
int albumFiles()
{
    const QString pictures = QString::fromLocal8Bit(qgetenv("KIPLO_PICTURES"));
    int n = 0;
    for (const QString& album : QDir(pictures).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += int(QDir(QDir(pictures).filePath(album)).entryList(QDir::Files).size());
    return n;
}

// The still capture over `screen`, its photos through the application's queue with the look of
// `styledAt(n)` for the n-th (in place of the settings'), the queue's outcomes counted.
struct PressRig {
    int pressed = 0, finished = 0, failed = 0;
    Clock::time_point enqueued; // of the last photo handed to the queue
    QSize delivered;            // the last photo's size
    std::shared_ptr<capture::StillCaptureController> controller;
    Cancellable subscription;

    PressRig(std::shared_ptr<QuietScreen> screen, std::function<bool(int)> styledAt)
    {
        capture::StillCaptureController::Parts parts;
        parts.enqueue = [this, styledAt](const gpu::Image& processed, const gpu::PlatformImage& original, const CaptureSettings&,
                                         std::function<void()> completion, capture::PhotoHandoff handoff) {
            enqueued = Clock::now();
            delivered = original.pixelSize();
            queue().enqueue(processed, original, CaptureSettings(choices(styledAt(pressed++)), std::nullopt, std::nullopt),
                            std::move(completion), std::move(handoff));
        };
        controller = std::make_shared<capture::StillCaptureController>(std::move(screen), parts);
        subscription = queue().taskFinished.connect([this](const CaptureProcessingQueue::TaskOutcome& o) {
            ++finished;
            failed += o.failed || !o.galleryUpdated || !o.librarySaved;
        });
    }
    PressRig(const PressRig&) = delete;
    PressRig& operator=(const PressRig&) = delete;

    // `photos` have ended (or one failed), nothing is left under way.
    bool ended(int photos) const
    {
        return (finished >= photos && idle() && controller->pendingRequests() == 0) || failed > 0;
    }
};

double g_peakOf6 = 0; // the /6 peak of this run

// A burst of presses 0.2 s apart on the synthetic back camera taking 4032 × 3024 stills, every
// photo through the post-capture queue into the album (odd ones styled).
void BM_CaptureBurst(benchmark::State& state)
{
    const int photos = int(state.range(0));
    if (const auto why = missingFilm(true))
        return state.SkipWithError(why->c_str());
    media::SyntheticCamera::use({});
    media::CaptureSession session;
    auto screen = std::make_shared<QuietScreen>();
    runBackCamera(session, *screen);
    PressRig rig(screen, [](int n) { return n % 2 == 1; });
    int mostHeld = 0;
    runUntil(idle);
    const int albumBefore = albumFiles();
    bench::resetPeakMemory();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < photos; ++i) {
            runUntil([&] {
                mostHeld = std::max(mostHeld, queue().picturesHeld());
                return msSince(start) >= i * 200.0;
            });
            rig.controller->requestPhotoCapture();
        }
        runUntil([&] {
            mostHeld = std::max(mostHeld, queue().picturesHeld());
            return rig.ended(photos) || msSince(start) > 600000;
        });
    }
    session.stopRunning();
    const double peak = bench::statusMiB("VmHWM");
    state.counters["peak_rss_mb"] = peak;
    state.counters["most_pictures_held"] = mostHeld;
    state.counters["failed"] = rig.failed;
    state.counters["load"] = bench::oneMinuteLoad();
    if (rig.failed > 0 || albumFiles() != albumBefore + photos)
        state.SkipWithError("not every photo of the burst reached the album");
    if (photos == 6) {
        g_peakOf6 = peak;
    } else if (g_peakOf6 > 0) {
        // The goal: a burst of 30 within 150 MB of a burst of 6.
        state.counters["over_6_mb"] = peak - g_peakOf6;
        state.counters["over_6_per_goal"] = (peak - g_peakOf6) / 150.0;
    }
}
BENCHMARK(BM_CaptureBurst)->Arg(6)->Arg(30)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Presses that measure the road's memory before the timed ones.
constexpr int kMemoryPresses = 10;

// The picture the file camera of these cases shows: the first real photo.
QString filePicture() { return QString::fromStdString(bench::realPhotoPaths().front()); }

// A picture's pixels at `size` (as they are when it is empty), BGRA; null when it cannot be read.
gpu::PixelBuffer picturePixels(const QString& path, QSize size = {})
{
    QImage picture(path);
    if (!picture.isNull() && size.isValid() && picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture.isNull() ? gpu::PixelBuffer() : gpu::PlatformImage(picture).toPixelBuffer(gpu::PixelFormat::BGRA8);
}

// The cameras of the press cases: the synthetic back camera taking 4032 × 3024 stills, or a real
// photo as the back camera (KIPLO_CAMERA=file:…).
enum class Camera { synthetic, file };

// Makes `camera` the cameras of the process; false when the file camera's picture is missing.
bool useCamera(Camera camera)
{
    if (camera == Camera::synthetic) {
        media::SyntheticCamera::use({});
        return true;
    }
    if (QImage(filePicture()).isNull())
        return false;
    setenv("KIPLO_CAMERA", QFile::encodeName("file:" + filePicture()).constData(), 1);
    media::SyntheticCamera::clearOverride();
    return true;
}

void runPressToAlbum(benchmark::State& state, bool styled, Camera camera = Camera::synthetic)
{
    if (const auto why = missingFilm(styled))
        return state.SkipWithError(why->c_str());
    if (!useCamera(camera))
        return state.SkipWithError(("the file camera's picture " + filePicture().toStdString() + " is missing").c_str());
    media::CaptureSession session;
    auto screen = std::make_shared<QuietScreen>();
    runBackCamera(session, *screen);
    // The queue of the application, with the look of the case in place of the settings'.
    PressRig rig(screen, [styled](int) { return styled; });
    const auto& controller = rig.controller;
    const int& finished = rig.finished;
    const int& failed = rig.failed;
    // What the camera shows; its stills, for the floors (the file camera's size known at its first).
    gpu::PixelBuffer pixels = camera == Camera::synthetic
                                  ? media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, 0.6)
                                  : picturePixels(filePicture());
    // The running preview alone: its resident peak over a second, its frames shown through the
    // film as the screen shows them (the film's tables are the preview's, not the press's).
    bench::resetPeakMemory();
    runUntil([&, start = Clock::now(), shown = Clock::now() - std::chrono::seconds(1)]() mutable {
        if (msSince(shown) >= 40) {
            shown = Clock::now();
            if (!previewLook(pixels, styled))
                return true;
        }
        return msSince(start) >= 1000;
    });
    const double previewPeak = bench::statusMiB("VmHWM");
    double pressPeak = 0, pressAdds = 0, keptAtPress = 0;
    // One press to its photo in the album; negative when it did not get there.
    std::vector<double> toQueueMs;
    Timeline timeline;
    std::vector<std::pair<double, std::string>> timelines;
    // The presses before any floor runs measure memory (the floors' own work would stay in the
    // allocator's heaps); the timed ones follow.
    bool measuringMemory = true;
    const auto press = [&] {
        bench::resetPeakMemory();
        const double atStart = bench::statusMiB("VmRSS");
        if (measuringMemory)
            keptAtPress = atStart - previewPeak;
        const int before = albumFiles(), finishedBefore = finished, failedBefore = failed;
        if (Timeline::wanted())
            timeline.start();
        const auto t0 = Clock::now();
        controller->requestPhotoCapture();
        runUntil([&] { return finished > finishedBefore || msSince(t0) > 60000; });
        const double ms = msSince(t0);
        if (Timeline::wanted())
            timelines.emplace_back(ms, timeline.text());
        if (!measuringMemory)
            toQueueMs.push_back(std::chrono::duration<double, std::milli>(rig.enqueued - t0).count());
        runUntil([&] { return idle() && controller->pendingRequests() == 0; });
        if (measuringMemory) {
            pressPeak = std::max(pressPeak, bench::statusMiB("VmHWM"));
            pressAdds = std::max(pressAdds, bench::statusMiB("VmHWM") - atStart);
        }
        return failed == failedBefore && finished > finishedBefore && albumFiles() == before + 1 ? ms : -1;
    };
    // The first press (tables, fonts, the render pool) and a few more, back to back.
    for (int i = 0; i < kMemoryPresses; ++i)
        if (press() < 0)
            return state.SkipWithError("the press did not reach the album");
    measuringMemory = false;
    if (camera == Camera::file && QSize(pixels.width(), pixels.height()) != rig.delivered)
        pixels = picturePixels(filePicture(), rig.delivered);
    std::vector<double> pressMs, floorMs, roadFloorMs;
    double floorAdds = 0;
    for (auto _ : state) {
        const double ms = press();
        if (ms < 0)
            return state.SkipWithError("the press did not reach the album");
        state.SetIterationTime(ms / 1000.0);
        pressMs.push_back(ms);
        bench::resetPeakMemory();
        const double floorStart = bench::statusMiB("VmRSS");
        const double floor = floorOfOne(pixels, styled);
        floorAdds = std::max(floorAdds, bench::statusMiB("VmHWM") - floorStart);
        if (floor < 0)
            return state.SkipWithError("the floor's render or JPEG failed");
        floorMs.push_back(floor);
        const double roadFloor = roadFloorOfOne(pixels, styled);
        if (roadFloor < 0)
            return state.SkipWithError("the road's floor failed");
        roadFloorMs.push_back(roadFloor);
    }
    session.stopRunning();
    timeline.stop();
    printMedianTimeline(timelines, camera == Camera::file ? (styled ? "BM_PressToAlbum/file_styled" : "BM_PressToAlbum/file_plain")
                                                         : (styled ? "BM_PressToAlbum/styled" : "BM_PressToAlbum/plain"));
    state.counters["press_ms"] = median(pressMs);
    state.counters["to_queue_ms"] = median(toQueueMs); // the still taken and delivered
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(floorMs) > 0 ? median(pressMs) / median(floorMs) : 0;
    state.counters["road_floor_ms"] = median(roadFloorMs);
    state.counters["road_ratio"] = median(roadFloorMs) > 0 ? median(pressMs) / median(roadFloorMs) : 0;
    state.counters["peak_over_preview_mb"] = pressPeak - previewPeak;
    state.counters["kept_over_preview_mb"] = keptAtPress;
    state.counters["press_adds_mb"] = pressAdds;
    state.counters["floor_adds_mb"] = floorAdds;
    state.counters["still_mpx"] = double(rig.delivered.width()) * rig.delivered.height() / 1e6;
    state.counters["load"] = bench::oneMinuteLoad();
    if (camera == Camera::file) {
        unsetenv("KIPLO_CAMERA");
        media::SyntheticCamera::use({});
    }
}
// The preview while photos are taken: the camera's preview running (above) and ten presses, each
// until its photo is in the album, a second apart. "press_max_gap_ms": the longest gap between
// shown frames from the first press to the last photo's end, beside "idle_max_gap_ms", the longest
// of the same length of preview without presses just before (both with their median gaps), and
// "stall_ms", how much longer the pressed preview's longest gap is (the goal: at most 50 ms).
void BM_PreviewDuringPresses(benchmark::State& state)
{
    if (const auto why = missingFilm(true))
        return state.SkipWithError(why->c_str());
    media::SyntheticCamera::use({});
    media::CaptureSession session;
    auto screen = std::make_shared<QuietScreen>();
    auto preview = std::make_shared<PreviewRun>(choices(true).filmFilterName);
    preview->attach(session);
    runBackCamera(session, *screen);
    PressRig rig(screen, [](int) { return true; });
    constexpr int kPresses = 10;
    // The first press makes tables, fonts and the render pool: not one of those measured.
    rig.controller->requestPhotoCapture();
    runUntil([&] { return rig.ended(1); });
    std::vector<double> pressMax, idleMax, pressMedian, idleMedian;
    for (auto _ : state) {
        const int before = rig.finished;
        runUntil([start = Clock::now()] { return msSince(start) >= 500; });
        preview->takeShown();
        const auto pressStart = Clock::now();
        for (int i = 0; i < kPresses; ++i) {
            runUntil([&] { return msSince(pressStart) >= i * 1000.0; });
            rig.controller->requestPhotoCapture();
        }
        runUntil([&] { return rig.ended(before + kPresses); });
        const double pressedMs = msSince(pressStart);
        const auto [pMax, pMedian] = gapsOf(preview->takeShown());
        state.SetIterationTime(pressedMs / 1000.0);
        // The same length of preview alone.
        runUntil([start = Clock::now(), pressedMs] { return msSince(start) >= pressedMs; });
        const auto [iMax, iMedian] = gapsOf(preview->takeShown());
        pressMax.push_back(pMax);
        pressMedian.push_back(pMedian);
        idleMax.push_back(iMax);
        idleMedian.push_back(iMedian);
    }
    preview->stop();
    session.stopRunning();
    if (rig.failed > 0)
        return state.SkipWithError("a press did not reach the album");
    state.counters["press_max_gap_ms"] = median(pressMax);
    state.counters["press_median_gap_ms"] = median(pressMedian);
    state.counters["idle_max_gap_ms"] = median(idleMax);
    state.counters["idle_median_gap_ms"] = median(idleMedian);
    state.counters["stall_ms"] = median(pressMax) - median(idleMax);
    state.counters["load"] = bench::oneMinuteLoad();
}
BENCHMARK(BM_PreviewDuringPresses)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PressToAlbum_plain(benchmark::State& state) { runPressToAlbum(state, false); }
void BM_PressToAlbum_styled(benchmark::State& state) { runPressToAlbum(state, true); }
BENCHMARK(BM_PressToAlbum_plain)->Name("BM_PressToAlbum/plain")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PressToAlbum_styled)->Name("BM_PressToAlbum/styled")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
void BM_PressToAlbum_filePlain(benchmark::State& state) { runPressToAlbum(state, false, Camera::file); }
void BM_PressToAlbum_fileStyled(benchmark::State& state) { runPressToAlbum(state, true, Camera::file); }
BENCHMARK(BM_PressToAlbum_filePlain)->Name("BM_PressToAlbum/file_plain")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PressToAlbum_fileStyled)->Name("BM_PressToAlbum/file_styled")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The still's JPEG 0.99 as the road writes it (`PlatformImage::jpegData`: banded, turned upright
// as it is read) beside Qt's one-thread writer of the same picture turned upright first (what the
// road did before), each a fresh 12 MP copy stored turned as the camera delivers it.
void BM_StillJpeg12MP(benchmark::State& state)
{
    const gpu::PixelBuffer pixels = media::SyntheticCamera::renderScene({kW, kH}, media::DevicePosition::back, 0.8);
    const auto stillOf = [&] {
        return gpu::PlatformImage::fromPixelBuffer(pixels.clone(), 1.0, gpu::ImageOrientation::right);
    };
    std::vector<double> roadMs, roadCpu, qtMs, qtCpu;
    for (auto _ : state) {
        {
            const gpu::PlatformImage still = stillOf();
            const double c0 = bench::processCpuMs();
            const auto t0 = Clock::now();
            const QByteArray jpeg = still.jpegData(0.99);
            roadMs.push_back(msSince(t0));
            roadCpu.push_back(bench::processCpuMs() - c0);
            if (jpeg.isEmpty())
                return state.SkipWithError("the road's JPEG failed");
            state.SetIterationTime(roadMs.back() / 1000.0);
        }
        const gpu::PlatformImage still = stillOf();
        const double c0 = bench::processCpuMs();
        const auto t0 = Clock::now();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(99);
        if (!writer.write(still.uprightBitmap().convertToFormat(QImage::Format_RGB32)))
            return state.SkipWithError("Qt's JPEG failed");
        qtMs.push_back(msSince(t0));
        qtCpu.push_back(bench::processCpuMs() - c0);
    }
    state.counters["road_ms"] = median(roadMs);
    state.counters["road_cpu_ms"] = median(roadCpu);
    state.counters["floor_ms"] = median(qtMs);
    state.counters["floor_cpu_ms"] = median(qtCpu);
    state.counters["ratio"] = median(qtMs) > 0 ? median(roadMs) / median(qtMs) : 0;
    state.counters["load"] = bench::oneMinuteLoad();
}
BENCHMARK(BM_StillJpeg12MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

double g_peakOf1 = 0; // the /1 peak of this run

void BM_InPlaceBurst(benchmark::State& state)
{
    const int saves = int(state.range(0));
    auto& lane = capture::InPlaceLane::shared();
    const auto laneIdle = [&] { return lane.isIdle() && capture::PhotoLibraryWriter::shared().isIdle(); };
    auto controller = std::make_shared<capture::StillCaptureController>(std::make_shared<QuietScreen>());
    int finished = 0, failed = 0;
    auto subscription = lane.jobFinished.connect([&](const capture::InPlaceLane::Outcome& o) {
        ++finished;
        failed += o.failed || !o.gallerySaved || !o.librarySaved;
    });
    for (auto _ : state) {
        {
            // One shot's finished photo and original, as its save hands them over each time.
            const gpu::PlatformImage photo = frame(2), original = frame(3);
            runUntil(laneIdle);
            bench::resetPeakMemory();
            const auto start = Clock::now();
            for (int i = 0; i < saves; ++i)
                controller->processResultImage(photo, original);
            runUntil([&] { return finished >= saves && laneIdle(); });
            state.SetIterationTime(msSince(start) / 1000.0);
        }
    }
    const double peak = bench::statusMiB("VmHWM");
    state.counters["peak_rss_mb"] = peak;
    state.counters["failed"] = failed;
    if (saves == 1)
        g_peakOf1 = peak;
    else if (g_peakOf1 > 0)
        state.counters["over_1_mb"] = peak - g_peakOf1;
}
BENCHMARK(BM_InPlaceBurst)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // A home of the run's own: gallery, album and settings start empty.
    QTemporaryDir home;
    setenv("KIPLO_HOME", QFile::encodeName(home.path()).constData(), 1);
    setenv("KIPLO_PICTURES", QFile::encodeName(home.path() + "/Pictures").constData(), 1);
    const QString bundle = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/../bundle";
    if (QFileInfo::exists(bundle))
        setenv("KIPLO_BUNDLE", QFile::encodeName(bundle).constData(), 0);
    bench::requireInputs({.bundle = true, .photos = true});
    return bench::runHeadlessBenchmarks(argc, argv, [] {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    });
}
