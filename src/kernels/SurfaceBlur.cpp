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

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

constexpr const char* kRadiusConstant = "surfaceblur::surfaceBlurKernelRadius";

// exp(−t) for t in [0, kExpRange), sampled finely enough for 8-bit output.
constexpr int kExpSteps = 2048;
constexpr float kExpRange = 9.0f;

const std::array<float, kExpSteps + 1>& expTable()
{
    static const auto table = [] {
        std::array<float, kExpSteps + 1> t{};
        for (int i = 0; i <= kExpSteps; ++i)
            t[size_t(i)] = i == kExpSteps ? 0.0f : std::exp(-kExpRange * float(i) / kExpSteps);
        return t;
    }();
    return table;
}

inline float expNeg(float t)
{
    if (!(t < kExpRange))
        return 0.0f;
    return expTable()[size_t(t * (kExpSteps / kExpRange))];
}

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

// One pass over a line of pixels: `at(k)` is the pixel at offset k from the centre.
template <class At>
inline void smooth(const Setup& s, const float* centre, At at, float* out)
{
    float acc[4] = {0, 0, 0, 0};
    float total = 0;
    for (int k = -(s.r - 1); k <= s.r - 1; ++k) {
        const float* q = at(k);
        const float dr = q[0] - centre[0], dg = q[1] - centre[1], db = q[2] - centre[2];
        const float w = s.weights[k] * expNeg((dr * dr + dg * dg + db * db) * s.rangeScale);
        const float wa = w * q[3];
        acc[0] += q[0] * wa;
        acc[1] += q[1] * wa;
        acc[2] += q[2] * wa;
        acc[3] += wa;
        total += w;
    }
    if (acc[3] > 1e-12f) {
        out[0] = acc[0] / acc[3];
        out[1] = acc[1] / acc[3];
        out[2] = acc[2] / acc[3];
    } else {
        out[0] = centre[0];
        out[1] = centre[1];
        out[2] = centre[2];
    }
    out[3] = total > 0 ? acc[3] / total : centre[3];
}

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
    struct Across {
        Setup setup;
        cv::Mat mat;
    };
    // The pass across the rows is made first and kept; the rows of the output are the pass down.
    auto build = [](const KernelParams& p, const std::vector<FloatImage>& in, int width,
                    int height) -> std::shared_ptr<const Across> {
        auto across = std::make_shared<Across>();
        if (!setupOf(p, across->setup))
            return nullptr;
        const Setup& s = across->setup;
        across->mat.create(height, width, CV_32FC4);
        const FloatImage& src = in[0];
        parallelRows(height, [&](int y0, int y1) {
            // Each row with its edge pixels repeated r − 1 times on both sides.
            const int pad = s.r - 1;
            std::vector<float> padded(size_t(width + 2 * pad) * 4);
            for (int y = y0; y < y1; ++y) {
                const float* row = src.row(y);
                for (int x = -pad; x < width + pad; ++x)
                    std::copy_n(row + size_t(std::clamp(x, 0, width - 1)) * 4, 4, padded.data() + size_t(x + pad) * 4);
                float* out = across->mat.ptr<float>(y);
                for (int x = 0; x < width; ++x) {
                    const float* centre = padded.data() + size_t(x + pad) * 4;
                    smooth(s, centre, [centre](int k) { return centre + k * 4; }, out + size_t(x) * 4);
                }
            }
        });
        return across;
    };
    auto rows = [](const Across& across, const KernelParams&, const std::vector<FloatImage>&, const FloatImageOut& out,
                   int y0, int y1) {
        const int r = across.setup.r;
        // Row pointers of the neighbourhood, edge rows repeated.
        std::vector<const float*> rowsAround(size_t(2 * r - 1));
        for (int y = y0; y < y1; ++y) {
            for (int k = -(r - 1); k <= r - 1; ++k)
                rowsAround[size_t(k + r - 1)] = across.mat.ptr<float>(std::clamp(y + k, 0, across.mat.rows - 1));
            const float* const* around = rowsAround.data() + (r - 1);
            float* o = out.row(y);
            for (int x = 0; x < out.width; ++x) {
                const size_t offset = size_t(x) * 4;
                smooth(across.setup, around[0] + offset, [around, offset](int k) { return around[k] + offset; },
                       o + offset);
            }
        }
    };
    const ImageKernelFn fn = scratchKernel<Across>(build, rows);
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
