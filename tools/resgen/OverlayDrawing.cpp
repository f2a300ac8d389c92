#include "OverlayDrawing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace kiplo::resgen {

namespace {

// Uniform doubles from a fixed generator (std distributions differ between libraries, so the
// mapping is our own).
class Rng {
public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    double uniform(double a, double b) { return a + (b - a) * (double(engine_() >> 11) / double(uint64_t(1) << 53)); }
    int integer(int a, int b) { return a + int(uniform(0, 1) * double(b - a + 1)) % (b - a + 1); }
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    std::mt19937_64 engine_;
};

} // namespace

// Row by row on the calling thread (Qt's own conversion may hand work to its thread pool).
QImage toRgb888(const QImage& image)
{
    QImage out(image.width(), image.height(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            o[3 * x] = uchar(qRed(in[x]));
            o[3 * x + 1] = uchar(qGreen(in[x]));
            o[3 * x + 2] = uchar(qBlue(in[x]));
        }
    }
    return out;
}

OverlayClip::OverlayClip(int width, int height, int frameCount, uint64_t seed)
    : width_(width), height_(height), frameCount_(std::max(1, frameCount)), seed_(seed)
{
    Rng rng(seed);
    // Long vertical scratches that stay for the whole clip, wandering a little.
    const int scratchCount = rng.integer(2, 3);
    for (int i = 0; i < scratchCount; ++i) {
        Scratch s;
        s.x = rng.uniform(0.12, 0.88) * width;
        s.bend = rng.uniform(-12, 12);
        s.width = rng.uniform(0.9, 1.8);
        s.brightness = rng.uniform(0.35, 0.7);
        s.phase = rng.uniform(0, 6.28);
        s.top = rng.chance(0.5) ? 0.0 : rng.uniform(0.0, 0.4) * height;
        s.bottom = rng.chance(0.5) ? double(height) : rng.uniform(0.6, 1.0) * height;
        scratches_.push_back(s);
    }
    // Hairs caught in the gate for a stretch of frames.
    const int hairCount = std::max(2, frameCount_ / 20);
    for (int i = 0; i < hairCount; ++i) {
        Hair h;
        h.first = rng.integer(0, frameCount_ - 1);
        h.last = std::min(frameCount_ - 1, h.first + rng.integer(4, 18));
        const bool nearEdge = rng.chance(0.6);
        h.x = nearEdge ? (rng.chance(0.5) ? rng.uniform(0.04, 0.18) : rng.uniform(0.82, 0.96)) * width
                       : rng.uniform(0.2, 0.8) * width;
        h.y = rng.uniform(0.1, 0.9) * height;
        h.length = rng.uniform(0.06, 0.22) * height;
        h.angle = rng.uniform(0, 6.28);
        h.curl = rng.uniform(-1.2, 1.2);
        h.width = rng.uniform(1.0, 1.8);
        h.brightness = rng.uniform(0.55, 0.9);
        hairs_.push_back(h);
    }
}

namespace {

// Brightness of a soft rounded-rectangle outline: `level` on the outline, fading over `fade`
// pixels to each side. (x, y) relative to the rectangle's centre; half sizes hw, hh; corner radius r.
double roundedRectDistance(double x, double y, double hw, double hh, double r)
{
    const double qx = std::abs(x) - (hw - r), qy = std::abs(y) - (hh - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

cv::Scalar greyScalar(double v)
{
    const double g = std::clamp(std::round(v * 255.0), 0.0, 255.0);
    return cv::Scalar(g, g, g, 255);
}

// Adds `value` (0…1) to the pixel, saturating.
inline void addGrey(cv::Mat& m, int x, int y, double value)
{
    if (x < 0 || y < 0 || x >= m.cols || y >= m.rows || value <= 0)
        return;
    auto& px = m.at<cv::Vec4b>(y, x);
    const int add = int(std::lround(value * 255.0));
    for (int c = 0; c < 3; ++c)
        px[c] = uchar(std::min(255, px[c] + add));
}

} // namespace

QImage OverlayClip::frame(int index) const
{
    // Drawn with OpenCV's single-threaded primitives so that frames can be made on many threads
    // at once without any library thread pool.
    Rng rng(seed_ ^ (0x9e3779b97f4a7c15ull * uint64_t(index + 1)));
    const double w = width_, h = height_;
    const double unit = h / 720.0;
    constexpr int aa = cv::LINE_AA;

    // Black where no light comes through: the overlay is added to the picture, so any lift of
    // the background would lift the whole picture and flicker with it. The projector lamp's
    // flicker shows in the light that does come through (gate edges, sprocket holes).
    cv::Mat m(height_, width_, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    const double lamp = 0.88 + 3.4 * rng.uniform(0.0, 0.035);

    // Gate weave: the whole frame jitters by a pixel or two.
    const double wx = rng.uniform(-1.5, 1.5) * unit, wy = rng.uniform(-2.0, 2.0) * unit;

    // Gate edges: light spilling along the rounded aperture, fading inwards and outwards.
    {
        const double cx = w / 2 + wx, cy = h / 2 + wy;
        const double hw = w / 2 - 16 * unit, hh = h / 2 - 10 * unit, r = 38 * unit;
        const double band = 20 * unit;
        for (int y = 0; y < height_; ++y) {
            const double dy = y + 0.5 - cy;
            // Only pixels near the outline matter.
            const bool nearTopOrBottom = std::abs(std::abs(dy) - hh) < band + r;
            for (int x = 0; x < width_; ++x) {
                const double dx = x + 0.5 - cx;
                if (!nearTopOrBottom && std::abs(std::abs(dx) - hw) > band + r)
                    continue;
                const double d = roundedRectDistance(dx, dy, hw, hh, r);
                const double level = d > 0 ? 0.16 * std::exp(-d / (3 * unit)) : 0.16 * std::exp(d / (6 * unit));
                addGrey(m, x, y, lamp * level);
            }
        }
    }

    // Sprocket holes down the left edge, bright where the lamp shines through.
    {
        const double pitch = h / 3.0;
        for (int k = -1; k <= 3; ++k) {
            const double cx = 5 * unit + wx, cy = wy + pitch * (k + 0.5);
            const double hw = 19 * unit, hh = 34 * unit, r = 8 * unit;
            const int x0 = int(cx - hw - 12 * unit), x1 = int(cx + hw + 12 * unit);
            const int y0 = int(cy - hh - 12 * unit), y1 = int(cy + hh + 12 * unit);
            for (int y = std::max(0, y0); y <= std::min(height_ - 1, y1); ++y)
                for (int x = std::max(0, x0); x <= std::min(width_ - 1, x1); ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    const double d = roundedRectDistance(dx, dy, hw, hh, r);
                    const double centre = 1.0 - 0.25 * std::min(1.0, std::hypot(dx / hw, dy / hh));
                    const double level = d <= 0 ? 0.95 * centre : 0.6 * std::exp(-d / (3 * unit));
                    addGrey(m, x, y, lamp * level);
                }
        }
    }

    // Scratches: thin, broken vertical lines that drift sideways and flicker.
    for (const Scratch& s : scratches_) {
        const double x = s.x + std::sin(s.phase + index * 0.35) * 1.8 * unit + wx;
        const double level = s.brightness * rng.uniform(0.6, 1.0);
        const int thickness = std::max(1, int(std::lround(s.width * unit)));
        double y = s.top;
        while (y < s.bottom) {
            const double run = rng.uniform(40, 220) * unit;
            const double end = std::min(s.bottom, y + run);
            const double bendA = s.bend * std::sin(3.14159 * y / h), bendB = s.bend * std::sin(3.14159 * end / h);
            if (rng.chance(0.85))
                cv::line(m, cv::Point2d(x + bendA, y + wy), cv::Point2d(x + bendB, end + wy), greyScalar(level), thickness, aa);
            y = end + rng.uniform(2, 30) * unit;
        }
    }

    // A curve through four control points as a polyline.
    auto curve = [&m](cv::Point2d a, cv::Point2d b, cv::Point2d c, cv::Point2d d, double level, double width) {
        std::vector<cv::Point> points;
        constexpr int steps = 24;
        constexpr int shift = 4; // sub-pixel bits
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps, u = 1 - t;
            const cv::Point2d p = u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
            points.emplace_back(int(std::lround(p.x * (1 << shift))), int(std::lround(p.y * (1 << shift))));
        }
        cv::polylines(m, points, false, greyScalar(level), std::max(1, int(std::lround(width))), cv::LINE_AA, shift);
    };

    // Hairs.
    for (const Hair& hair : hairs_) {
        if (index < hair.first || index > hair.last)
            continue;
        const double dx = std::cos(hair.angle) * hair.length, dy = std::sin(hair.angle) * hair.length;
        const double nx = -dy * hair.curl * 0.5, ny = dx * hair.curl * 0.5;
        const cv::Point2d start(hair.x + wx, hair.y + wy);
        curve(start, start + cv::Point2d(dx * 0.3 + nx, dy * 0.3 + ny), start + cv::Point2d(dx * 0.7 - nx, dy * 0.7 - ny),
              start + cv::Point2d(dx, dy), hair.brightness, hair.width * unit);
    }

    // Dust: new specks every frame, a few larger clumps.
    const int specks = rng.integer(25, 45);
    for (int k = 0; k < specks; ++k) {
        const double x = rng.uniform(0, w), y = rng.uniform(0, h);
        const bool clump = rng.chance(0.12);
        const double rx = (clump ? rng.uniform(2.5, 5.0) : rng.uniform(0.6, 2.2)) * unit;
        const double ry = rx * rng.uniform(0.5, 1.2);
        const double level = rng.uniform(0.45, 1.0);
        const double angle = rng.uniform(0, 180);
        cv::ellipse(m, cv::RotatedRect(cv::Point2f(float(x), float(y)), cv::Size2f(float(2 * rx), float(2 * ry)), float(angle)),
                    greyScalar(level), cv::FILLED, aa);
    }
    // Now and then a short-lived fibre.
    if (rng.chance(0.3)) {
        const double x = rng.uniform(0, w), y = rng.uniform(0, h);
        const double len = rng.uniform(20, 70) * unit, a = rng.uniform(0, 6.28);
        const double level = rng.uniform(0.5, 0.85);
        const cv::Point2d start(x, y), bend(x + std::cos(a + 0.6) * len * 0.6, y + std::sin(a + 0.6) * len * 0.6),
            end(x + std::cos(a) * len, y + std::sin(a) * len);
        curve(start, bend, bend, end, level, 1.1 * unit);
    }

    QImage image(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.scanLine(y), m.ptr(y), size_t(width_) * 4);
    return image;
}

} // namespace kiplo::resgen
