#pragma once
// Shared by the benchmarks: the megapixel rate and the processor time of all threads, the check
// of the inputs a benchmark reads, the real photographs the image benchmarks read beside their
// synthetic frame, and a run that fails when any benchmark reported an error.

#include "gpu/Context.h"
#include "gpu/PixelBuffer.h"
#include "platform/Bundle.h"
#include "resources/FilmNames.h"
#include "resources/LensTestImageNames.h"
#include "resources/PrintFrameNames.h"
#include "resources/TextureNames.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kiplo::bench {

inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline double statusMiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

// The processor time of the calling thread alone.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The machine's load average over the last minute; -1 when it cannot be read.
inline double oneMinuteLoad()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Milliseconds since `start`, and the median of some (0 for none).
inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The value at fraction `p` of the sorted values, the nearest rank (no interpolation), and the
// mean; 0 for none.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}
inline double mean(const std::vector<double>& v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// Starts a new peak of the resident memory (VmHWM) at the current size.
inline void resetPeakMemory()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Megapixels per second ("MP/s"), and the processor time of all threads per iteration
// ("cpu_ms", and per megapixel): on a busy machine the wall time depends on the load, while
// cpu_ms / cores is what an idle machine needs. Create it just before the timed loop, report
// after it. With `measurePeak`, also the most resident memory the renders added ("peak_MiB"),
// above what the process held when the meter was made.
struct Meter {
    benchmark::State& state;
    bool measurePeak = false;
    double baseMiB = 0;
    double start = processCpuMs();
    explicit Meter(benchmark::State& s, bool peak = false) : state(s), measurePeak(peak)
    {
        if (measurePeak) {
            resetPeakMemory();
            baseMiB = statusMiB("VmRSS");
        }
        start = processCpuMs();
    }
    // Starts the processor-time count again (after an untimed warm-up); the peak keeps counting.
    void restart() { start = processCpuMs(); }
    void report(int w, int h)
    {
        const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["MP/s"] = benchmark::Counter(double(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["cpu_ms"] = (processCpuMs() - start) / iterations;
        state.counters["cpu_ms/MP"] = state.counters["cpu_ms"] / (double(w) * h / 1e6);
        if (measurePeak)
            state.counters["peak_MiB"] = statusMiB("VmHWM") - baseMiB;
    }
};

// The counters of a benchmark timed against a floor measured in turn with it: the medians ("ms",
// "floor_ms") and their ratio, the goal ("goal_ms"), the processor time of all threads per
// iteration, floor included ("cpu_ms": what an idle machine's cores would share), and the
// machine's one-minute load when it started ("load").
inline void reportAgainstFloor(benchmark::State& state, const std::vector<double>& ms, const std::vector<double>& floor,
                               double cpuStart, double load, double goal)
{
    const double m = median(ms), f = median(floor);
    state.counters["ms"] = m;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? m / f : 0.0;
    state.counters["goal_ms"] = goal;
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / double(std::max<size_t>(1, ms.size()));
    state.counters["load"] = load;
}

// One render context for the benchmark's renders.
inline std::shared_ptr<gpu::Context> benchContext()
{
    static const auto ctx = gpu::Context::create();
    return ctx;
}

// --- inputs ------------------------------------------------------------------------------------

// What a benchmark program reads besides its own code. A benchmark whose input is missing times a
// render that does nothing, so requireInputs() checks them all before any timing and stops the
// program (exit code 1) with one line per missing input.
struct Inputs {
    bool bundle = false;              // the generated bundle, complete: tables, frames, textures, test photos
    std::vector<std::string> files;   // other files, by path (fixtures of the source tree)
    bool photos = false;              // the real photographs (realPhotoPaths)
};

// The real photographs: camera pictures of natural scenes with many colours (grass by the sea, a
// flower, a ladybird among flowers, a seed head before blossoms), 1680 × 1050 to 2560 × 1600
// JPEGs that the package mate-backgrounds ships under the GPL and scripts/setup.sh installs.
// KIPLO_BENCH_PHOTOS names another folder holding files of the same names.
inline constexpr std::array<std::string_view, 4> kRealPhotoNames = {"Dune.jpg", "Garden.jpg", "LadyBird.jpg",
                                                                    "TwoWings.jpg"};

inline std::vector<std::string> realPhotoPaths()
{
    const char* folder = std::getenv("KIPLO_BENCH_PHOTOS");
    const std::string root = folder && *folder ? folder : "/usr/share/backgrounds/mate/nature";
    std::vector<std::string> paths;
    for (std::string_view name : kRealPhotoNames)
        paths.push_back(root + "/" + std::string(name));
    return paths;
}

// The bundle the benchmarks read: KIPLO_BUNDLE, else the one the build generates.
inline void useBuildBundle()
{
#ifdef KIPLO_BUILD_BUNDLE
    setenv("KIPLO_BUNDLE", KIPLO_BUILD_BUNDLE, 0);
#endif
}

// Stops the program when `missing` names anything.
inline void stopWhenMissing(const std::vector<std::string>& missing)
{
    if (missing.empty())
        return;
    for (const std::string& line : missing)
        std::fprintf(stderr, "benchmark input missing: %s\n", line.c_str());
    std::exit(1);
}

inline void requireInputs(const Inputs& inputs)
{
    std::vector<std::string> missing;
    if (inputs.bundle) {
        useBuildBundle();
        const std::string root = Bundle::root().toStdString();
        int absent = 0;
        std::string first;
        auto need = [&](std::string_view name) {
            if (!Bundle::path(QString::fromUtf8(name.data(), qsizetype(name.size())))) {
                if (absent++ == 0)
                    first = name;
            }
        };
        for (std::string_view name : resources::kAllLookupTableNames)
            need(name);
        for (const resources::PrintFrame& frame : resources::kPrintFrames)
            need(frame.file);
        for (const resources::TextureFile& texture : resources::kAllTextureFiles)
            need(texture.file);
        for (std::string_view name : resources::kLensTestImageNames)
            need(name);
        if (absent > 0)
            missing.push_back("the bundle " + root + " lacks " + std::to_string(absent) + " of its files, \"" + first +
                              "\" first (build it with scripts/build.sh, or set KIPLO_BUNDLE)");
    }
    for (const std::string& file : inputs.files)
        if (!QFileInfo(QString::fromStdString(file)).isFile())
            missing.push_back(file);
    if (inputs.photos)
        for (const std::string& file : realPhotoPaths())
            if (QImage(QString::fromStdString(file)).isNull())
                missing.push_back("the real photo " + file +
                                  " (scripts/setup.sh installs mate-backgrounds; or set KIPLO_BENCH_PHOTOS)");
    stopWhenMissing(missing);
}

// --- running ---------------------------------------------------------------------------------------

// Hands every report to the reporter the command line chose and counts the runs that stopped
// with an error (a render that failed, an input found missing while running).
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(std::unique_ptr<benchmark::BenchmarkReporter> shown) : shown_(std::move(shown)) {}
    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred) {
                ++errors;
                failed.push_back(run.benchmark_name() + ": " + run.error_message);
            }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }
    int errors = 0;
    std::vector<std::string> failed;

private:
    std::unique_ptr<benchmark::BenchmarkReporter> shown_;
};

// The reporter of --benchmark_format (the console's unless json is asked for).
inline std::unique_ptr<benchmark::BenchmarkReporter> chosenReporter(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--benchmark_format=json")
            return std::make_unique<benchmark::JSONReporter>();
    return std::make_unique<benchmark::ConsoleReporter>(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                                                : benchmark::ConsoleReporter::OO_Tabular);
}

// Runs the registered benchmarks with the command line: 1 for arguments it does not know, and 1
// (each failure named on stderr) when a benchmark stopped with an error.
inline int runBenchmarks(int argc, char** argv)
{
    ErrorCountingReporter reporter(chosenReporter(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& line : reporter.failed)
        std::fprintf(stderr, "benchmark failed: %s\n", line.c_str());
    return reporter.errors > 0 ? 1 : 0;
}

// runBenchmarks for code that logs a lot, reads stored settings and draws text: quiet logs, a
// scratch home of the benchmarks' own and a headless application; `prepare` runs before any timing.
inline int runHeadlessBenchmarks(int argc, char** argv, const std::function<void()>& prepare)
{
    setenv("KIPLO_QUIET", "1", 0);
    setenv("KIPLO_HOME", "/tmp/kiplo-bench-home", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    prepare();
    return runBenchmarks(argc, argv);
}

// A daylight-like frame: a colour gradient with a few bright lamps, so bloom has work to do.
inline gpu::PixelBuffer makeTestFrame(int w, int h, gpu::PixelFormat format)
{
    gpu::PixelBuffer b(w, h, format);
    const bool bgra = format == gpu::PixelFormat::BGRA8;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        const float v = float(y) / float(h);
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / float(w);
            float lamp = 0;
            for (const float cx : {0.2f, 0.55f, 0.8f}) {
                const float dx = (u - cx) * 4, dy = (v - 0.3f) * 3;
                lamp = std::max(lamp, std::exp(-(dx * dx + dy * dy) * 40));
            }
            const float c[3] = {std::min(1.0f, 0.25f + 0.5f * u + lamp), std::min(1.0f, 0.3f + 0.4f * v + lamp),
                                std::min(1.0f, 0.55f - 0.3f * u * v + lamp)};
            uint8_t* p = row + size_t(x) * 4;
            p[0] = uint8_t(std::lround(255 * c[bgra ? 2 : 0]));
            p[1] = uint8_t(std::lround(255 * c[1]));
            p[2] = uint8_t(std::lround(255 * c[bgra ? 0 : 2]));
            p[3] = 255;
        }
    }
    return b;
}

// The same, made once per size and format (benchmarks run on one thread).
inline const gpu::PixelBuffer& testFrame(int w, int h, gpu::PixelFormat f)
{
    static std::map<std::tuple<int, int, gpu::PixelFormat>, gpu::PixelBuffer> cache;
    auto& b = cache[{w, h, f}];
    if (b.isNull())
        b = makeTestFrame(w, h, f);
    return b;
}

// Real photo `i` (of kRealPhotoNames) as decoded, RGB32; null when it cannot be read.
inline const QImage& realPhoto(size_t i)
{
    static std::map<size_t, QImage> decoded;
    QImage& image = decoded[i];
    if (image.isNull() && i < kRealPhotoNames.size())
        image = QImage(QString::fromStdString(realPhotoPaths()[i])).convertToFormat(QImage::Format_RGB32);
    return image;
}

// Real photo `i` filling w × h pixels at its own scale, mirrored at its edges where it is smaller
// (no resampling: the picture keeps the colours and the detail of its camera), made once per
// photo, size and format. Null when the photo cannot be read.
inline const gpu::PixelBuffer& realPhotoFrame(size_t i, int w, int h, gpu::PixelFormat format)
{
    static std::map<std::tuple<size_t, int, int, gpu::PixelFormat>, gpu::PixelBuffer> cache;
    gpu::PixelBuffer& b = cache[{i, w, h, format}];
    const QImage& photo = realPhoto(i);
    if (!b.isNull() || photo.isNull())
        return b;
    b = gpu::PixelBuffer(w, h, format);
    const bool bgra = format == gpu::PixelFormat::BGRA8;
    auto mirrored = [](int v, int n) {
        const int period = 2 * n, m = v % period;
        return m < n ? m : period - 1 - m;
    };
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(photo.constScanLine(mirrored(y, photo.height())));
        uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x, p += 4) {
            const QRgb c = in[mirrored(x, photo.width())];
            p[0] = uint8_t(bgra ? qBlue(c) : qRed(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(bgra ? qRed(c) : qBlue(c));
            p[3] = 255;
        }
    }
    return b;
}

// The inputs of an image benchmark: the synthetic frame (0) or the real photos (1).
enum class Pictures { synthetic = 0, photos = 1 };
inline const char* picturesName(Pictures p) { return p == Pictures::photos ? "photos" : "synthetic"; }

// A photo as JPEG encoders see photos: a gradient of a hue of its own (`i`) with fine noise of up
// to `noise` levels either way.
inline QImage noisyPhoto(int i, int w, int h, int noise)
{
    QImage bitmap(w, h, QImage::Format_RGB32);
    {
        QPainter p(&bitmap);
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, QColor::fromHsv((i * 40) % 360, 160, 230));
        g.setColorAt(1, QColor::fromHsv((i * 40 + 90) % 360, 200, 90));
        p.fillRect(bitmap.rect(), g);
    }
    QRandomGenerator random(quint32(i + 1));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(random.bounded(2 * noise)) - noise;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return bitmap;
}

// A portrait's person matte: an upright ellipse a little left of the middle, white on black.
inline gpu::PixelBuffer personMatte(int w, int h)
{
    gpu::PixelBuffer b(w, h, gpu::PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            const float dx = (float(x) / float(w) - 0.45f) / 0.15f, dy = (float(y) / float(h) - 0.6f) / 0.4f;
            const uint8_t m = dx * dx + dy * dy <= 1 ? 255 : 0;
            uint8_t* p = row + size_t(x) * 4;
            p[0] = p[1] = p[2] = m;
            p[3] = 255;
        }
    }
    return b;
}

// Runs the main loop, sleeping while it has nothing to do, until `done` holds; false when it
// still does not after `timeoutMs`.
inline bool runEventsUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QEventLoop loop;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(timeoutMs);
    while (!done() && giveUp.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace kiplo::bench
