// Bloom composite.
//
// "bloomeffect_composite" (1 input)
//   uniforms (bytes, 16 = four floats): threshold t, intensity i, spread w, strength s
//     (the callers send 0.9 − 0.1 s, 2 s, 1.0, s)
// The bright part of the picture, c × smoothstep(t − 0.3, t, luma), is blurred with
// sigma = 0.02 w × (longer side) pixels and laid over the picture like a screen:
//   rgb' = max(0, rgb + 0.5 i × glow × max(0, 1 − rgb))
// so highlights spread a soft glow into their surroundings and white stays white; a negative
// intensity darkens around the highlights instead. Alpha is kept. A uniform block shorter than
// 16 bytes fails the run.
//
// A prepared pixel step: the glow is made on a copy reduced by about a quarter of sigma, each
// block of the copy the average of the bright part over a grid of at most 4 × 4 cells, one pixel
// read in each cell (multi-jittered, see placesBody) and weighted by the cell's area; blocks of
// 4 × 4 pixels or fewer, and an input that had to be stored first, read every pixel. The copy is
// blurred and each of its rows laid across the picture's columns (bilinear between two columns of
// the copy, kept in half precision); the composite runs inside the row pass of the steps around it, each pixel between two
// of those rows, which are made as the row pass first needs them (see Glow).

#include "gpu/Half.h"
#include "gpu/VectorTarget.h"
#include "kernels/LaidGlow.h"
#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <thread>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

// Cells a block has along each side, at most.
constexpr int kCells = 4;
constexpr int kPiece = 256; // pixels read at once (at most a planar piece)

struct Uniforms {
    float threshold = 0, intensity = 0, spread = 0, strength = 0;
};

bool uniformsOf(const KernelParams& p, Uniforms& u)
{
    const Bytes& b = p.bytes("uniforms");
    const auto t = b.floatAt(0), i = b.floatAt(4), w = b.floatAt(8), s = b.floatAt(12);
    if (!t || !i || !w || !s)
        return false;
    u = {*t, *i, *w, *s};
    return std::isfinite(u.threshold) && std::isfinite(u.intensity) && std::isfinite(u.spread);
}

inline uint32_t cellHash(uint32_t x, uint32_t y) { return mix32(x * 0x8da6b343u ^ y * 0xd8163841u); }

// One of `count` choices from 16 bits of a hash.
inline uint32_t choice(uint32_t bits16, uint32_t count) { return (bits16 * count) >> 16; }

// The place in [0, length) of stratum `stratum` of `strata` (at most kCells), jittered by 16 bits:
// ⌊(stratum + bits / 2¹⁶) / strata × length⌋, in 32-bit integers for lengths up to 32.
inline int32_t within(uint32_t stratum, uint32_t strata, uint32_t bits16, int32_t length)
{
    // ⌊v / s⌋ as ⌊v × ⌈2¹⁶ / s⌉ / 2¹⁶⌋, exact for v < 2⁸.
    static constexpr uint32_t kInverse[9] = {0, 65536, 32768, 21846, 16384, 13108, 10923, 9363, 8192};
    static_assert(kCells <= 8);
    const uint32_t scaled = ((stratum << 16 | bits16) * uint32_t(length)) >> 16;
    return int32_t((scaled * kInverse[strata]) >> 16);
}

// The cells across the picture: each block of `factor` columns (the last one narrower) cut into
// min(kCells, width) cells of near-equal width; `index` is a cell's place in its block and
// `count` the number of cells of its block.
struct Cells {
    std::vector<int32_t> start, length, block, index, count;

    Cells(int size, int factor)
    {
        for (int b = 0, a = 0; a < size; ++b, a += factor) {
            const int l = std::min(factor, size - a), q = std::min(kCells, l);
            for (int j = 0; j < q; ++j) {
                start.push_back(a + j * l / q);
                length.push_back(a + (j + 1) * l / q - start.back());
                block.push_back(b);
                index.push_back(j);
                count.push_back(q);
            }
        }
    }
    size_t size() const { return start.size(); }
};

// One row of cells: its place in its block row (of `rows`), its number over the whole picture,
// its pixel rows, and the stratum of its columns each column of cells starts from.
struct CellRow {
    uint32_t i = 0, rows = 1, number = 0;
    int32_t y = 0, height = 1;
    const uint8_t* columnTurn = nullptr;
};

// Where the pixels of cells k0 … k0 + n − 1 of a row of cells are read. Multi-jittered: the cells
// of one block in a row of cells take different strata of its pixel rows (from a turn of the
// block's), the cells of one column of cells in a block row different strata of its pixel
// columns, and each place within its stratum is jittered; so lit rows or columns (a stripe, a
// line of windows) are read in proportion, and every pixel of a cell is as likely as any other.
[[gnu::always_inline]] inline void placesBody(const Cells& c, const CellRow& r, size_t k0, int n,
                                              int32_t* __restrict xs, int32_t* __restrict ys)
{
    const int32_t* __restrict start = c.start.data() + k0;
    const int32_t* __restrict length = c.length.data() + k0;
    const int32_t* __restrict block = c.block.data() + k0;
    const int32_t* __restrict index = c.index.data() + k0;
    const int32_t* __restrict count = c.count.data() + k0;
    const uint8_t* __restrict columnTurn = r.columnTurn + k0;
    for (int m = 0; m < n; ++m) {
        const uint32_t qx = uint32_t(count[m]);
        const uint32_t h = cellHash(uint32_t(k0) + uint32_t(m), r.number);
        const uint32_t rowTurn = choice(cellHash(uint32_t(block[m]), r.number) >> 16, qx);
        uint32_t column = r.i + columnTurn[m], row = uint32_t(index[m]) + rowTurn;
        column -= column >= r.rows ? r.rows : 0u;
        row -= row >= qx ? qx : 0u;
        xs[m] = start[m] + within(column, r.rows, h & 0xffffu, length[m]);
        ys[m] = r.y + within(row, qx, h >> 16, r.height);
    }
}

// How much of a pixel counts as bright: smoothstep of its luma between the knees (`inv` being
// 1 / (knee1 − knee0)), times its alpha clamped to 0…1 (NaN counting 0).
[[gnu::always_inline]] inline float brightness(float r, float g, float b, float a, float knee0, float inv)
{
    float t = (0.2125f * r + 0.7154f * g + 0.0721f * b - knee0) * inv;
    t = t > 0.0f ? t : 0.0f;
    t = t < 1.0f ? t : 1.0f;
    return t * t * (3.0f - 2.0f * t) * (a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f);
}

// Adds the bright part of `n` read pixels, max(0, c) × brightness, times their cells' areas, to
// the cells' sums.
[[gnu::always_inline]] inline void addBody(const int32_t* __restrict length, float height, int n,
                                           const float* __restrict red, const float* __restrict green,
                                           const float* __restrict blue, const float* __restrict alpha, float knee0,
                                           float knee1, float* __restrict sr, float* __restrict sg,
                                           float* __restrict sb)
{
    const float inv = 1.0f / (knee1 - knee0);
    for (int m = 0; m < n; ++m) {
        const float keep = brightness(red[m], green[m], blue[m], alpha[m], knee0, inv) * (float(length[m]) * height);
        sr[m] += (0.0f < red[m] ? red[m] : 0.0f) * keep;
        sg[m] += (0.0f < green[m] ? green[m] : 0.0f) * keep;
        sb[m] += (0.0f < blue[m] ? blue[m] : 0.0f) * keep;
    }
}

class Glow;

// The steps compiled for each vector width (16, 8 or 4 lanes); the planar steps' width (the widest
// the processor runs unless narrowed) is chosen when a glow is made.
struct Steps {
    void (*places)(const Cells&, const CellRow&, size_t, int, int32_t*, int32_t*);
    void (*add)(const Cells&, int32_t, size_t, int, const PlanarPixels&, float, float, float* const*);
    void (*composite)(const Glow&, int, int, int, float*, float*, float*);
    void (*spread)(const float*, const float*, const int32_t*, const float*, int, float*);
};

// The two rows of the glow an output row lies between, and the weight of the second.
struct RowPair {
    int top = 0, bottom = 0;
    float weight = 0;
};

// The blurred bright part, reduced by `factor` and multiplied by the gain, laid across the
// picture's columns: row r holds the red, the green and the blue line of reduced row r, `width`
// long, each pixel between two columns of the copy (bilinear, edges clamped), in half precision
// (the composite reads two lines a picture row: in halves, a third of what it reads and writes
// less). An output row lies between two such rows.
//
// The rows are made as the render first needs them, by whichever thread asks first (others
// asking for a row under way wait for it), so that the render does not wait for the whole glow
// before its first row: reading the input's samples runs beside the render of rows whose glow is
// ready. Each row is made the same way by any thread: the result does not depend on the order.
class Glow {
public:
    Glow(const Uniforms& u, InputSamples in, const Steps& steps);
    Glow(const Glow&) = delete;
    Glow& operator=(const Glow&) = delete;

    // The rows output row y lies between, made first where they are not yet.
    RowPair rowsFor(int y) const
    {
        const float gy = std::clamp((float(y) + 0.5f) / float(factor_) - 0.5f, 0.0f, float(rows_ - 1));
        const int top = std::min(int(gy), rows_ - 1), bottom = std::min(top + 1, rows_ - 1);
        for (const int r : {top, bottom})
            if (lineState_[size_t(r)].load(std::memory_order_acquire) != kMade)
                ensureLine(r);
        return {top, bottom, gy - float(top)};
    }
    const uint16_t* line(int r, int k) const
    {
        return reinterpret_cast<const uint16_t*>(lines_.get()) + (size_t(r) * 3 + size_t(k)) * size_t(width_);
    }

private:
    enum : uint8_t { kNone, kUnderWay, kMade };
    // Makes a row if no one has begun it; whether this call made it.
    template <class Make>
    static bool tryMake(std::atomic<uint8_t>& state, Make make);
    // Returns once a row is made, making it or, while another thread makes it, rows of the
    // reduced copy no one has begun (see makeAhead).
    template <class Make>
    void once(std::atomic<uint8_t>& state, Make make) const;
    // Makes the first row of the reduced copy from the top that no one has begun, if any is left;
    // whether it made one.
    bool makeAhead() const;
    // Glow row r, with the rows of the reduced copy its blur reads.
    void ensureLine(int r) const;
    // Rows a … b of the reduced copy: those no one has begun first, then those under way.
    void ensureReduced(int a, int b) const;
    void makeReduced(int sy) const; // reduced row sy, blurred along
    // The bright part of the pixels read in each block of reduced row sy, weighted by the cells'
    // areas, added to `means` (3 a block).
    void sumSamples(int sy, float* means) const;
    void makeLine(int r) const;     // glow row r, blurred down and laid across

    InputSamples in_;
    Steps steps_;
    int width_ = 0, height_ = 0, factor_ = 1, cols_ = 0, rows_ = 0;
    float knee0_ = 0, knee1_ = 1, gain_ = 0;
    std::vector<float> taps_;
    Cells across_;
    // The column of the copy each pixel column lies after, and the weight of the next.
    std::vector<int32_t> column_;
    std::vector<float> weight_;
    std::shared_ptr<float> reduced_; // rows_ × cols_ × 3, from the render pool
    std::shared_ptr<float> lines_;   // rows_ × 3 × width_ halves, from the render pool
    std::unique_ptr<std::atomic<uint8_t>[]> reducedState_, lineState_;
    mutable std::atomic<int> ahead_{0}; // the row of the reduced copy makeAhead tries next
};

// A row of the copy laid across `n` picture columns: out[x] = a[c] + d[c] × weight[x], c = column[x]
// (d the step to the next column). Columns grow by at most one a picture column, so `L` pixels
// from x lie between columns column[x] … column[x] + L − 1 and take theirs from one vector of each;
// `a` and `d` hold L − 1 values past the last column.
template <int L>
[[gnu::always_inline]] inline void spreadBody(const float* __restrict a, const float* __restrict d,
                                              const int32_t* __restrict column, const float* __restrict weight, int n,
                                              float* __restrict out)
{
    using vf = typename GlowLanes<L>::f;
    using vi = typename GlowLanes<L>::i;
    int x = 0;
    for (; x + L <= n; x += L) {
        const int32_t c = column[x];
        vi at;
        vf va, vd, w;
        std::memcpy(&at, column + x, sizeof at);
        std::memcpy(&va, a + c, sizeof va);
        std::memcpy(&vd, d + c, sizeof vd);
        std::memcpy(&w, weight + x, sizeof w);
        at -= c;
        const vf v = __builtin_shuffle(va, at) + __builtin_shuffle(vd, at) * w;
        std::memcpy(out + x, &v, sizeof v);
    }
    for (; x < n; ++x)
        out[x] = a[column[x]] + d[column[x]] * weight[x];
}

// The glow laid over `n` pixels (planar lines) from column x0 of row y, `L` pixels at a time.
template <int L>
[[gnu::always_inline]] inline void compositeBody(const Glow& glow, int y, int x0, int n, float* r, float* g, float* b)
{
    const RowPair rp = glow.rowsFor(y);
    float* const out[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
        layGlowLine<L>(glow.line(rp.top, k) + x0, glow.line(rp.bottom, k) + x0, rp.weight, out[k], n);
}

#define KIPLO_BLOOM_STEPS(name, target, L)                                                                              \
    target void name##Places(const Cells& c, const CellRow& r, size_t k0, int n, int32_t* xs, int32_t* ys)             \
    {                                                                                                                  \
        placesBody(c, r, k0, n, xs, ys);                                                                               \
    }                                                                                                                  \
    target void name##Add(const Cells& c, int32_t height, size_t k0, int n, const PlanarPixels& px, float knee0,      \
                          float knee1, float* const* sums)                                                             \
    {                                                                                                                  \
        addBody(c.length.data() + k0, float(height), n, px.c[0], px.c[1], px.c[2], px.c[3], knee0, knee1,           \
                sums[0] + k0, sums[1] + k0, sums[2] + k0);                                                             \
    }                                                                                                                  \
    target void name##Composite(const Glow& glow, int y, int x0, int n, float* r, float* g, float* b)                  \
    {                                                                                                                  \
        compositeBody<L>(glow, y, x0, n, r, g, b);                                                                     \
    }                                                                                                                  \
    target void name##Spread(const float* a, const float* d, const int32_t* column, const float* weight, int n,         \
                             float* out)                                                                               \
    {                                                                                                                  \
        spreadBody<L>(a, d, column, weight, n, out);                                                                   \
    }
KIPLO_BLOOM_STEPS(avx512, __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"))), 16)
KIPLO_BLOOM_STEPS(avx2, __attribute__((target("avx2,fma,f16c"))), 8)
KIPLO_BLOOM_STEPS(portable, , 4)
#undef KIPLO_BLOOM_STEPS

Steps steps()
{
    const int lanes = planarLanes();
    if (lanes >= 16)
        return {avx512Places, avx512Add, avx512Composite, avx512Spread};
    if (lanes >= 8 && __builtin_cpu_supports("f16c"))
        return {avx2Places, avx2Add, avx2Composite, avx2Spread};
    return {portablePlaces, portableAdd, portableComposite, portableSpread};
}

// The taps of a Gaussian blur of `sigma` as OpenCV makes them for floats (one tap of 1 for a sigma
// of 0.3 or less).
std::vector<float> gaussianTaps(double sigma)
{
    if (sigma <= 0.3)
        return {1.0f};
    const cv::Mat k = cv::getGaussianKernel(cvRound(sigma * 4 * 2 + 1) | 1, sigma, CV_32F);
    return std::vector<float>(k.begin<float>(), k.end<float>());
}

// out[i] += t × in[i] for i < n, in the widest vectors the processor runs (explicit dispatch:
// a target_clones resolver runs before the sanitizer runtimes are ready).
[[gnu::always_inline]] inline void addScaledBody(float* __restrict out, const float* __restrict in, float t, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] += t * in[i];
}

void addScaledPortable(float* out, const float* in, float t, int n) { addScaledBody(out, in, t, n); }
__attribute__((target("avx2"))) void addScaledAvx2(float* out, const float* in, float t, int n)
{
    addScaledBody(out, in, t, n);
}
__attribute__((target("avx512f"))) void addScaledAvx512(float* out, const float* in, float t, int n)
{
    addScaledBody(out, in, t, n);
}

void addScaled(float* out, const float* in, float t, int n)
{
    static const auto chosen = widestVectorLanes() >= 16 ? addScaledAvx512
                               : widestVectorLanes() >= 8 ? addScaledAvx2
                                                          : addScaledPortable;
    chosen(out, in, t, n);
}

// `n` floats (of pixels of `step` floats) blurred with `taps`, edges replicated.
void blurLine(const float* in, int n, int step, const std::vector<float>& taps, float* out)
{
    const int half = int(taps.size() / 2) * step;
    std::vector<float> padded(size_t(n + 2 * half));
    for (int i = 0; i < half; ++i) {
        padded[size_t(i)] = in[i % step];
        padded[size_t(n + half + i)] = in[n - step + i % step];
    }
    std::copy(in, in + n, padded.begin() + half);
    std::fill(out, out + n, 0.0f);
    for (size_t j = 0; j < taps.size(); ++j)
        addScaled(out, padded.data() + j * size_t(step), taps[j], n);
}

// The blur's sigma in pixels: 2 % of the longer side times the spread.
double sigmaOf(const Uniforms& u, int width, int height)
{
    return std::max(0.0, 0.02 * double(u.spread) * double(std::max(width, height)));
}

Glow::Glow(const Uniforms& u, InputSamples in, const Steps& steps)
    : in_(std::move(in)),
      steps_(steps),
      width_(in_.width),
      height_(in_.height),
      factor_(std::clamp(int(sigmaOf(u, width_, height_) / 4.0), 1, 32)),
      cols_((width_ + factor_ - 1) / factor_),
      rows_((height_ + factor_ - 1) / factor_),
      knee0_(u.threshold - 0.3f),
      knee1_(u.threshold),
      gain_(0.5f * u.intensity),
      // The blur is separable: along the rows as they are reduced, then down the columns.
      taps_(gaussianTaps(sigmaOf(u, width_, height_) / factor_)),
      across_(width_, factor_),
      column_(size_t(width_)),
      weight_(size_t(width_)),
      reduced_(renderScratch(size_t(rows_) * size_t(cols_) * 3)),
      lines_(renderScratch((size_t(rows_) * 3 * size_t(width_) + 1) / 2)),
      reducedState_(new std::atomic<uint8_t>[size_t(rows_)]),
      lineState_(new std::atomic<uint8_t>[size_t(rows_)])
{
    for (int x = 0; x < width_; ++x) {
        const float gx = std::clamp((float(x) + 0.5f) / float(factor_) - 0.5f, 0.0f, float(cols_ - 1));
        const int c = std::min(int(gx), std::max(0, cols_ - 2));
        column_[size_t(x)] = c;
        weight_[size_t(x)] = cols_ > 1 ? gx - float(c) : 0.0f;
    }
    for (int r = 0; r < rows_; ++r) {
        reducedState_[size_t(r)].store(kNone, std::memory_order_relaxed);
        lineState_[size_t(r)].store(kNone, std::memory_order_relaxed);
    }
}

template <class Make>
bool Glow::tryMake(std::atomic<uint8_t>& state, Make make)
{
    uint8_t none = kNone;
    if (state.load(std::memory_order_relaxed) != kNone ||
        !state.compare_exchange_strong(none, kUnderWay, std::memory_order_acquire))
        return false;
    try {
        make();
    } catch (...) {
        state.store(kNone, std::memory_order_release); // the next asker makes it
        throw;
    }
    state.store(kMade, std::memory_order_release);
    return true;
}

template <class Make>
void Glow::once(std::atomic<uint8_t>& state, Make make) const
{
    for (int spins = 0; state.load(std::memory_order_acquire) != kMade && !tryMake(state, make);) {
        if (makeAhead())
            continue;
        if (++spins < 64)
            _mm_pause();
        else
            std::this_thread::yield();
    }
}

bool Glow::makeAhead() const
{
    while (ahead_.load(std::memory_order_relaxed) < rows_) {
        const int r = ahead_.fetch_add(1, std::memory_order_relaxed);
        if (r < rows_ && tryMake(reducedState_[size_t(r)], [&] { makeReduced(r); }))
            return true;
    }
    return false;
}

void Glow::ensureLine(int r) const
{
    const int half = int(taps_.size() / 2);
    ensureReduced(std::max(0, r - half), std::min(rows_ - 1, r + half));
    once(lineState_[size_t(r)], [&] { makeLine(r); });
}

void Glow::ensureReduced(int a, int b) const
{
    for (int r = a; r <= b; ++r)
        tryMake(reducedState_[size_t(r)], [&] { makeReduced(r); });
    for (int r = a; r <= b; ++r)
        once(reducedState_[size_t(r)], [&] { makeReduced(r); });
}

void Glow::makeReduced(int sy) const
{
    const int width = width_, height = height_, f = factor_, sw = cols_;
    const int ya = sy * f, ly = std::min(f, height - ya);
    std::vector<float> means(size_t(sw) * 3);
    if (in_.rows) {
        // A stored input: every pixel, summed block by block.
        std::vector<float> row(size_t(width) * 4);
        const float inv = 1.0f / (knee1_ - knee0_);
        for (int y = ya; y < ya + ly; ++y) {
            in_.rows(y, 0, width, row.data());
            for (int x = 0; x < width; ++x) {
                const float* p = row.data() + size_t(x) * 4;
                const float keep = brightness(p[0], p[1], p[2], p[3], knee0_, inv);
                float* m = means.data() + size_t(x / f) * 3;
                for (int c = 0; c < 3; ++c)
                    m[c] += (0.0f < p[c] ? p[c] : 0.0f) * keep;
            }
        }
    } else {
        sumSamples(sy, means.data());
    }
    for (int sx = 0; sx < sw; ++sx) {
        const float area = float(std::min(f, width - sx * f) * ly);
        for (size_t c = 0; c < 3; ++c)
            means[size_t(sx) * 3 + c] /= area;
    }
    blurLine(means.data(), sw * 3, 3, taps_, reduced_.get() + size_t(sy) * size_t(sw) * 3);
}

void Glow::sumSamples(int sy, float* means) const
{
    const Cells& across = across_;
    const size_t cells = across.size();
    const int ya = sy * factor_, ly = std::min(factor_, height_ - ya), qy = std::min(kCells, ly);
    std::vector<float> sums(cells * 3, 0.0f);
    float* const lines[3] = {sums.data(), sums.data() + cells, sums.data() + 2 * cells};
    std::vector<uint8_t> columnTurn(cells);
    alignas(64) float read[4][kPiece];
    const PlanarPixels px{{read[0], read[1], read[2], read[3]}};
    std::vector<int32_t> xs(size_t(qy) * cells), ys(size_t(qy) * cells);
    int32_t heights[kCells] = {};
    for (size_t k = 0; k < cells; ++k)
        columnTurn[k] = uint8_t(choice(cellHash(uint32_t(k), ~uint32_t(sy)) >> 16, uint32_t(qy)));
    // Every place of the block row first, so that the pixels of the next piece are on their way
    // from memory while a piece is read and added.
    for (int i = 0; i < qy; ++i) {
        CellRow row;
        row.i = uint32_t(i);
        row.rows = uint32_t(qy);
        row.number = uint32_t(sy * kCells + i);
        row.y = ya + i * ly / qy;
        row.height = ya + (i + 1) * ly / qy - row.y;
        row.columnTurn = columnTurn.data();
        heights[size_t(i)] = row.height;
        for (size_t k0 = 0; k0 < cells; k0 += kPiece)
            steps_.places(across, row, k0, int(std::min(size_t(kPiece), cells - k0)), xs.data() + size_t(i) * cells + k0,
                          ys.data() + size_t(i) * cells + k0);
    }
    const size_t total = size_t(qy) * cells;
    for (size_t at = 0; at < total;) {
        const size_t i = at / cells, k0 = at % cells;
        const int n = int(std::min(size_t(kPiece), cells - k0));
        const size_t next = at + size_t(n);
        if (next < total && in_.prefetch)
            in_.prefetch(xs.data() + next, ys.data() + next, int(std::min(size_t(kPiece), total - next)));
        in_.gather(xs.data() + at, ys.data() + at, n, px);
        steps_.add(across, heights[i], k0, n, px, knee0_, knee1_, lines);
        at = next;
    }
    for (size_t k = 0; k < cells; ++k)
        for (size_t c = 0; c < 3; ++c)
            means[size_t(across.block[k]) * 3 + c] += lines[c][k];
}

void Glow::makeLine(int r) const
{
    const int sw = cols_, sh = rows_, half = int(taps_.size() / 2);
    constexpr size_t kPast = 16; // the widest vector's reach past the last column
    std::vector<float> blurred(size_t(sw) * 3, 0.0f), across(size_t(sw) + kPast, 0.0f), step(size_t(sw) + kPast, 0.0f),
        laid(size_t(width_), 0.0f);
    for (int j = 0; j < int(taps_.size()); ++j)
        addScaled(blurred.data(), reduced_.get() + size_t(std::clamp(r + j - half, 0, sh - 1)) * size_t(sw) * 3,
                  taps_[size_t(j)], int(blurred.size()));
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < sw; ++c)
            across[size_t(c)] = gain_ * blurred[size_t(c) * 3 + size_t(k)];
        for (int c = 0; c + 1 < sw; ++c)
            step[size_t(c)] = across[size_t(c) + 1] - across[size_t(c)];
        steps_.spread(across.data(), step.data(), column_.data(), weight_.data(), width_, laid.data());
        floatsToHalves(laid.data(), reinterpret_cast<uint16_t*>(lines_.get()) + (size_t(r) * 3 + size_t(k)) * size_t(width_),
                       size_t(width_));
    }
}

} // namespace

KIPLO_REGISTER_KERNELS(Bloom)
{
    KernelInfo info;
    info.name = "bloomeffect_composite";
    info.inputCount = 1;
    info.params = {{"uniforms", ParamType::Bytes, ParamValue(Bytes{}), {}}};
    info.defaultFormat = PixelFormat::RGBA16F;
    KernelRegistry::addPreparedPixelKernel(info, [](const KernelParams& p, const InputSamples& in, int, int) {
        Uniforms u;
        if (!uniformsOf(p, u))
            return PixelKernelForms{};
        const Steps s = steps();
        std::shared_ptr<const Glow> glow = std::make_shared<const Glow>(u, in, s);
        const auto composite = s.composite;
        PixelKernelForms forms;
        forms.planar = [glow, composite](int y, int x0, int n, const PlanarPixels& px) {
            composite(*glow, y, x0, n, px.c[0], px.c[1], px.c[2]);
        };
        forms.rows = [glow, composite](int y, int x0, int n, float* rgba) {
            alignas(64) float lines[4][kPiece];
            const PlanarPixels px{{lines[0], lines[1], lines[2], lines[3]}};
            for (int at = 0; at < n; at += kPiece) {
                const int m = std::min(kPiece, n - at);
                rgbaToPlanar(rgba + size_t(at) * 4, px, m);
                composite(*glow, y, x0 + at, m, lines[0], lines[1], lines[2]);
                planarToRgba(px, rgba + size_t(at) * 4, m);
            }
        };
        return forms;
    });
}

} // namespace kiplo::kernels
