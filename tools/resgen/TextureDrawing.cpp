/*
 * Paints overlay textures (burns, leaks, bokeh, dust, prisms, neon, flares) from a look, a file
 * name and a seed. drawTexture() passes a Texture to the look's draw function. Light is summed as
 * floats on a quarter-size canvas, while fine marks are queued with later(). finish() compresses
 * the light to 8 bits, enlarges it and runs the queued marks at full size, in queue order. The
 * draw functions share the texture's one generator, so adding, removing or moving a draw changes
 * what is drawn after it.
 */
#include "TextureDrawing.h"

#include "resources/TextureNames.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiplo::resgen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kReduction = 4; // full size / light canvas size

using Rgb = cv::Vec3f;

// A small deterministic generator (splitmix64): the same seed draws the same picture anywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        // Unsigned arithmetic wraps modulo 2^64 by definition, and the sequence depends on it. The
        // state merely steps by a constant; the shifts and multiplications below do the mixing.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Dropping 11 bits leaves 53, which a double holds exactly. The result runs from 0 up to but
    // not including 1.
    double uni() { return double(next() >> 11) * 0x1.0p-53; }
    double uni(double a, double b) { return a + (b - a) * uni(); }
    // Both ends are included: integer(0, 3) takes next() % 4 and yields 0, 1, 2 or 3. hi must not
    // be below lo; with hi = lo - 1 the modulus would be zero.
    int integer(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    // Uses up one draw whatever the outcome, so changing p does not by itself shift the sequence;
    // the branch it selects may.
    bool chance(double p) { return uni() < p; }
    // A standard normal draw (Box–Muller).
    double normal() { return std::sqrt(-2.0 * std::log(1.0 - uni())) * std::cos(2 * std::numbers::pi * uni()); }
    template <class T, size_t N>
    const T& pick(const std::array<T, N>& items)
    {
        return items[size_t(next() % N)];
    }

private:
    uint64_t state_;
};

// The hue is given in turns and wraps, which lets callers pass sums above 1. For h = 1.25 with s =
// v = 1 the scaled hue is 1.5, so sector 1 with f = 0.5 returns (0.5, 1, 0).
Rgb hsv(double h, double s, double v)
{
    h = (h - std::floor(h)) * 6.0;
    // The remainder covers a tiny negative hue, whose fraction can round up to exactly 1 and give
    // sector 6.
    const int i = int(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return Rgb(float(v), float(t), float(p));
    case 1: return Rgb(float(q), float(v), float(p));
    case 2: return Rgb(float(p), float(v), float(t));
    case 3: return Rgb(float(p), float(q), float(v));
    case 4: return Rgb(float(t), float(p), float(v));
    default: return Rgb(float(v), float(p), float(q));
    }
}

// Spectral colour of a position across a streak, -1 … 1 (red outside, violet inside).
Rgb spectrum(double t) { return hsv(std::clamp(0.5 - 0.5 * t, 0.0, 1.0) * 0.78, 0.9, 1.0); }

// Rises from 0 at e0 to 1 at e1 with flat ends; the two must differ, as their distance is the
// divisor. smoothstep(-2, 2, 0) has t = 0.5 and returns 0.5.
double smoothstep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Palettes are in RGB order with channels from 0 to 1. pick() indexes with next() % N, so
// reordering or resizing a palette recolours textures whose seeds have not changed.
const std::array<Rgb, 5> kBurnColours = {Rgb(1.0f, 0.42f, 0.08f), Rgb(0.95f, 0.14f, 0.04f), Rgb(1.0f, 0.75f, 0.25f),
                                          Rgb(0.85f, 0.25f, 0.05f), Rgb(1.0f, 0.55f, 0.15f)};
const std::array<Rgb, 5> kLeakColours = {Rgb(1.0f, 0.45f, 0.12f), Rgb(0.95f, 0.2f, 0.1f), Rgb(1.0f, 0.7f, 0.2f),
                                          Rgb(0.95f, 0.3f, 0.35f), Rgb(1.0f, 0.58f, 0.3f)};
const std::array<Rgb, 6> kVibrantColours = {Rgb(1.0f, 0.18f, 0.6f), Rgb(1.0f, 0.5f, 0.08f),  Rgb(0.15f, 0.35f, 1.0f),
                                             Rgb(0.6f, 0.2f, 1.0f),  Rgb(0.1f, 0.85f, 0.95f), Rgb(1.0f, 0.85f, 0.1f)};
const std::array<Rgb, 5> kNeonColours = {Rgb(1.0f, 0.08f, 0.78f), Rgb(0.08f, 0.9f, 1.0f), Rgb(0.55f, 0.18f, 1.0f),
                                          Rgb(0.2f, 1.0f, 0.35f), Rgb(1.0f, 0.2f, 0.35f)};

// One picture being drawn: the light canvas (RGB floats, a quarter of the size) and the fine
// detail to draw once it has been enlarged.
class Texture {
public:
    // The canvas size is rounded down: a width of 1081 gives 270 light pixels. finish() stretches
    // the canvas to the exact full size, so the remainder leaves no gap.
    Texture(int width, int height, uint64_t seed)
        : rng(seed), width_(width), height_(height), light_(height / kReduction, width / kReduction, Rgb(0, 0, 0))
    {
    }

    // Shared by the draw functions and by modulate(), which takes one draw per grid cell.
    Rng rng;

    int lw() const { return light_.cols; }
    int lh() const { return light_.rows; }
    // Light-canvas coordinates of a point given in fractions of the picture.
    cv::Point2d at(double fx, double fy) const { return {fx * lw(), fy * lh()}; }

    // A Gaussian glow (sigmas along and across `angle`, in light pixels).
    void glow(cv::Point2d c, double sx, double sy, double angle, Rgb colour, double gain)
    {
        const double ca = std::cos(angle), sa = std::sin(angle);
        // The angle may point the long axis anywhere, so the box reaches three of the larger sigma
        // in both directions. The cut at e < 4.5 is the same three sigmas (0.5 × 3²), where the
        // glow is down to about 1 % of its peak.
        const double reach = 3.0 * std::max(sx, sy);
        forBox(c.x - reach, c.y - reach, c.x + reach, c.y + reach, [&](int x, int y, Rgb& px) {
            const double dx = x - c.x, dy = y - c.y;
            const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
            const double e = 0.5 * (u * u / (sx * sx) + v * v / (sy * sy));
            if (e < 4.5)
                px += colour * float(gain * std::exp(-e));
        });
    }

    // An out-of-focus disc: flat with a soft edge and a slightly brighter rim.
    void disc(cv::Point2d c, double r, Rgb colour, double gain, double edge, double rim = 0.3)
    {
        forBox(c.x - r - edge, c.y - r - edge, c.x + r + edge, c.y + r + edge, [&](int x, int y, Rgb& px) {
            const double d = std::hypot(x - c.x, y - c.y);
            // The edge is centred on the radius: at d = r the disc has half its strength, and it
            // reaches zero at r + edge. `edge` must be above zero because smoothstep() divides by
            // it.
            const double inside = smoothstep(-edge, edge, r - d);
            if (inside <= 0)
                return;
            // Held at 1 so the sixth power cannot grow in the soft edge outside r. With rim = 0.3
            // the factor is 0.7 at the centre and 1.3 at the radius, before the edge fade halves
            // it.
            const double q = std::min(1.0, d / r);
            px += colour * float(gain * inside * (1.0 - rim + rim * std::pow(q, 6.0) * 2.0));
        });
    }

    // A thin ring (lens ghost).
    void ring(cv::Point2d c, double r, double width, Rgb colour, double gain)
    {
        const double reach = r + 3 * width;
        forBox(c.x - reach, c.y - reach, c.x + reach, c.y + reach, [&](int x, int y, Rgb& px) {
            // Distance from the ring's centre line, counted in widths; beyond 3 the Gaussian is
            // about 1 % and is skipped. This matches the reach of the box above.
            const double d = (std::hypot(x - c.x, y - c.y) - r) / width;
            if (std::abs(d) < 3)
                px += colour * float(gain * std::exp(-0.5 * d * d));
        });
    }

    // Light bleeding in from an edge (0 left, 1 top, 2 right, 3 bottom), centred at `along`
    // (fraction of the edge), `spread` wide along it and `depth` deep into the picture (fractions).
    void edgeLeak(int edge, double along, double spread, double depth, Rgb colour, double gain)
    {
        forBox(0, 0, lw(), lh(), [&](int x, int y, Rgb& px) {
            // Half a pixel is added to measure at pixel centres, so the first and last rows and
            // columns are treated alike.
            const double fx = (x + 0.5) / lw(), fy = (y + 0.5) / lh();
            const double d = edge == 0 ? fx : edge == 1 ? fy : edge == 2 ? 1 - fx : 1 - fy;
            const double a = (edge == 0 || edge == 2) ? fy : fx;
            // At d = depth the first factor is down to 1/e, about 0.37. One `spread` to either
            // side of `along`, the second is about 0.61. Both are fractions of the picture, so
            // neither may be zero.
            const double k = std::exp(-std::pow(d / depth, 1.4)) * std::exp(-0.5 * std::pow((a - along) / spread, 2));
            if (k > 1e-4)
                px += colour * float(gain * k);
        });
    }

    // A beam of light from `from` along `angle`: `width` across, fading over `length`.
    void beam(cv::Point2d from, double angle, double width, double length, Rgb colour, double gain)
    {
        const double ca = std::cos(angle), sa = std::sin(angle);
        forBox(0, 0, lw(), lh(), [&](int x, int y, Rgb& px) {
            const double dx = x - from.x, dy = y - from.y;
            // s is the distance along the beam and t the distance across it. Pixels behind the
            // source have s below zero and get nothing.
            const double s = dx * ca + dy * sa, t = -dx * sa + dy * ca;
            if (s <= 0)
                return;
            // The beam widens as it travels, from 0.35 × width at the source to 1.35 × width at s
            // = length. The smoothstep below fades it in over the first 8 % of the length, which
            // avoids a hard cut at the source.
            const double w = width * (0.35 + s / length);
            const double k = std::exp(-0.5 * (t * t) / (w * w)) * std::exp(-s / length) * smoothstep(0, length * 0.08, s);
            if (k > 1e-4)
                px += colour * float(gain * k);
        });
    }

    // A thin streak with a spectrum across it, tapering at both ends.
    void prismStreak(cv::Point2d a, cv::Point2d b, double halfWidth, double gain)
    {
        const cv::Point2d d = b - a;
        const double len = std::hypot(d.x, d.y);
        // Near-equal ends give no usable direction, and the division below would blow up.
        if (len < 1)
            return;
        const cv::Point2d u = d / len;
        const double reach = 2 * halfWidth + 1;
        forBox(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::max(a.x, b.x) + reach,
               std::max(a.y, b.y) + reach, [&](int x, int y, Rgb& px) {
                   const double dx = x - a.x, dy = y - a.y;
                   // t counts half widths, with its sign telling the sides apart. spectrum() holds
                   // its end colours beyond ±1, and the streak is dropped beyond ±2, where exp(-4)
                   // leaves about 2 %.
                   const double s = dx * u.x + dy * u.y, t = (-dx * u.y + dy * u.x) / halfWidth;
                   if (s < 0 || s > len || std::abs(t) > 2)
                       return;
                   const double envelope = std::pow(std::sin(kPi * s / len), 0.6);
                   px += spectrum(t) * float(gain * envelope * std::exp(-t * t));
               });
    }

    // A chromatic arc: part of a ring about `c` whose colour runs through the spectrum across.
    void chromaticArc(cv::Point2d c, double r, double width, double from, double to, double gain)
    {
        const double reach = r + 2 * width;
        forBox(c.x - reach, c.y - reach, c.x + reach, c.y + reach, [&](int x, int y, Rgb& px) {
            const double t = (std::hypot(x - c.x, y - c.y) - r) / width;
            if (std::abs(t) > 2)
                return;
            double a = std::atan2(y - c.y, x - c.x);
            while (a < from)
                a += 2 * kPi;
            if (a > to)
                return;
            // Full strength midway between the two angles, fading to zero at both ends.
            const double envelope = std::sin(kPi * (a - from) / (to - from));
            px += spectrum(t) * float(gain * envelope * std::exp(-t * t));
        });
    }

    // Glowing strokes: polylines drawn on their own canvas, blurred wide and narrow.
    void neon(const std::vector<std::pair<std::vector<cv::Point>, Rgb>>& strokes, double wide, double narrow)
    {
        // Strokes overwrite one another on this separate layer, so a crossing does not add up
        // before the blur. LINE_8 is used because OpenCV antialiases lines on 8-bit images only,
        // and this layer holds floats.
        cv::Mat3f layer(light_.size(), Rgb(0, 0, 0));
        for (const auto& [points, colour] : strokes)
            cv::polylines(layer, points, false, cv::Scalar(colour[0], colour[1], colour[2]), 2, cv::LINE_8);
        cv::Mat3f halo, core;
        cv::GaussianBlur(layer, halo, cv::Size(), wide);
        cv::GaussianBlur(layer, core, cv::Size(), narrow);
        // Blurring a thin line lowers its peak in proportion to 1/sigma, so the halo's gain grows
        // with `wide`. A line two pixels wide peaks near 0.16 at sigma 5 and 0.09 at sigma 9;
        // times 7 and 12.6 both come to about 1.1.
        light_ += halo * (wide * 1.4) + core * 1.6;
    }

    // Multiplies the light by a smooth random field between `low` and `high`.
    void modulate(double low, double high, int cells)
    {
        // Three rows for four columns: 7 cells give a grid 7 wide and 5 high, and the minimum of 2
        // keeps a gradient from top to bottom. Light added after this call and marks queued with
        // later() are not affected.
        cv::Mat1f grid(std::max(2, cells * 3 / 4), cells);
        for (int y = 0; y < grid.rows; ++y)
            for (int x = 0; x < grid.cols; ++x)
                grid(y, x) = float(rng.uni(low, high));
        cv::Mat1f field;
        cv::resize(grid, field, light_.size(), 0, 0, cv::INTER_CUBIC);
        for (int y = 0; y < lh(); ++y) {
            Rgb* row = light_.ptr<Rgb>(y);
            const float* f = field.ptr<float>(y);
            // Cubic interpolation can overshoot the grid's values, even below zero; the clamp
            // keeps the light from turning negative.
            for (int x = 0; x < lw(); ++x)
                row[x] *= std::max(0.0f, f[x]);
        }
    }

    // Fine detail drawn on the enlarged picture (full-size pixel coordinates).
    void later(std::function<void(cv::Mat&)> draw) { detail_.push_back(std::move(draw)); }

    QImage finish()
    {
        // The curve 1 - exp(-1.15 x) lets overlapping lights pile up without a hard clip: light 1
        // becomes 174 and light 2 becomes 229. Channels stay in RGB order throughout, matching the
        // QImage format below.
        cv::Mat3b small(light_.size());
        for (int y = 0; y < lh(); ++y) {
            const Rgb* in = light_.ptr<Rgb>(y);
            cv::Vec3b* out = small.ptr<cv::Vec3b>(y);
            for (int x = 0; x < lw(); ++x)
                for (int c = 0; c < 3; ++c)
                    out[x][c] = cv::saturate_cast<uchar>(255.0 * (1.0 - std::exp(-1.15 * std::max(0.0f, in[x][c]))));
        }
        QImage image(width_, height_, QImage::Format_RGB888);
        // A header over the image's own memory, using Qt's row length because rows may be padded.
        // resize() writes into it as long as size and type match; otherwise OpenCV would allocate
        // a new buffer and the image would stay unfilled.
        cv::Mat full(height_, width_, CV_8UC3, image.bits(), size_t(image.bytesPerLine()));
        cv::resize(small, full, full.size(), 0, 0, cv::INTER_LINEAR);
        // Runs in queue order, so marks queued later cover earlier ones. These go onto finished
        // 8-bit pixels and skip the tone curve above.
        for (auto& draw : detail_)
            draw(full);
        return image;
    }

private:
    // Calls f for the light pixels in the box, both ends included, after clipping it to the
    // canvas. Shapes may therefore be centred outside the picture; a box wholly outside just runs
    // no iterations.
    template <class F>
    void forBox(double x0, double y0, double x1, double y1, F&& f)
    {
        const int xa = std::max(0, int(std::floor(x0))), ya = std::max(0, int(std::floor(y0)));
        const int xb = std::min(lw() - 1, int(std::ceil(x1))), yb = std::min(lh() - 1, int(std::ceil(y1)));
        for (int y = ya; y <= yb; ++y) {
            Rgb* row = light_.ptr<Rgb>(y);
            for (int x = xa; x <= xb; ++x)
                f(x, y, row[x]);
        }
    }

    int width_, height_;
    cv::Mat3f light_;
    std::vector<std::function<void(cv::Mat&)>> detail_;
};

cv::Scalar grey(double v) { return cv::Scalar::all(std::clamp(v, 0.0, 1.0) * 255.0); }
cv::Scalar colourScalar(Rgb c, double v)
{
    return cv::Scalar(std::clamp(c[0] * v, 0.0, 1.0) * 255, std::clamp(c[1] * v, 0.0, 1.0) * 255,
                      std::clamp(c[2] * v, 0.0, 1.0) * 255);
}

// A point that a portrait crop of the picture (its middle 56 %) still shows, now and then
// nearer an edge.
double bandX(Rng& rng) { return rng.chance(0.75) ? rng.uni(0.24, 0.76) : rng.uni(0.04, 0.96); }

// --- fine detail -------------------------------------------------------------------------------

void dustSpecks(Texture& t, int count, double maxRadius, double minLevel)
{
    // One draw is taken now as a private seed. The lambda runs in finish(), after this function
    // has returned, so it captures by value and has its own generator; its number of draws cannot
    // shift the texture's sequence.
    const uint64_t seed = t.rng.next();
    t.later([=](cv::Mat& m) {
        Rng r(seed);
        for (int i = 0; i < count; ++i) {
            const cv::Point2d p(r.uni(0, m.cols), r.uni(0, m.rows));
            const double level = r.uni(minLevel, 1.0);
            if (r.chance(0.7)) {
                // The final argument 2 tells OpenCV that coordinates and radius are in quarter
                // pixels, hence the factors of 4. An x of 10.3 becomes 41, that is 10.25, instead
                // of snapping to 10.
                cv::circle(m, p * 4, int(std::round(r.uni(0.6, maxRadius) * 4)), grey(level), cv::FILLED, cv::LINE_AA, 2);
            } else {
                const cv::Size2f axes(float(r.uni(1.5, maxRadius * 2.2)), float(r.uni(0.6, maxRadius * 0.8)));
                // RotatedRect takes full side lengths, so the half axes are doubled.
                cv::ellipse(m, cv::RotatedRect(cv::Point2f(p), cv::Size2f(axes.width * 2, axes.height * 2), float(r.uni(0, 180))), grey(level), cv::FILLED,
                            cv::LINE_AA);
            }
        }
    });
}

void hairs(Texture& t, int count)
{
    const uint64_t seed = t.rng.next();
    t.later([=](cv::Mat& m) {
        Rng r(seed);
        for (int i = 0; i < count; ++i) {
            const cv::Point2d a(r.uni(0, m.cols), r.uni(0, m.rows));
            const double len = r.uni(60, 260), ang = r.uni(0, 2 * kPi), curl = r.uni(-1.2, 1.2);
            std::vector<cv::Point> pts;
            cv::Point2d p = a;
            double heading = ang;
            for (int s = 0; s <= 24; ++s) {
                pts.emplace_back(int(p.x * 4), int(p.y * 4));
                // The 24 steps together turn the hair by `curl` radians, plus a little jitter at
                // each step that keeps it from being a perfect arc.
                heading += curl / 24 + r.uni(-0.08, 0.08);
                p += cv::Point2d(std::cos(heading), std::sin(heading)) * (len / 24);
            }
            cv::polylines(m, pts, false, grey(r.uni(0.55, 0.95)), r.chance(0.3) ? 2 : 1, cv::LINE_AA, 2);
        }
    });
}

void scratches(Texture& t, int count)
{
    const uint64_t seed = t.rng.next();
    t.later([=](cv::Mat& m) {
        Rng r(seed);
        for (int i = 0; i < count; ++i) {
            const double x = r.uni(0.05, 0.95) * m.cols;
            // A scratch may start up to 0.2 of the height above the picture and may end below it.
            // OpenCV clips the line, so some scratches run off the edge.
            const double top = r.uni(-0.2, 0.6) * m.rows, bottom = top + r.uni(0.3, 1.0) * m.rows;
            const double bend = r.uni(-12, 12);
            std::vector<cv::Point> pts;
            for (int s = 0; s <= 16; ++s) {
                const double f = s / 16.0;
                // The sine is 0 at both ends and 1 halfway, so the line bows sideways by at most
                // `bend`, 12 pixels or less, and its ends stay at x.
                pts.emplace_back(int((x + bend * std::sin(kPi * f)) * 4), int((top + (bottom - top) * f) * 4));
            }
            cv::polylines(m, pts, false, grey(r.uni(0.3, 0.75)), 1, cv::LINE_AA, 2);
        }
    });
}

// Small bright motes, drifting `streak` pixels when they fall; the larger ones also light the
// canvas around them.
void motes(Texture& t, int count, const std::vector<Rgb>& palette, double maxRadius, double streak, cv::Rect2d area,
           bool clustered = false)
{
    struct Mote {
        cv::Point2d p; // fraction of the picture
        Rgb colour;
        double level, radius, angle, length;
    };
    auto& r = t.rng;
    std::vector<Mote> list;
    for (int i = 0; i < count; ++i) {
        // A clustered mote is normally distributed about the middle of the area with a sigma of
        // 0.22 of its size, so a few fall outside it. Otherwise motes are spread evenly and stay
        // inside.
        const cv::Point2d p = clustered ? cv::Point2d(area.x + area.width * (0.5 + 0.22 * r.normal()),
                                                      area.y + area.height * (0.5 + 0.22 * r.normal()))
                                        : cv::Point2d(area.x + r.uni() * area.width, area.y + r.uni() * area.height);
        // Items in braces are evaluated left to right, so the draws follow the member order;
        // reordering the members changes the picture. The angle is around kPi / 2, which points
        // down because y grows downwards.
        Mote m{p,
               palette[size_t(r.next() % palette.size())],
               r.uni(0.45, 1.0),
               r.uni(0.8, maxRadius),
               kPi / 2 + r.uni(-0.5, 0.5),
               streak * r.uni(0.3, 1.0)};
        // With maxRadius = 2.4 this applies to radii above 1.44. The glow goes onto the light
        // canvas at once, while the mote itself waits in the list for the full-size pass.
        if (m.radius > maxRadius * 0.6)
            t.glow(t.at(m.p.x, m.p.y), 2.5, 2.5, 0, m.colour, 0.3 * m.level);
        list.push_back(m);
    }
    t.later([list](cv::Mat& m) {
        for (const auto& mote : list) {
            const cv::Point2d p(mote.p.x * m.cols, mote.p.y * m.rows);
            // A streak of 0 gives length 0, and the mote stays a plain dot. The line is drawn
            // first and dimmer, so the dot sits on top of its start.
            if (mote.length > 0) {
                const cv::Point2d d(std::cos(mote.angle) * mote.length, std::sin(mote.angle) * mote.length);
                cv::line(m, p * 4, (p + d) * 4, colourScalar(mote.colour, mote.level * 0.6), std::max(1, int(mote.radius)),
                         cv::LINE_AA, 2);
            }
            cv::circle(m, p * 4, int(std::round(mote.radius * 4)), colourScalar(mote.colour, mote.level), cv::FILLED,
                       cv::LINE_AA, 2);
        }
    });
}

// Star-shaped twinkles: a bright point with four (or six) fading spikes over a small glow.
void twinkles(Texture& t, int count, const std::vector<Rgb>& palette, cv::Rect2d area)
{
    struct Twinkle {
        cv::Point2d p;
        Rgb colour;
        double length, tilt, level, core;
        int spikes;
    };
    auto& r = t.rng;
    std::vector<Twinkle> list;
    for (int i = 0; i < count; ++i) {
        Twinkle tw{{area.x + r.uni() * area.width, area.y + r.uni() * area.height},
                   palette[size_t(r.next() % palette.size())],
                   r.uni(14, 60),
                   r.uni(0, kPi / 2),
                   r.uni(0.7, 1.0),
                   r.uni(1.5, 3.5),
                   r.chance(0.7) ? 4 : 6};
        // Positions are kept as fractions of the picture: at() turns them into light pixels here,
        // and the queued code multiplies by the full size. Both therefore land on the same spot.
        t.glow(t.at(tw.p.x, tw.p.y), 3.0, 3.0, 0, tw.colour, 0.45 * tw.level);
        list.push_back(tw);
    }
    t.later([list](cv::Mat& m) {
        for (const auto& tw : list) {
            const cv::Point2d p(tw.p.x * m.cols, tw.p.y * m.rows);
            for (int k = 0; k < tw.spikes; ++k) {
                const double a = tw.tilt + 2 * kPi * k / tw.spikes;
                const cv::Point2d dir(std::cos(a), std::sin(a));
                // Each spike is three pieces of equal length at 1, 0.68 and 0.36 of the level, a
                // stepped fade, since cv::line draws in one colour.
                for (int seg = 0; seg < 3; ++seg) {
                    const cv::Point2d a0 = p + dir * (tw.length * seg / 3.0), a1 = p + dir * (tw.length * (seg + 1) / 3.0);
                    cv::line(m, a0 * 4, a1 * 4, colourScalar(tw.colour, tw.level * (1.0 - seg * 0.32)), 1, cv::LINE_AA, 2);
                }
            }
            // Drawn after the spikes so that the white core covers the point where they meet.
            cv::circle(m, p * 4, int(tw.core * 4), colourScalar(Rgb(1, 1, 1), tw.level), cv::FILLED, cv::LINE_AA, 2);
        }
    });
}

// Crystal shards: thin translucent triangles fanning out from a point, each a colour of the
// spectrum, added onto the picture.
void shards(Texture& t, cv::Point2d origin, double direction, int count, double reach)
{
    const uint64_t seed = t.rng.next();
    t.later([=](cv::Mat& m) {
        Rng r(seed);
        const cv::Point2d o(origin.x * m.cols, origin.y * m.rows);
        const double scale = reach * m.cols;
        for (int i = 0; i < count; ++i) {
            const double a = direction + r.uni(-0.7, 0.7);
            const double len = scale * r.uni(0.35, 1.0), spread = r.uni(0.02, 0.09);
            const cv::Point2d base = o + cv::Point2d(std::cos(a), std::sin(a)) * (scale * r.uni(0.0, 0.3));
            std::vector<cv::Point> tri = {
                base,
                base + cv::Point2d(std::cos(a - spread), std::sin(a - spread)) * len,
                base + cv::Point2d(std::cos(a + spread), std::sin(a + spread)) * len,
            };
            // Cut to the picture, as a shard may lie partly or wholly outside it. The layer then
            // needs to be only as large as the visible part.
            const cv::Rect box = cv::boundingRect(tri) & cv::Rect(0, 0, m.cols, m.rows);
            if (box.area() == 0)
                continue;
            cv::Mat layer(box.size(), CV_8UC3, cv::Scalar::all(0));
            // Moves the corners into the layer's coordinates. For a clipped shard some end up
            // negative or past the layer, and the fill clips them.
            for (auto& p : tri)
                p -= box.tl();
            const Rgb c = spectrum(r.uni(-1, 1));
            cv::fillConvexPoly(layer, tri, colourScalar(c, r.uni(0.25, 0.6)), cv::LINE_AA);
            cv::Mat roi = m(box);
            // The addition saturates, so overlapping shards brighten up to 255 and do not wrap.
            // `roi` shares memory with the picture, so the result lands there directly.
            cv::add(roi, layer, roi);
        }
    });
}

// --- families ----------------------------------------------------------------------------------

void drawFilmBurn(Texture& t, std::string_view name)
{
    auto& r = t.rng;
    // For names starting with "burn" the test stops early and chance() is not called, so the same
    // seed gives a different sequence of draws from here on.
    const int sources = name.starts_with("burn") || r.chance(0.3) ? 2 : 1;
    for (int s = 0; s < sources; ++s) {
        cv::Point2d anchor;
        // The first source enters where a portrait crop shows it.
        const int where = s == 0 ? r.integer(0, 1) : r.integer(0, 5);
        if (where <= 1) // top or bottom edge, inside the portrait crop
            anchor = t.at(r.uni(0.25, 0.75), where == 0 ? r.uni(-0.12, 0.0) : r.uni(1.0, 1.12));
        else if (where <= 3) // a corner
            anchor = t.at(r.chance(0.5) ? r.uni(-0.1, 0.05) : r.uni(0.95, 1.1), r.chance(0.5) ? r.uni(-0.1, 0.05) : r.uni(0.95, 1.1));
        else // a side
            anchor = t.at(where == 4 ? r.uni(-0.1, 0.0) : r.uni(1.0, 1.1), r.uni(0.2, 0.8));
        // Sizes are tied to the canvas width, so the burn keeps its proportions at other
        // resolutions. The second source is three quarters as large for the same draw.
        const double size = t.lw() * r.uni(0.13, 0.24) * (s == 0 ? 1.0 : 0.75);
        const int flares = r.integer(2, 5);
        for (int i = 0; i < flares; ++i) {
            const cv::Point2d c = anchor + cv::Point2d(r.uni(-0.5, 0.5), r.uni(-0.5, 0.5)) * size;
            t.glow(c, size * r.uni(0.5, 1.3), size * r.uni(0.3, 0.9), r.uni(0, kPi), r.pick(kBurnColours), r.uni(0.7, 1.6));
        }
        // The gain of 2 or more pushes this core high up the tone curve: light 2 already gives 229
        // of 255, so it looks nearly white over the coloured flares.
        if (r.chance(0.55)) // burnt through
            t.glow(anchor, size * r.uni(0.25, 0.45), size * r.uni(0.2, 0.35), r.uni(0, kPi), Rgb(1, 0.95f, 0.85f), r.uni(2.0, 3.5));
    }
    // Comes after the glows because it scales the light already on the canvas, breaking up their
    // smooth outlines. The dust below is queued and keeps its full brightness.
    t.modulate(0.45, 1.5, 7);
    if (r.chance(0.5))
        dustSpecks(t, r.integer(10, 40), 2.0, 0.3);
}

void drawLightLeak(Texture& t, bool vibrant)
{
    auto& r = t.rng;
    const int leaks = vibrant ? r.integer(2, 3) : r.integer(1, 2);
    int edge = r.chance(0.5) ? 1 : 3; // the first leak enters where a portrait crop shows it
    for (int i = 0; i < leaks; ++i) {
        const Rgb c = vibrant ? r.pick(kVibrantColours) : r.pick(kLeakColours);
        const double along = (edge == 1 || edge == 3) ? bandX(r) : r.uni(0.15, 0.85);
        t.edgeLeak(edge, along, r.uni(0.12, 0.32), r.uni(0.12, 0.32), c, vibrant ? r.uni(0.6, 1.0) : r.uni(0.9, 1.6));
        if (r.chance(0.6)) { // a hot spot where the leak enters
            const cv::Point2d spot = edge == 0 ? t.at(0.0, along) : edge == 1 ? t.at(along, 0.0) : edge == 2 ? t.at(1.0, along) : t.at(along, 1.0);
            t.glow(spot, t.lw() * 0.12, t.lw() * 0.07, r.uni(0, kPi), Rgb(1, 0.85f, 0.6f), r.uni(0.6, 1.3));
        }
        // The step is 1, 2 or 3 and never a full turn, so a leak does not enter by the same edge
        // as the one before it. From edge 3 a step of 2 gives 5 % 4 = 1.
        edge = (edge + r.integer(1, 3)) % 4;
    }
    t.modulate(0.5, 1.4, 6);
}

void drawBokehLight(Texture& t)
{
    auto& r = t.rng;
    const int count = r.integer(12, 26);
    const double cy = r.uni(0.25, 0.75);
    const bool warm = r.chance(0.5);
    for (int i = 0; i < count; ++i) {
        // Warm hues run from red to a yellowish orange; cool ones from green-blue through violet
        // to pink. The choice is made once per texture, so the discs do not mix the two ranges.
        const Rgb c = warm ? hsv(r.uni(0.0, 0.14), r.uni(0.5, 0.9), 1.0) : hsv(r.uni(0.45, 0.95), r.uni(0.4, 0.85), 1.0);
        t.disc(t.at(r.uni(0.05, 0.95), std::clamp(cy + r.uni(-0.45, 0.45), 0.0, 1.0)), t.lw() * r.uni(0.035, 0.13), c,
               r.uni(0.18, 0.5), r.uni(1.0, 3.0));
    }
    t.glow(t.at(0.5, cy), t.lw() * 0.5, t.lh() * 0.3, 0, warm ? Rgb(0.4f, 0.25f, 0.1f) : Rgb(0.15f, 0.2f, 0.4f), 0.25);
}

void drawBokehPhoto(Texture& t, std::string_view name)
{
    auto& r = t.rng;
    // The file name steers this look through case-sensitive word matches. For the palette the
    // first match wins, but the drawing blocks below are separate tests: a name can trigger
    // several, and one that matches none stays black.
    auto has = [&](std::string_view word) { return name.find(word) != std::string_view::npos; };
    std::vector<Rgb> palette = {Rgb(1, 0.95f, 0.85f), Rgb(1, 0.85f, 0.6f), Rgb(1, 1, 1)};
    if (has("Gold") || has("Sun"))
        palette = {Rgb(1, 0.78f, 0.35f), Rgb(1, 0.65f, 0.2f), Rgb(1, 0.9f, 0.6f)};
    else if (has("Cool"))
        palette = {Rgb(0.5f, 0.75f, 1), Rgb(0.35f, 0.9f, 1), Rgb(0.75f, 0.8f, 1)};
    else if (has("Snowy") || has("White"))
        palette = {Rgb(1, 1, 1), Rgb(0.9f, 0.95f, 1)};
    else if (has("Mulitcolored"))
        palette = {hsv(0.0, 0.7, 1), hsv(0.12, 0.7, 1), hsv(0.33, 0.6, 1), hsv(0.55, 0.7, 1), hsv(0.75, 0.6, 1), hsv(0.88, 0.7, 1)};
    auto colour = [&] { return palette[size_t(r.next() % palette.size())]; };

    if (has("beam") || has("rays") || has("Light_beam")) {
        const bool left = r.chance(0.5);
        const cv::Point2d from = t.at(left ? r.uni(-0.1, 0.25) : r.uni(0.75, 1.1), r.uni(-0.15, 0.0));
        // The angle points down into the picture, since y grows downwards: to the right from a
        // source on the left, mirrored about the vertical from one on the right.
        const double main = left ? r.uni(0.45, 0.9) : kPi - r.uni(0.45, 0.9);
        const int count = has("rays") ? r.integer(5, 9) : r.integer(1, 3);
        for (int i = 0; i < count; ++i)
            t.beam(from, main + r.uni(-0.25, 0.25), t.lw() * (has("rays") ? r.uni(0.01, 0.025) : r.uni(0.03, 0.07)),
                   t.lw() * r.uni(0.6, 1.2), colour(), r.uni(0.35, 0.7));
    }
    if (has("bokeh") || has("Bokeh") || has("explosion")) {
        const bool burst = has("explosion") || has("Radiant");
        const cv::Point2d centre(bandX(r), r.uni(0.3, 0.7));
        const int count = burst ? r.integer(30, 50) : r.integer(14, 30);
        for (int i = 0; i < count; ++i) {
            cv::Point2d p;
            if (burst) {
                // An exponent of 0.5 would spread the discs evenly over the circle; 0.7 draws them
                // towards the centre. A draw of 0.5 gives about 0.62 × 0.45 = 0.28 of the picture.
                const double a = r.uni(0, 2 * kPi), d = std::pow(r.uni(), 0.7) * 0.45;
                p = centre + cv::Point2d(std::cos(a) * d, std::sin(a) * d * 1.3);
            } else {
                p = cv::Point2d(r.uni(0.03, 0.97), r.uni(0.03, 0.97));
            }
            t.disc(t.at(p.x, p.y), t.lw() * r.uni(0.008, 0.05), colour(), r.uni(0.2, 0.55), r.uni(0.7, 2.0));
        }
    }
    const bool fine = has("Fine") || has("Simple");
    const bool cloud = has("cloud");
    // The longest streak a mote can have, in full-size pixels; motes() scales it by 0.3 to 1.0 for
    // each one.
    const double drift = (has("Falling") || has("Drifting") || has("Floating")) ? 14.0 : 0.0;
    cv::Rect2d area(0, 0, 1, 1);
    // The box is 0.4 wide and high, so the glow below at +0.2 sits at its middle, under the
    // densest part of the cluster.
    if (cloud)
        area = cv::Rect2d(bandX(r) - 0.2, r.uni(0.1, 0.5), 0.4, 0.4);
    if (cloud)
        t.glow(t.at(area.x + 0.2, area.y + 0.2), t.lw() * 0.18, t.lh() * 0.16, 0, colour(), 0.3);
    // Names containing "shimmer" or "twinkles" pass this test and the next one, and so get motes
    // as well as star shapes.
    if (has("dust") || has("Dust") || has("shimmer") || has("twinkles") || has("Snowy"))
        motes(t, fine ? r.integer(350, 500) : cloud ? r.integer(500, 700) : r.integer(140, 280), palette,
              fine ? 1.4 : has("Snowy") ? 3.5 : 2.4, drift, area, cloud);
    if (has("twinkle") || has("Twinkle") || has("Sparkle") || has("Glitter") || has("shimmer") || has("Radiant"))
        twinkles(t, r.integer(10, 28), palette, cv::Rect2d(0.05, 0.05, 0.9, 0.9));
}

void drawFilmDust(Texture& t, bool frames)
{
    auto& r = t.rng;
    // These three calls only queue marks. Without `frames` the light canvas stays black, and the
    // texture consists of the marks alone.
    dustSpecks(t, r.integer(40, 140), 3.0, 0.35);
    hairs(t, r.integer(2, 7));
    scratches(t, frames ? r.integer(4, 9) : r.integer(1, 4));
    if (frames) { // the uneven light of a projector gate
        t.glow(t.at(0.5, 0.5), t.lw() * 0.6, t.lh() * 0.5, 0, Rgb(0.12f, 0.11f, 0.1f), 0.6);
        // Makes the faint glow uneven. The marks queued above are drawn in finish() and keep their
        // own levels.
        t.modulate(0.3, 1.3, 5);
    }
}

void drawRainbow(Texture& t, std::string_view name)
{
    auto& r = t.rng;
    if (name.starts_with("Fine_Prism")) {
        // Either close to horizontal or close to vertical, up to 0.6 radians off. The streaks
        // share this angle to within 0.08, so they look nearly parallel.
        const double angle = r.uni(-0.6, 0.6) + (r.chance(0.5) ? 0 : kPi / 2);
        const cv::Point2d centre = t.at(bandX(r), r.uni(0.2, 0.8));
        const int count = r.integer(3, 8);
        for (int i = 0; i < count; ++i) {
            const double a = angle + r.uni(-0.08, 0.08), len = t.lw() * r.uni(0.3, 0.8);
            // The first offset shifts the streak sideways, across its own direction; the second
            // slides it along. The half vector d below then places both ends evenly about this
            // point.
            const cv::Point2d mid = centre + cv::Point2d(-std::sin(a), std::cos(a)) * (t.lw() * r.uni(-0.2, 0.2))
                                    + cv::Point2d(std::cos(a), std::sin(a)) * (t.lw() * r.uni(-0.15, 0.15));
            const cv::Point2d d(std::cos(a) * len / 2, std::sin(a) * len / 2);
            t.prismStreak(mid - d, mid + d, r.uni(1.2, 3.5), r.uni(0.5, 1.1));
        }
        t.glow(centre, t.lw() * 0.05, t.lw() * 0.05, 0, Rgb(1, 1, 1), 0.35);
    } else {
        const int arcs = r.integer(1, 3);
        for (int i = 0; i < arcs; ++i) {
            // The arc's middle lies in the picture, where a portrait crop still shows it.
            const cv::Point2d middle = t.at(bandX(r), r.uni(0.2, 0.8));
            const double radius = t.lw() * r.uni(0.25, 0.7);
            const double mid = r.uni(-kPi, kPi), extent = r.uni(0.5, 1.6);
            // Steps back from the middle by one radius, so the ring about c passes through
            // `middle` exactly at angle `mid`, halfway between the two ends.
            const cv::Point2d c = middle - cv::Point2d(std::cos(mid), std::sin(mid)) * radius;
            t.chromaticArc(c, radius, r.uni(2.0, 6.0), mid - extent / 2, mid + extent / 2, r.uni(0.7, 1.1));
            t.glow(middle, t.lw() * 0.03, t.lw() * 0.03, 0, Rgb(1, 1, 1), r.uni(0.3, 0.8));
        }
    }
}

void drawPrism(Texture& t, std::string_view name)
{
    auto& r = t.rng;
    if (name.starts_with("01_PRISM")) {
        const int edge = r.integer(0, 3);
        const double along = (edge == 1 || edge == 3) ? bandX(r) : r.uni(0.2, 0.8);
        // Kept in fractions of the picture because shards() multiplies by the full size later.
        // Light drawn now needs t.at() first.
        const cv::Point2d origin = edge == 0 ? cv::Point2d(0.0, along) : edge == 1 ? cv::Point2d(along, 0.0)
                                 : edge == 2 ? cv::Point2d(1.0, along) : cv::Point2d(along, 1.0);
        // The angle pointing from the edge into the picture. As y grows downwards, kPi / 2 leads
        // down from the top edge and -kPi / 2 up from the bottom one.
        const double inward = edge == 0 ? 0 : edge == 1 ? kPi / 2 : edge == 2 ? kPi : -kPi / 2;
        t.glow(t.at(origin.x, origin.y), t.lw() * 0.15, t.lw() * 0.08, inward, hsv(r.uni(), 0.5, 1.0), 0.8);
        for (int i = 0; i < 2; ++i) {
            const double a = inward + r.uni(-0.5, 0.5);
            const cv::Point2d s = t.at(origin.x, origin.y);
            t.prismStreak(s, s + cv::Point2d(std::cos(a), std::sin(a)) * (t.lw() * r.uni(0.25, 0.5)), r.uni(2, 5), 0.7);
        }
        shards(t, origin, inward, r.integer(8, 16), r.uni(0.2, 0.38));
    } else {
        const cv::Point2d centre(bandX(r), r.uni(0.2, 0.8));
        const int count = r.integer(10, 22);
        // The discs take hues from 0.6 of the colour wheel, starting at a random point. The sum
        // can pass 1, which hsv() wraps.
        const double hue0 = r.uni();
        for (int i = 0; i < count; ++i) {
            const cv::Point2d p = centre + cv::Point2d(r.uni(-0.3, 0.3), r.uni(-0.35, 0.35));
            t.disc(t.at(p.x, p.y), t.lw() * r.uni(0.02, 0.08), hsv(hue0 + r.uni(0, 0.6), 0.55, 1.0), r.uni(0.2, 0.5),
                   r.uni(2.0, 5.0), 0.45);
        }
    }
}

void drawNeon(Texture& t)
{
    auto& r = t.rng;
    std::vector<std::pair<std::vector<cv::Point>, Rgb>> strokes;
    const int count = r.integer(2, 5);
    for (int i = 0; i < count; ++i) {
        std::vector<cv::Point> pts;
        const int kind = r.integer(0, 3);
        const cv::Point2d c = t.at(bandX(r), r.uni(0.15, 0.85));
        const double size = t.lw() * r.uni(0.08, 0.25);
        if (kind == 0) { // an arc
            const double from = r.uni(0, 2 * kPi), extent = r.uni(1.5, 2 * kPi);
            for (int k = 0; k <= 48; ++k) {
                const double a = from + extent * k / 48;
                pts.emplace_back(c + cv::Point2d(std::cos(a), std::sin(a)) * size);
            }
        } else if (kind == 1) { // a zigzag
            const double a = r.uni(0, kPi);
            const int n = r.integer(3, 6);
            for (int k = 0; k <= n; ++k) {
                // Runs from -0.5 to 0.5, which centres the zigzag on c. With n = 4 the corners lie
                // at -0.5, -0.25, 0, 0.25 and 0.5, on alternating sides of the line.
                const double f = double(k) / n - 0.5;
                const double side = (k % 2 ? 1 : -1) * size * 0.25;
                pts.emplace_back(c + cv::Point2d(std::cos(a), std::sin(a)) * (f * size * 2.5)
                                 + cv::Point2d(-std::sin(a), std::cos(a)) * side);
            }
        } else if (kind == 2) { // a long streak across
            const double a = r.uni(-0.4, 0.4);
            // Six sizes long in all, which is 0.48 to 1.5 canvas widths, so the longer streaks run
            // off the picture.
            pts.emplace_back(c - cv::Point2d(std::cos(a), std::sin(a)) * (size * 3));
            pts.emplace_back(c + cv::Point2d(std::cos(a), std::sin(a)) * (size * 3));
        } else { // a wave
            const double a = r.uni(0, kPi), phase = r.uni(0, 2 * kPi);
            for (int k = 0; k <= 40; ++k) {
                // Over this range f * 9 covers 9 radians, about 1.4 periods of the wave; `phase`
                // decides where in the period it begins.
                const double f = k / 40.0 - 0.5;
                pts.emplace_back(c + cv::Point2d(std::cos(a), std::sin(a)) * (f * size * 4)
                                 + cv::Point2d(-std::sin(a), std::cos(a)) * (std::sin(phase + f * 9) * size * 0.3));
            }
        }
        strokes.emplace_back(std::move(pts), r.pick(kNeonColours));
    }
    // The strokes go in together, so they share one halo width and are blurred once as a set.
    t.neon(strokes, r.uni(5.0, 9.0), 1.2);
}

void drawReflect(Texture& t)
{
    auto& r = t.rng;
    const bool warm = r.chance(0.5);
    const Rgb tint = warm ? Rgb(1.0f, 0.6f, 0.3f) : Rgb(0.4f, 0.65f, 1.0f);
    t.edgeLeak(r.integer(0, 3), r.uni(0.2, 0.8), r.uni(0.3, 0.6), r.uni(0.2, 0.4), tint * 0.8f, r.uni(0.2, 0.45));
    t.glow(t.at(r.uni(0.2, 0.8), r.uni(0.2, 0.8)), t.lw() * r.uni(0.2, 0.4), t.lh() * r.uni(0.2, 0.4), 0, tint, 0.25);
    // Ghosts along the line from a light source through the middle.
    const cv::Point2d source = t.at(r.chance(0.5) ? r.uni(0.1, 0.3) : r.uni(0.7, 0.9), r.uni(0.05, 0.3));
    const cv::Point2d middle = t.at(0.5, 0.5);
    t.glow(source, t.lw() * 0.04, t.lw() * 0.04, 0, Rgb(1, 0.95f, 0.85f), 1.2);
    const int ghosts = r.integer(4, 8);
    const std::array<Rgb, 4> ghostTints = {Rgb(0.5f, 1.0f, 0.6f), Rgb(1.0f, 0.6f, 0.3f), Rgb(0.5f, 0.6f, 1.0f), Rgb(1.0f, 0.4f, 0.8f)};
    for (int i = 0; i < ghosts; ++i) {
        // 0 would be the source, 1 is the middle of the picture and 2 the point opposite the
        // source. A source at x = 0.2 puts the ghost for f = 2 at x = 0.8.
        const double f = r.uni(0.4, 2.0);
        const cv::Point2d p = source + (middle - source) * f;
        const double radius = t.lw() * r.uni(0.015, 0.09);
        if (r.chance(0.5))
            t.disc(p, radius, r.pick(ghostTints), r.uni(0.08, 0.22), 2.0, 0.5);
        else
            t.ring(p, radius, r.uni(1.0, 2.5), r.pick(ghostTints), r.uni(0.15, 0.35));
    }
}

void drawLights(Texture& t)
{
    auto& r = t.rng;
    const cv::Point2d source = t.at(bandX(r), r.uni(-0.05, 0.35));
    const Rgb warm(1.0f, 0.85f, 0.6f);
    const int rays = r.integer(8, 16);
    for (int i = 0; i < rays; ++i)
        t.beam(source, r.uni(0, 2 * kPi), t.lw() * r.uni(0.004, 0.012), t.lw() * r.uni(0.3, 0.9), warm, r.uni(0.2, 0.5));
    // Drawn on top of the rays, which fade in with distance from the source and would leave its
    // centre dark.
    t.glow(source, t.lw() * 0.05, t.lw() * 0.05, 0, Rgb(1, 1, 1), 2.0);
    t.glow(source, t.lw() * 0.5, t.lw() * 0.006, 0, Rgb(0.6f, 0.8f, 1.0f), 0.9); // the flare line
    for (int i = 0; i < 3; ++i)
        t.disc(source + (t.at(0.5, 0.5) - source) * r.uni(0.6, 1.8), t.lw() * r.uni(0.02, 0.05), hsv(r.uni(), 0.5, 1.0),
               0.15, 2.0);
}

} // namespace

// Names are compared whole and case-sensitively, so the order of the table does not matter, even
// though "OverTexture_Bokeh" is also the start of another entry. An unknown name throws, so a new
// texture class needs a line here.
TextureLook textureLookOf(std::string_view className)
{
    static constexpr std::array<std::pair<std::string_view, TextureLook>, 12> looks = {{
        {"FilmBurnTexture", TextureLook::filmBurn},
        {"OverTexture_Bokeh_Photo", TextureLook::bokehPhoto},
        {"OverTexture_FilmDust", TextureLook::filmDust},
        {"OverTexture_Rainbow", TextureLook::rainbow},
        {"OverTexture_Prism", TextureLook::prism},
        {"OverTexture_Neon", TextureLook::neon},
        {"OverTexture_Bokeh", TextureLook::bokehLight},
        {"OverTexture_Leak", TextureLook::lightLeak},
        {"OverTexture_reflect", TextureLook::reflect},
        {"OverTexture_Vibrant", TextureLook::vibrant},
        {"OverTexture_Light", TextureLook::lights},
        {"OverTexture_Film", TextureLook::film},
    }};
    for (const auto& [name, look] : looks)
        if (name == className)
            return look;
    throw std::invalid_argument("no texture look for " + std::string(className));
}

// The same arguments repeat the same sequence of draws. The file name matters for the burn, bokeh
// photo, rainbow and prism looks; the others depend on the seed and size alone.
QImage drawTexture(TextureLook look, std::string_view fileName, uint64_t seed, int width, int height)
{
    // Below 4 pixels the integer division gives a light canvas with no rows or columns, which
    // finish() could not enlarge.
    if (width < kReduction || height < kReduction)
        throw std::invalid_argument("texture too small");
    Texture t(width, height, seed);
    switch (look) {
    case TextureLook::filmBurn: drawFilmBurn(t, fileName); break;
    case TextureLook::bokehPhoto: drawBokehPhoto(t, fileName); break;
    case TextureLook::filmDust: drawFilmDust(t, false); break;
    case TextureLook::rainbow: drawRainbow(t, fileName); break;
    case TextureLook::prism: drawPrism(t, fileName); break;
    case TextureLook::neon: drawNeon(t); break;
    case TextureLook::bokehLight: drawBokehLight(t); break;
    case TextureLook::lightLeak: drawLightLeak(t, false); break;
    case TextureLook::reflect: drawReflect(t); break;
    case TextureLook::vibrant: drawLightLeak(t, true); break;
    case TextureLook::lights: drawLights(t); break;
    case TextureLook::film: drawFilmDust(t, true); break;
    }
    // Has to come last: until this call the light is unscaled and the queued marks have not been
    // drawn.
    return t.finish();
}

} // namespace kiplo::resgen
