// The bloom composite against reference renders made when it was a whole-image step (its input
// copied in full, its output stored): now that it runs inside the row pass, every strength still
// renders the same pixels within one 8-bit level. KIPLO_UPDATE_FIXTURES=1 rewrites the references
// (only for a deliberate change of the look).

#include "kernels_test_support.h"

#include "TestSupport.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/VectorTarget.h"
#include "gpu/detail/Graph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace kiplo;
using namespace kiplo::gpu;
using namespace kiplo::testing;

namespace {

// Lamps of several sizes over a dark-to-light gradient, the bottom rows half transparent, and a
// colour chain in front so that the bloom reads a lazily computed input.
Image bloomInput(int w, int h)
{
    const Image base = makeImage(w, h, [w, h](int x, int y) {
        const float u = float(x) / float(w - 1), v = float(y) / float(h - 1);
        float lamp = 0;
        for (const auto& [cx, cy, r] : {std::tuple{0.2f, 0.3f, 0.03f}, std::tuple{0.65f, 0.45f, 0.08f},
                                        std::tuple{0.85f, 0.8f, 0.015f}}) {
            const float dx = (u - cx) / r, dy = (v - cy) / r * float(h) / float(w);
            lamp = std::max(lamp, std::exp(-(dx * dx + dy * dy)));
        }
        const float a = y > h - 6 ? 0.5f : 1.0f;
        return Rgba4{std::min(1.2f, 0.1f + 0.5f * u + lamp), std::min(1.2f, 0.15f + 0.4f * v + lamp),
                     std::min(1.2f, 0.3f * (1 - u) + lamp), a};
    });
    return exposure(saturation(base, 1.1f), 0.1f);
}

Image bloom(const Image& in, float s)
{
    return Kernel::named("bloomeffect_composite")
        .apply(in, {{"uniforms", Bytes::of(std::vector<float>{0.9f - 0.1f * s, 2 * s, 1.0f, s})}}, PixelFormat::RGBA16F);
}

uint32_t hashOf(int x, int y)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    return h;
}

// A photo-like picture: a sky, textured ground with specks of light, three lamps, and a lit
// window grid of one-pixel lines three pixels apart (a pattern a sparse reading of the picture
// would alias); alpha 0.5 on a band at the bottom when `transparent`.
Rgba4 photoPixel(int x, int y, int w, int h, bool transparent)
{
    const float u = float(x) / float(w), v = float(y) / float(h);
    Rgba4 c{0.45f + 0.2f * v, 0.6f + 0.15f * v, 0.85f - 0.1f * v, 1};
    const uint32_t noise = hashOf(x, y);
    if (v > 0.55f) {
        const float grain = float(noise & 0xff) / 255.0f - 0.5f;
        c = {0.3f + 0.3f * grain, 0.25f + 0.25f * grain, 0.15f + 0.1f * grain, 1};
        if ((noise >> 8) % 500 == 0)
            c = {1, 1, 0.95f, 1};
    }
    for (const auto& [cx, cy, r] : {std::tuple{0.2f, 0.3f, 0.03f}, std::tuple{0.62f, 0.62f, 0.06f},
                                    std::tuple{0.85f, 0.75f, 0.01f}}) {
        const float dx = u - cx, dy = (v - cy) * float(h) / float(w);
        const float lit = std::clamp(1.5f - std::sqrt(dx * dx + dy * dy) / r, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k)
            c[size_t(k)] += (1.0f - c[size_t(k)]) * lit;
    }
    if (u > 0.35f && u < 0.5f && v > 0.2f && v < 0.45f && (x % 3 == 0 || y % 3 == 0))
        c = {1, 0.95f, 0.8f, 1};
    if (transparent && v > 0.9f)
        c[3] = 0.5f;
    return c;
}

Image storedPhoto(int w, int h, bool transparent)
{
    PixelBuffer b(w, h, PixelFormat::RGBA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba4 c = photoPixel(x, y, w, h, transparent);
            for (int k = 0; k < 4; ++k)
                b.row(y)[x * 4 + k] = uint8_t(std::lround(std::clamp(c[size_t(k)], 0.0f, 1.0f) * 255.0f));
        }
    return Image::fromBuffer(b, !transparent, AlphaType::Unpremultiplied);
}

// The bloom as defined, every pixel read: the bright part averaged over blocks of the reduction
// factor, blurred, scaled back up bilinearly and laid over the picture, rounded to half precision.
Pixels bloomByDefinition(const Pixels& in, float s)
{
    const float threshold = 0.9f - 0.1f * s, gain = s;
    const int w = in.width, h = in.height;
    const double sigma = 0.02 * std::max(w, h);
    const int f = std::clamp(int(sigma / 4.0), 1, 32);
    const int sw = (w + f - 1) / f, sh = (h + f - 1) / f;
    cv::Mat small(sh, sw, CV_32FC3, cv::Scalar::all(0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = in.at(x, y);
            const float l = 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
            const float t = std::clamp((l - threshold + 0.3f) / 0.3f, 0.0f, 1.0f);
            const float keep = t * t * (3 - 2 * t) * std::clamp(p[3], 0.0f, 1.0f);
            auto* o = small.ptr<cv::Vec3f>(y / f) + x / f;
            for (int c = 0; c < 3; ++c)
                (*o)[c] += std::max(0.0f, p[c]) * keep;
        }
    for (int by = 0; by < sh; ++by)
        for (int bx = 0; bx < sw; ++bx)
            small.at<cv::Vec3f>(by, bx) /= float((std::min(w, bx * f + f) - bx * f) * (std::min(h, by * f + f) - by * f));
    if (sigma / f > 0.3)
        cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / f, sigma / f, cv::BORDER_REPLICATE);
    Pixels out = in;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float gx = std::clamp((float(x) + 0.5f) / float(f) - 0.5f, 0.0f, float(sw - 1));
            const float gy = std::clamp((float(y) + 0.5f) / float(f) - 0.5f, 0.0f, float(sh - 1));
            const int x0 = int(gx), y0 = int(gy), x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            const float tx = gx - float(x0), ty = gy - float(y0);
            float* o = out.data.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c) {
                const float top = small.at<cv::Vec3f>(y0, x0)[c] + (small.at<cv::Vec3f>(y0, x1)[c] - small.at<cv::Vec3f>(y0, x0)[c]) * tx;
                const float bottom = small.at<cv::Vec3f>(y1, x0)[c] + (small.at<cv::Vec3f>(y1, x1)[c] - small.at<cv::Vec3f>(y1, x0)[c]) * tx;
                const float glow = top + (bottom - top) * ty;
                o[c] = std::max(0.0f, o[c] + gain * glow * std::max(0.0f, 1.0f - o[c]));
            }
            for (int c = 0; c < 4; ++c)
                o[c] = float(cv::float16_t(o[c]));
        }
    return out;
}

} // namespace

// A glow several pixels wide on a photo-sized picture, against the bloom computed from every
// pixel, whatever the picture is read through: within 1.5 levels of 255 anywhere and a twentieth
// of a level on average. Where the glow reads a pixel of each small cell, it differs from the full
// average by a smooth, blurred error, near 1.5 levels only around the grid of lit lines at full
// strength; an input stored first is read whole.
TEST(BloomReference, AWideGlowStaysWithinALevelAndAHalfOfEveryPixelsAverage)
{
    constexpr int w = 1600, h = 1000; // a glow reduced by 8
    const Kernel grain = Kernel::named("VideoEditFilmGrain");
    struct Case {
        const char* name;
        Image input;
    };
    // Out of range on every other square of 40 pixels: negative blue, alpha above 1 (both count as
    // clamped).
    const auto outOfRange = [](int x, int y) {
        Rgba4 c = photoPixel(x, y, w, h, false);
        if ((x / 40 + y / 40) % 2 == 0) {
            c[2] = -0.5f;
            c[3] = 1.5f;
        }
        return c;
    };
    const Case cases[] = {
        {"floats out of range", makeImage(w, h, outOfRange)},
        {"floats out of range through a step that depends on the place",
         grain.apply(makeImage(w, h, outOfRange), {{"time", int64_t(3)}, {"radius", 0.5f}})},
        {"stored bytes through colour steps", exposure(saturation(storedPhoto(w, h, false), 1.1f), 0.1f)},
        {"half transparent bytes", saturation(storedPhoto(w, h, true), 1.1f)},
        {"floats through a step that depends on the place",
         grain.apply(makeImage(w, h, [](int x, int y) { return photoPixel(x, y, w, h, false); }, true),
                     {{"time", int64_t(3)}, {"radius", 0.5f}})},
    };
    for (const Case& c : cases)
        for (const float s : {0.3f, 1.0f}) {
            SCOPED_TRACE(std::string(c.name) + ", strength " + std::to_string(s));
            const Pixels expected = bloomByDefinition(render(c.input), s);
            const Pixels out = render(bloom(c.input, s));
            ASSERT_EQ(out.width, w);
            // Kept in half precision, alpha too.
            size_t notHalves = 0;
            for (const float v : out.data)
                notHalves += float(cv::float16_t(v)) != v;
            EXPECT_EQ(notHalves, 0u);
            double worst = 0, sum = 0;
            for (size_t i = 0; i < out.data.size(); ++i) {
                const double d = std::fabs(double(std::clamp(out.data[i], 0.0f, 1.0f)) - std::clamp(expected.data[i], 0.0f, 1.0f));
                worst = std::max(worst, d);
                sum += d;
            }
            EXPECT_LE(worst * 255, 1.5);
            EXPECT_LE(sum / double(out.data.size()) * 255, 0.05);
        }
}

// Each vector width the processor runs lays the glow across the picture's columns the same way,
// to its last column: on a picture whose width leaves partial vectors (a glow reduced by 5, 201
// columns of the copy), lit at its right edge and bottom corner, every width stays within 1.5 levels
// of the bloom computed from every pixel and within a step of half precision of the widest.
TEST(BloomReference, EveryVectorWidthLaysTheGlowToTheLastColumn)
{
    constexpr int w = 1003, h = 600;
    const Image input = makeImage(w, h, [](int x, int y) {
        Rgba4 c = photoPixel(x, y, w, h, false);
        if (x >= w - 3 || (x >= w - 40 && y >= h - 40))
            c = {1, 0.98f, 0.9f, 1};
        return c;
    }, true);
    const Pixels expected = bloomByDefinition(render(input), 1.0f);
    struct Widest {
        ~Widest() { planarLanes(0); }
    } widest;
    Pixels first;
    for (const int lanes : {16, 8, 4}) {
        if (lanes > widestVectorLanes())
            continue;
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        planarLanes(lanes);
        const Pixels out = render(bloom(input, 1.0f));
        ASSERT_EQ(out.width, w);
        if (first.empty())
            first = out;
        double worst = 0, apart = 0;
        for (size_t i = 0; i < out.data.size(); ++i) {
            worst = std::max(worst, double(std::fabs(out.data[i] - expected.data[i])));
            apart = std::max(apart, double(std::fabs(out.data[i] - first.data[i])));
        }
        EXPECT_LE(worst * 255, 1.5);
        EXPECT_LE(apart, 1.0 / 1024);
    }
}

// On a picture so small that the glow's blur is under a third of a pixel, the glow is the lit
// pixel's own (no blur); just above, its neighbours glow too. One white dot on dark grey, against
// the bloom computed from every pixel.
TEST(BloomReference, TheSmallestGlowsAreUnblurredBelowAThirdOfAPixel)
{
    const struct {
        int w, h; // sigma = 0.02 × the longer side
        bool neighboursGlow;
    } cases[] = {{12, 8, false}, {15, 10, false}, {18, 12, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const int cx = c.w / 2, cy = c.h / 2;
        const Image dot = makeImage(c.w, c.h, [&](int x, int y) {
            const float v = x == cx && y == cy ? 0.9f : 0.1f;
            return Rgba4{v, v, v, 1.0f};
        }, true);
        const Pixels expected = bloomByDefinition(render(dot), 1.0f);
        const Pixels out = render(bloom(dot, 1.0f));
        ASSERT_EQ(out.width, c.w);
        float worst = 0;
        for (size_t i = 0; i < out.data.size(); ++i)
            worst = std::max(worst, std::fabs(out.data[i] - expected.data[i]));
        EXPECT_LE(worst, 0.5f / 255);
        EXPECT_GT(out(cx, cy, 0), 0.95f) << "the dot glows";
        EXPECT_EQ(out(cx + 1, cy, 0) > 0.1f + 1.0f / 255, c.neighboursGlow);
    }
}

TEST(BloomReference, RendersItsReferencePixelsAtEveryStrength)
{
    const bool update = qEnvironmentVariableIsSet("KIPLO_UPDATE_FIXTURES");
    // Sizes with a glow reduced by 1 (small) and by several pixels, and an uneven last block.
    for (const auto& [w, h] : {std::pair{60, 40}, std::pair{301, 203}}) {
        for (const float s : {0.3f, 1.0f, -1.0f}) {
            const std::string name = "bloom_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                                     (s < 0 ? "minus" : "") + std::to_string(int(std::lround(std::fabs(s) * 10))) + ".png";
            SCOPED_TRACE(name);
            const Pixels out = render(bloom(bloomInput(w, h), s));
            ASSERT_EQ(out.width, w);
            const QString path = sourcePath(QStringLiteral("tests/kernels/fixtures/") + QString::fromStdString(name));
            // Straight RGBA, 16 bits; values above 1 are kept by storing v / 2.
            if (update) {
                QImage sheet(w, h, QImage::Format_RGBA64);
                for (int y = 0; y < h; ++y) {
                    auto* row = reinterpret_cast<QRgba64*>(sheet.scanLine(y));
                    for (int x = 0; x < w; ++x) {
                        auto level = [&](int c) {
                            return quint16(std::lround(std::clamp(out(x, y, c) / 2, 0.0f, 1.0f) * 65535.0f));
                        };
                        row[x] = QRgba64::fromRgba64(level(0), level(1), level(2), level(3));
                    }
                }
                QDir().mkpath(QFileInfo(path).path());
                ASSERT_TRUE(sheet.save(path, "PNG"));
                continue;
            }
            const QImage reference = QImage(path).convertToFormat(QImage::Format_RGBA64);
            ASSERT_EQ(reference.width(), w) << path.toStdString();
            float worst = 0;
            for (int y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const QRgba64*>(reference.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    const float ref[4] = {row[x].red() / 65535.0f * 2, row[x].green() / 65535.0f * 2,
                                          row[x].blue() / 65535.0f * 2, row[x].alpha() / 65535.0f * 2};
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::fabs(std::clamp(out(x, y, c), 0.0f, 2.0f) - ref[c]));
                }
            }
            EXPECT_LE(worst, 1.0f / 255);
        }
    }
}

TEST(ImageKernels, EveryKernelWritesEveryPixelOfItsOutput)
{
    // Outputs are not cleared before a kernel writes them: with the memory filled with NaN first,
    // a pixel any kernel leaves out would show.
    detail::setOutputPoisoned(true);
    const Image a = makeImage(37, 23, [](int x, int y) {
        return Rgba4{0.1f + 0.02f * float(x), 0.2f + 0.03f * float(y), 0.5f, (x + y) % 5 == 0 ? 0.5f : 1.0f};
    });
    const Image b = makeImage(37, 23, [](int x, int y) { return Rgba4{0.9f - 0.02f * float(x), 0.4f, 0.03f * float(y), 1}; });
    int rendered = 0;
    for (const std::string& name : KernelRegistry::names()) {
        const Kernel k = Kernel::named(name);
        std::vector<Image> inputs;
        for (int i = 0; i < k.info().inputCount; ++i)
            inputs.push_back(i % 2 ? b : a);
        const Pixels p = render(k.apply(inputs, {}));
        if (p.empty())
            continue; // its defaults do not make a run
        EXPECT_TRUE(p.allFinite()) << name << " leaves pixels unwritten";
        ++rendered;
    }
    detail::setOutputPoisoned(false);
    EXPECT_GT(rendered, 20);
}
