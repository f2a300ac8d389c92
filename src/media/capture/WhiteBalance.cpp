/*
 * Converts both ways between a temperature/tint pair and per-channel camera gains. Forward, the
 * pair becomes a point in CIE 1960 uv, then XYZ with Y = 1, then camera RGB, whose reciprocals are
 * the gains. Backward, the reciprocals go through the inverse matrix to uv, a search finds the
 * temperature whose locus normal passes through that point, and the distance left along the normal
 * is the tint. Both directions share the locus, its frame and the camera matrix, so a change to
 * one of these moves both together.
 */
#include "media/capture/WhiteBalance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kiplo::media::whitebalance {

namespace {

using Vec2 = std::array<double, 2>;
using Mat3 = std::array<std::array<double, 3>, 3>;

constexpr double kTintToDuv = 0.0002; // tint 100 ≈ Δuv 0.02

// Planckian locus in CIE 1960 uv (Krystek's rational fit, 1000…15000 K).
Vec2 locus(double t)
{
    const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t)
                     / (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t)
                     / (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    return {u, v};
}

// Unit tangent of the locus at t (towards higher temperatures) and the normal pointing to
// magenta (below the locus in uv).
void frame(double t, Vec2& tangent, Vec2& normal)
{
    // Central difference with a step that grows with t: 1 K up to 10000 K, 1.5 K at 15000 K.
    const double h = std::max(1.0, t * 1e-4);
    const Vec2 a = locus(t - h), b = locus(t + h);
    double du = b[0] - a[0], dv = b[1] - a[1];
    const double len = std::hypot(du, dv);
    du /= len;
    dv /= len;
    tangent = {du, dv};
    normal = {dv, -du};
    // Towards higher temperatures u falls, so {dv, -du} points up in v and is flipped here; the
    // sign of the tint rests on this.
    if (normal[1] > 0)
        normal = {-normal[0], -normal[1]};
}

Mat3 cameraFromXYZ()
{
    static const Mat3 m = [] {
        const Mat3 srgb = {{{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}}};
        Mat3 out{};
        // Each row is 65% sRGB plus 35% of Y (column 1), which pulls the three channels towards a
        // common grey.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[r][c] = 0.65 * srgb[r][c] + (c == 1 ? 0.35 : 0.0);
        return out;
    }();
    return m;
}

Mat3 inverse(const Mat3& m)
{
    // Cofactors over the determinant; m must be invertible, as nothing here checks for a zero
    // determinant.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

Vec2 uvOf(TemperatureAndTint tt)
{
    // Only the temperature is clamped; the tint is taken as it comes, so tint 50 moves the point
    // 0.01 along the normal.
    const double t = std::clamp(double(tt.temperature), double(kMinTemperature), double(kMaxTemperature));
    Vec2 tan, nrm;
    frame(t, tan, nrm);
    const Vec2 p = locus(t);
    const double d = double(tt.tint) * kTintToDuv;
    return {p[0] + d * nrm[0], p[1] + d * nrm[1]};
}

} // namespace

void illuminantRGB(TemperatureAndTint tt, float rgb[3])
{
    const Vec2 uv = uvOf(tt);
    const double den = 2 * uv[0] - 8 * uv[1] + 4;
    const double x = 3 * uv[0] / den, y = 2 * uv[1] / den;
    const double xyz[3] = {x / y, 1.0, (1 - x - y) / y};
    const Mat3 m = cameraFromXYZ();
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * xyz[0] + m[r][1] * xyz[1] + m[r][2] * xyz[2];
    // The floor keeps every channel above zero, so the reciprocals taken for the gains stay
    // finite.
    for (int i = 0; i < 3; ++i)
        rgb[i] = float(std::max(1e-4, out[i] / out[1]));
}

WhiteBalanceGains gainsForTemperatureAndTint(TemperatureAndTint tt)
{
    float rgb[3];
    illuminantRGB(tt, rgb);
    double g[3] = {1.0 / rgb[0], 1.0, 1.0 / rgb[2]};
    // Dividing by the smallest gain keeps the ratios: rgb {1.25, 1, 0.5} gives {0.8, 1, 2}, then
    // {1, 1.25, 2.5}.
    const double lo = std::min({g[0], g[1], g[2]});
    for (double& v : g)
        v /= lo;
    return {float(g[0]), float(g[1]), float(g[2])};
}

TemperatureAndTint temperatureAndTintForGains(WhiteBalanceGains gains)
{
    // Written as a negation so that NaN gains also end here, along with zero and negative ones.
    if (!(gains.redGain > 0 && gains.greenGain > 0 && gains.blueGain > 0))
        return {5000.0f, 0.0f};
    const double rgb[3] = {1.0 / gains.redGain, 1.0 / gains.greenGain, 1.0 / gains.blueGain};
    static const Mat3 inv = inverse(cameraFromXYZ());
    double xyz[3];
    for (int r = 0; r < 3; ++r)
        xyz[r] = inv[r][0] * rgb[0] + inv[r][1] * rgb[1] + inv[r][2] * rgb[2];
    // The division by the sum drops any common scale, so gains need not be normalised to give the
    // same illuminant.
    const double sum = xyz[0] + xyz[1] + xyz[2];
    const double x = xyz[0] / sum, y = xyz[1] / sum;
    const double den = -2 * x + 12 * y + 3;
    const Vec2 uv = {4 * x / den, 6 * y / den};

    // The temperature whose locus normal passes through uv: the along-locus offset changes
    // sign there. Search in mireds, where the locus is close to evenly spaced.
    auto along = [&](double t) {
        Vec2 tan, nrm;
        frame(t, tan, nrm);
        const Vec2 p = locus(t);
        return (uv[0] - p[0]) * tan[0] + (uv[1] - p[1]) * tan[1];
    };
    // From 66.7 to 666.7 mired, so each of the 240 steps is 2.5 mired wide.
    const double loM = 1e6 / kMaxTemperature, hiM = 1e6 / kMinTemperature;
    constexpr int steps = 240;
    double bestT = 5000, bestAbs = 1e9;
    double prevM = loM, prevF = along(1e6 / loM);
    bool bracketed = false;
    double aM = 0, bM = 0;
    for (int i = 1; i <= steps; ++i) {
        const double m = loM + (hiM - loM) * i / steps;
        const double f = along(1e6 / m);
        // Kept for a point without a sign change in the range: the sampled temperature with the
        // smallest offset is the answer then.
        if (std::abs(f) < bestAbs) {
            bestAbs = std::abs(f);
            bestT = 1e6 / m;
        }
        if ((prevF <= 0 && f >= 0) || (prevF >= 0 && f <= 0)) {
            aM = prevM;
            bM = m;
            bracketed = true;
            break;
        }
        prevM = m;
        prevF = f;
    }
    if (bracketed) {
        double fa = along(1e6 / aM);
        for (int i = 0; i < 80; ++i) {
            const double mid = 0.5 * (aM + bM);
            const double fm = along(1e6 / mid);
            // Bisection: the end whose offset has the sign of the middle's moves up to it, so the
            // crossing stays between aM and bM.
            if ((fa <= 0 && fm <= 0) || (fa >= 0 && fm >= 0)) {
                aM = mid;
                fa = fm;
            } else {
                bM = mid;
            }
        }
        bestT = 1e6 / (0.5 * (aM + bM));
    }
    Vec2 tan, nrm;
    frame(bestT, tan, nrm);
    const Vec2 p = locus(bestT);
    const double duv = (uv[0] - p[0]) * nrm[0] + (uv[1] - p[1]) * nrm[1];
    return {float(bestT), float(duv / kTintToDuv)};
}

} // namespace kiplo::media::whitebalance
