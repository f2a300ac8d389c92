// The lens kernels against their stated formulas: where each distortion reads, the tilt-shift
// band, the neutral-density gain, the glow and bloom spread, the swirl, the star arms and the
// bright-spot scan.

#include "kernels_test_support.h"

#include "gpu/Device.h"
#include "gpu/Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kiplo::gpu;
using namespace kiplo::testing;

namespace {

float smooth(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Red = x / w, green = y / h at pixel centres: a bilinear read at (X, Y) gives X / w, Y / h.
Image coordinateImage(int w, int h)
{
    return makeImage(w, h, [w, h](int x, int y) {
        return Rgba4{(float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h), (float(x) + 0.5f) / float(w), 1};
    });
}

Pixels run(const char* kernel, const Image& input, const Params& params)
{
    return render(Kernel::named(kernel).apply(input, params, PixelFormat::RGBA32F));
}

TEST(LensDistortionKernels, EachReadsWhereItsMapSays)
{
    const int w = 201, h = 151;
    const float cx = w / 2.0f, cy = h / 2.0f, half = 0.5f * std::hypot(float(w), float(h));
    const Image coords = coordinateImage(w, h);
    struct Case {
        const char* kernel;
        float radius;
        // Scale of the read offset for red, green and blue at |q|² = d2; gain.
        std::function<void(float d2, float& red, float& green, float& blue, float& gain)> map;
    };
    const Case cases[] = {
        {"Lens_Barrel", 0.8f,
         [](float d2, float& r, float& g, float& b, float&) {
             r = 1 - 0.3f * 0.8f * 1.1f * (1 - d2);
             g = 1 - 0.3f * 0.8f * (1 - d2);
             b = 1 - 0.3f * 0.8f * 0.9f * (1 - d2);
         }},
        {"Lens_Fisheye", 0.6f,
         [](float d2, float& r, float& g, float& b, float& gain) {
             const float phi = 0.75f, d = std::sqrt(d2);
             r = g = b = std::tan(d * phi) / (d * std::tan(phi));
             gain = 1 - 0.3f * 0.6f * smooth(0.75f, 1, d);
         }},
        // The field angle stops at 1.5 radians.
        {"Lens_Fisheye", 2.0f,
         [](float d2, float& r, float& g, float& b, float& gain) {
             const float phi = 1.5f, d = std::sqrt(d2);
             r = g = b = std::tan(d * phi) / (d * std::tan(phi));
             gain = 1 - 0.3f * smooth(0.75f, 1, d);
         }},
        {"Lens_Reverse", 0.9f,
         [=](float d2, float& r, float& g, float& b, float&) {
             const float k = 0.35f * 0.9f, shortest = float(h) / std::hypot(float(w), float(h));
             r = g = b = (1 + k * (1 - d2)) / (1 + k * (1 - shortest * shortest));
         }},
    };
    const std::pair<int, int> probes[] = {{130, 90}, {40, 30}, {170, 120}, {100, 20}, {15, 75}, {5, 5}, {195, 145}};
    for (const auto& c : cases) {
        const Pixels out = run(c.kernel, coords, {{"radius", c.radius}});
        ASSERT_EQ(out.width, w) << c.kernel;
        for (auto [x, y] : probes) {
            const float qx = (x + 0.5f - cx) / half, qy = (y + 0.5f - cy) / half;
            float red = 1, green = 1, blue = 1, gain = 1;
            c.map(qx * qx + qy * qy, red, green, blue, gain);
            const float readRedX = std::clamp(cx + qx * half * red, 0.5f, w - 0.5f);
            const float readGreenY = std::clamp(cy + qy * half * green, 0.5f, h - 0.5f);
            const float readBlueX = std::clamp(cx + qx * half * blue, 0.5f, w - 0.5f);
            EXPECT_NEAR(out(x, y, 0), gain * readRedX / w, 2e-4f) << c.kernel << " " << c.radius << " " << x << "," << y;
            EXPECT_NEAR(out(x, y, 1), gain * readGreenY / h, 2e-4f) << c.kernel << " " << c.radius << " " << x << "," << y;
            EXPECT_NEAR(out(x, y, 2), gain * readBlueX / w, 2e-4f) << c.kernel << " " << c.radius << " " << x << "," << y;
        }
    }
}

TEST(LensTiltShiftKernel, TheBandNarrowsAsTheRadiusGrows)
{
    const int w = 8, h = 200;
    const Image black = flatImage(w, h, {0, 0, 0, 1}), white = flatImage(w, h, {1, 1, 1, 1});
    for (float radius : {0.05f, 0.5f, 1.0f, 3.0f}) {
        const Pixels out = render(Kernel::named("Lens_TiltShift").apply({black, white}, {{"radius", radius}}, PixelFormat::RGBA32F));
        const float band = 0.04f + 0.2f * (1 - std::min(radius, 1.0f));
        for (int y = 0; y < h; y += 7) {
            const float v = (y + 0.5f) / h;
            EXPECT_NEAR(out(3, y, 1), smooth(band, band + 0.22f, std::abs(v - 0.5f)), 1e-5f) << radius << " " << y;
        }
    }
}

TEST(LensNeutralDensityKernel, DarkensByStopsAndDeepensColour)
{
    const Rgba4 c{0.8f, 0.4f, 0.2f, 1};
    const float l = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
    for (auto [s, n] : {std::pair{0.5f, 2.0f}, {1.0f, 2.0f}, {0.25f, 3.0f}}) {
        const Pixels out = run("ndfilter_enhanced", flatImage(2, 2, c), {{"uniforms", Bytes::of(std::vector<float>{s, n})}});
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out(0, 0, k), std::exp2(-n * s) * (l + (1 + 0.15f * s) * (c[size_t(k)] - l)), 1e-3f) << s << " " << k;
    }
    // Too short a block, or values that are not finite, fail the run.
    EXPECT_TRUE(run("ndfilter_enhanced", flatImage(2, 2, c), {{"uniforms", Bytes::of(std::vector<float>{0.5f})}}).empty());
    EXPECT_TRUE(run("ndfilter_enhanced", flatImage(2, 2, c), {{"uniforms", Bytes::of(std::vector<float>{NAN, 2})}}).empty());
}

TEST(LensGlowKernels, UniformColoursGainByTheirBrightPart)
{
    // On a flat picture the blurred bright part is the bright part itself.
    for (float v : {0.3f, 0.6f, 0.75f, 0.95f}) {
        const Rgba4 c{v, v, v, 1};
        const Pixels glow = run("Lens_Glow", flatImage(40, 30, c), {{"radius", 0.4f}});
        EXPECT_NEAR(glow(20, 15, 0), v + 1.5f * 0.4f * v * smooth(0.45f, 0.9f, v) * (1 - v), 1e-4f) << v;
        const Pixels bloom = run("Lens_Bloom", flatImage(40, 30, c), {{"threshold", 0.5f}, {"intensity", 0.3f}, {"blurSize", 10.0f}});
        EXPECT_NEAR(bloom(20, 15, 0), v + 0.3f * v * smooth(0.5f, 0.65f, v), 1e-4f) << v;
    }
}

TEST(LensKernels, CalledWithoutTheirSettingsTheyLeaveThePictureAsItIs)
{
    const Image picture = makeImage(30, 20, [](int x, int y) { return Rgba4{0.9f, x / 30.0f, y / 20.0f, 1}; });
    const Pixels in = render(picture);
    for (const char* kernel : {"Lens_Glow", "Lens_Bloom", "Lens_Screw"})
        EXPECT_EQ(run(kernel, picture, {}).maxDifference(in), 0.0f) << kernel;
}

TEST(LensGlowKernels, ChannelsWithoutLightAddNone)
{
    // A channel at or below zero brings no light to the glow or the bloom: a yellow's blue stays
    // black, and a negative channel (a float picture out of range) stays as it was rather than
    // darkening its neighbours' glow.
    for (const Rgba4 c : {Rgba4{1.0f, 0.9f, 0.0f, 1}, Rgba4{1.0f, 0.95f, -0.2f, 1}, Rgba4{0.05f, 0.98f, 0.9f, 1}}) {
        const float l = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
        const Pixels glow = run("Lens_Glow", flatImage(40, 30, c), {{"radius", 0.4f}});
        const Pixels bloom = run("Lens_Bloom", flatImage(40, 30, c), {{"threshold", 0.5f}, {"intensity", 0.3f}, {"blurSize", 10.0f}});
        for (int k = 0; k < 3; ++k) {
            const float v = c[size_t(k)], lit = std::max(0.0f, v);
            EXPECT_NEAR(glow(20, 15, k), v + 1.5f * 0.4f * lit * smooth(0.45f, 0.9f, l) * std::max(0.0f, 1 - v), 1e-4f)
                << c[2] << " " << k;
            EXPECT_NEAR(bloom(20, 15, k), v + 0.3f * lit * smooth(0.5f, 0.65f, l), 1e-4f) << c[2] << " " << k;
        }
    }
}

TEST(LensGlowKernels, TheGlowSpreadsWithItsStatedSigma)
{
    // A bright left half over a black right half: at distance d past the edge the glow is
    // gain × Φ(−d / σ).
    const int w = 1000, h = 40;
    const Image edge = makeImage(w, h, [](int x, int) {
        const float v = x < 500 ? 1.0f : 0.0f;
        return Rgba4{v, v, v, 1};
    });
    auto tail = [](float d, float sigma) { return 0.5f * std::erfc(d / (sigma * std::sqrt(2.0f))); };
    {
        const float radius = 0.5f, sigma = (0.012f + 0.02f * radius) * w;
        const Pixels out = run("Lens_Glow", edge, {{"radius", radius}});
        for (float d : {0.5f * sigma, sigma, 2 * sigma})
            EXPECT_NEAR(out(500 + int(d), 20, 1), 1.5f * radius * tail(d + 0.5f, sigma), 0.02f) << d;
    }
    {
        const float blurSize = 20, sigma = 0.5f * blurSize * w / 1080.0f;
        const Pixels out = run("Lens_Bloom", edge, {{"threshold", 0.3f}, {"intensity", 0.5f}, {"blurSize", blurSize}});
        for (float d : {0.5f * sigma, sigma, 2 * sigma})
            EXPECT_NEAR(out(500 + int(d), 20, 1), 0.5f * tail(d + 0.5f, sigma), 0.02f) << d;
    }
}

TEST(LensScrewKernel, PixelsAverageAlongATurnedArcOutsideTheSharpCentre)
{
    const int w = 400, h = 300;
    const float cx = w / 2.0f, cy = h / 2.0f, half = 0.5f * std::hypot(float(w), float(h));
    const Image coords = coordinateImage(w, h);
    const float radius = 0.1f, amount = 8.0f;
    const Pixels out = run("Lens_Screw", coords, {{"radius", radius}, {"blurAmount", amount}});
    const Pixels in = render(coords);
    const std::pair<int, int> probes[] = {{320, 150}, {200, 60}, {120, 220}, {260, 170}, {215, 155}, {200, 150}};
    for (auto [x, y] : probes) {
        const float vx = x + 0.5f - cx, vy = y + 0.5f - cy;
        const float r = std::hypot(vx, vy);
        const float wgt = smooth(radius, radius + 0.35f, r / half);
        const float span = 0.025f * amount * wgt, twist = 0.012f * amount * wgt;
        // The mean of the arc: the position turned by the twist, pulled in by sin(s/2) / (s/2).
        const float pull = span > 0 ? std::sin(span / 2) / (span / 2) : 1.0f;
        const float meanX = cx + pull * (vx * std::cos(twist) - vy * std::sin(twist));
        const float meanY = cy + pull * (vx * std::sin(twist) + vy * std::cos(twist));
        EXPECT_NEAR(out(x, y, 0), in(x, y, 0) + (meanX / w - in(x, y, 0)) * wgt, 3e-4f) << x << "," << y;
        EXPECT_NEAR(out(x, y, 1), in(x, y, 1) + (meanY / h - in(x, y, 1)) * wgt, 3e-4f) << x << "," << y;
    }
}

TEST(LensScrewKernel, EachPixelIsTheMeanOfItsArcMixedByTheWeightAtItsCentre)
{
    // A picture small enough to be swirled at full size, holding each pixel centre's position in
    // pixels. Pixel (x, y) stands for its centre v = (x + ½, y + ½) − the picture's centre: its arc
    // is n points around the centre spanning s = 0.025 a w(|v|), centred at the turn 0.012 a w(|v|),
    // whose mean is v turned and pulled in by sin(s/2) / (n sin(s/2n)); the sharp pixel and that
    // mean mix by w(|v|). Probes stay inside the inscribed circle, where every read is in the picture.
    const int w = 64, h = 48;
    const float cx = w / 2.0f, cy = h / 2.0f, half = 0.5f * std::hypot(float(w), float(h));
    const float radius = 0.1f, amount = 40.0f;
    const Image positions = makeImage(w, h, [](int x, int y) { return Rgba4{x + 0.5f, y + 0.5f, 0, 1}; });
    const Pixels out = run("Lens_Screw", positions, {{"radius", radius}, {"blurAmount", amount}});
    int probed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float vx = x + 0.5f - cx, vy = y + 0.5f - cy, r = std::hypot(vx, vy);
            if (r > std::min(cx, cy) - 2)
                continue;
            ++probed;
            const float wgt = smooth(radius, radius + 0.35f, r / half);
            const float span = 0.025f * amount * wgt, twist = 0.012f * amount * wgt;
            const int n = std::clamp(int(span * r) + 1, 1, 48);
            const float pull = span > 0 ? std::sin(span / 2) / (float(n) * std::sin(span / (2 * float(n)))) : 1.0f;
            const float meanX = cx + pull * (vx * std::cos(twist) - vy * std::sin(twist));
            const float meanY = cy + pull * (vx * std::sin(twist) + vy * std::cos(twist));
            EXPECT_NEAR(out(x, y, 0), x + 0.5f + (meanX - (x + 0.5f)) * wgt, 0.01f) << x << "," << y;
            EXPECT_NEAR(out(x, y, 1), y + 0.5f + (meanY - (y + 0.5f)) * wgt, 0.01f) << x << "," << y;
        }
    EXPECT_GT(probed, 1000);
}

TEST(LensScrewKernel, TheSwirlIsWorkedOutOnACopyAboutSixHundredPixelsLong)
{
    // Columns lit one in every k, k the reduction that brings the picture's longer side to about
    // 600 pixels: each k × k block of the reduced copy holds exactly one lit column, so where the
    // swirl has taken over (beside the centre, past 0.35 of the half diagonal) the picture is an
    // even 1 / k. 1490 and 1510 pixels lie either side of 2.5 × 600, where the reduction turns
    // from 2 to 3: a reference of 597 or 605 pixels instead of 600 moves one of them across.
    for (auto [w, k] : {std::pair{1200, 2}, {1490, 2}, {1510, 3}, {1800, 3}}) {
        const int h = w / 4;
        const Image columns = makeImage(w, h, [k = k](int x, int) {
            const float v = x % k == 0 ? 1.0f : 0.0f;
            return Rgba4{v, v, v, 1};
        });
        const Pixels out = run("Lens_Screw", columns, {{"radius", 0.0f}, {"blurAmount", 8.0f}});
        const float half = 0.5f * std::hypot(float(w), float(h));
        float worst = 0;
        for (int x = 0; x < w / 2 - int(0.4f * half); ++x)
            worst = std::max(worst, std::abs(out(x, h / 2, 1) - 1.0f / float(k)));
        EXPECT_LT(worst, 0.01f) << w;
    }
}

TEST(LensScrewKernel, TheArcSpanSoftensAngularStripesBySinc)
{
    // Stripes 0.5 + 0.4 cos(m θ) around the centre; an arc of span s keeps the fraction
    // sin(m s / 2) / (m s / 2) of their swing.
    const int w = 400, h = 300, m = 16;
    const Image stripes = makeImage(w, h, [&](int x, int y) {
        const float v = 0.5f + 0.4f * std::cos(m * std::atan2(y + 0.5f - h / 2.0f, x + 0.5f - w / 2.0f));
        return Rgba4{v, v, v, 1};
    });
    for (float amount : {4.0f, 8.0f}) {
        const Pixels out = run("Lens_Screw", stripes, {{"radius", 0.03f}, {"blurAmount", amount}});
        const float r = 120, span = 0.025f * amount; // w = 1 this far out
        float lo = 1, hi = 0;
        for (int k = 0; k < 720; ++k) {
            const float a = float(k) * 3.14159265f / 360;
            const float v = out(int(w / 2.0f + r * std::cos(a)), int(h / 2.0f + r * std::sin(a)), 1);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const float x = m * span / 2;
        EXPECT_NEAR((hi - lo) / 2, 0.4f * std::sin(x) / x, 0.02f) << amount;
    }
}

// --- stars ------------------------------------------------------------------------------------

Bytes spotsOf(std::initializer_list<std::array<float, 3>> spots)
{
    std::vector<float> v;
    for (const auto& s : spots)
        v.insert(v.end(), {s[0], s[1], s[2], 0});
    return Bytes::of(v);
}

TEST(LensCrossKernel, ArmsFallAlongTheirLengthAndAcrossTheirWidth)
{
    const int w = 1000, h = 400;
    const Image black = flatImage(w, h, {0, 0, 0, 1});
    const float size = 6, b = 0.8f;
    // The spot on a pixel centre; on black the star is 70 % white.
    const Params params = {{"brightSpots", spotsOf({{300.5f / w, 200.5f / h, b}})}, {"starSize", size}, {"brightSpotsCount", int64_t(1)}};
    const Pixels out = run("Lens_Cross", black, params);
    const float length = 0.015f * size * w * (0.4f + 0.6f * b), width = std::max(0.6f, 0.006f * length);
    for (float d : {0.2f, 0.5f, 0.8f, 1.1f}) {
        const int dx = int(d * length);
        const float along = std::pow(std::max(0.0f, 1 - float(dx) / length), 2.0f);
        EXPECT_NEAR(out(300 + dx, 200, 1), 0.7f * b * along, 2e-3f) << d;
        EXPECT_NEAR(out(300, 200 - dx, 1), 0.7f * b * along, 2e-3f) << d;
    }
    const int dx = int(0.3f * length);
    const float along = std::pow(1 - float(dx) / length, 2.0f);
    EXPECT_NEAR(out(300 + dx, 201, 1), 0.7f * b * along * std::exp(-1 / (2 * width * width)), 2e-3f);
    // Off the arms nothing is lit.
    EXPECT_EQ(out(300 + dx, 200 + dx, 1), 0.0f);
    // No spots, or more counted than the bytes hold: only what the bytes hold is drawn.
    const Pixels none = run("Lens_Cross", black, {{"brightSpots", Bytes{}}, {"starSize", size}, {"brightSpotsCount", int64_t(5)}});
    EXPECT_EQ(none(300, 200, 1), 0.0f);
    EXPECT_TRUE(run("Lens_Cross", black, {{"brightSpots", Bytes{}}, {"starSize", NAN}, {"brightSpotsCount", int64_t(0)}}).empty());
}

// The light of one star at offset (dx, dy) from its centre, as the kernel states it.
float starLight(float dx, float dy, float length, float width, float core)
{
    auto arm = [&](float along, float across) {
        if (std::abs(across) >= 4 * width || std::abs(along) >= length)
            return 0.0f;
        const float t = 1 - std::abs(along) / length;
        return t * t * std::exp(-across * across / (2 * width * width));
    };
    float l = arm(dx, dy) + arm(dy, dx);
    if (std::abs(dx) < 3 * core && std::abs(dy) < 3 * core)
        l += std::exp(-(dx * dx + dy * dy) / (2 * core * core));
    return l;
}

TEST(LensCrossKernel, CoreArmsTintAndScreenFollowTheFormula)
{
    const int w = 1000, h = 500;
    const Rgba4 ground{0.2f, 0.1f, 0.0f, 1};
    const Image picture = flatImage(w, h, ground);
    const float size = 11;
    for (float b : {0.6f, 1.0f, 1.7f}) {
        const Params params = {{"brightSpots", spotsOf({{500.5f / w, 250.5f / h, b}})}, {"starSize", size}, {"brightSpotsCount", int64_t(1)}};
        const Pixels out = run("Lens_Cross", picture, params);
        const float bb = std::min(b, 1.0f); // brightness is held to 0…1
        const float length = 0.015f * size * w * (0.4f + 0.6f * bb), width = std::max(0.6f, 0.006f * length);
        const float core = 0.04f * length;
        const float tint[3] = {0.7f + 0.3f * 1.0f, 0.7f + 0.3f * 0.5f, 0.7f};
        for (auto [dx, dy] : {std::pair{0, 0}, {3, 3}, {1, 2}, {6, 0}, {0, 40}, {2, 1}, {70, 1}}) {
            const float light = bb * starLight(float(dx), float(dy), length, width, core);
            for (int c = 0; c < 3; ++c) {
                const float expected = 1 - (1 - ground[size_t(c)]) * (1 - std::min(1.0f, light * tint[c]));
                EXPECT_NEAR(out(500 + dx, 250 + dy, c), expected, 2e-3f) << b << " " << dx << "," << dy << " " << c;
            }
        }
    }
}

// --- bright spots -----------------------------------------------------------------------------

struct Scan {
    uint32_t total = 0;
    std::vector<std::array<float, 3>> spots;
};

Scan scan(const PixelBuffer& picture, float threshold, uint32_t capacity)
{
    auto pipeline = Device::shared().pipeline("Lens_BrightSpot");
    EXPECT_NE(pipeline, nullptr);
    RawBindings b;
    b.textures = {Texture::wrap(picture)};
    const uint32_t zero = 0;
    b.buffers = {DeviceBuffer(size_t(capacity) * 16), DeviceBuffer::of(&threshold, 4), DeviceBuffer::of(&zero, 4),
                 DeviceBuffer::of(&capacity, 4)};
    Scan s;
    if (!pipeline || !pipeline->dispatch(b, (picture.width() + 15) / 16 * 16, (picture.height() + 15) / 16 * 16))
        return s;
    std::memcpy(&s.total, b.buffers[2].data(), 4);
    for (uint32_t i = 0; i < std::min(capacity, s.total); ++i) {
        float v[4];
        std::memcpy(v, b.buffers[0].data() + i * 16, 16);
        s.spots.push_back({v[0], v[1], v[2]});
    }
    return s;
}

// A grey BGRA picture with single bright pixels of the given 8-bit values.
PixelBuffer pictureWith(int w, int h, const std::vector<std::tuple<int, int, uint8_t>>& points)
{
    PixelBuffer p(w, h, PixelFormat::BGRA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.row(y) + size_t(x) * 4;
            px[0] = px[1] = px[2] = 40;
            px[3] = 255;
        }
    for (auto [x, y, v] : points) {
        uint8_t* px = p.row(y) + size_t(x) * 4;
        px[0] = px[1] = px[2] = v;
    }
    return p;
}

TEST(LensBrightSpotKernel, FindsLocalPeaksAboveTheThresholdInReadingOrder)
{
    // Peaks three pixels apart are two spots; two pixels apart only the brighter one counts,
    // and of two equal ones the first in reading order.
    const PixelBuffer p = pictureWith(70, 40, {{10, 5, 255}, {13, 5, 250}, {30, 5, 240}, {32, 5, 250}, {50, 20, 250},
                                               {52, 21, 250}, {5, 30, 200}, {60, 35, 251}});
    const Scan s = scan(p, 0.9f, 20);
    ASSERT_EQ(s.total, 5u);
    const std::vector<std::array<float, 3>> expected = {{10.5f / 70, 5.5f / 40, 1.0f},
                                                        {13.5f / 70, 5.5f / 40, 250 / 255.0f},
                                                        {32.5f / 70, 5.5f / 40, 250 / 255.0f},
                                                        {50.5f / 70, 20.5f / 40, 250 / 255.0f},
                                                        {60.5f / 70, 35.5f / 40, 251 / 255.0f}};
    ASSERT_EQ(s.spots.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s.spots[i][size_t(k)], expected[i][size_t(k)], 1e-5f) << i << " " << k;

    // The threshold moves the cut; the counter goes on past the capacity.
    EXPECT_EQ(scan(p, 250.5f / 255.0f, 20).total, 2u);
    const Scan two = scan(p, 0.9f, 2);
    EXPECT_EQ(two.total, 5u);
    ASSERT_EQ(two.spots.size(), 2u);
    EXPECT_NEAR(two.spots[1][0], 13.5f / 70, 1e-5f);
}

TEST(LensBrightSpotKernel, ReadsLumaFromEachTextureFormat)
{
    // One pure red pixel: luma 0.2125, whichever the channel order.
    for (PixelFormat f : {PixelFormat::BGRA8, PixelFormat::RGBA8, PixelFormat::RGBA32F}) {
        PixelBuffer p(20, 20, f);
        if (f == PixelFormat::RGBA32F) {
            reinterpret_cast<float*>(p.row(7))[9 * 4 + 0] = 1.0f;
        } else {
            p.row(7)[9 * 4 + (f == PixelFormat::BGRA8 ? 2 : 0)] = 255;
        }
        const Scan found = scan(p, 0.2f, 4);
        ASSERT_EQ(found.total, 1u) << int(f);
        EXPECT_NEAR(found.spots[0][2], 0.2125f, 1e-5f) << int(f);
        EXPECT_EQ(scan(p, 0.22f, 4).total, 0u) << int(f);
    }
}

TEST(LensBrightSpotKernel, RejectsBindingsThatDoNotFit)
{
    auto pipeline = Device::shared().pipeline("Lens_BrightSpot");
    ASSERT_NE(pipeline, nullptr);
    PixelBuffer p = pictureWith(16, 16, {{8, 8, 255}});
    const float t = 0.5f;
    const uint32_t zero = 0, capacity = 4;
    RawBindings small;
    small.textures = {Texture::wrap(p)};
    small.buffers = {DeviceBuffer(16), DeviceBuffer::of(&t, 4), DeviceBuffer::of(&zero, 4), DeviceBuffer::of(&capacity, 4)};
    EXPECT_FALSE(pipeline->dispatch(small, 16, 16)); // room for one spot, capacity four
    RawBindings missing;
    missing.textures = {Texture::wrap(p)};
    missing.buffers = {DeviceBuffer(64), DeviceBuffer::of(&t, 4)};
    EXPECT_FALSE(pipeline->dispatch(missing, 16, 16));
}

} // namespace
