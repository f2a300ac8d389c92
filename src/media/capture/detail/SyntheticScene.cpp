#include "media/capture/detail/SyntheticScene.h"

#include "gpu/Kernel.h"
#include "gpu/VectorTarget.h"
#include "media/capture/WhiteBalance.h"
#include "media/capture/detail/FaceFinder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <random>
#include <cstring>

namespace kiplo::media::detail {

namespace {

constexpr double kMargin = 1.08;  // base images reach past the view for the sway
constexpr int kShift = 4;         // sub-pixel bits of the drawing calls
constexpr double kTorchStrength = 1.5;
constexpr double kEmissionScale = 0.2;
constexpr int kShapeBands = 24; // the scene's shapes are drawn in this many bands of rows

struct Face {
    double cx, cy, a, b; // centre, half height, half width (world units)
};

// World → base image mapping and the drawing helpers of the procedural scene.
struct Painter {
    cv::Mat& albedo; // CV_8UC4: B, G, R, emission code
    cv::Mat& depth;  // CV_16U millimetres
    cv::Mat& mask;   // CV_8U person mask
    double x0, y0, ppw;
    int oy = 0; // the first row of the scene these images hold (a band of it)

    cv::Point pt(double wx, double wy) const
    {
        return {int(std::lround((wx - x0) * ppw * (1 << kShift))),
                int(std::lround((wy - y0) * ppw * (1 << kShift))) - (oy << kShift)};
    }
    int len(double w) const { return std::max(1, int(std::lround(w * ppw * (1 << kShift)))); }
    int px(double w) const { return std::max(1, int(std::lround(w * ppw))); }
    double rowWorld(int y) const { return y0 + (y + oy + 0.5) / ppw; }

    void rect(double ax, double ay, double bx, double by, cv::Scalar c, double depthM = -1, bool person = false)
    {
        cv::rectangle(albedo, pt(ax, ay), pt(bx, by), c, cv::FILLED, cv::LINE_AA, kShift);
        if (depthM > 0 && !depth.empty())
            cv::rectangle(depth, pt(ax, ay), pt(bx, by), cv::Scalar(depthM * 1000), cv::FILLED, cv::LINE_8, kShift);
        if (person && !mask.empty())
            cv::rectangle(mask, pt(ax, ay), pt(bx, by), cv::Scalar(255), cv::FILLED, cv::LINE_8, kShift);
    }
    void ellipse(double cx, double cy, double rx, double ry, cv::Scalar c, double depthM = -1, bool person = false,
                 double angle = 0)
    {
        const cv::Size axes(len(rx), len(ry));
        cv::ellipse(albedo, pt(cx, cy), axes, angle, 0, 360, c, cv::FILLED, cv::LINE_AA, kShift);
        if (depthM > 0 && !depth.empty())
            cv::ellipse(depth, pt(cx, cy), axes, angle, 0, 360, cv::Scalar(depthM * 1000), cv::FILLED, cv::LINE_8, kShift);
        if (person && !mask.empty())
            cv::ellipse(mask, pt(cx, cy), axes, angle, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8, kShift);
    }
    void line(double ax, double ay, double bx, double by, double thickness, cv::Scalar c)
    {
        cv::line(albedo, pt(ax, ay), pt(bx, by), c, px(thickness), cv::LINE_AA, kShift);
    }
    void text(const std::string& s, double x, double y, double height, cv::Scalar c)
    {
        const double scale = height * ppw / 22.0;
        if (scale < 0.12)
            return; // too small to draw at this resolution
        const int thick = std::max(1, int(std::lround(height * ppw / 12.0)));
        cv::putText(albedo, s, cv::Point(int((x - x0) * ppw), int((y - y0) * ppw) - oy), cv::FONT_HERSHEY_SIMPLEX, scale, c,
                    thick, cv::LINE_AA);
    }
    // Vertical gradient between two rows of world space.
    void verticalGradient(double ya, double yb, cv::Scalar top, cv::Scalar bottom,
                          const std::function<double(double)>& depthOf)
    {
        const int r0 = std::clamp(int((ya - y0) * ppw), 0, albedo.rows);
        const int r1 = std::clamp(int(std::ceil((yb - y0) * ppw)), 0, albedo.rows);
        gpu::parallelRows(std::max(0, r1 - r0), [&](int ra, int rb) {
            for (int y = r0 + ra; y < r0 + rb; ++y) {
                const double wy = rowWorld(y);
                const double t = std::clamp((wy - ya) / (yb - ya), 0.0, 1.0);
                const cv::Scalar c = top * (1 - t) + bottom * t;
                albedo.row(y).setTo(c);
                if (!depth.empty())
                    depth.row(y).setTo(cv::Scalar(std::min(65.0, depthOf(wy)) * 1000));
            }
        });
    }
};

cv::Scalar bgr(int r, int g, int b, int e = 0) { return cv::Scalar(b, g, r, e); }
cv::Scalar scaled(cv::Scalar c, double f)
{
    return cv::Scalar(std::min(255.0, c[0] * f), std::min(255.0, c[1] * f), std::min(255.0, c[2] * f), c[3]);
}

void drawFace(Painter& p, const Face& f, cv::Scalar skin, cv::Scalar hair, double depthM)
{
    const double a = f.a, b = f.b, cx = f.cx, cy = f.cy;
    // Hair behind the head, neck and ears.
    p.ellipse(cx, cy - 0.12 * a, 1.12 * b, 1.05 * a, hair, depthM + 0.08, true);
    p.rect(cx - 0.45 * b, cy + 0.6 * a, cx + 0.45 * b, cy + 1.35 * a, scaled(skin, 0.8), depthM + 0.05, true);
    p.ellipse(cx - 1.0 * b, cy + 0.02 * a, 0.14 * b, 0.2 * a, scaled(skin, 0.85), depthM + 0.03, true);
    p.ellipse(cx + 1.0 * b, cy + 0.02 * a, 0.14 * b, 0.2 * a, scaled(skin, 0.85), depthM + 0.03, true);
    // Face with soft shading towards the edge.
    p.ellipse(cx, cy, b, a, scaled(skin, 0.82), depthM, true);
    p.ellipse(cx, cy + 0.02 * a, 0.9 * b, 0.92 * a, scaled(skin, 0.92));
    p.ellipse(cx, cy + 0.04 * a, 0.72 * b, 0.76 * a, skin);
    // Fringe.
    p.ellipse(cx, cy - 0.8 * a, 0.98 * b, 0.34 * a, hair);
    // Brows.
    for (int s : {-1, 1}) {
        p.line(cx + s * 0.16 * b, cy - 0.34 * a, cx + s * 0.64 * b, cy - 0.38 * a, 0.07 * a, hair);
    }
    // Eye sockets, eyes.
    for (int s : {-1, 1}) {
        const double ex = cx + s * 0.38 * b, ey = cy - 0.16 * a;
        p.ellipse(ex, ey, 0.3 * b, 0.15 * a, scaled(skin, 0.72));
        p.ellipse(ex, ey, 0.21 * b, 0.085 * a, bgr(235, 232, 228));
        p.ellipse(ex, ey, 0.085 * a, 0.08 * a, bgr(70, 50, 40));
        p.ellipse(ex, ey, 0.038 * a, 0.038 * a, bgr(10, 10, 10));
        p.line(ex - 0.22 * b, ey - 0.05 * a, ex + 0.22 * b, ey - 0.06 * a, 0.022 * a, bgr(40, 30, 30));
    }
    // Nose: light bridge, shadow under the tip, nostrils.
    p.ellipse(cx, cy + 0.06 * a, 0.1 * b, 0.26 * a, scaled(skin, 1.08));
    p.ellipse(cx, cy + 0.31 * a, 0.18 * b, 0.06 * a, scaled(skin, 0.72));
    for (int s : {-1, 1})
        p.ellipse(cx + s * 0.08 * b, cy + 0.32 * a, 0.035 * a, 0.025 * a, scaled(skin, 0.45));
    // Mouth.
    p.ellipse(cx, cy + 0.58 * a, 0.34 * b, 0.08 * a, bgr(170, 70, 75));
    p.line(cx - 0.3 * b, cy + 0.58 * a, cx + 0.3 * b, cy + 0.58 * a, 0.018 * a, bgr(90, 30, 35));
}

const std::array<std::array<int, 3>, 24> kChart = {{
    {115, 82, 68}, {194, 150, 130}, {98, 122, 157}, {87, 108, 67}, {133, 128, 177}, {103, 189, 170},
    {214, 126, 44}, {80, 91, 166}, {193, 90, 99}, {94, 60, 108}, {157, 188, 64}, {224, 163, 46},
    {56, 61, 150}, {70, 148, 73}, {175, 54, 60}, {231, 199, 31}, {187, 86, 149}, {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85}, {52, 52, 52},
}};

std::vector<Face> outdoorFaces() { return {{-0.28, -0.1, 0.2, 0.155}, {0.42, -0.05, 0.18, 0.14}}; }
std::vector<Face> selfieFaces() { return {{0.0, -0.05, 0.5, 0.39}}; }

void drawOutdoorGround(Painter& p)
{
    p.verticalGradient(-3.5, 0.15, bgr(70, 130, 200), bgr(195, 215, 235), [](double) { return 65.0; });
    p.verticalGradient(0.15, 3.5, bgr(120, 110, 95), bgr(75, 68, 60),
                       [](double y) { return 1.6 / (y - 0.15 + 0.08); });
    // Fine speckle on the ground.
    {
        const int r0 = std::clamp(int((0.15 - p.y0) * p.ppw), 0, p.albedo.rows);
        // Each row from its own generator: the rows are drawn in parallel, the same every time.
        gpu::parallelRows(p.albedo.rows - r0, [&](int ya, int yb) {
            cv::Mat noise(1, p.albedo.cols, CV_8UC4);
            for (int y = r0 + ya; y < r0 + yb; ++y) {
                uint64_t seed = 0x9E3779B97F4A7C15ull * uint64_t(y + 1);
                seed ^= seed >> 29;
                cv::RNG rng(seed | 1);
                rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar(0, 0, 0, 0), cv::Scalar(18, 18, 18, 1));
                cv::Mat row = p.albedo.row(y);
                cv::add(row, noise, row);
            }
        });
    }
}

void drawOutdoorShapes(Painter& p)
{
    // Distant trees on the horizon.
    for (int i = 0; i < 14; ++i) {
        const double x = -3.0 + i * 0.45 + (i % 3) * 0.07;
        p.ellipse(x, 0.08, 0.22, 0.12 + 0.03 * (i % 4), bgr(50 + 5 * (i % 3), 85, 45), 30);
    }
    // Brick wall.
    p.rect(-2.8, -0.75, -0.75, 0.15, bgr(160, 80, 60), 9);
    for (int row = 0; row < 18; ++row) {
        const double y = -0.75 + row * 0.05;
        p.line(-2.8, y, -0.75, y, 0.006, bgr(205, 200, 190));
        const double off = (row % 2) ? 0.06 : 0.0;
        for (double x = -2.8 + off; x < -0.75; x += 0.12)
            p.line(x, y, x, y + 0.05, 0.006, bgr(205, 200, 190));
    }
    // Sign with text of several sizes.
    p.rect(1.5, -0.3, 1.55, 0.3, bgr(90, 90, 95), 7);
    p.rect(0.85, -0.82, 2.3, -0.28, bgr(20, 20, 20), 7);
    p.rect(0.87, -0.8, 2.28, -0.3, bgr(236, 234, 228));
    p.text("KIPLO FILM CAMERA", 0.92, -0.68, 0.075, bgr(20, 20, 25));
    p.text("ISO 100 200 400 800 1600", 0.92, -0.58, 0.045, bgr(150, 30, 30));
    p.text("The quick brown fox jumps 0123456789", 0.92, -0.5, 0.03, bgr(20, 20, 25));
    p.text("fine print: the lazy dog sleeps at 1/125s f/2.8", 0.92, -0.44, 0.02, bgr(20, 20, 25));
    p.text("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0.92, -0.39, 0.014, bgr(20, 20, 25));
    p.text("~ 35mm - 24 exp - process C-41 - keep cool and dry ~", 0.92, -0.34, 0.011, bgr(60, 60, 70));
    // Lamp post with a bright lamp.
    p.rect(0.78, -0.88, 0.8, 0.17, bgr(60, 60, 65), 7);
    p.ellipse(0.79, -0.9, 0.035, 0.035, bgr(255, 245, 220, 255), 7);
    // Colour chart.
    p.rect(-1.37, 0.28, -0.73, 0.72, bgr(25, 25, 25), 3.2);
    for (int i = 0; i < 24; ++i) {
        const double x = -1.36 + (i % 6) * 0.105, y = 0.29 + (i / 6) * 0.105;
        p.rect(x + 0.006, y + 0.006, x + 0.099, y + 0.099, bgr(kChart[size_t(i)][0], kChart[size_t(i)][1], kChart[size_t(i)][2]));
    }
    // Chrome ball with a specular highlight, and its shadow.
    p.ellipse(1.05, 0.57, 0.15, 0.03, bgr(40, 40, 40));
    for (int i = 0; i < 12; ++i) {
        const double t = i / 11.0;
        const int v = int(50 + 170 * t);
        p.ellipse(1.05 - 0.03 * t, 0.42 - 0.03 * t, 0.13 * (1 - 0.85 * t), 0.13 * (1 - 0.85 * t), bgr(v, v, v + 8), i == 0 ? 3.0 : -1);
    }
    p.ellipse(1.0, 0.37, 0.018, 0.018, bgr(255, 255, 255, 255));
    // People.
    const auto faces = outdoorFaces();
    p.ellipse(faces[0].cx, 0.62, 0.31, 0.47, bgr(40, 70, 140), 2.05, true);
    drawFace(p, faces[0], bgr(225, 186, 160), bgr(45, 35, 30), 2.0);
    p.ellipse(faces[1].cx, 0.64, 0.27, 0.43, bgr(200, 140, 60), 2.45, true);
    drawFace(p, faces[1], bgr(200, 150, 120), bgr(25, 20, 20), 2.4);
}

void drawSelfieGround(Painter& p)
{
    p.verticalGradient(-3.5, 3.5, bgr(205, 190, 170), bgr(150, 135, 120), [](double) { return 2.5; });
}

void drawSelfieShapes(Painter& p)
{
    // Window with bright sky.
    p.rect(0.75, -0.95, 1.35, -0.25, bgr(240, 240, 240), 2.5);
    p.rect(0.78, -0.92, 1.32, -0.28, bgr(200, 225, 250, 60), 2.5);
    p.line(1.05, -0.92, 1.05, -0.28, 0.02, bgr(240, 240, 240));
    // Poster with text.
    p.rect(-1.35, -0.85, -0.7, -0.05, bgr(20, 20, 20), 2.45);
    for (int i = 0; i < 6; ++i)
        p.rect(-1.32, -0.82 + i * 0.08, -0.73, -0.74 + i * 0.08, bgr(60 + 30 * i, 200 - 25 * i, 120 + 20 * (i % 2)));
    p.text("KIPLO", -1.3, -0.2, 0.1, bgr(250, 250, 250));
    p.text("summer roll 400", -1.3, -0.1, 0.035, bgr(250, 250, 250));
    // Cup with a specular highlight.
    p.rect(-1.1, 0.55, -0.85, 0.9, bgr(230, 230, 225), 0.9);
    p.ellipse(-1.05, 0.62, 0.015, 0.03, bgr(255, 255, 255, 255));
    // The person.
    const auto faces = selfieFaces();
    p.ellipse(0.0, 1.25, 0.8, 0.65, bgr(70, 120, 90), 0.55, true);
    drawFace(p, faces[0], bgr(228, 190, 165), bgr(40, 30, 25), 0.45);
}

struct Base {
    Dimensions made;
    uint64_t version = 0;
    double x0 = 0, y0 = 0, ppw = 1;
    cv::Mat albedo, depth, mask;
    gpu::PixelBuffer albedoMemory; // a still's scene: its colours in a render-pool block
};

struct Luts {
    // sRGB code (in sixteenths, so interpolated codes keep their fraction) to linear.
    std::array<float, 256 * 16 + 1> toLinear16{};
    std::array<uint32_t, 4096> toSrgb32{}; // words, for gathers
    cv::Mat noise; // 256 × 256 CV_32F, N(0, 1)
    Luts()
    {
        for (size_t i = 0; i < toLinear16.size(); ++i) {
            const double c = std::min(1.0, i / (255.0 * 16));
            toLinear16[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i < 4096; ++i) {
            const double l = i / 4095.0;
            const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            toSrgb32[size_t(i)] = uint32_t(std::clamp(std::lround(s * 255), 0L, 255L));
        }
        noise.create(256, 256, CV_32F);
        cv::RNG rng(42);
        rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    }
};

const Luts& luts()
{
    static const Luts l;
    return l;
}

// The part of the world an output frame shows.
struct View {
    double cx = 0, cy = 0; // world centre
    double scale = 1;      // world units per output pixel
};

struct Shading {
    float mul[3];   // per channel (B, G, R) for scene light
    float torch[3]; // per channel for the torch, times 1/depth²
    float noiseSigma = 0;
    int noiseX = 0, noiseY = 0;
};

Shading makeShading(const DeviceState& s, const float illum[3], float kref, uint32_t noiseSeed, bool noise)
{
    Shading sh{};
    const double gain = std::max(0.0, s.exposureGain());
    const float wb[3] = {s.gains.blueGain, s.gains.greenGain, s.gains.redGain};
    float torchIllum[3];
    whitebalance::illuminantRGB({5500, 0}, torchIllum);
    const float torchBgr[3] = {torchIllum[2], torchIllum[1], torchIllum[0]};
    const float illumBgr[3] = {illum[2], illum[1], illum[0]};
    const float torch = s.torchMode == TorchMode::on ? std::max(0.0f, s.torchLevel) : 0.0f;
    for (int c = 0; c < 3; ++c) {
        sh.mul[c] = float(gain * wb[c] * illumBgr[c] / kref);
        sh.torch[c] = float(gain * wb[c] * torchBgr[c] / kref * torch * kTorchStrength);
    }
    if (noise) {
        sh.noiseSigma = float(0.0025 * std::sqrt(std::max(25.0f, s.iso) / 100.0));
        sh.noiseX = int(noiseSeed * 73u % 256u);
        sh.noiseY = int(noiseSeed * 151u % 256u);
    }
    return sh;
}

// What the shading of one output row reads and writes.
struct ShadeRow {
    const uint32_t* r0; // the base rows above and below (B, G, R, emission code)
    const uint32_t* r1;
    float fy;
    const float* torch; // each column's torch factor (1/depth²), none when the torch is off
    const float* noise; // the row of the noise table, none without noise
    uint32_t* out;
};
// Each column's two base texels and its weight, the same for every row (padded to whole vectors).
struct ShadeColumns {
    const int32_t* x0;
    const int32_t* x1;
    const float* fx;
    int width;
};
struct ShadeTables {
    const float* toLinear16;
    const uint32_t* toSrgb;
    float emissionPerSixteenth;
};

} // namespace

#if defined(__x86_64__)
KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_16)
#define KIPLO_SCENE_NAMESPACE avx512
#define KIPLO_SCENE_LANES 16
#include "SceneRows.inc"
#undef KIPLO_SCENE_LANES
#undef KIPLO_SCENE_NAMESPACE
KIPLO_VECTOR_TARGET_END

KIPLO_VECTOR_TARGET_BEGIN(KIPLO_VECTOR_TARGET_8)
#define KIPLO_SCENE_NAMESPACE avx2
#define KIPLO_SCENE_LANES 8
#include "SceneRows.inc"
#undef KIPLO_SCENE_LANES
#undef KIPLO_SCENE_NAMESPACE
KIPLO_VECTOR_TARGET_END
#endif

#define KIPLO_SCENE_NAMESPACE portable
#define KIPLO_SCENE_LANES 4
#include "SceneRows.inc"
#undef KIPLO_SCENE_LANES
#undef KIPLO_SCENE_NAMESPACE

namespace {

std::atomic<int> shadingNarrowedTo{0};

using ShadeRowFn = void (*)(const ShadeRow&, const ShadeColumns&, const Shading&, const ShadeTables&);

ShadeRowFn shadeRowFn(int& lanes)
{
    lanes = SyntheticScene::shadingLanes();
#if defined(__x86_64__)
    switch (lanes) {
    case 16: return avx512::shadeRow;
    case 8: return avx2::shadeRow;
    default: break;
    }
#endif
    lanes = 4;
    return portable::shadeRow;
}

// Frames smaller than this are shaded on the calling thread: a preview's frame costs less than
// waking the pool.
constexpr int64_t kPooledPixels = 1 << 20;

// Renders the base through the view into a BGRA8 image.
void shade(const Base& base, const View& v, const Shading& sh, cv::Mat& out)
{
    const auto& L = luts();
    const int W = out.cols, H = out.rows;
    const int bw = base.albedo.cols, bh = base.albedo.rows;
    int lanes = 4;
    const ShadeRowFn shadeRow = shadeRowFn(lanes);
    const size_t padded = size_t((W + lanes - 1) / lanes * lanes);
    std::vector<int32_t> x0s(padded, 0), x1s(padded, 0);
    std::vector<float> fxs(padded, 0.0f);
    for (int x = 0; x < W; ++x) {
        const double wx = v.cx + (x + 0.5 - W * 0.5) * v.scale;
        const float bx = float((wx - base.x0) * base.ppw - 0.5);
        const int x0 = std::clamp(int(std::floor(bx)), 0, bw - 1);
        x0s[size_t(x)] = x0;
        x1s[size_t(x)] = std::min(x0 + 1, bw - 1);
        fxs[size_t(x)] = std::clamp(bx - float(x0), 0.0f, 1.0f);
    }
    const ShadeColumns columns{x0s.data(), x1s.data(), fxs.data(), W};
    const ShadeTables tables{L.toLinear16.data(), L.toSrgb32.data(), float(kEmissionScale / 16)};
    const bool torchOn = sh.torch[0] > 0 || sh.torch[1] > 0 || sh.torch[2] > 0;
    const auto rows = [&](int rowStart, int rowEnd) {
        std::vector<float> torch(torchOn ? padded : 0, 0.0f);
        for (int y = rowStart; y < rowEnd; ++y) {
            const double wy = v.cy + (y + 0.5 - H * 0.5) * v.scale;
            const float by = float((wy - base.y0) * base.ppw - 0.5);
            const int y0 = std::clamp(int(std::floor(by)), 0, bh - 1);
            const int y1 = std::min(y0 + 1, bh - 1);
            const float fy = std::clamp(by - float(y0), 0.0f, 1.0f);
            if (torchOn) {
                const uint16_t* dr = base.depth.ptr<uint16_t>(fy < 0.5f ? y0 : y1);
                for (int x = 0; x < W; ++x) {
                    const float dm = dr[fxs[size_t(x)] < 0.5f ? x0s[size_t(x)] : x1s[size_t(x)]] * 0.001f;
                    torch[size_t(x)] = 1.0f / (dm * dm + 0.01f);
                }
            }
            const ShadeRow row{base.albedo.ptr<uint32_t>(y0), base.albedo.ptr<uint32_t>(y1), fy,
                               torchOn ? torch.data() : nullptr,
                               sh.noiseSigma > 0 ? L.noise.ptr<float>((y + sh.noiseY) & 255) : nullptr,
                               out.ptr<uint32_t>(y)};
            shadeRow(row, columns, sh, tables);
        }
    };
    // The project's row pool rather than OpenCV's: OpenCV runs a second caller's rows serially
    // while its pool is busy (a preview's render of the same moment), which halves the frame rate.
    if (int64_t(W) * H >= kPooledPixels)
        gpu::parallelRows(H, rows);
    else
        rows(0, H);
}

} // namespace

struct SyntheticScene::Impl {
    SceneKind kind;
    double fieldScale;
    float illum[3];
    float kref;

    mutable std::mutex mutex;
    std::map<std::pair<int, int>, std::shared_ptr<const Base>> bases;
    // Reduced copies of the bases for frames drawn smaller than their format (a preview's), by
    // the base's size and quarter octaves below it.
    std::map<std::tuple<int, int, int>, std::shared_ptr<const Base>> levels;
    std::shared_ptr<const Base> lastBase;
    // A picture's scene at the size of its stills, kept: it is the same for every still of the
    // picture, and drawing it (the picture scaled past the sensor's size) costs more than the still.
    std::shared_ptr<const Base> pictureStill;
    cv::Mat picture; // BGRA8
    uint64_t pictureVersion = 0;
    FaceFinder faceFinder; // pictures: faces are found, not known
    uint32_t frameCounter = 0;
    // Each still has its own sensor noise, as a real one does: two shots never match byte for byte.
    uint32_t stillCounter = 0;

    // The scene drawn at `size`, kept for the frames that follow. A base with depth and the
    // person mask serves either kind of request; only those are read by focus.
    std::shared_ptr<const Base> baseFor(Dimensions size)
    {
        std::lock_guard lock(mutex);
        const auto key = std::make_pair(size.width, size.height);
        auto it = bases.find(key);
        if (it != bases.end() && it->second->version == pictureVersion && !it->second->depth.empty()) {
            lastBase = it->second;
            return it->second;
        }
        auto b = draw(size, true, kind == SceneKind::picture ? 1.0 : kMargin, false, picture, pictureVersion);
        if (bases.size() >= 3) {
            bases.clear();
            levels.clear();
        }
        bases[key] = b;
        lastBase = b;
        return b;
    }

    // The scene for a still of `size`: the frames' own when they are drawn at that size, else
    // drawn for this still alone and not kept (at 12 MP its colours are 48 MB, its depth and
    // mask 36 MB more). Stills do not sway, so it reaches no further than the picture; its
    // colours come from the render pool, where the look's output finds the same block again.
    // It is drawn outside the lock: the frames go on meanwhile.
    std::shared_ptr<const Base> stillBaseFor(Dimensions size, bool withDepth)
    {
        cv::Mat pic;
        uint64_t version = 0;
        const bool isPicture = kind == SceneKind::picture;
        {
            std::lock_guard lock(mutex);
            const auto it = bases.find(std::make_pair(size.width, size.height));
            if (it != bases.end() && it->second->version == pictureVersion && !it->second->depth.empty())
                return it->second;
            if (isPicture && pictureStill && pictureStill->made == size && pictureStill->version == pictureVersion
                && (!withDepth || !pictureStill->depth.empty()))
                return pictureStill;
            pic = picture; // a picture is replaced, never written over
            version = pictureVersion;
        }
        if (!isPicture)
            return draw(size, withDepth, 1.0, true, pic, version);
        // Kept, so not in a render-pool block (the looks' outputs take those).
        auto b = draw(size, withDepth, 1.0, false, pic, version);
        std::lock_guard lock(mutex);
        if (version == pictureVersion)
            pictureStill = b;
        return b;
    }

    // Draws the scene of `pic` (a picture scene's, of that version) at `size` reaching `margin`
    // times past it; without depth and the person mask when `withDepth` is false.
    std::shared_ptr<Base> draw(Dimensions size, bool withDepth, double margin, bool pooled, const cv::Mat& pic,
                               uint64_t version) const
    {
        auto b = std::make_shared<Base>();
        b->made = size;
        b->version = version;
        const bool isPicture = kind == SceneKind::picture;
        const int bw = std::max(2, int(std::lround(size.width * margin)));
        const int bh = std::max(2, int(std::lround(size.height * margin)));
        b->ppw = size.height / (2.0 * fieldScale);
        b->x0 = -bw / 2.0 / b->ppw;
        b->y0 = -bh / 2.0 / b->ppw;
        if (pooled)
            b->albedoMemory = gpu::PixelBuffer::uninitialized(bw, bh, gpu::PixelFormat::BGRA8); // drawn whole
        if (!b->albedoMemory.isNull())
            b->albedo = cv::Mat(bh, bw, CV_8UC4, b->albedoMemory.data(), b->albedoMemory.stride());
        else
            b->albedo.create(bh, bw, CV_8UC4);
        if (withDepth) {
            b->depth.create(bh, bw, CV_16U);
            b->mask = cv::Mat::zeros(bh, bw, CV_8U);
        }
        if (isPicture) {
            if (withDepth)
                b->depth.setTo(cv::Scalar(2000));
            if (pic.empty()) {
                b->albedo.setTo(cv::Scalar(0, 0, 0, 0));
            } else {
                // Cover-fit the picture, centred.
                const double s = std::max(double(bw) / pic.cols, double(bh) / pic.rows);
                cv::Mat scaledPic;
                cv::resize(pic, scaledPic, cv::Size(std::max(bw, int(std::ceil(pic.cols * s))),
                                                    std::max(bh, int(std::ceil(pic.rows * s)))),
                           0, 0, cv::INTER_AREA);
                const int ox = (scaledPic.cols - bw) / 2, oy = (scaledPic.rows - bh) / 2;
                const cv::Mat shown = scaledPic(cv::Rect(ox, oy, bw, bh));
                // Copied with alpha 0 (no emission), in one pass on every processor.
                gpu::parallelRows(bh, [&](int ya, int yb) {
                    for (int y = ya; y < yb; ++y) {
                        const uint8_t* in = shown.ptr<uint8_t>(y);
                        uint8_t* out = b->albedo.ptr<uint8_t>(y);
                        std::memcpy(out, in, size_t(bw) * 4);
                        for (int x = 0; x < bw; ++x)
                            out[size_t(x) * 4 + 3] = 0;
                    }
                });
            }
        } else {
            gpu::parallelRows(bh, [&](int ya, int yb) {
                b->albedo.rowRange(ya, yb).setTo(cv::Scalar(0, 0, 0, 0));
                if (withDepth)
                    b->depth.rowRange(ya, yb).setTo(cv::Scalar(65000));
            });
            Painter p{b->albedo, b->depth, b->mask, b->x0, b->y0, b->ppw};
            const bool outdoor = kind == SceneKind::outdoor;
            if (outdoor)
                drawOutdoorGround(p);
            else
                drawSelfieGround(p);
            // The shapes band by band in parallel, each band drawing what reaches into it.
            const int bands = std::min(bh, kShapeBands);
            gpu::parallelRows(bands, [&](int b0, int b1) {
                for (int i = b0; i < b1; ++i) {
                    const int ya = int(int64_t(bh) * i / bands), yb = int(int64_t(bh) * (i + 1) / bands);
                    cv::Mat albedo = b->albedo.rowRange(ya, yb);
                    cv::Mat depth = b->depth.empty() ? cv::Mat() : b->depth.rowRange(ya, yb);
                    cv::Mat mask = b->mask.empty() ? cv::Mat() : b->mask.rowRange(ya, yb);
                    Painter band{albedo, depth, mask, b->x0, b->y0, b->ppw, ya};
                    if (outdoor)
                        drawOutdoorShapes(band);
                    else
                        drawSelfieShapes(band);
                }
            });
        }
        return b;
    }

    // The base reduced to at least `density` of its resolution (0 < density <= 1): a quarter
    // octave at a time, so the bilinear shading from it never skips texels and stays what the
    // full-size picture reduced by area would show.
    std::shared_ptr<const Base> levelFor(const std::shared_ptr<const Base>& full, double density)
    {
        const int k = int(std::floor(-4 * std::log2(std::clamp(density, 1e-3, 1.0))));
        if (k <= 0)
            return full;
        std::lock_guard lock(mutex);
        const auto key = std::make_tuple(full->albedo.cols, full->albedo.rows, k);
        if (auto it = levels.find(key); it != levels.end() && it->second->version == full->version)
            return it->second;
        const double f = std::exp2(-k / 4.0);
        const cv::Size size(std::max(2, int(std::lround(full->albedo.cols * f))),
                            std::max(2, int(std::lround(full->albedo.rows * f))));
        auto b = std::make_shared<Base>();
        b->made = full->made;
        b->version = full->version;
        b->ppw = full->ppw * size.width / full->albedo.cols;
        b->x0 = full->x0;
        b->y0 = full->y0;
        cv::resize(full->albedo, b->albedo, size, 0, 0, cv::INTER_AREA);
        cv::resize(full->depth, b->depth, size, 0, 0, cv::INTER_NEAREST);
        cv::resize(full->mask, b->mask, size, 0, 0, cv::INTER_AREA);
        if (levels.size() >= 6)
            levels.clear();
        levels[key] = b;
        return b;
    }

    View viewFor(const DeviceState& s, Dimensions size, double seconds, bool sway) const
    {
        View v;
        const double zoom = std::max(1.0f, s.zoom);
        v.scale = 2.0 * fieldScale / zoom / size.height;
        if (sway && kind != SceneKind::picture) {
            v.cx = 0.015 * std::sin(2 * M_PI * seconds / 3.7) * fieldScale;
            v.cy = 0.01 * std::sin(2 * M_PI * seconds / 2.9) * fieldScale;
        }
        return v;
    }

    std::vector<Face> faces() const
    {
        switch (kind) {
        case SceneKind::outdoor: return outdoorFaces();
        case SceneKind::selfie: return selfieFaces();
        case SceneKind::picture: return {};
        }
        return {};
    }

    void drawGlint(cv::Mat& out, const View& v, double seconds) const
    {
        if (kind == SceneKind::picture)
            return;
        const double w = 2 * M_PI * seconds / 2.5;
        const double gx = kind == SceneKind::outdoor ? 1.05 + 0.07 * std::cos(w) : 1.05 + 0.2 * std::cos(w);
        const double gy = kind == SceneKind::outdoor ? 0.42 + 0.07 * std::sin(w) : -0.6 + 0.25 * std::sin(w);
        const double ox = (gx - v.cx) / v.scale + out.cols * 0.5, oy = (gy - v.cy) / v.scale + out.rows * 0.5;
        const double r = std::max(1.5, 0.012 / v.scale);
        if (ox < -r || oy < -r || ox > out.cols + r || oy > out.rows + r)
            return;
        cv::circle(out, cv::Point(int(ox * 16), int(oy * 16)), int(r * 16), cv::Scalar(255, 255, 255, 255), cv::FILLED,
                   cv::LINE_AA, 4);
    }

    gpu::PixelBuffer sampleDepth(const Base& base, const View& v, Dimensions outSize, Dimensions depthSize) const
    {
        gpu::PixelBuffer buf(depthSize.width, depthSize.height, gpu::PixelFormat::GrayF32);
        const double scale = v.scale * outSize.width / double(depthSize.width);
        for (int y = 0; y < depthSize.height; ++y) {
            const double wy = v.cy + (y + 0.5 - depthSize.height * 0.5) * scale;
            const int by = std::clamp(int((wy - base.y0) * base.ppw), 0, base.depth.rows - 1);
            const uint16_t* src = base.depth.ptr<uint16_t>(by);
            float* dst = reinterpret_cast<float*>(buf.row(y));
            for (int x = 0; x < depthSize.width; ++x) {
                const double wx = v.cx + (x + 0.5 - depthSize.width * 0.5) * scale;
                const int bx = std::clamp(int((wx - base.x0) * base.ppw), 0, base.depth.cols - 1);
                dst[x] = src[bx] * 0.001f;
            }
        }
        return buf;
    }

    gpu::PixelBuffer sampleMask(const Base& base, const View& v, Dimensions outSize, Dimensions maskSize) const
    {
        gpu::PixelBuffer buf(maskSize.width, maskSize.height, gpu::PixelFormat::Gray8);
        cv::Mat dst(maskSize.height, maskSize.width, CV_8U, buf.data(), buf.stride());
        const double scale = v.scale * outSize.width / double(maskSize.width);
        cv::Mat mapX(maskSize.height, maskSize.width, CV_32F), mapY(maskSize.height, maskSize.width, CV_32F);
        for (int y = 0; y < maskSize.height; ++y) {
            const double wy = v.cy + (y + 0.5 - maskSize.height * 0.5) * scale;
            for (int x = 0; x < maskSize.width; ++x) {
                const double wx = v.cx + (x + 0.5 - maskSize.width * 0.5) * scale;
                mapX.at<float>(y, x) = float((wx - base.x0) * base.ppw - 0.5);
                mapY.at<float>(y, x) = float((wy - base.y0) * base.ppw - 0.5);
            }
        }
        cv::remap(base.mask, dst, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        return buf;
    }

    std::vector<FaceObservation> faceObservations(const View& v, Dimensions size) const
    {
        std::vector<FaceObservation> out;
        const double vw = size.width * v.scale, vh = size.height * v.scale;
        const double left = v.cx - vw / 2, top = v.cy - vh / 2;
        int id = 1;
        for (const Face& f : faces()) {
            RectF r{(f.cx - f.b - left) / vw, (f.cy - f.a - top) / vh, 2 * f.b / vw, 2 * f.a / vh};
            const int faceID = id++;
            // Only faces whose centre is in view.
            const double mx = r.x + r.width / 2, my = r.y + r.height / 2;
            if (mx < 0 || my < 0 || mx > 1 || my > 1)
                continue;
            out.push_back({faceID, r, 0.0, 0.0});
        }
        return out;
    }
};

SyntheticScene::SyntheticScene(SceneKind kind, double fieldScale) : d_(std::make_unique<Impl>())
{
    d_->kind = kind;
    d_->fieldScale = fieldScale > 0 ? fieldScale : 1.0;
    whitebalance::illuminantRGB({kIlluminantTemperature, 0}, d_->illum);
    d_->kref = std::max({d_->illum[0], d_->illum[1], d_->illum[2]});
}

SyntheticScene::~SyntheticScene() = default;

void SyntheticScene::setPicture(const gpu::PixelBuffer& bgra)
{
    if (bgra.isNull() || bgra.format() != gpu::PixelFormat::BGRA8)
        return;
    cv::Mat src(bgra.height(), bgra.width(), CV_8UC4, const_cast<uint8_t*>(bgra.data()), bgra.stride());
    cv::Mat copy = src.clone(); // a fresh picture: a still drawn meanwhile keeps the one it took
    std::lock_guard lock(d_->mutex);
    d_->picture = std::move(copy);
    ++d_->pictureVersion;
    d_->pictureStill.reset();
}

bool SyntheticScene::hasContent() const
{
    std::lock_guard lock(d_->mutex);
    return d_->kind != SceneKind::picture || !d_->picture.empty();
}

std::optional<uint64_t> SyntheticScene::stillPictureVersion() const
{
    std::lock_guard lock(d_->mutex);
    if (d_->kind != SceneKind::picture || d_->picture.empty())
        return std::nullopt;
    return d_->pictureVersion;
}

WhiteBalanceGains SyntheticScene::neutralGains() const
{
    return whitebalance::gainsForTemperatureAndTint({kIlluminantTemperature, 0});
}

float SyntheticScene::lensPositionForDistance(double metres)
{
    if (!(metres > 0))
        return 1.0f;
    return float(std::clamp(std::log(metres / 0.1) / std::log(100.0), 0.0, 1.0));
}

float SyntheticScene::lensPositionAt(PointF poi, const DeviceState& state) const
{
    std::shared_ptr<const Base> base;
    {
        std::lock_guard lock(d_->mutex);
        base = d_->lastBase;
    }
    if (!base)
        return 0.5f;
    const View v = d_->viewFor(state, base->made, 0, false);
    const double wx = v.cx + (poi.x - 0.5) * base->made.width * v.scale;
    const double wy = v.cy + (poi.y - 0.5) * base->made.height * v.scale;
    const int bx = std::clamp(int((wx - base->x0) * base->ppw), 0, base->depth.cols - 1);
    const int by = std::clamp(int((wy - base->y0) * base->ppw), 0, base->depth.rows - 1);
    return lensPositionForDistance(base->depth.at<uint16_t>(by, bx) * 0.001);
}

void SyntheticScene::renderFrame(const DeviceState& state, Dimensions size, double seconds, bool wantDepth,
                                 bool wantFaces, FrameBundle& out, Dimensions shown)
{
    if (shown.isEmpty() || shown.width > size.width || shown.height > size.height)
        shown = size;
    auto base = d_->baseFor(size);
    const View v = d_->viewFor(state, shown, seconds, true);
    const double reduction = double(shown.height) / size.height;
    const auto level = shown == size ? base : d_->levelFor(base, std::max(1.0f, state.zoom) * reduction);
    uint32_t seed;
    {
        std::lock_guard lock(d_->mutex);
        seed = ++d_->frameCounter;
    }
    Shading sh = makeShading(state, d_->illum, d_->kref, seed, true);
    // A reduced frame shows the sensor's grain averaged as the full picture reduced would.
    sh.noiseSigma *= float(reduction);
    if (out.image.isNull() || out.image.width() != shown.width || out.image.height() != shown.height)
        out.image = gpu::PixelBuffer::uninitialized(shown.width, shown.height, gpu::PixelFormat::BGRA8); // shaded whole
    cv::Mat img(shown.height, shown.width, CV_8UC4, out.image.data(), out.image.stride());
    shade(*level, v, sh, img);
    d_->drawGlint(img, v, seconds);
    if (wantDepth) {
        const int dw = std::min(320, size.width);
        const int dh = std::max(1, int(std::lround(double(dw) * size.height / size.width)));
        out.depth = d_->sampleDepth(*base, v, shown, {dw, dh});
    }
    if (wantFaces) {
        out.faces = d_->kind == SceneKind::picture ? d_->faceFinder.find(out.image) : d_->faceObservations(v, shown);
        out.hasFaces = true;
    }
}

StillImage SyntheticScene::renderStill(const DeviceState& state, Dimensions size, bool wantDepth, bool wantMatte)
{
    StillImage still;
    const View v = d_->viewFor(state, size, 0, false);
    uint32_t seed;
    {
        std::lock_guard lock(d_->mutex);
        seed = 7 + 7919 * ++d_->stillCounter;
    }
    const Shading sh = makeShading(state, d_->illum, d_->kref, seed, true);
    const bool torchOn = sh.torch[0] > 0 || sh.torch[1] > 0 || sh.torch[2] > 0;
    auto base = d_->stillBaseFor(size, wantDepth || wantMatte || torchOn);
    still.image = gpu::PixelBuffer::uninitialized(size.width, size.height, gpu::PixelFormat::BGRA8); // shaded whole
    cv::Mat img(size.height, size.width, CV_8UC4, still.image.data(), still.image.stride());
    shade(*base, v, sh, img);
    if (wantDepth) {
        const int dw = std::min(768, size.width);
        const int dh = std::max(1, int(std::lround(double(dw) * size.height / size.width)));
        still.depth = d_->sampleDepth(*base, v, size, {dw, dh});
    }
    if (wantMatte) {
        const Dimensions m{std::max(1, size.width / 2), std::max(1, size.height / 2)};
        still.matte = d_->sampleMask(*base, v, size, m);
    }
    return still;
}

int SyntheticScene::shadingLanes(int narrowTo)
{
    if (narrowTo >= 0)
        shadingNarrowedTo = narrowTo;
    const int widest = gpu::widestVectorLanes();
    const int narrowed = shadingNarrowedTo.load();
    return narrowed ? std::min(widest, narrowed) : widest;
}

WhiteBalanceGains SyntheticScene::neutralGainsAt(double seconds) const
{
    constexpr double kAmplitude = 0.002, kPeriod = 4.0;
    const double w = kAmplitude * std::sin(2 * M_PI * seconds / kPeriod);
    WhiteBalanceGains g = neutralGains();
    g.redGain = float(g.redGain * (1 + w));
    g.blueGain = float(g.blueGain * (1 - w));
    return g;
}

float SyntheticScene::meteringWaver(double seconds)
{
    // A few hundredths of a stop, once round every three seconds.
    constexpr double kAmplitude = 0.02, kPeriod = 3.0;
    return float(kAmplitude * std::sin(2 * M_PI * seconds / kPeriod));
}

} // namespace kiplo::media::detail
