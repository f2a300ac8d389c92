// Film grain kernels.
//
// "VideoEditFilmGrain": zero-mean, luma-weighted monochrome grain.
//   time   (int64; a double is accepted and rounded)  the pattern: equal times give equal grain
//   radius (float)   strength and size: amplitude 0.09 × radius, grain cell
//                    (0.6 + radius) × max(1, longer side / 2000) pixels
//   width, height (uint64)  the frame size the grain is scaled for (0 = the image's own)
// Noise: value noise on a lattice of that cell size, hashed from (cell x, cell y, time), two
// uniform draws summed (triangular, mean 0), bilinear between lattice points. The amount added
// to R, G and B is noise × amplitude × (0.25 + 3 l (1 − l)) with l the pixel's luma, so grain
// shows most in the mid-tones and least in deep shadows and highlights.

#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include "gpu/VectorTarget.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

inline uint32_t hash3(int32_t x, int32_t y, int64_t t)
{
    return mix32(uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(t) * 0xcb1ab31fu ^
                 uint32_t(uint64_t(t) >> 32) * 0x9e3779b9u);
}

// Mean 0, in [-1, 1].
inline float lattice(int32_t x, int32_t y, int64_t t)
{
    const uint32_t h = hash3(x, y, t);
    const float a = float(h & 0xffffu) * (1.0f / 65535.0f);
    const float b = float(h >> 16) * (1.0f / 65535.0f);
    return a + b - 1.0f;
}

// The noise of lattice columns first … first + count − 1 on a row between lattice rows iy and
// iy + 1, blended by sy. Compiled also for AVX2 and AVX-512 (this file is built without fused
// multiply-adds, so every width computes the same values) and chosen at run time; explicit
// dispatch rather than target_clones, whose resolver runs before the sanitizer runtimes are ready.
[[gnu::always_inline]] inline void rowCellsBody(int32_t first, int count, int32_t iy, int64_t time, float sy,
                                                float* cells)
{
    for (int k = 0; k < count; ++k) {
        const int32_t ix = first + k;
        const float top = lattice(ix, iy, time), bottom = lattice(ix, iy + 1, time);
        cells[k] = top + (bottom - top) * sy;
    }
}

void rowCellsPortable(int32_t first, int count, int32_t iy, int64_t time, float sy, float* cells)
{
    rowCellsBody(first, count, iy, time, sy, cells);
}

__attribute__((target("avx2"))) void rowCellsAvx2(int32_t first, int count, int32_t iy, int64_t time, float sy,
                                                  float* cells)
{
    rowCellsBody(first, count, iy, time, sy, cells);
}

__attribute__((target(KIPLO_VECTOR_TARGET_16))) void rowCellsAvx512(int32_t first, int count, int32_t iy, int64_t time,
                                                                    float sy, float* cells)
{
    rowCellsBody(first, count, iy, time, sy, cells);
}

void rowCells(int32_t first, int count, int32_t iy, int64_t time, float sy, float* cells)
{
    const int lanes = planarLanes();
    (lanes >= 16 ? rowCellsAvx512 : lanes >= 8 ? rowCellsAvx2 : rowCellsPortable)(first, count, iy, time, sy, cells);
}

// The grain added to a planar piece: cellIndex and weight are the piece's columns', cells the
// row's noise from lattice column `first`.
[[gnu::always_inline]] inline void addGrainBody(const int32_t* __restrict cellIndex, const float* __restrict weight,
                                                const float* __restrict cells, int32_t first, int n, float amplitude,
                                                float* __restrict r, float* __restrict g, float* __restrict b)
{
    for (int i = 0; i < n; ++i) {
        const int32_t k = cellIndex[i] - first;
        const float a = cells[k], c = cells[k + 1];
        const float noise = a + (c - a) * weight[i];
        const float l = std::clamp(0.2125f * r[i] + 0.7154f * g[i] + 0.0721f * b[i], 0.0f, 1.0f);
        const float grain = noise * amplitude * (0.25f + 3.0f * l * (1.0f - l));
        r[i] += grain;
        g[i] += grain;
        b[i] += grain;
    }
}

void addGrainPortable(const int32_t* cellIndex, const float* weight, const float* cells, int32_t first, int n,
                      float amplitude, float* r, float* g, float* b)
{
    addGrainBody(cellIndex, weight, cells, first, n, amplitude, r, g, b);
}

__attribute__((target("avx2"))) void addGrainAvx2(const int32_t* cellIndex, const float* weight, const float* cells,
                                                  int32_t first, int n, float amplitude, float* r, float* g, float* b)
{
    addGrainBody(cellIndex, weight, cells, first, n, amplitude, r, g, b);
}

// On 16 lanes the two noise values of each pixel come from the 32 cells from the vector's first
// one by a two-register permute, not by gathers (slow on some processors): a cell is at least 0.6
// pixels wide, so 16 pixels span at most 29 cells (a wider span, impossible here, gathers).
// `cells` holds kCellsPad readable values past its last one.
constexpr int kCellsPad = 32;

KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
void addGrainAvx512(const int32_t* cellIndex, const float* weight, const float* cells, int32_t first, int n,
                    float amplitude, float* r, float* g, float* b)
{
    typedef float vf __attribute__((vector_size(64)));
    typedef int32_t vi __attribute__((vector_size(64)));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const int32_t k0 = cellIndex[i] - first;
        if (cellIndex[i + 15] - first - k0 + 1 >= 32) {
            addGrainBody(cellIndex + i, weight + i, cells, first, 16, amplitude, r + i, g + i, b + i);
            continue;
        }
        vi rel;
        std::memcpy(&rel, cellIndex + i, sizeof rel);
        rel -= cellIndex[i];
        const __m512 lo = _mm512_loadu_ps(cells + k0), hi = _mm512_loadu_ps(cells + k0 + 16);
        const vf a = vf(_mm512_permutex2var_ps(lo, __m512i(rel), hi));
        const vf c = vf(_mm512_permutex2var_ps(lo, __m512i(rel + 1), hi));
        // The body's operations in its order (no fused multiply-adds in this file).
        const vf noise = a + (c - a) * vf(_mm512_loadu_ps(weight + i));
        const vf rr = vf(_mm512_loadu_ps(r + i)), gg = vf(_mm512_loadu_ps(g + i)), bb = vf(_mm512_loadu_ps(b + i));
        vf l = 0.2125f * rr + 0.7154f * gg + 0.0721f * bb;
        l = l < 0.0f ? vf{} : l;
        l = 1.0f < l ? vf{} + 1.0f : l;
        const vf grain = noise * amplitude * (0.25f + 3.0f * l * (1.0f - l));
        _mm512_storeu_ps(r + i, __m512(rr + grain));
        _mm512_storeu_ps(g + i, __m512(gg + grain));
        _mm512_storeu_ps(b + i, __m512(bb + grain));
    }
    addGrainBody(cellIndex + i, weight + i, cells, first, n - i, amplitude, r + i, g + i, b + i);
}
KIPLO_VECTOR_TARGET_END

void addGrain(const int32_t* cellIndex, const float* weight, const float* cells, int32_t first, int n,
              float amplitude, float* r, float* g, float* b)
{
    const int lanes = planarLanes();
    (lanes >= 16 ? addGrainAvx512 : lanes >= 8 ? addGrainAvx2 : addGrainPortable)(cellIndex, weight, cells, first, n,
                                                                                  amplitude, r, g, b);
}

} // namespace

KIPLO_REGISTER_KERNELS(FilmGrain)
{
    KernelInfo info;
    info.name = "VideoEditFilmGrain";
    info.inputCount = 1;
    info.params = {
        {"time", ParamType::Int64, ParamValue(int64_t(0)), {ParamType::Double}},
        {"radius", ParamType::Float, ParamValue(0.5f), {}},
        {"width", ParamType::UInt64, ParamValue(uint64_t(0)), {}},
        {"height", ParamType::UInt64, ParamValue(uint64_t(0)), {}},
    };
    KernelRegistry::addPixelKernel(info, [](const KernelParams& p, int width, int height) -> PixelKernelForms {
        const int64_t time = p.int64("time");
        const float radius = std::max(0.0f, p.float32("radius"));
        const double w = p.uint64("width") ? double(p.uint64("width")) : double(width);
        const double h = p.uint64("height") ? double(p.uint64("height")) : double(height);
        const float amplitude = 0.09f * radius;
        const float cell = float((0.6 + radius) * std::max(1.0, std::max(w, h) / 2000.0));
        const float inv = 1.0f / cell;
        if (amplitude == 0.0f)
            return {[](int, int, int, float*) {}, [](int, int, int, const PlanarPixels&) {}};
        // Columns are the same on every row: the cell and the smoothed weight of each x.
        auto cellOf = std::make_shared<std::vector<int32_t>>(size_t(std::max(width, 1)));
        auto weightOf = std::make_shared<std::vector<float>>(size_t(std::max(width, 1)));
        for (int x = 0; x < width; ++x) {
            const float fx = (float(x) + 0.5f) * inv;
            const int32_t ix = int32_t(std::floor(fx));
            const float tx = std::clamp(fx - float(ix), 0.0f, 1.0f);
            (*cellOf)[size_t(x)] = ix;
            (*weightOf)[size_t(x)] = tx * tx * (3.0f - 2.0f * tx);
        }
        // The noise of the lattice columns under a piece of row y, blended once per cell.
        auto cellsFor = [=](int y, int x0, int n) {
            const float fy = (float(y) + 0.5f) * inv;
            const int32_t iy = int32_t(std::floor(fy));
            const float ty = fy - float(iy);
            const float sy = ty * ty * (3.0f - 2.0f * ty);
            const int32_t first = (*cellOf)[size_t(x0)];
            const int32_t last = (*cellOf)[size_t(x0 + n - 1)] + 1;
            thread_local std::vector<float> cells;
            cells.resize(size_t(last - first + 1 + kCellsPad));
            rowCells(first, last - first + 1, iy, time, sy, cells.data());
            return std::pair{first, cells.data()};
        };
        PixelKernelForms forms;
        forms.rows = [=](int y, int x0, int n, float* px) {
            if (n <= 0 || x0 < 0 || x0 + n > width)
                return;
            const auto [first, c] = cellsFor(y, x0, n);
            const int32_t* cellIndex = cellOf->data() + x0;
            const float* weight = weightOf->data() + x0;
            for (int i = 0; i < n; ++i, px += 4) {
                const int32_t k = cellIndex[i] - first;
                const float a = c[k], b = c[k + 1];
                const float noise = a + (b - a) * weight[i];
                const float l = std::clamp(0.2125f * px[0] + 0.7154f * px[1] + 0.0721f * px[2], 0.0f, 1.0f);
                const float g = noise * amplitude * (0.25f + 3.0f * l * (1.0f - l));
                px[0] += g;
                px[1] += g;
                px[2] += g;
            }
        };
        forms.planar = [=](int y, int x0, int n, const PlanarPixels& px) {
            if (n <= 0 || x0 < 0 || x0 + n > width)
                return;
            const auto [first, c] = cellsFor(y, x0, n);
            addGrain(cellOf->data() + x0, weightOf->data() + x0, c, first, n, amplitude, px.c[0], px.c[1], px.c[2]);
        };
        return forms;
    });
}

} // namespace kiplo::kernels
