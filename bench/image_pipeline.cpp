// Hot paths of the image layer: the film look on a 12-megapixel photo and a 1080p frame, the live
// preview path (lookup, correction, crop), a large Gaussian blur and a chain of colour steps.
// Each reports megapixels per second ("MP/s"). The "Unfused" variants write a full float image
// after every colour step, to show what fusing the steps into one pass gains.

#include "BenchSupport.h"
#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

using namespace kiplo::gpu;
using kiplo::bench::Meter;

namespace {

// A smooth, colourful test picture (8-bit, opaque), in the camera's BGRA or in RGBA.
PixelBuffer makePhoto(int w, int h, PixelFormat format)
{
    PixelBuffer b(w, h, format);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            // Both run from 0 up to just below 1, so the waves keep their shape at any size: the
            // 12-megapixel and the 1080p photo show the same picture at different scales.
            const float u = float(x) / float(w), v = float(y) / float(h);
            // Each wave swings 127.5 around 127.5, so it stays within 0 to 255 and the cast, which
            // drops the fraction, cannot overflow a byte. The top left pixel gets r = 127, g = 127
            // and bl = 244 (127.5 + 127.5 · cos 0.4 = 244.9).
            const uint8_t r = uint8_t(127.5f + 127.5f * std::sin(6.3f * u + 1.7f * v));
            const uint8_t g = uint8_t(127.5f + 127.5f * std::sin(4.1f * v + 2.3f * u * u));
            const uint8_t bl = uint8_t(127.5f + 127.5f * std::cos(5.2f * u * v + 0.4f));
            uint8_t* p = row + size_t(x) * 4;
            p[0] = format == PixelFormat::BGRA8 ? bl : r;
            p[1] = g;
            p[2] = format == PixelFormat::BGRA8 ? r : bl;
            p[3] = 255;
        }
    }
    return b;
}

// A warm film-like table in the 512 × 512 layout.
ColorLookupTable makeTable()
{
    PixelBuffer b(512, 512, PixelFormat::RGBA8);
    for (int bi = 0; bi < 64; ++bi)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r) {
                const float rf = r / 63.0f, gf = g / 63.0f, bf = bi / 63.0f;
                // A smoothstep squeezed into 0.05 to 0.95: 0 gives 0.05, 0.5 stays 0.5 and 1 gives
                // 0.95, so blacks are lifted and whites held back.
                auto curve = [](float x) { return x * x * (3 - 2 * x) * 0.9f + 0.05f; };
                // Blue picks one of 8 × 8 tiles, green the row and red the column within it. For
                // bi = 10, g = 5, r = 3 the tile is the third of the second row: pixel row 64 + 5
                // = 69, column 128 + 3 = 131.
                uint8_t* p = b.row((bi / 8) * 64 + g) + ((bi % 8) * 64 + r) * 4;
                // The warmth comes from scaling red up and blue down: full red ends at 0.95 · 1.05
                // · 255 = 254, full green at 242 and full blue at 218.
                p[0] = uint8_t(std::lround(std::min(1.0f, curve(rf) * 1.05f) * 255));
                p[1] = uint8_t(std::lround(curve(gf) * 255));
                p[2] = uint8_t(std::lround(curve(bf) * 0.9f * 255));
                p[3] = 255;
            }
    return ColorLookupTable::fromImage(Image::fromBuffer(b, true));
}

// Makes each size and format once and keeps it until the process ends, so repeated runs of a
// benchmark don't pay for the sines again. The reference stays valid when other pictures are
// added, as a std::map never moves its elements.
const PixelBuffer& photo(int w, int h, PixelFormat f)
{
    static std::map<std::tuple<int, int, PixelFormat>, PixelBuffer> cache;
    auto& b = cache[{w, h, f}];
    // The lookup above inserts an empty buffer for a new key, and that is what marks a picture
    // still to be made.
    if (b.isNull())
        b = makePhoto(w, h, f);
    return b;
}

const ColorLookupTable& table()
{
    static const ColorLookupTable t = makeTable();
    return t;
}

std::shared_ptr<Context> context()
{
    static auto ctx = Context::create();
    return ctx;
}

// Lookup at 0.8, a saturation step and grain, rendered to 8-bit RGBA.
Image filmLook(const Image& src)
{
    Image out = colorLookup(src, table(), 0.8f);
    out = saturation(out, 1.05f);
    const Kernel grain = Kernel::named("VideoEditFilmGrain");
    // The time is fixed, so every iteration asks for the same grain. The radius works out at 0.65,
    // the value BM_Step_Grain also uses.
    Image grained = grain.apply(out, {{"time", int64_t(42)},
                                      {"radius", 0.7f * 0.5f + 0.3f},
                                      {"width", uint64_t(src.pixelWidth())},
                                      {"height", uint64_t(src.pixelHeight())}});
    // If the kernel yields nothing, the look goes on without grain instead of failing, and the
    // figure then covers the lookup and saturation alone.
    return grained.isEmpty() ? out : grained;
}

// Sets fusion for as long as it lives, so it must be declared before the loop and outlast every
// render. Its end turns fusion on whatever the setting was before, which leaves benchmarks without
// a scope, such as the blur, running fused after an unfused one.
struct FusionScope {
    explicit FusionScope(bool on) { detail::setFusionEnabled(on); }
    ~FusionScope() { detail::setFusionEnabled(true); }
};

void runFilmLook(benchmark::State& state, int w, int h, bool fused)
{
    FusionScope scope(fused);
    const Image src = Image::fromBuffer(photo(w, h, PixelFormat::RGBA8), true);
    PixelBuffer out(w, h, PixelFormat::RGBA8);
    Meter meter(state);
    for (auto _ : state) {
        // The chain is built anew in each iteration, so the time covers putting the steps together
        // as well as rendering them.
        const Image look = filmLook(src);
        if (!context()->renderInto(look, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(w, h);
}

void BM_FilmLook12MP(benchmark::State& s) { runFilmLook(s, 4032, 3024, true); }
void BM_FilmLook12MP_Unfused(benchmark::State& s) { runFilmLook(s, 4032, 3024, false); }
void BM_FilmLook1080p(benchmark::State& s) { runFilmLook(s, 1920, 1080, true); }
void BM_FilmLook1080p_Unfused(benchmark::State& s) { runFilmLook(s, 1920, 1080, false); }

// The live preview: a camera frame (BGRA) through the lookup, a correction and the 1:1 crop,
// rendered for display.
void runPreview(benchmark::State& state, bool fused)
{
    FusionScope scope(fused);
    const Image frame = Image::fromBuffer(photo(1920, 1440, PixelFormat::BGRA8), true);
    // Built once outside the timing just to learn the size of the result: three quarters of 1920
    // is 1440, so the crop is 1440 × 1440. It must use the same crop as the loop, or the output
    // buffer would not match.
    const Image probe = saturation(colorLookup(frame, table(), 0.8f), 1.1f).croppedFractions({0.125, 0, 0.75, 1});
    PixelBuffer out(probe.pixelWidth(), probe.pixelHeight(), PixelFormat::BGRA8);
    Meter meter(state);
    for (auto _ : state) {
        const Image look = saturation(colorLookup(frame, table(), 0.8f), 1.1f).croppedFractions({0.125, 0, 0.75, 1});
        if (!context()->renderInto(look, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the pixels of the whole camera frame (2.76 million), not those of the crop (2.07
    // million, as many as in 1920 × 1080).
    meter.report(1920, 1440);
}

void BM_LivePreview1080p(benchmark::State& s) { runPreview(s, true); }
void BM_LivePreview1080p_Unfused(benchmark::State& s) { runPreview(s, false); }

void BM_GaussianBlur20_12MP(benchmark::State& state)
{
    const Image src = Image::fromBuffer(photo(4032, 3024, PixelFormat::RGBA8), true);
    PixelBuffer out(4032, 3024, PixelFormat::RGBA8);
    Meter meter(state);
    for (auto _ : state) {
        if (!context()->renderInto(gaussianBlur(src, 20), out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(4032, 3024);
}

void runFivePointwise(benchmark::State& state, bool fused)
{
    FusionScope scope(fused);
    const Image src = Image::fromBuffer(photo(1920, 1080, PixelFormat::RGBA8), true);
    PixelBuffer out(1920, 1080, PixelFormat::RGBA8);
    Meter meter(state);
    for (auto _ : state) {
        // Applied from the inside out: saturation, vibrance, brightness, exposure, then contrast.
        const Image img = contrast(exposure(brightness(vibrance(saturation(src, 1.2f), 0.3f), 0.02f), 0.1f), 1.1f);
        if (!context()->renderInto(img, out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.data());
    }
    meter.report(1920, 1080);
}

void BM_FivePointwise1080p(benchmark::State& s) { runFivePointwise(s, true); }
void BM_FivePointwise1080p_Unfused(benchmark::State& s) { runFivePointwise(s, false); }

// The per-pixel cost of single steps on one thread (a 1920-pixel row, in cache).
void runStepOnRow(benchmark::State& state, const Image& step)
{
    const detail::Node* n = detail::nodeOf(step);
    // Without a recorded per-pixel operation there is nothing to call directly, so the benchmark
    // is skipped with a message.
    if (!n || n->ops.empty()) {
        state.SkipWithError("not a per-pixel step");
        return;
    }
    std::vector<float> row(1920 * 4), work(row.size());
    for (int x = 0; x < 1920; ++x) { // a smooth row, as in a photo
        const float u = float(x) / 1920.0f;
        row[size_t(x) * 4 + 0] = u;
        row[size_t(x) * 4 + 1] = 0.5f + 0.4f * std::sin(9.0f * u);
        row[size_t(x) * 4 + 2] = 0.5f + 0.4f * std::cos(5.0f * u);
        row[size_t(x) * 4 + 3] = 1.0f;
    }
    for (auto _ : state) {
        // The step overwrites its input, so each iteration starts from a fresh copy; otherwise it
        // would work on its own earlier result. The sizes match, so the copy allocates nothing,
        // but its time is part of the figure.
        work = row;
        n->ops.back().run(0, 0, 1920, work.data());
        benchmark::DoNotOptimize(work.data());
    }
    // Seconds per pixel (printed with an SI prefix: "15n" = 15 ns).
    state.counters["s/px"] = benchmark::Counter(1920.0, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_Step_Lookup(benchmark::State& s)
{
    // The one-pixel source only gives the lookup something to be built on; the operation is then
    // run directly on the 1920-pixel row.
    runStepOnRow(s, colorLookup(Image::solid({0, 0, 0, 1}, {1, 1}), table(), 0.8f));
}
// The lookup of an 8-bit row into planar floats, as chains over stored bytes start.
void BM_Step_LookupBytes(benchmark::State& state)
{
    // The source here is stored bytes, not a solid colour, and the first operation of the chain is
    // used, since that is the one that reads them.
    const Image looked = colorLookup(Image::fromBuffer(photo(1920, 1, PixelFormat::RGBA8), true), table(), 0.8f);
    const detail::Node* n = detail::nodeOf(looked);
    if (!n || n->ops.empty() || !n->ops.front().planarFromBytes) {
        state.SkipWithError("no planar lookup of bytes");
        return;
    }
    const PixelBuffer& row = photo(1920, 1, PixelFormat::RGBA8);
    std::vector<float> lines(1920 * 4);
    // Four lines of 1920 floats laid end to end in one block, one for each channel.
    const PlanarPixels px{{lines.data(), lines.data() + 1920, lines.data() + 2 * 1920, lines.data() + 3 * 1920}};
    for (auto _ : state) {
        // Works in pieces of at most kPlanarPiece pixels, the last one cut to what is left. The
        // source moves on by 4 bytes a pixel, each channel line by one float.
        for (int x = 0; x < 1920; x += detail::kPlanarPiece)
            n->ops.front().planarFromBytes(0, x, std::min(detail::kPlanarPiece, 1920 - x), row.row(0) + size_t(x) * 4,
                                           false, PlanarPixels{{px.c[0] + x, px.c[1] + x, px.c[2] + x, px.c[3] + x}});
        benchmark::DoNotOptimize(lines.data());
    }
    // The rate is pixels per second over all iterations, inverted: a row done in 28.8 µs gives 15
    // ns per pixel.
    state.counters["s/px"] = benchmark::Counter(1920.0, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
void BM_Step_Saturation(benchmark::State& s) { runStepOnRow(s, saturation(Image::solid({0, 0, 0, 1}, {1, 1}), 1.2f)); }
void BM_Step_Grain(benchmark::State& s)
{
    // The source has the same size as the width and height given to the kernel.
    runStepOnRow(s, Kernel::named("VideoEditFilmGrain")
                        .apply(Image::solid({0, 0, 0, 1}, {1920, 1080}),
                               {{"time", int64_t(3)}, {"radius", 0.65f}, {"width", uint64_t(1920)}, {"height", uint64_t(1080)}}));
}

} // namespace

BENCHMARK(BM_Step_Lookup);
BENCHMARK(BM_Step_LookupBytes);
BENCHMARK(BM_Step_Saturation);
BENCHMARK(BM_Step_Grain);
// The whole-image benchmarks are timed by the wall clock, because the default, the CPU time of the
// main thread, would miss work done on other threads. The single steps above keep that default.
BENCHMARK(BM_FilmLook12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLook12MP_Unfused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLook1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmLook1080p_Unfused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreview1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LivePreview1080p_Unfused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur20_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FivePointwise1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FivePointwise1080p_Unfused)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return kiplo::bench::runBenchmarks(argc, argv); }
