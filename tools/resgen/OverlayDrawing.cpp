#include "OverlayDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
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

QColor grey(double v, double alpha = 1.0)
{
    const int g = std::clamp(int(std::lround(v * 255.0)), 0, 255);
    return QColor(g, g, g, std::clamp(int(std::lround(alpha * 255.0)), 0, 255));
}

} // namespace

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

QImage OverlayClip::frame(int index) const
{
    Rng rng(seed_ ^ (0x9e3779b97f4a7c15ull * uint64_t(index + 1)));
    const double w = width_, h = height_;
    const double unit = h / 720.0;

    // Flicker: the projector lamp's level changes a little from frame to frame.
    QImage image(width_, height_, QImage::Format_ARGB32);
    image.fill(grey(rng.uniform(0.0, 0.035)));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Gate weave: the whole frame jitters by a pixel or two.
    const double wx = rng.uniform(-1.5, 1.5) * unit, wy = rng.uniform(-2.0, 2.0) * unit;

    // Gate edges: light spilling along the rounded aperture, uneven.
    {
        const QRectF gate(16 * unit + wx, 10 * unit + wy, w - 32 * unit, h - 20 * unit);
        for (int k = 0; k < 6; ++k) {
            const double inset = k * 3.0 * unit;
            p.setPen(QPen(grey(0.16 - k * 0.025), 3.0 * unit));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(gate.adjusted(inset, inset, -inset, -inset), 38 * unit, 38 * unit);
        }
    }

    // Sprocket holes down the left edge, bright where the lamp shines through.
    {
        const double pitch = h / 3.0;
        const double offset = wy;
        p.setPen(Qt::NoPen);
        for (int k = -1; k <= 3; ++k) {
            const double cy = offset + pitch * (k + 0.5);
            const QRectF hole(-14 * unit + wx, cy - 34 * unit, 38 * unit, 68 * unit);
            QRadialGradient glow(hole.center(), 48 * unit);
            glow.setColorAt(0.0, grey(0.95));
            glow.setColorAt(0.6, grey(0.75));
            glow.setColorAt(1.0, grey(0.0, 0.0));
            p.setBrush(glow);
            p.drawRoundedRect(hole, 8 * unit, 8 * unit);
        }
    }

    // Scratches: thin, broken vertical lines that drift sideways and flicker.
    for (const Scratch& s : scratches_) {
        const double x = s.x + std::sin(s.phase + index * 0.35) * 1.8 * unit + wx;
        const double level = s.brightness * rng.uniform(0.6, 1.0);
        p.setPen(QPen(grey(level), s.width * unit, Qt::SolidLine, Qt::RoundCap));
        double y = s.top;
        while (y < s.bottom) {
            const double run = rng.uniform(40, 220) * unit;
            const double end = std::min(s.bottom, y + run);
            const double bendA = s.bend * std::sin(3.14159 * y / h), bendB = s.bend * std::sin(3.14159 * end / h);
            if (rng.chance(0.85))
                p.drawLine(QPointF(x + bendA, y + wy), QPointF(x + bendB, end + wy));
            y = end + rng.uniform(2, 30) * unit;
        }
    }

    // Hairs.
    for (const Hair& hair : hairs_) {
        if (index < hair.first || index > hair.last)
            continue;
        QPainterPath path(QPointF(hair.x + wx, hair.y + wy));
        const double dx = std::cos(hair.angle) * hair.length, dy = std::sin(hair.angle) * hair.length;
        const double nx = -dy * hair.curl * 0.5, ny = dx * hair.curl * 0.5;
        path.cubicTo(QPointF(hair.x + dx * 0.3 + nx + wx, hair.y + dy * 0.3 + ny + wy),
                     QPointF(hair.x + dx * 0.7 - nx + wx, hair.y + dy * 0.7 - ny + wy),
                     QPointF(hair.x + dx + wx, hair.y + dy + wy));
        p.setPen(QPen(grey(hair.brightness), hair.width * unit, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    // Dust: new specks every frame, a few larger clumps.
    p.setPen(Qt::NoPen);
    const int specks = rng.integer(25, 45);
    for (int k = 0; k < specks; ++k) {
        const double x = rng.uniform(0, w), y = rng.uniform(0, h);
        const bool clump = rng.chance(0.12);
        const double rx = (clump ? rng.uniform(2.5, 5.0) : rng.uniform(0.6, 2.2)) * unit;
        const double ry = rx * rng.uniform(0.5, 1.2);
        p.setBrush(grey(rng.uniform(0.45, 1.0)));
        p.save();
        p.translate(x, y);
        p.rotate(rng.uniform(0, 180));
        p.drawEllipse(QPointF(0, 0), rx, ry);
        p.restore();
    }
    // Now and then a short-lived hair-like fibre.
    if (rng.chance(0.3)) {
        const double x = rng.uniform(0, w), y = rng.uniform(0, h);
        const double len = rng.uniform(20, 70) * unit, a = rng.uniform(0, 6.28);
        QPainterPath path(QPointF(x, y));
        path.quadTo(QPointF(x + std::cos(a + 0.6) * len * 0.6, y + std::sin(a + 0.6) * len * 0.6),
                    QPointF(x + std::cos(a) * len, y + std::sin(a) * len));
        p.setPen(QPen(grey(rng.uniform(0.5, 0.85)), 1.1 * unit, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.end();
    return image;
}

} // namespace kiplo::resgen
