// The print frames (src/resources/PrintFrameNames.h): PNG pictures with alpha, an opaque
// decorated border around a fully transparent window. Frames that prints stretch by nine slices
// draw their border as plain stripes and put every decoration inside the corner insets, so the
// stretched or tiled edges and centre show nothing smeared. Seeded per file name.

#include "ImageWriters.h"
#include "Producers.h"
#include "StrokeLettering.h"
#include "resources/PrintFrameNames.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <random>

namespace kiplo::resgen {

namespace {

// Part of every frame's fingerprint: raise it when a frame is drawn differently.
constexpr const char* kFrameCodeVersion = "print-frames-2";
// Mixed into seedFor()'s starting hash, so the same name with another salt gives another random
// stream.
constexpr uint64_t kFrameSalt = 0x9f4a;

using resources::FrameStyle;
using resources::PrintFrame;

// What a style function needs for one frame, with sizes and window already in pixels. The painter
// and generator live in drawFrame(), so a Canvas must not outlive that call. The generator is
// shared: adding or reordering uniform() calls changes what is drawn after them.
struct Canvas {
    const PrintFrame& f;
    QPainter& p;
    std::mt19937_64& rng;
    double w, h;
    QRectF window;

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    // The corner rectangles where nine-slice frames may hold detail (the whole frame otherwise).
    QRectF corner(int i) const
    {
        if (!f.nineScale)
            return QRectF(0, 0, w, h);
        // Insets are fractions of the frame's size: at a width of 1000, a left inset of 0.12 makes
        // corners 0 and 2 120 pixels wide. The order is top left, top right, bottom left, bottom
        // right; cornerPoint() uses the same one.
        const double l = w * f.insets.left, r = w * f.insets.right, t = h * f.insets.top, b = h * f.insets.bottom;
        switch (i) {
        case 0: return QRectF(0, 0, l, t);
        case 1: return QRectF(w - r, 0, r, t);
        case 2: return QRectF(0, h - b, l, b);
        default: return QRectF(w - r, h - b, r, b);
        }
    }
    QPointF cornerPoint(int i) const
    {
        return QPointF(i % 2 == 0 ? 0 : w, i < 2 ? 0 : h);
    }
};

void fillBorder(Canvas& c, const QBrush& brush) { c.p.fillRect(QRectF(0, 0, c.w, c.h), brush); }

// Clear mode erases to full transparency whatever the brush colour is, but there must be a brush
// for the shape to be filled. What is painted before this call is lost inside the window; what is
// painted after it stays.
void punchWindow(Canvas& c, double radius)
{
    c.p.save();
    c.p.setCompositionMode(QPainter::CompositionMode_Clear);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(Qt::black);
    c.p.drawRoundedRect(c.window, radius, radius);
    c.p.restore();
}

// A thin line around the window (plain, so it stretches cleanly).
void windowLine(Canvas& c, const QColor& colour, double width, double radius)
{
    c.p.save();
    c.p.setPen(QPen(colour, width));
    c.p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so a path 1.5 widths out covers 1 to 2 widths outside the
    // window: a 4 pixel line lies 4 to 8 pixels out. A later punchWindow() with the same radius
    // therefore leaves it whole.
    const double g = width * 1.5;
    c.p.drawRoundedRect(c.window.adjusted(-g, -g, g, g), radius + g, radius + g);
    c.p.restore();
}

void drawNoOverlay(Canvas& c)
{
    const QPointF centre(c.w / 2, c.h / 2);
    const double r = c.w * 0.3;
    // The wide dark stroke goes first and the narrower white one over it, which leaves a dark rim
    // on both sides.
    for (const auto& [colour, width] : {std::pair{QColor(20, 20, 20, 160), c.w * 0.07}, {QColor(255, 255, 255), c.w * 0.045}}) {
        c.p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawEllipse(centre, r, r);
        c.p.drawLine(centre + QPointF(-r * 0.7071, r * 0.7071), centre + QPointF(r * 0.7071, -r * 0.7071));
    }
}

void drawFilmEdge(Canvas& c)
{
    fillBorder(c, QColor(18, 16, 14));
    const bool landscape = c.w >= c.h;
    const double band = landscape ? c.window.top() : c.window.left(); // the sprocket side's depth
    // With a band of 100 pixels the holes are 42 long and 29.4 across, and one starts every 79.8
    // pixels. The far row uses the same band depth, measured from the opposite edge.
    const double hole = band * 0.42, pitch = hole * 1.9;
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(QColor(236, 230, 214));
    auto holesAlong = [&](double across) {
        const double length = landscape ? c.w : c.h;
        for (double s = pitch * 0.5; s + hole < length; s += pitch) {
            const QRectF r = landscape ? QRectF(s, across - hole * 0.35, hole, hole * 0.7)
                                       : QRectF(across - hole * 0.35, s, hole * 0.7, hole);
            // A hole is drawn only if it lies wholly inside one corner rectangle, since a hole cut
            // by a slice line would be stretched. Without nine slices corner() returns the whole
            // frame, so each hole passes.
            bool inside = false;
            for (int i = 0; i < 4; ++i)
                inside = inside || c.corner(i).contains(r);
            if (inside)
                c.p.drawRoundedRect(r, hole * 0.12, hole * 0.12);
        }
    };
    holesAlong(band / 2);
    holesAlong((landscape ? c.h : c.w) - band / 2);
    // Edge print: the frame number in amber near a corner.
    const QRectF k = c.corner(3);
    const double cap = band * 0.22;
    drawLettering(c.p, "KIPLO:400", QPointF(std::min(k.center().x(), c.w - cap * 5), c.window.bottom() + (c.h - c.window.bottom()) * 0.8),
                  cap, QColor(255, 156, 0, 210), 0.12);
    punchWindow(c, std::min(c.w, c.h) * 0.008);
}

void drawMat(Canvas& c)
{
    fillBorder(c, QColor(242, 238, 229));
    windowLine(c, QColor(196, 184, 160), std::min(c.w, c.h) * 0.004, std::min(c.w, c.h) * 0.02);
    // A small embossed mark in the lower right corner.
    const QRectF k = c.corner(3);
    const double s = std::min(c.w, c.h) * 0.02;
    const QPointF at(std::min(k.right() - s * 3, c.w - s * 3), c.window.bottom() + (c.h - c.window.bottom()) / 2);
    c.p.setPen(QPen(QColor(205, 196, 176), s * 0.25));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawEllipse(at, s, s);
    punchWindow(c, std::min(c.w, c.h) * 0.02);
}

void drawTape(Canvas& c)
{
    fillBorder(c, QColor(250, 250, 247));
    // Cut before the tape is drawn, so that a strip reaching over the window is not erased.
    punchWindow(c, 0);
    c.p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // Nine-slice frames get all four strips and draw no random number here; in the others each
        // corner has an 85% chance of one.
        if (c.f.nineScale || c.uniform(0, 1) < 0.85) {
            const QRectF k = c.corner(i);
            const double len = std::min({c.w, c.h}) * 0.2, thick = len * 0.32;
            // The strip shrinks to suit its corner rectangle: with a short side of 1000 and a
            // corner of 150 by 150, fit is 135, so the strip is 135 by 43.2 instead of 200 by 64.
            const double fit = std::min({k.width(), k.height()}) * 0.9;
            const double l = std::min(len, fit), t = std::min(thick, fit * 0.32);
            const QPointF at = c.cornerPoint(i) + QPointF(i % 2 == 0 ? l * 0.45 : -l * 0.45, i < 2 ? l * 0.45 : -l * 0.45);
            c.p.save();
            c.p.translate(at);
            c.p.rotate((i == 0 || i == 3 ? -45 : 45) + c.uniform(-6, 6));
            c.p.setBrush(QColor(236, 222, 178, 215));
            c.p.drawRect(QRectF(-l / 2, -t / 2, l, t));
            c.p.restore();
        }
    }
}

void drawTornPaper(Canvas& c)
{
    fillBorder(c, QColor(246, 243, 236));
    // The window's edge torn: a jagged polygon around it.
    QPolygonF edge;
    const QRectF r = c.window;
    const double step = std::min(c.w, c.h) * 0.012, depth = std::min(c.w, c.h) * 0.012;
    auto jag = [&](QPointF from, QPointF to, QPointF inward) {
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        const int n = std::max(2, int(length / step));
        // The end point is left out because the next side starts there. Positive offsets point
        // into the window: with a short side of 1000, points lie between 12 pixels outside and 4.8
        // inside its edge.
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / n;
            edge << from + (to - from) * t + inward * c.uniform(-depth, depth * 0.4);
        }
    };
    jag(r.topLeft(), r.topRight(), {0, 1});
    jag(r.topRight(), r.bottomRight(), {-1, 0});
    jag(r.bottomRight(), r.bottomLeft(), {0, -1});
    jag(r.bottomLeft(), r.topLeft(), {1, 0});
    // A faint shadow of the torn fibres, then the hole.
    c.p.setPen(QPen(QColor(210, 204, 190), step * 0.5));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawPolygon(edge);
    // Clearing the same polygon removes the inner half of the stroke, so only its outer half
    // remains as a rim on the paper.
    c.p.save();
    c.p.setCompositionMode(QPainter::CompositionMode_Clear);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(Qt::black);
    c.p.drawPolygon(edge.translated(0, 0));
    c.p.restore();
}

void drawLightLeak(Canvas& c)
{
    fillBorder(c, QColor(24, 19, 15));
    for (int n = 0; n < 2; ++n) {
        // The remainder keeps the index valid should rounding yield exactly 4. Both leaks may pick
        // the same corner and then overlap.
        const int i = int(c.uniform(0, 4)) % 4;
        const QRectF k = c.corner(i);
        const double radius = std::min(c.w, c.h) * c.uniform(0.25, 0.45);
        QRadialGradient g(c.cornerPoint(i), radius);
        g.setColorAt(0, QColor(255, 214, 120, 235));
        g.setColorAt(0.35, QColor(255, 120, 30, 190));
        g.setColorAt(1, QColor(200, 30, 10, 0));
        c.p.save();
        c.p.setClipRect(k);
        c.p.fillRect(k, g);
        c.p.restore();
    }
    punchWindow(c, 0);
}

void drawMarks(Canvas& c)
{
    fillBorder(c, QColor(239, 230, 210));
    punchWindow(c, std::min(c.w, c.h) * 0.01);
    // Pen marks in the top corners: a star and a little heart. No date or time: a print's date
    // comes from its print step, and a fixed one would read as a wrong time beside it.
    const QColor ink(46, 52, 110, 220);
    const double s = std::min(c.w, c.h);
    c.p.setPen(QPen(ink, s * 0.006, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    c.p.setBrush(Qt::NoBrush);
    const QRectF k0 = c.corner(0);
    // Sized by the tightest of border and corner, then centred in the part they share: a left
    // border of 100, a top border of 80 and a corner of 120 by 120 give a star radius of 28 around
    // (50, 40).
    const double star = std::min({c.window.left(), c.window.top(), k0.width(), k0.height()}) * 0.35;
    const QPointF sc(std::min(k0.right(), c.window.left()) / 2, std::min(k0.bottom(), c.window.top()) / 2);
    QPainterPath starPath;
    for (int i = 0; i < 5; ++i) {
        // Each step turns 144 degrees, skipping a neighbour, so five strokes make a crossed star
        // and not a pentagon.
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        const QPointF q = sc + QPointF(std::cos(a), std::sin(a)) * star;
        i == 0 ? starPath.moveTo(q) : starPath.lineTo(q);
    }
    starPath.closeSubpath();
    c.p.drawPath(starPath);
    const QRectF k1 = c.corner(1);
    const double heart = std::min({c.w - c.window.right(), c.window.top(), k1.width(), k1.height()}) * 0.3;
    const QPointF hc(c.w - std::min(c.w - k1.left(), c.w - c.window.right()) / 2, std::min(k1.bottom(), c.window.top()) / 2);
    QPainterPath heartPath;
    heartPath.moveTo(hc + QPointF(0, heart * 0.9));
    heartPath.cubicTo(hc + QPointF(-heart * 1.4, 0), hc + QPointF(-heart * 0.6, -heart * 1.1), hc + QPointF(0, -heart * 0.3));
    heartPath.cubicTo(hc + QPointF(heart * 0.6, -heart * 1.1), hc + QPointF(heart * 1.4, 0), hc + QPointF(0, heart * 0.9));
    c.p.drawPath(heartPath);
}

void drawStory(Canvas& c)
{
    QLinearGradient g(0, 0, c.w, c.h);
    // The file name picks the palette, so renaming that entry in the table would turn its frame
    // dark.
    const bool first = c.f.file == "Stories 16.png";
    g.setColorAt(0, first ? QColor(250, 196, 206) : QColor(34, 40, 58));
    g.setColorAt(1, first ? QColor(170, 140, 230) : QColor(12, 14, 22));
    fillBorder(c, g);
    const double s = c.w;
    // Three dots at the top and a blank caption band at the bottom.
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(QColor(255, 255, 255, 220));
    for (int i = 0; i < 3; ++i)
        c.p.drawEllipse(QPointF(s * (0.42 + 0.08 * i), c.window.top() / 2), s * 0.015, s * 0.015);
    c.p.setBrush(QColor(255, 255, 255, first ? 120 : 60));
    const QRectF caption(s * 0.12, c.window.bottom() + (c.h - c.window.bottom()) * 0.3, s * 0.76,
                         (c.h - c.window.bottom()) * 0.4);
    c.p.drawRoundedRect(caption, caption.height() / 2, caption.height() / 2);
    punchWindow(c, s * 0.03);
}

void drawCard(Canvas& c)
{
    fillBorder(c, QColor(251, 251, 248));
    // A hairline at the card's edge and a faint inner shadow at the window: both plain stripes.
    c.p.setPen(QPen(QColor(222, 222, 216), std::min(c.w, c.h) * 0.004));
    c.p.setBrush(Qt::NoBrush);
    // The pen is centred on the picture's edge, so only its inner half shows: 2 of 4 pixels at a
    // short side of 1000.
    c.p.drawRect(QRectF(0, 0, c.w, c.h));
    windowLine(c, QColor(230, 230, 224), std::min(c.w, c.h) * 0.003, 0);
    punchWindow(c, 0);
}

QImage drawFrame(const PrintFrame& f)
{
    QImage img(f.width, f.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and drawNoOverlay() paints nothing but its sign.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Seeded from the file name, so a frame comes out the same whatever order or thread its job
    // runs in. Only the tape, torn paper and light leak styles draw numbers from it.
    std::mt19937_64 rng(seedFor(f.file, kFrameSalt));
    Canvas c{f, p, rng, double(f.width), double(f.height),
             QRectF(QPointF(f.width * f.window[0], f.height * f.window[1]), QPointF(f.width * f.window[2], f.height * f.window[3]))};
    switch (f.style) {
    case FrameStyle::NoOverlay: drawNoOverlay(c); break;
    case FrameStyle::FilmEdge: drawFilmEdge(c); break;
    case FrameStyle::Mat: drawMat(c); break;
    case FrameStyle::Tape: drawTape(c); break;
    case FrameStyle::TornPaper: drawTornPaper(c); break;
    case FrameStyle::LightLeak: drawLightLeak(c); break;
    case FrameStyle::Marks: drawMarks(c); break;
    case FrameStyle::Story: drawStory(c); break;
    case FrameStyle::Card: drawCard(c); break;
    }
    // Painting must end before the pixels are converted. The premultiplied format suits QPainter's
    // blending; the result is handed on with straight alpha.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

class PrintFrameProducer : public Producer {
public:
    std::string_view name() const override { return "print-frames"; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        // Each job's lambda refers to its entry in kPrintFrames, so the table has to outlive the
        // jobs. The fingerprint covers version, size and style only: a changed window, inset or
        // nine-slice flag needs a higher kFrameCodeVersion to be redrawn.
        std::vector<Job> list;
        for (const PrintFrame& f : resources::kPrintFrames)
            list.push_back({std::string(f.file), [&f](const std::filesystem::path& dest) { writePng(drawFrame(f), dest); },
                            std::string(kFrameCodeVersion) + " " + std::to_string(f.width) + "x" +
                                std::to_string(f.height) + " " + std::to_string(int(f.style))});
        return list;
    }
};

} // namespace

std::unique_ptr<Producer> makePrintFrameProducer() { return std::make_unique<PrintFrameProducer>(); }

} // namespace kiplo::resgen
