// The surface blur and the shadow/highlight kernels on small images.

#include "kernels_test_support.h"

#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "kernels/SurfaceBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kiplo::gpu;
using namespace kiplo::testing;

namespace {

// Gaussian weights of radius r as the surface-blur filter builds them.
FloatVector weightsFor(int r)
{
    FloatVector w(size_t(2 * r - 1));
    for (int i = 0; i < r; ++i)
        w[size_t(r - 1 - i)] = w[size_t(r - 1 + i)] =
            float(std::exp(-double(i * i) / (2.0 * r * r)) / std::sqrt(6.283185307179586 * r * r));
    return w;
}

Params blurParams(int r, float bsigma)
{
    return {{"weights", weightsFor(r)}, {"bsigma", bsigma}, {"surfaceblur::surfaceBlurKernelRadius", int64_t(r)}};
}

float hashNoise(int x, int y) { return float((x * 7919 + y * 104729) % 97) / 97.0f - 0.5f; }

class SurfaceBlurKernelTest : public ::testing::Test {
protected:
    Kernel blur = Kernel::named("surfaceblur::surfaceBlur");
    // Left half dark, right half bright, with fine noise on both.
    Image edge = makeImage(40, 20, [](int x, int y) {
        const float base = x < 20 ? 0.2f : 0.8f;
        const float v = base + 0.03f * hashNoise(x, y);
        return Rgba4{v, v, v, 1};
    }, true);
};

} // namespace

TEST_F(SurfaceBlurKernelTest, SmoothsNoiseButKeepsEdges)
{
    ASSERT_FALSE(blur.isNull());
    const Pixels in = render(edge);
    const Pixels out = render(blur.apply(edge, blurParams(5, 10.0f / 255.0f * 2.0f)));
    ASSERT_FALSE(out.empty());
    auto noise = [](const Pixels& p) {
        double sq = 0;
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 2; x < 14; ++x, ++n)
                sq += std::pow(p(x, y, 0) - 0.2, 2);
        return std::sqrt(sq / n);
    };
    EXPECT_LT(noise(out), noise(in) * 0.5);
    // Next to the edge each side keeps its level.
    for (int y = 0; y < 20; ++y) {
        EXPECT_NEAR(out(19, y, 0), 0.2f, 0.03f);
        EXPECT_NEAR(out(20, y, 0), 0.8f, 0.03f);
    }
    // A tolerance beyond the step smooths across it.
    const Pixels wide = render(blur.apply(edge, blurParams(5, 2.0f)));
    EXPECT_GT(wide(19, 10, 0), 0.3f);
    EXPECT_LT(wide(20, 10, 0), 0.7f);
}

TEST_F(SurfaceBlurKernelTest, RadiusOneAndFlatImagesAreUnchanged)
{
    const Pixels in = render(edge);
    EXPECT_LT(render(blur.apply(edge, blurParams(1, 0.0784314f))).maxDifference(in), 1e-6f);
    const Image flat = flatImage(16, 16, {0.3f, 0.5f, 0.7f, 1});
    EXPECT_LT(render(blur.apply(flat, blurParams(4, 0.0784314f))).maxDifference(render(flat)), 1e-5f);
}

TEST_F(SurfaceBlurKernelTest, TransparentNeighboursDoNotBleed)
{
    // Opaque blue beside transparent red.
    const Image img = makeImage(20, 4, [](int x, int) { return x < 10 ? Rgba4{0, 0, 1, 1} : Rgba4{1, 0, 0, 0}; });
    const Pixels out = render(blur.apply(img, blurParams(4, 2.0f)));
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out(9, 1, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(out(9, 1, 2), 1.0f, 1e-5f);
    EXPECT_GT(out(9, 1, 3), 0.5f);
}

TEST_F(SurfaceBlurKernelTest, MalformedParametersGiveNoImage)
{
    const struct {
        const char* what;
        Params params;
    } cases[] = {
        {"even weight count", {{"weights", FloatVector{0.1f, 0.2f}}, {"bsigma", 0.1f}}},
        {"no weights", {{"bsigma", 0.1f}}},
        {"constant disagrees with weights", {{"weights", weightsFor(3)}, {"bsigma", 0.1f},
                                             {"surfaceblur::surfaceBlurKernelRadius", int64_t(4)}}},
        {"zero tolerance", {{"weights", weightsFor(3)}, {"bsigma", 0.0f}}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(render(blur.apply(edge, c.params)).empty()) << c.what;
    // Without the constant the radius comes from the weights.
    EXPECT_FALSE(render(blur.apply(edge, {{"weights", weightsFor(3)}, {"bsigma", 0.1f}})).empty());
}

namespace {

class ShadowHighlightKernelTest : public ::testing::Test {
protected:
    Kernel adjust = Kernel::named("shadowhighlight::shadowHighlightAdjust");
    // A dark region on the left, a bright region on the right.
    Image image = makeImage(32, 8, [](int x, int) {
        return x < 16 ? Rgba4{0.2f, 0.15f, 0.1f, 1} : Rgba4{0.85f, 0.8f, 0.7f, 1};
    }, true);
    Image blurred = gaussianBlur(image, 2);

    Pixels run(float shadow, float highlight)
    {
        return render(adjust.apply({image, blurred}, {{"shadow", shadow}, {"highlight", highlight}}));
    }
};

} // namespace

TEST_F(ShadowHighlightKernelTest, AmountsMoveTheirRegion)
{
    const Pixels in = render(image);
    const struct {
        float shadow, highlight;
        int darkSign, brightSign; // expected direction of the luma change: −1, 0, +1
    } cases[] = {
        {0.7f, 0, +1, 0},
        {-0.9f, 0, -1, 0},
        {0, 0.5f, 0, +1},
        {0, -0.5f, 0, -1},
        {0.7f, 0.5f, +1, +1},
    };
    for (const auto& c : cases) {
        const Pixels out = run(c.shadow, c.highlight);
        ASSERT_FALSE(out.empty());
        const float dDark = out.luma(2, 4) - in.luma(2, 4);
        const float dBright = out.luma(29, 4) - in.luma(29, 4);
        auto check = [](float d, int sign) {
            if (sign == 0)
                return std::abs(d) < 0.01f;
            return sign > 0 ? d > 0.01f : d < -0.01f;
        };
        EXPECT_TRUE(check(dDark, c.darkSign)) << c.shadow << "/" << c.highlight << " dark " << dDark;
        EXPECT_TRUE(check(dBright, c.brightSign)) << c.shadow << "/" << c.highlight << " bright " << dBright;
        // Hue kept: the channel ratios stay.
        EXPECT_NEAR(out(2, 4, 0) / out(2, 4, 2), 2.0f, 1e-3f);
        // Values stay in range.
        for (float v : out.data)
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    }
}

TEST_F(ShadowHighlightKernelTest, ZeroAmountsCopyExactly)
{
    const Pixels out = run(0, 0);
    EXPECT_EQ(out.data, render(image).data);
}

TEST(ShadowHighlightKernel, MatchesTheFormulaAtEveryPixel)
{
    // 19 columns (the pixels are worked four at a time, the rest one by one), black pixels (luma
    // about 0), values above 1 and a local mean of the same size read at each pixel.
    const Image img = makeImage(19, 5, [](int x, int y) {
        if ((x + y) % 6 == 0)
            return Rgba4{0, 0, 0, 1};
        const float v = float((x * 7 + y * 13) % 23) / 18.0f;
        return Rgba4{v, 0.8f * v, 0.5f * v + 0.1f, 1};
    }, true);
    const Image mean = makeImage(19, 5, [](int x, int y) {
        const float m = float(x + 3 * y) / 30.0f;
        return Rgba4{m, m, m, 1};
    }, true);
    const Pixels in = render(img), means = render(mean);
    const Kernel adjust = Kernel::named("shadowhighlight::shadowHighlightAdjust");
    auto smooth = [](double e0, double e1, double x) {
        const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    const struct {
        float shadow, highlight;
    } cases[] = {{0.25f, -0.45f}, {-0.6f, 0.8f}, {1.0f, 0.0f}};
    for (const auto& c : cases) {
        const Pixels out = render(adjust.apply({img, mean}, {{"shadow", c.shadow}, {"highlight", c.highlight}}));
        ASSERT_FALSE(out.empty());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 19; ++x) {
                const double m = std::clamp(double(means.luma(x, y)), 0.0, 1.0), l = in.luma(x, y);
                const double lc = std::clamp(l, 0.0, 1.0);
                auto d = [&](double a, double w) { return 0.5 * a * w * (a > 0 ? 1 - lc : lc); };
                const double nl = std::clamp(l + d(c.shadow, 1 - smooth(0, 0.7, m)) + d(c.highlight, smooth(0.3, 1, m)),
                                             0.0, std::max(1.0, l));
                for (int k = 0; k < 3; ++k) {
                    const double expected = l > 1e-4 ? in(x, y, k) * nl / l : in(x, y, k) + (nl - l);
                    EXPECT_NEAR(out(x, y, k), expected, 1e-5) << x << "," << y << " " << c.shadow << "/" << c.highlight;
                }
            }
    }
}

// The vectorised surface blur against a direct evaluation of its two passes, on an image whose
// width leaves a partial group of pixels, with colour noise, an edge and partly transparent pixels.
// The blur computes its range weights with a fast exponential (relative error below 3e-3), which
// moves a pass's output by at most that error times the colour differences it averages over; its
// pictures end as 8-bit images, so the bound is a level of 255 anywhere, over every colour
// difference the range weight can see.

namespace {

// One pass along a line, in double precision: pixel(k) is the neighbour at offset k, clamped.
template <class At>
void smoothReference(int r, const FloatVector& w, double bsigma, const double* centre, At pixel, double* out)
{
    double acc[4] = {0, 0, 0, 0}, total = 0;
    for (int k = -(r - 1); k <= r - 1; ++k) {
        const double* q = pixel(k);
        const double d2 = (std::pow(q[0] - centre[0], 2) + std::pow(q[1] - centre[1], 2) + std::pow(q[2] - centre[2], 2)) / 3.0;
        const double wt = w[size_t(k + r - 1)] * std::exp(-d2 / (2 * bsigma * bsigma));
        for (int c = 0; c < 3; ++c)
            acc[c] += q[c] * wt * q[3];
        acc[3] += wt * q[3];
        total += wt;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = acc[3] > 1e-12 ? acc[c] / acc[3] : centre[c];
    out[3] = total > 0 ? acc[3] / total : centre[3];
}

constexpr double kLevel = 1.0 / 255.0;

// The largest difference between the kernel's output and the reference.
double worstDifference(const std::vector<double>& ref, const Pixels& out)
{
    double worst = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        worst = std::max(worst, std::abs(ref[i] - double(out.data[i])));
    return worst;
}

std::vector<double> referenceBlur(const Pixels& in, int r, double bsigma, const FloatVector& weights)
{
    const int w = in.width, h = in.height;
    std::vector<double> src(in.data.begin(), in.data.end()), across(src.size()), out(src.size());
    auto px = [w, h](std::vector<double>& v, int x, int y) {
        return v.data() + (size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))) * 4;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            smoothReference(r, weights, bsigma, px(src, x, y), [&](int k) { return px(src, x + k, y); }, px(across, x, y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            smoothReference(r, weights, bsigma, px(across, x, y), [&](int k) { return px(across, x, y + k); },
                            px(out, x, y));
    return out;
}

} // namespace

TEST(SurfaceBlurReference, MatchesDirectEvaluation)
{
    const Kernel blur = Kernel::named("surfaceblur::surfaceBlur");
    ASSERT_FALSE(blur.isNull());
    // Colour noise over a diagonal edge, some pixels half or fully transparent; and the same
    // opaque, with a row of one transparent pixel (opaque rows and pictures take a path of their
    // own); wider than a strip of the pass down.
    auto picture = [](bool opaque, int w) {
        return makeImage(w, 13, [opaque](int x, int y) {
            const float n = float((x * 7919 + y * 104729) % 101) / 101.0f;
            const bool bright = x + y > 16;
            float a = (x * 3 + y) % 7 == 0 ? 0.0f : ((x + y * 5) % 4 == 0 ? 0.5f : 1.0f);
            if (opaque)
                a = y == 6 && x == 3 ? 0.0f : 1.0f;
            return Rgba4{(bright ? 0.8f : 0.2f) + 0.1f * n, 0.4f + 0.2f * n, bright ? 0.3f : 0.6f, a};
        });
    };
    const Image images[] = {picture(false, 23), picture(true, 23), picture(true, 150), picture(false, 150),
                            makeImage(70, 9, [](int x, int y) {
                                const float n = float((x * 131 + y * 71) % 53) / 53.0f;
                                return Rgba4{n, 0.5f * n + 0.3f, x > 30 ? 0.9f : 0.1f, 1};
                            }, true)};
    const struct {
        int r;
        float bsigma;
    } cases[] = {{2, 0.05f}, {5, 10.0f / 255.0f * 2.0f}, {6, 0.3f}, {9, 2.0f}, {9, 0.01f}}; // the last: weights far below 1e-30
    // Every vector width this processor runs (the widest is the one in use).
    const int widest = kiplo::kernels::surfaceBlurLanes(0);
    for (const int lanes : {16, 8, 4}) {
        if (lanes > widest)
            continue;
        EXPECT_EQ(kiplo::kernels::surfaceBlurLanes(lanes), lanes);
        for (const Image& img : images) {
            const Pixels in = render(img);
            for (const auto& c : cases) {
                const Pixels out = render(blur.apply(img, {{"weights", weightsFor(c.r)}, {"bsigma", c.bsigma}}));
                ASSERT_FALSE(out.empty()) << "radius " << c.r;
                const double worst = worstDifference(referenceBlur(in, c.r, c.bsigma, weightsFor(c.r)), out);
                EXPECT_LT(worst, kLevel) << lanes << " lanes, radius " << c.r << ", bsigma " << c.bsigma << ", "
                                       << in.width << " wide";
            }
        }
    }
    kiplo::kernels::surfaceBlurLanes(0);
    EXPECT_EQ(kiplo::kernels::surfaceBlurLanes(), widest);
    // Spatial weights that lean to one side: each offset takes its own.
    FloatVector leaning = weightsFor(7);
    for (size_t i = 0; i < leaning.size(); ++i)
        leaning[i] *= 0.5f + float(i) / float(leaning.size());
    for (const Image& img : images) {
        const Pixels in = render(img);
        const Pixels out = render(blur.apply(img, {{"weights", leaning}, {"bsigma", 0.2f}}));
        ASSERT_FALSE(out.empty());
        EXPECT_LT(worstDifference(referenceBlur(in, 7, 0.2, leaning), out), kLevel) << "leaning weights, " << in.width << " wide";
    }
}

TEST(SurfaceBlurReference, StaysWithinALevelOverEveryColourDifference)
{
    const Kernel blur = Kernel::named("surfaceblur::surfaceBlur");
    // Edges whose step grows from nothing (top) to nearly the whole range (bottom), one step a
    // row, and the same turned (steps growing left to right): each pass averages over two colours
    // as far apart as the range weight tells apart, with every ratio of their weights. With
    // tolerances from a hair to wider than any difference, the range weights see every distance
    // they can, from 1 down to far below the smallest float.
    auto spread = [](bool turned) {
        return makeImage(64, 64, [turned](int x, int y) {
            if (turned)
                std::swap(x, y);
            const float step = x < 32 ? 0.0f : float(y) / 63.0f;
            return Rgba4{0.05f + 0.9f * step, 0.9f - 0.8f * step, 0.05f + 0.9f * step, 1};
        }, true);
    };
    const float tolerances[] = {0.004f, 0.02f, 10.0f / 255.0f * 2.0f, 0.15f, 0.4f, 1.0f, 3.0f};
    const int widest = kiplo::kernels::surfaceBlurLanes(0);
    for (const int lanes : {16, 8, 4}) {
        if (lanes > widest)
            continue;
        kiplo::kernels::surfaceBlurLanes(lanes);
        for (const bool turned : {false, true}) {
            const Image img = spread(turned);
            const Pixels in = render(img);
            for (const int r : {4, 15})
                for (const float bsigma : tolerances) {
                    const Pixels out = render(blur.apply(img, {{"weights", weightsFor(r)}, {"bsigma", bsigma}}));
                    ASSERT_FALSE(out.empty());
                    EXPECT_LT(worstDifference(referenceBlur(in, r, bsigma, weightsFor(r)), out), kLevel)
                        << lanes << " lanes, radius " << r << ", bsigma " << bsigma << (turned ? ", turned" : "");
                }
        }
    }
    kiplo::kernels::surfaceBlurLanes(0);
}
