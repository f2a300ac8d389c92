// The image layer's hot paths beside their floors, measured in the same run: each benchmark runs
// its measure and its yardstick in turn, round after round (the order turning every round), so
// both see the same machine, and reports their medians and the ratio of the medians ("ratio"),
// with the worst round's ratio ("worst") and the ratio of their processor times ("cpu_ratio",
// which depends less on what else the machine runs). On a 4032 × 3024 RGBA picture: the synthetic
// frame ("/synthetic": smooth gradients, few colours) or the real photos ("/photos": camera
// pictures of natural scenes at their own scale, mirrored to fill the frame, a different photo
// each round; the run fails when one is missing):
//   Lookup       the colour lookup alone (a bundle film's 64³ table, intensity 1) against a copy
//                of the photo in parallel rows on the render pool; "cpu_ns/px" is the processor
//                time of all threads a pixel
//   Look         the film look (lookup at 0.8, saturation, grain) against the same copy, beside
//                its lookup alone ("lookup": what the look adds to it) and that lookup against
//                the copy ("floor": no look goes below its lookup)
//   Print        a repeated print (its overlay cached) against rendering the photo alone, beside
//                the floor of a print: a copy from two pictures (15 % / 70 % / 15 % of each row)
//                against a copy from one ("floor"), and the print against that floor ("copy2")
//   SurfaceBlur  the beauty pass's surface blur of radius 15 against a Gaussian blur of radius 20,
//                beside OpenCV's Gaussian blur of the surface blur's own support (29 taps, sigma
//                15) on the same 8-bit pixels ("opencv")
//   Capture      a capture with grain and bloom against the film look of the same film, beside
//                the same look run a second time in each round against the first ("self": what
//                the spread of the machine alone makes of a ratio, its "self_worst" the worst
//                round of identical work) and the floor of any bloom ("floor"): the look with a
//                glow already made laid over every pixel in the same pass, as the bloom lays its
//                own (two full-width glow rows of half-precision floats a picture row, one glow
//                row every 20 picture rows)
// The load average and the processors the renders may use are printed first, and each
// benchmark's "load" is the load average when it ends; pin the run with
// `taskset -c 0-5` to measure on a fixed set of processors. Needs the generated bundle (KIPLO_BUNDLE,
// or bundle/ beside the benchmark's folder).

#include "BenchSupport.h"
#include "effects/FilmProcessing.h"
#include "effects/SurfaceBlurFilter.h"
#include "effects/util/ImageCache.h"
#include "gpu/Filters.h"
#include "gpu/Half.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"
#include "kernels/LaidGlow.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/PrintEffectLists.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <opencv2/imgproc.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kiplo;
using namespace kiplo::gpu;

namespace {

constexpr int kW = 4032, kH = 3024;
constexpr int kRounds = 15;
constexpr int kPhotoRounds = 16; // four rounds of each photo
constexpr const char* kFilm = "KD Gold 200.jpg";

// The picture the sides of a round read: the synthetic frame (-1) or real photo i.
int g_picture = -1;

const PixelBuffer& photoPixels()
{
    return g_picture < 0 ? bench::testFrame(kW, kH, PixelFormat::RGBA8)
                         : bench::realPhotoFrame(size_t(g_picture), kW, kH, PixelFormat::RGBA8);
}

const Image& photo()
{
    static std::map<int, Image> images;
    Image& image = images[g_picture];
    if (image.isEmpty())
        image = Image::fromBuffer(photoPixels(), true);
    return image;
}

// The pictures a benchmark of `pictures` goes through, one a round.
std::vector<int> picturesOf(bench::Pictures pictures)
{
    if (pictures == bench::Pictures::synthetic)
        return {-1};
    std::vector<int> all;
    for (size_t i = 0; i < bench::kRealPhotoNames.size(); ++i)
        all.push_back(int(i));
    return all;
}

const ColorLookupTable& filmTable()
{
    static const ColorLookupTable table = [] {
        const auto image = FilmProcessing::loadBundleTable(kFilm);
        return image ? ColorLookupTable::fromImage(*image) : ColorLookupTable();
    }();
    return table;
}

// One side of a comparison: what it runs once a round.
struct Side {
    std::string name;
    std::function<bool()> run;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Runs `sides` once each per iteration, in an order turning every round. Reports each side's
// median wall time ("<name>_ms") and processor time ("<name>_cpu_ms"), and for every pair
// (measure, yardstick) the ratio of the medians, the worst round's ratio and the ratio of the
// processor times' medians.
struct Pair {
    int measure, yardstick;
    std::string label; // "" for the main ratio
};

void runRounds(benchmark::State& state, const std::vector<Side>& sides, const std::vector<Pair>& pairs,
               bench::Pictures pictures = bench::Pictures::synthetic)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> wall(sides.size()), cpu(sides.size());
    const std::vector<int> inputs = picturesOf(pictures);
    for (const int picture : inputs) { // warm-up: tables decoded, overlays drawn, pool blocks mapped
        g_picture = picture;
        for (const Side& s : sides)
            if (!s.run()) {
                state.SkipWithError((s.name + " failed").c_str());
                g_picture = -1;
                return;
            }
    }
    size_t round = 0;
    for (auto _ : state) {
        g_picture = inputs[round % inputs.size()];
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (round + k) % sides.size();
            const double c0 = bench::processCpuMs();
            const auto t0 = Clock::now();
            if (!sides[i].run())
                state.SkipWithError((sides[i].name + " failed").c_str());
            wall[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            cpu[i].push_back(bench::processCpuMs() - c0);
        }
        ++round;
    }
    g_picture = -1;
    for (size_t i = 0; i < sides.size(); ++i) {
        state.counters[sides[i].name + "_ms"] = median(wall[i]);
        state.counters[sides[i].name + "_cpu_ms"] = median(cpu[i]);
    }
    for (const Pair& p : pairs) {
        const double m = median(wall[size_t(p.measure)]), y = median(wall[size_t(p.yardstick)]);
        double worst = 0;
        for (size_t r = 0; r < wall[size_t(p.measure)].size(); ++r)
            worst = std::max(worst, wall[size_t(p.measure)][r] / std::max(1e-9, wall[size_t(p.yardstick)][r]));
        const std::string prefix = p.label.empty() ? "" : p.label + "_";
        const double mc = median(cpu[size_t(p.measure)]), yc = median(cpu[size_t(p.yardstick)]);
        state.counters[prefix + "ratio"] = y > 0 ? m / y : 0;
        state.counters[prefix + "worst"] = worst;
        state.counters[prefix + "cpu_ratio"] = yc > 0 ? mc / yc : 0;
    }
    if (const double load = bench::oneMinuteLoad(); load >= 0)
        state.counters["load"] = load;
}

// The yardsticks: a copy of the photo's bytes in parallel rows on the render pool, and the same
// copy taking the row's outer 15 % on each side from a second picture.
PixelBuffer& copyTarget()
{
    static PixelBuffer b(kW, kH, PixelFormat::RGBA8);
    return b;
}

bool parallelCopy()
{
    const PixelBuffer& src = photoPixels();
    PixelBuffer& dst = copyTarget();
    parallelRows(kH, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(dst.row(y), src.row(y), size_t(kW) * 4);
    });
    benchmark::DoNotOptimize(dst.data());
    return true;
}

// `w` × `h` pixels of it (at most the photo's): the size of what is measured against it.
bool twoSourceCopy(int w, int h)
{
    static const PixelBuffer second = bench::makeTestFrame(kW, kH, PixelFormat::BGRA8);
    const PixelBuffer& src = photoPixels();
    PixelBuffer& dst = copyTarget();
    w = std::clamp(w, 0, kW);
    const int a = w * 15 / 100, b = w * 85 / 100;
    parallelRows(std::clamp(h, 0, kH), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::memcpy(dst.row(y), second.row(y), size_t(a) * 4);
            std::memcpy(dst.row(y) + size_t(a) * 4, src.row(y) + size_t(a) * 4, size_t(b - a) * 4);
            std::memcpy(dst.row(y) + size_t(b) * 4, second.row(y) + size_t(b) * 4, size_t(w - b) * 4);
        }
    });
    benchmark::DoNotOptimize(dst.data());
    return true;
}

// Renders `image` into a target of its size and format kept between rounds.
bool renderInto(const Image& image, PixelFormat format)
{
    thread_local std::vector<PixelBuffer> targets;
    auto it = std::find_if(targets.begin(), targets.end(), [&](const PixelBuffer& b) {
        return b.width() == image.pixelWidth() && b.height() == image.pixelHeight() && b.format() == format;
    });
    if (it == targets.end()) {
        targets.emplace_back(image.pixelWidth(), image.pixelHeight(), format);
        it = targets.end() - 1;
    }
    const bool ok = !image.isEmpty() && bench::benchContext()->renderInto(image, *it);
    benchmark::DoNotOptimize(it->data());
    return ok;
}

// The floor of a bloom: "Bench_LaidGlow" lays a glow made once (per picture size, kept between
// renders) over each pixel as the bloom lays its own, g between two glow rows of the picture's
// width, one glow row every `factor` picture rows (the bloom's reduction: 2 % of the longer side
// over 4).
// The bloom's own loop, built for each vector width as the bloom builds it.
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"))) void layGlow16(const uint16_t* top,
                                                                                   const uint16_t* bottom, float w,
                                                                                   float* v, int n)
{
    kernels::layGlowLine<16>(top, bottom, w, v, n);
}
__attribute__((target("avx2,fma,f16c"))) void layGlow8(const uint16_t* top, const uint16_t* bottom, float w, float* v, int n)
{
    kernels::layGlowLine<8>(top, bottom, w, v, n);
}
void layGlow4(const uint16_t* top, const uint16_t* bottom, float w, float* v, int n)
{
    kernels::layGlowLine<4>(top, bottom, w, v, n);
}

struct ReadyGlow {
    int width = 0, factor = 1, rows = 0;
    // rows × 3 × width halves, in huge pages as the render pool's blocks (but not from the pool,
    // which would then lack the bloom's block)
    std::unique_ptr<uint16_t, decltype(&std::free)> lines{nullptr, &std::free};
};

const ReadyGlow& readyGlow(int width, int height)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, ReadyGlow> made;
    std::lock_guard lock(mutex);
    ReadyGlow& g = made[{width, height}];
    if (!g.lines) {
        g.width = width;
        g.factor = std::clamp(int(0.02 * std::max(width, height) / 4.0), 1, 32);
        g.rows = (height + g.factor - 1) / g.factor;
        const size_t huge = size_t(2) << 20;
        const size_t bytes = (size_t(g.rows) * 3 * size_t(width) * sizeof(uint16_t) + huge - 1) / huge * huge;
        g.lines.reset(static_cast<uint16_t*>(std::aligned_alloc(huge, bytes)));
        if (!g.lines)
            throw std::bad_alloc();
        madvise(g.lines.get(), bytes, MADV_HUGEPAGE);
        std::vector<float> line(size_t(width), 0.0f);
        for (int r = 0; r < g.rows; ++r)
            for (int k = 0; k < 3; ++k) {
                for (int x = 0; x < width; ++x)
                    line[size_t(x)] = 0.1f + 0.05f * std::sin(0.001f * float(x * (k + 1)) + 0.01f * float(r));
                floatsToHalves(line.data(), g.lines.get() + (size_t(r) * 3 + size_t(k)) * size_t(width), size_t(width));
            }
    }
    return g;
}

void registerLaidGlow()
{
    KernelInfo info;
    info.name = "Bench_LaidGlow";
    KernelRegistry::addPixelKernel(info, [](const KernelParams&, int width, int height) {
        const ReadyGlow& glow = readyGlow(width, height);
        const int lanes = widestVectorLanes();
        const auto layGlow = lanes >= 16 ? layGlow16 : lanes >= 8 && __builtin_cpu_supports("f16c") ? layGlow8 : layGlow4;
        auto lay = [lines = glow.lines.get(), w = size_t(glow.width), factor = float(glow.factor), rows = glow.rows,
                    layGlow](int y, int x0, int n, float* const* c) {
            const float gy = std::clamp((float(y) + 0.5f) / factor - 0.5f, 0.0f, float(rows - 1));
            const int top = int(gy), bottom = std::min(top + 1, rows - 1);
            for (size_t k = 0; k < 3; ++k)
                layGlow(lines + (size_t(top) * 3 + k) * w + size_t(x0), lines + (size_t(bottom) * 3 + k) * w + size_t(x0),
                        gy - float(top), c[k], n);
        };
        PixelKernelForms forms;
        forms.planar = [lay](int y, int x0, int n, const PlanarPixels& px) { lay(y, x0, n, px.c); };
        forms.rows = [lay](int y, int x0, int n, float* rgba) {
            std::vector<float> lines(size_t(n) * 4);
            const PlanarPixels px{{lines.data(), lines.data() + n, lines.data() + 2 * size_t(n), lines.data() + 3 * size_t(n)}};
            rgbaToPlanar(rgba, px, n);
            lay(y, x0, n, px.c);
            planarToRgba(px, rgba, n);
        };
        return forms;
    });
}

Image filmLook(const Image& src)
{
    Image out = colorLookup(src, filmTable(), 0.8f);
    out = saturation(out, 1.05f);
    return Kernel::named("VideoEditFilmGrain")
        .apply(out, {{"time", int64_t(42)},
                     {"radius", 0.7f * 0.5f + 0.3f},
                     {"width", uint64_t(src.pixelWidth())},
                     {"height", uint64_t(src.pixelHeight())}});
}

void BM_Lookup(benchmark::State& state, bench::Pictures pictures)
{
    if (filmTable().isNull()) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    runRounds(state,
              {{"lookup", [] { return renderInto(colorLookup(photo(), filmTable(), 1.0f), PixelFormat::RGBA8); }},
               {"copy", parallelCopy}},
              {{0, 1, ""}}, pictures);
    state.counters["cpu_ns/px"] = state.counters["lookup_cpu_ms"] * 1e6 / (double(kW) * kH);
}

void BM_Look(benchmark::State& state, bench::Pictures pictures)
{
    if (filmTable().isNull()) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    runRounds(state,
              {{"look", [] { return renderInto(filmLook(photo()), PixelFormat::RGBA8); }},
               {"copy", parallelCopy},
               {"lookup", [] { return renderInto(colorLookup(photo(), filmTable(), 0.8f), PixelFormat::RGBA8); }}},
              {{0, 1, ""}, {0, 2, "lookup"}, {2, 1, "floor"}}, pictures);
    state.counters["cpu_ns/px"] = state.counters["look_cpu_ms"] * 1e6 / (double(kW) * kH);
}

std::shared_ptr<BasicEffectClass> printNamed(const std::string& name)
{
    for (auto&& list : {FilmOverlayEffectList().effects(), PolaroidEffectList().effects()})
        for (const auto& p : list)
            if (p->name() == name)
                return p;
    return nullptr;
}

void runPrint(benchmark::State& state, const std::string& name)
{
    const auto print = printNamed(name);
    if (!print) {
        state.SkipWithError("no such print");
        return;
    }
    ImageCache::shared().removeAll();
    ImageCacheUIImage::shared().removeAll();
    const QDateTime day = QDateTime::currentDateTime();
    // A print may keep a crop of the photo (a frame of other proportions): the two-picture copy
    // then copies as many pixels as the print writes.
    const Image sample = print->apply(photo(), day);
    const int w = sample.pixelWidth(), h = sample.pixelHeight();
    state.counters["print_mpx"] = double(w) * double(h) / 1e6;
    runRounds(state,
              {{"print", [&] { return renderInto(print->apply(photo(), day), PixelFormat::BGRA8); }},
               {"photo", [] { return renderInto(photo(), PixelFormat::BGRA8); }},
               {"copy2", [w, h] { return twoSourceCopy(w, h); }},
               {"copy1", parallelCopy}},
              {{0, 1, ""}, {2, 3, "floor"}, {0, 2, "copy2"}});
}

void BM_SurfaceBlur(benchmark::State& state, bench::Pictures pictures)
{
    SurfaceBlurFilter filter(15);
    cv::Mat blurred(kH, kW, CV_8UC4);
    const int support = 2 * filter.radius() - 1;
    runRounds(state,
              {{"surface",
                [&] {
                    filter.inputImage = photo();
                    return renderInto(filter.outputImage(), PixelFormat::BGRA8);
                }},
               {"gauss", [] { return renderInto(gaussianBlur(photo(), 20), PixelFormat::BGRA8); }},
               {"opencv",
                [&] {
                    const PixelBuffer& pixels = photoPixels();
                    const cv::Mat source(pixels.height(), pixels.width(), CV_8UC4,
                                         const_cast<std::uint8_t*>(pixels.data()), pixels.stride());
                    cv::GaussianBlur(source, blurred, cv::Size(support, support), double(filter.radius()));
                    benchmark::DoNotOptimize(blurred.data);
                    return true;
                }}},
              {{0, 1, ""}, {0, 2, "opencv"}}, pictures);
}

void BM_Capture(benchmark::State& state, bench::Pictures pictures)
{
    if (FilmProcessing::applyFilm(kFilm, photo(), 0.5f, 0.7f, 0).isEmpty() || FilmProcessing::cachedLutName() != kFilm) {
        state.SkipWithError("film table missing: set KIPLO_BUNDLE");
        return;
    }
    runRounds(state,
              {{"capture", [] { return renderInto(FilmProcessing::applyFilm(kFilm, photo(), 0.5f, 0.7f, 0.3f), PixelFormat::BGRA8); }},
               {"look", [] { return renderInto(FilmProcessing::applyFilm(kFilm, photo(), 0.5f, 0.7f, 0), PixelFormat::BGRA8); }},
               {"again", [] { return renderInto(FilmProcessing::applyFilm(kFilm, photo(), 0.5f, 0.7f, 0), PixelFormat::BGRA8); }},
               {"floor",
                [] {
                    const Image look = FilmProcessing::applyFilm(kFilm, photo(), 0.5f, 0.7f, 0);
                    return renderInto(Kernel::named("Bench_LaidGlow").apply(look, {}), PixelFormat::BGRA8);
                }}},
              {{0, 1, ""}, {2, 1, "self"}, {3, 1, "floor"}}, pictures);
}

} // namespace

// The cases of each picture set.
#define KIPLO_ON_PICTURES(fn)                                                                                         \
    BENCHMARK_CAPTURE(fn, synthetic, bench::Pictures::synthetic)                                                      \
        ->Unit(benchmark::kMillisecond)                                                                               \
        ->UseRealTime()                                                                                               \
        ->Iterations(kRounds);                                                                                        \
    BENCHMARK_CAPTURE(fn, photos, bench::Pictures::photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPhotoRounds)

KIPLO_ON_PICTURES(BM_Lookup);
KIPLO_ON_PICTURES(BM_Look);
BENCHMARK_CAPTURE(runPrint, FilmOverlay23, std::string("FilmOverlay 23"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kRounds);
BENCHMARK_CAPTURE(runPrint, Polaroid03, std::string("Polaroid 03"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);
KIPLO_ON_PICTURES(BM_SurfaceBlur);
KIPLO_ON_PICTURES(BM_Capture);

int main(int argc, char** argv)
{
    // The bundle beside the benchmarks' folder, unless one is named.
    if (!std::getenv("KIPLO_BUNDLE")) {
        const auto beside = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bundle";
        if (std::filesystem::is_directory(beside))
            setenv("KIPLO_BUNDLE", beside.c_str(), 1);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0)
        load[0] = load[1] = load[2] = 0;
    registerLaidGlow();
    std::printf("render threads %d, load average %.2f %.2f %.2f\n", usableProcessors(), load[0], load[1], load[2]);
    bench::requireInputs({.bundle = true, .photos = true});
    return bench::runHeadlessBenchmarks(argc, argv, [] { photo(); });
}
