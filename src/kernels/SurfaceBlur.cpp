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
// Both passes are made once per run: across, reading the input row by row into four channel
// planes, then down those planes in place, in strips of columns; each works out the range weight
// of each pair of pixels once for both. The output's rows interleave the planes. Both work on
// vectors as wide as the processor has (16, 8 or 4 floats, chosen when the program starts), with
// the range weight computed in the vector registers (a table needs a gather per weight, which
// measured 2.5–3.5 times slower) by an exponential exact to 3e-3 of the weight: the output stays
// within a fraction of a level of 255 of the exact one, and its pictures end as 8-bit images.

#include "kernels/Registration.h"

#include "kernels/SurfaceBlur.h"

#include "gpu/VectorTarget.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

constexpr const char* kRadiusConstant = "surfaceblur::surfaceBlurKernelRadius";

struct SurfaceBlurSetup {
    int r = 0;
    const float* spatial = nullptr; // centred: spatial[-k] … spatial[k]
    // −log2 e / (2 bsigma²) / 3 (the RMS over three channels): the range weight of a squared
    // distance d² (summed over the channels) is 2^(d² · log2Scale).
    float log2Scale = 0;
    // spatial[-k] == spatial[k] > 0 for every k: the passes fold the spatial weights into the
    // range weights' exponents, log2Spatial[k] = log2 spatial[k] (centred as spatial).
    bool symmetric = false;
    const float* log2Spatial = nullptr;
};

// Four channel lines of floats.
struct SurfaceBlurLine {
    float* c[4];
};

} // namespace

KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
#define KIPLO_SB_NAMESPACE avx512
#define KIPLO_SB_LANES 16
#include "SurfaceBlurPasses.inc"
#undef KIPLO_SB_LANES
#undef KIPLO_SB_NAMESPACE
KIPLO_VECTOR_TARGET_END

KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_8)
#define KIPLO_SB_NAMESPACE avx2
#define KIPLO_SB_LANES 8
#include "SurfaceBlurPasses.inc"
#undef KIPLO_SB_LANES
#undef KIPLO_SB_NAMESPACE
KIPLO_VECTOR_TARGET_END

#define KIPLO_SB_NAMESPACE portable
#define KIPLO_SB_LANES 4
#include "SurfaceBlurPasses.inc"
#undef KIPLO_SB_LANES
#undef KIPLO_SB_NAMESPACE

namespace {

// The passes for the widest vectors the processor runs.
// Each pass in two forms: for any pixels, and for opaque ones (every alpha 1), which gives the
// same values without reading alpha.
// And each for spatial weights that lean to one side and for symmetric ones, whose products with
// the range weights serve offsets k and −k alike.
struct Passes {
    void (*across[2][2])(const SurfaceBlurSetup&, const SurfaceBlurLine&, int, const SurfaceBlurLine&);
    void (*down[2][2])(const SurfaceBlurSetup&, float* const[4], size_t, int, int);
};

#define KIPLO_SB_PASSES(ns)                                                                                           \
    Passes                                                                                                            \
    {                                                                                                                 \
        {{ns::acrossRow<false, false>, ns::acrossRow<false, true>}, {ns::acrossRow<true, false>, ns::acrossRow<true, true>}}, \
            {{ns::downStrip<false, false>, ns::downStrip<false, true>}, {ns::downStrip<true, false>, ns::downStrip<true, true>}} \
    }
constexpr Passes kAvx512 = KIPLO_SB_PASSES(avx512);
constexpr Passes kAvx2 = KIPLO_SB_PASSES(avx2);
constexpr Passes kPortable = KIPLO_SB_PASSES(portable);
#undef KIPLO_SB_PASSES
static_assert(avx512::kStrip == portable::kStrip && avx2::kStrip == portable::kStrip);
constexpr int kStrip = portable::kStrip;

std::atomic<int> narrowedTo{0};

const Passes& passes()
{
    const int widest = widestVectorLanes();
    const int lanes = narrowedTo.load() ? std::min(widest, narrowedTo.load()) : widest;
    return lanes == 16 ? kAvx512 : lanes == 8 ? kAvx2 : kPortable;
}

bool setupOf(const KernelParams& p, SurfaceBlurSetup& s)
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
    s.spatial = w.data() + (fromWeights - 1);
    s.log2Scale = -1.44269504f / (2.0f * bsigma * bsigma) / 3.0f;
    s.symmetric = std::equal(w.begin(), w.begin() + fromWeights, w.rbegin()) &&
                  std::all_of(w.begin(), w.end(), [](float v) { return v > 0.0f && std::isfinite(v); });
    return true;
}

// One run: its parameters and the pass across, as four channel planes of `stride` floats a row.
struct Run {
    FloatVector spatial, log2Spatial;
    SurfaceBlurSetup setup;
    int width = 0, height = 0;
    size_t stride = 0;
    std::shared_ptr<float> planes;
    // Every input pixel opaque: the alpha plane is not kept, the output's alpha is `ones`.
    bool opaque = false;
    std::vector<float> ones;
    float* at(int c, int y) const { return planes.get() + (size_t(c) * size_t(height) + size_t(y)) * stride; }
};

// Room for a vector of the widest kind past any pixel.
constexpr size_t kSlack = 16;
inline size_t roundUp(size_t n) { return (n + kSlack - 1) / kSlack * kSlack; }

std::shared_ptr<const Run> makeRun(const KernelParams& p, const RowSource& src)
{
    auto run = std::make_shared<Run>();
    run->spatial = p.floats("weights");
    if (!setupOf(p, run->setup))
        return nullptr;
    run->setup.spatial = run->spatial.data() + (run->setup.r - 1);
    for (const float w : run->spatial)
        run->log2Spatial.push_back(std::log2(w));
    run->setup.log2Spatial = run->log2Spatial.data() + (run->setup.r - 1);
    const SurfaceBlurSetup& s = run->setup;
    const int width = src.width, height = src.height;
    run->width = width;
    run->height = height;
    run->stride = roundUp(size_t(width)) + kSlack;
    run->planes = renderScratch(run->stride * size_t(height) * 4);
    const Passes& pass = passes();
    std::atomic<bool> opaque{true};
    std::vector<uint8_t> opaqueRows(size_t(height), 0);
    parallelRows(height, [&](int y0, int y1) {
        // Each row in channel lines, its edge pixels repeated r − 1 times on both sides.
        const int pad = s.r - 1;
        const size_t padded = roundUp(size_t(width + 2 * pad)) + 3 * kSlack;
        std::vector<float> line(padded * 4);
        const SurfaceBlurLine centre{{line.data() + pad, line.data() + padded + pad, line.data() + 2 * padded + pad,
                                      line.data() + 3 * padded + pad}};
        constexpr int kPiece = 512;
        std::vector<float> piece(size_t(kPiece) * 4);
        for (int y = y0; y < y1; ++y) {
            for (int x0 = 0; x0 < width; x0 += kPiece) {
                const int n = std::min(kPiece, width - x0);
                src.read(y, x0, n, piece.data());
                rgbaToPlanar(piece.data(), PlanarPixels{{centre.c[0] + x0, centre.c[1] + x0, centre.c[2] + x0, centre.c[3] + x0}}, n);
            }
            for (int x = 1; x <= pad; ++x)
                for (int c = 0; c < 4; ++c) {
                    centre.c[c][-x] = centre.c[c][0];
                    centre.c[c][width - 1 + x] = centre.c[c][width - 1];
                }
            const bool rowOpaque = std::all_of(centre.c[3], centre.c[3] + width, [](float a) { return a == 1.0f; });
            if (!rowOpaque)
                opaque = false;
            opaqueRows[size_t(y)] = rowOpaque;
            pass.across[rowOpaque][s.symmetric](s, centre, width,
                                   SurfaceBlurLine{{run->at(0, y), run->at(1, y), run->at(2, y), run->at(3, y)}});
        }
    });
    // Opaque rows left their alpha unwritten: a picture that is not opaque everywhere needs it.
    run->opaque = opaque;
    if (opaque) {
        run->ones.assign(run->stride, 1.0f);
    } else {
        for (int y = 0; y < height; ++y)
            if (opaqueRows[size_t(y)])
                std::fill(run->at(3, y), run->at(3, y) + run->stride, 1.0f);
    }
    // The pass down, in place, in strips of columns (the across pass wrote whole vectors).
    const int columns = int(roundUp(size_t(width)));
    parallelRows((columns + kStrip - 1) / kStrip, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const int x0 = i * kStrip;
            float* const plane[4] = {run->at(0, 0) + x0, run->at(1, 0) + x0, run->at(2, 0) + x0, run->at(3, 0) + x0};
            pass.down[opaque][s.symmetric](s, plane, run->stride, height, std::min(kStrip, columns - x0));
        }
    });
    return run;
}

// A piece of output row y: the planes interleaved.
void outputRow(const Run& run, int y, int x0, int n, float* out)
{
    const float* alpha = run.opaque ? run.ones.data() : run.at(3, y) + x0;
    planarToRgba(PlanarPixels{{run.at(0, y) + x0, run.at(1, y) + x0, run.at(2, y) + x0, const_cast<float*>(alpha)}}, out, n);
}

} // namespace

int surfaceBlurLanes(int narrowTo)
{
    if (narrowTo >= 0)
        narrowedTo = narrowTo;
    const int widest = widestVectorLanes();
    return narrowedTo.load() ? std::min(widest, narrowedTo.load()) : widest;
}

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
    ImageKernelFn fn;
    fn.stream = [](const KernelParams& p, const std::vector<RowSource>& in, int, int) -> OutputRowsFn {
        std::shared_ptr<const Run> run = makeRun(p, in[0]);
        if (!run)
            return {};
        return [run](int y, int x0, int n, float* out) { outputRow(*run, y, x0, n, out); };
    };
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
