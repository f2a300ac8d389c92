// Edge-preserving surface blur (skin smoothing).
//
// "surfaceblur::surfaceBlur" (1 input)
//   weights (float vector, 2r − 1 entries)  spatial weights of the offsets −(r − 1) … r − 1
//   bsigma  (float)  colour tolerance: a neighbour whose colour differs by d (RMS over R, G, B)
//                    counts with exp(−d² / (2 bsigma²)), so a larger bsigma smooths across
//                    stronger edges
//   surfaceblur::surfaceBlurKernelRadius (int64)  r, the specialisation constant; 0 takes it
//                    from the weights. A weights vector of another length fails the run.
// Two separable passes (across, then down), each normalised by its summed weights; the range
// weight compares with the pass's centre pixel. Colour is weighted by alpha, so transparent
// neighbours do not bleed in.

#include "kernels/Registration.h"
#include "kernels/RunScratch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

constexpr const char* kRadiusConstant = "surfaceblur::surfaceBlurKernelRadius";

struct Setup {
    int r = 0;
    const float* weights = nullptr;
    float rangeScale = 0; // 1 / (2 bsigma²) / 3 (the RMS over three channels)
};

bool setupOf(const KernelParams& p, Setup& s)
{
    const FloatVector& w = p.floats("weights");
    if (w.empty() || w.size() % 2 == 0)
        return false;
    const int fromWeights = int(w.size() + 1) / 2;
    const int64_t constant = p.int64(kRadiusConstant);
    if (constant != 0 && constant != fromWeights)
        return false;
    const float bsigma = p.float32("bsigma");
    if (!(bsigma > 0.0f))
        return false;
    s.r = fromWeights;
    s.weights = w.data() + (fromWeights - 1); // centred: weights[-k] … weights[k]
    s.rangeScale = 1.0f / (2.0f * bsigma * bsigma) / 3.0f;
    return true;
}

// Four pixels at a time, one channel per vector.
constexpr int kLanes = 4;
typedef float v4 __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

inline v4 splat(float v) { return v4{} + v; }

inline v4 load(const float* p)
{
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

// exp(−t) for t ≥ 0 (relative error below 2e-7); NaN and t ≥ 87 give about 0.
inline v4 expNeg(v4 t)
{
    t = t < splat(87.0f) ? t : splat(87.0f);
    const v4 y = t * splat(-1.44269504f);      // log2 of the result, in [−125.6, 0]
    const v4i n = __builtin_convertvector(y - splat(0.5f), v4i); // towards zero: round to nearest
    const v4 f = y - __builtin_convertvector(n, v4);               // in [−0.5, 0.5]
    v4 p = splat(1.535336188319500e-4f);
    p = p * f + splat(1.339887440266574e-3f);
    p = p * f + splat(9.618437357674640e-3f);
    p = p * f + splat(5.550332471162809e-2f);
    p = p * f + splat(2.402264791363012e-1f);
    p = p * f + splat(6.931472028550421e-1f);
    p = p * f + splat(1.0f);
    const v4i bits = (n + 127) << 23;
    v4 scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// A line of pixels split into four channel planes, `stride` floats apart.
struct Planes {
    float* c[4];
};

// One pass over four neighbouring outputs: `at(k)` gives the planes offset by k from the
// centres (along the line of the pass), `centre` the planes at the centres. Writes straight
// RGBA (the colour weighted by alpha, normalised by the summed weights).
template <class At>
inline void smooth4(const Setup& s, const Planes& centre, size_t i, At at, v4 out[4])
{
    const v4 cr = load(centre.c[0] + i), cg = load(centre.c[1] + i), cb = load(centre.c[2] + i),
             ca = load(centre.c[3] + i);
    const v4 scale = splat(s.rangeScale);
    v4 ar{}, ag{}, ab{}, aa{}, total{};
    for (int k = -(s.r - 1); k <= s.r - 1; ++k) {
        const Planes q = at(k);
        const v4 qr = load(q.c[0] + i), qg = load(q.c[1] + i), qb = load(q.c[2] + i), qa = load(q.c[3] + i);
        const v4 dr = qr - cr, dg = qg - cg, db = qb - cb;
        const v4 w = splat(s.weights[k]) * expNeg((dr * dr + dg * dg + db * db) * scale);
        const v4 wa = w * qa;
        ar += qr * wa;
        ag += qg * wa;
        ab += qb * wa;
        aa += wa;
        total += w;
    }
    const auto covered = aa > splat(1e-12f);
    const v4 inv = splat(1.0f) / (covered ? aa : splat(1.0f));
    out[0] = covered ? ar * inv : cr;
    out[1] = covered ? ag * inv : cg;
    out[2] = covered ? ab * inv : cb;
    out[3] = total > splat(0.0f) ? aa / (total > splat(0.0f) ? total : splat(1.0f)) : ca;
}

inline size_t roundUp(size_t n) { return (n + kLanes - 1) / kLanes * kLanes; }

} // namespace

KIPLO_REGISTER_KERNELS(SurfaceBlur)
{
    KernelInfo info;
    info.name = "surfaceblur::surfaceBlur";
    info.inputCount = 1;
    info.params = {
        {"weights", ParamType::FloatVector, ParamValue(FloatVector{}), {}},
        {"bsigma", ParamType::Float, ParamValue(10.0f / 255.0f * 2.0f), {ParamType::Double}},
        {kRadiusConstant, ParamType::Int64, ParamValue(int64_t(0)), {}},
    };
    // The pass across the rows, kept as four channel planes (rows of `stride` floats).
    struct Across {
        Setup setup;
        size_t stride = 0;
        int rows = 0;
        std::shared_ptr<float> planes; // every value is written by the pass
        float* at(int c, int y) const { return planes.get() + (size_t(c) * size_t(rows) + size_t(y)) * stride; }
    };
    // The pass across the rows is made first and kept; the rows of the output are the pass down.
    auto build = [](const KernelParams& p, const std::vector<FloatImage>& in, int width,
                    int height) -> std::shared_ptr<const Across> {
        auto across = std::make_shared<Across>();
        if (!setupOf(p, across->setup))
            return nullptr;
        const Setup& s = across->setup;
        across->rows = height;
        across->stride = roundUp(size_t(width));
        across->planes = renderScratch(across->stride * size_t(height) * 4);
        const FloatImage& src = in[0];
        parallelRows(height, [&](int y0, int y1) {
            // Each row in channel planes, its edge pixels repeated r − 1 times on both sides.
            const int pad = s.r - 1;
            const size_t padded = roundUp(size_t(width + 2 * pad) + kLanes);
            std::vector<float> line(padded * 4);
            const Planes centre{{line.data() + pad, line.data() + padded + pad, line.data() + 2 * padded + pad,
                                 line.data() + 3 * padded + pad}};
            float* out[4];
            for (int y = y0; y < y1; ++y) {
                const float* row = src.row(y);
                for (int x = -pad; x < width + pad; ++x) {
                    const float* q = row + size_t(std::clamp(x, 0, width - 1)) * 4;
                    for (int c = 0; c < 4; ++c)
                        centre.c[c][x] = q[c];
                }
                for (int c = 0; c < 4; ++c)
                    out[c] = across->at(c, y);
                for (size_t x = 0; x < size_t(width); x += kLanes) {
                    v4 res[4];
                    smooth4(
                        s, centre, x,
                        [&centre](int k) {
                            return Planes{{centre.c[0] + k, centre.c[1] + k, centre.c[2] + k, centre.c[3] + k}};
                        },
                        res);
                    for (int c = 0; c < 4; ++c)
                        store(out[c] + x, res[c]);
                }
            }
        });
        return across;
    };
    auto rows = [](const Across& across, const KernelParams&, const std::vector<FloatImage>&, const FloatImageOut& out,
                   int y0, int y1) {
        const int r = across.setup.r;
        // Channel planes of the rows around, edge rows repeated.
        std::vector<Planes> rowsAround(size_t(2 * r - 1));
        for (int y = y0; y < y1; ++y) {
            for (int k = -(r - 1); k <= r - 1; ++k) {
                const int yy = std::clamp(y + k, 0, across.rows - 1);
                Planes& pl = rowsAround[size_t(k + r - 1)];
                for (int c = 0; c < 4; ++c)
                    pl.c[c] = across.at(c, yy);
            }
            const Planes* around = rowsAround.data() + (r - 1);
            float* o = out.row(y);
            for (int x = 0; x < out.width; x += kLanes) {
                v4 res[4];
                smooth4(across.setup, around[0], size_t(x), [around](int k) { return around[k]; }, res);
                const int n = std::min(kLanes, out.width - x);
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < 4; ++c)
                        o[size_t(x + i) * 4 + size_t(c)] = res[c][i];
            }
        }
    };
    const ImageKernelFn fn = scratchKernel<Across>(build, rows);
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
