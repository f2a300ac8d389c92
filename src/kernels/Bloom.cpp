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
// The input is read once: its bright part makes the glow, and it is kept in half precision (the
// output's own precision) for the composite, which runs as the output's rows are read.

#include "gpu/Half.h"
#include "kernels/PixelMath.h"
#include "kernels/Registration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kiplo::kernels {

using namespace gpu;

namespace {

typedef float v4 __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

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

// One run: the input kept in half precision (read once, for the glow and for the composite) and
// the blurred bright part, reduced by `factor`.
struct Run {
    Uniforms uniforms;
    int factor = 1;
    cv::Mat small;                  // CV_32FC3, the glow
    std::shared_ptr<float> memory;  // the input in half precision, from the render pool
    size_t stride = 0;              // halves a row
    // Where each output column reads the glow: the first of its two columns and the weight of
    // the second (bilinear, edges clamped).
    std::vector<int> column;
    std::vector<float> weight;
    const uint16_t* stored(int y) const { return reinterpret_cast<const uint16_t*>(memory.get()) + size_t(y) * stride; }
};

// Reads the input once, row by row: stores it in half precision and averages the bright part of
// every factor × factor block (partial blocks at the edges average what they hold).
std::shared_ptr<const Run> makeRun(const Uniforms& u, const RowSource& src)
{
    const int width = src.width, height = src.height;
    const double sigma = std::max(0.0, 0.02 * double(u.spread) * double(std::max(width, height)));
    auto run = std::make_shared<Run>();
    run->uniforms = u;
    run->factor = std::clamp(int(sigma / 4.0), 1, 32);
    const int f = run->factor;
    const int sw = (width + f - 1) / f, sh = (height + f - 1) / f;
    run->small.create(sh, sw, CV_32FC3);
    run->stride = size_t(width) * 4;
    run->memory = renderScratch((run->stride * size_t(height) + 1) / 2);
    uint16_t* stored = reinterpret_cast<uint16_t*>(run->memory.get());
    const float inv = 1.0f / float(f);
    run->column.resize(size_t(width));
    run->weight.resize(size_t(width));
    for (int x = 0; x < width; ++x) {
        const float gx = std::clamp((float(x) + 0.5f) * inv - 0.5f, 0.0f, float(sw - 1));
        run->column[size_t(x)] = std::min(int(gx), sw - 2 < 0 ? 0 : sw - 2);
        run->weight[size_t(x)] = sw > 1 ? gx - float(run->column[size_t(x)]) : 0.0f;
    }
    const float knee0 = u.threshold - 0.3f, knee1 = u.threshold;
    const v4 zero{}, one = zero + 1.0f;
    parallelRows(sh, [&](int r0, int r1) {
        constexpr int kPiece = 512;
        std::vector<float> piece(size_t(kPiece) * 4);
        std::vector<float> acc(size_t(sw) * 3);
        for (int sy = r0; sy < r1; ++sy) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const int y1 = std::min(height, sy * f + f);
            for (int y = sy * f; y < y1; ++y) {
                for (int x0 = 0; x0 < width; x0 += kPiece) {
                    const int n = std::min(kPiece, width - x0);
                    src.read(y, x0, n, piece.data());
                    floatsToHalvesStored(piece.data(), stored + size_t(y) * run->stride + size_t(x0) * 4, size_t(n) * 4);
                    // Block by block (x0 is a multiple of the block size only by chance), a pixel
                    // per vector: max(0, c) × smoothstep(luma) × alpha clamped.
                    for (int i = 0; i < n;) {
                        const int block = (x0 + i) / f;
                        const int end = std::min(n, (block + 1) * f - x0);
                        v4 sum = zero;
                        // Four pixels at a time, their channels side by side.
                        v4 sr = zero, sg = zero, sb = zero;
                        for (; i + 4 <= end; i += 4) {
                            v4 p0, p1, p2, p3;
                            const float* q = piece.data() + size_t(i) * 4;
                            std::memcpy(&p0, q, sizeof p0);
                            std::memcpy(&p1, q + 4, sizeof p1);
                            std::memcpy(&p2, q + 8, sizeof p2);
                            std::memcpy(&p3, q + 12, sizeof p3);
                            const v4 t01lo = __builtin_shuffle(p0, p1, v4i{0, 4, 1, 5});
                            const v4 t23lo = __builtin_shuffle(p2, p3, v4i{0, 4, 1, 5});
                            const v4 t01hi = __builtin_shuffle(p0, p1, v4i{2, 6, 3, 7});
                            const v4 t23hi = __builtin_shuffle(p2, p3, v4i{2, 6, 3, 7});
                            const v4 r = __builtin_shuffle(t01lo, t23lo, v4i{0, 1, 4, 5});
                            const v4 g = __builtin_shuffle(t01lo, t23lo, v4i{2, 3, 6, 7});
                            const v4 b = __builtin_shuffle(t01hi, t23hi, v4i{0, 1, 4, 5});
                            const v4 a = __builtin_shuffle(t01hi, t23hi, v4i{2, 3, 6, 7});
                            const v4 l = 0.2125f * r + 0.7154f * g + 0.0721f * b;
                            v4 t = (l - knee0) / (knee1 - knee0);
                            t = t > zero ? t : zero;
                            t = t < one ? t : one;
                            const v4 alpha = a > zero ? (a < one ? a : one) : zero;
                            const v4 keep = t * t * (3.0f - 2.0f * t) * alpha;
                            sr += (zero < r ? r : zero) * keep;
                            sg += (zero < g ? g : zero) * keep;
                            sb += (zero < b ? b : zero) * keep;
                        }
                        sum[0] = sr[0] + sr[1] + sr[2] + sr[3];
                        sum[1] = sg[0] + sg[1] + sg[2] + sg[3];
                        sum[2] = sb[0] + sb[1] + sb[2] + sb[3];
                        for (; i < end; ++i) {
                            const float* p = piece.data() + size_t(i) * 4;
                            const float keep = smoothstep(knee0, knee1, luma(p)) * std::clamp(p[3], 0.0f, 1.0f);
                            v4 c;
                            std::memcpy(&c, p, sizeof c);
                            sum += (zero < c ? c : zero) * keep;
                        }
                        float* a = acc.data() + size_t(block) * 3;
                        a[0] += sum[0];
                        a[1] += sum[1];
                        a[2] += sum[2];
                    }
                }
            }
            float* o = run->small.ptr<float>(sy);
            for (int sx = 0; sx < sw; ++sx) {
                const int count = (std::min(width, sx * f + f) - sx * f) * (y1 - sy * f);
                for (int c = 0; c < 3; ++c)
                    o[sx * 3 + c] = acc[size_t(sx) * 3 + size_t(c)] / float(std::max(1, count));
            }
        }
    });
    const double s = sigma / f;
    if (s > 0.3)
        cv::GaussianBlur(run->small, run->small, cv::Size(0, 0), s, s, cv::BORDER_REPLICATE);
    return run;
}

// A piece of an output row: the stored input with the glow laid over it, a pixel per vector.
void composite(const Run& run, int y, int x0, int n, float* out)
{
    const cv::Mat& g = run.small;
    const float gain = 0.5f * run.uniforms.intensity;
    const float gy = std::clamp((float(y) + 0.5f) / float(run.factor) - 0.5f, 0.0f, float(g.rows - 1));
    const int iy = std::min(int(gy), g.rows - 1), iy1 = std::min(iy + 1, g.rows - 1);
    const float ty = gy - float(iy);
    const float* top = g.ptr<float>(iy);
    const float* bottom = g.ptr<float>(iy1);
    const int last = std::max(0, g.cols - 1);
    // The glow of a column between its two rows (RGB and 0).
    auto between = [&](int column) {
        v4 v{};
        for (int c = 0; c < 3; ++c) {
            const size_t i = size_t(column) * 3 + size_t(c);
            v[c] = top[i] + (bottom[i] - top[i]) * ty;
        }
        return v;
    };
    halvesToFloats(run.stored(y) + size_t(x0) * 4, out, size_t(n) * 4);
    const v4 zero{}, one = zero + 1.0f;
    // Along the row the glow is linear between two columns at a time.
    for (int i = 0; i < n;) {
        const int column = run.column[size_t(x0 + i)];
        const v4 a = between(column), d = between(std::min(column + 1, last)) - a;
        for (; i < n && run.column[size_t(x0 + i)] == column; ++i) {
            float* o = out + size_t(i) * 4;
            const v4 gl = a + d * run.weight[size_t(x0 + i)];
            v4 s;
            std::memcpy(&s, o, sizeof s);
            // max(0, v) as std::max(0, v): NaN becomes 0.
            const v4 room = one - s;
            const v4 lit = s + gain * gl * (zero < room ? room : zero);
            v4 q = zero < lit ? lit : zero;
            q[3] = s[3];
            std::memcpy(o, &q, sizeof q);
        }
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
    ImageKernelFn fn;
    fn.stream = [](const KernelParams& p, const std::vector<RowSource>& in, int, int) -> OutputRowsFn {
        Uniforms u;
        if (!uniformsOf(p, u))
            return {};
        std::shared_ptr<const Run> run = makeRun(u, in[0]);
        return [run](int y, int x0, int n, float* out) { composite(*run, y, x0, n, out); };
    };
    KernelRegistry::addImageKernel(info, fn);
}

} // namespace kiplo::kernels
