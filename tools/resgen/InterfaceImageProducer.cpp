// Icons and interface images: vector glyphs drawn with QPainter at three pixels per interface
// point, mostly white on transparent ground. Every picture is drawn from code alone (no recipe).

#include "ImageWriters.h"
#include "Producers.h"
#include "StrokeLettering.h"
#include "resources/InterfaceImageNames.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

namespace kiplo::resgen {

namespace {

// Part of every picture's fingerprint: raise it when any drawing changes.
constexpr const char* kInterfaceCodeVersion = "interface-images-1";

const QColor kWhite(255, 255, 255);
const QColor kRed(0xE2, 0x09, 0x12);    // the application's accent
const QColor kYellow(0xF3, 0xC1, 0x1B); // "lit" states
const QColor kStampOrange(255, 138, 36);

// Takes the colour by value, so calling this on kWhite and the other shared constants leaves them
// unchanged.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Round caps run half the width past both ends, so a drawing has to leave room for them. The strip
// tick goes from 1.2 to 8.8 with width 1.3 and so covers about 0.55 to 9.45 of its 10 points.
QPen line(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void strokePath(QPainter& p, const QPainterPath& path, const QColor& c, double width)
{
    p.setPen(line(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void fillPath(QPainter& p, const QPainterPath& path, const QBrush& brush)
{
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

// Like the helpers around it, this leaves its pen set on the painter. A drawing that calls the
// painter directly afterwards has to set its own pen and brush first, or it inherits whatever the
// last helper used.
void segment(QPainter& p, QPointF a, QPointF b, const QColor& c, double width)
{
    p.setPen(line(c, width));
    p.drawLine(a, b);
}

void circle(QPainter& p, QPointF centre, double r, const QColor& c, double width)
{
    p.setPen(line(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
}

void disc(QPainter& p, QPointF centre, double r, const QBrush& brush)
{
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(centre, r, r);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    // addPolygon leaves the outline open. Closing it makes a stroke join at the first point as it
    // does at the other corners, instead of ending there in two caps.
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// A four-pointed star with concave sides, `size` from tip to tip.
QPainterPath sparkle(QPointF c, double size)
{
    // The control points sit k from the centre on both axes, which pulls the sides inward. For
    // size 30 the tips are 15 out and k is 2.1, so the middle of a side passes 4.8 from the centre
    // on each axis, where a straight edge would pass 7.5.
    const double r = size / 2, k = size * 0.07;
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    s.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    s.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    s.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    s.closeSubpath();
    return s;
}

// Erases a band along a→b (a gap), then draws the slash itself.
void cutSlash(QPainter& p, QPointF a, QPointF b, const QColor& c, double width)
{
    // DestinationOut removes what is already painted in proportion to the source's alpha, so the
    // black counts only for being opaque. The band is three widths wide and the slash one, leaving
    // one width clear on each side. The restore must come before the second segment, or the slash
    // would erase too. Whatever the gap should cut has to be drawn before this call.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    segment(p, a, b, Qt::black, width * 3);
    p.restore();
    segment(p, a, b, c, width);
}

// ---- film and brand

void drawFilmPlay(QPainter& p)
{
    const auto tri = polygon({{18, 12}, {18, 38}, {40, 25}});
    // Stroking in the fill's own colour rounds the corners through the pen's round joins. It also
    // grows the triangle by 1.5 on every side, so its left edge lies at 16.5, not 18.
    p.setPen(line(kWhite, 3));
    p.setBrush(kWhite);
    p.drawPath(tri);
}

void drawLogo(QPainter& p)
{
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 112, 112), 26, 26);
    // Gradient points are in picture coordinates, not relative to the shape, so 4 and 116 repeat
    // the tile's top and bottom. Move them together with the tile.
    QLinearGradient red(0, 4, 0, 116);
    red.setColorAt(0, QColor(0xF2, 0x2A, 0x31));
    red.setColorAt(1, QColor(0xB3, 0x06, 0x0E));
    fillPath(p, tile, red);

    // A rangefinder camera: body, viewfinder hump, lens and a flash window.
    QPainterPath body;
    body.addRoundedRect(QRectF(24, 36, 72, 42), 8, 8);
    strokePath(p, body, kWhite, 4);
    QPainterPath hump;
    // The path is left open: it starts and ends at y 36, on the body's top edge, whose stroke
    // already closes the shape.
    hump.moveTo(45, 36);
    hump.lineTo(50, 28);
    hump.lineTo(70, 28);
    hump.lineTo(75, 36);
    strokePath(p, hump, kWhite, 4);
    circle(p, {60, 57}, 13, kWhite, 4);
    disc(p, {60, 57}, 5, kWhite);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(80, 43, 8, 4), 1.5, 1.5);
    drawLettering(p, "KIPLO", {60, 96}, 11, kWhite, 0.16);
}

// ---- camera-simulator tabs

void drawLensTab(QPainter& p)
{
    circle(p, {22, 22}, 15, kWhite, 2);
    circle(p, {22, 22}, 8, kWhite, 1.6);
    p.setPen(line(kWhite, 1.6));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. This
    // one runs from 110 to 160 degrees, a highlight at the upper left, with radius 11.5, midway
    // between the rings of 15 and 8.
    p.drawArc(QRectF(10.5, 10.5, 23, 23), 110 * 16, 50 * 16);
    disc(p, {19, 19}, 1.6, kWhite);
}

void drawGrainTab(QPainter& p)
{
    QPainterPath strip;
    strip.addRoundedRect(QRectF(9, 6, 26, 32), 3, 3);
    strokePath(p, strip, kWhite, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The holes step by 6 except the last, which is lifted from 34 to 31.5. It then ends at 33.9,
    // above y 35 where the strip's rounded corners begin.
    for (double y : {10.0, 16.0, 22.0, 28.0, 34.0 - 2.5}) {
        p.drawRoundedRect(QRectF(11.5, y, 2, 2.4), 0.5, 0.5);
        p.drawRoundedRect(QRectF(30.5, y, 2, 2.4), 0.5, 0.5);
    }
    // Grain: one dot jittered about each point of a grid over the frame, from a fixed seed.
    std::mt19937 rng(uint32_t(seedFor("lensEffectIcon_grain")));
    std::uniform_real_distribution<double> jitter(-1.1, 1.1), r(0.55, 1.1);
    // Odd rows shift by 2, so the columns start at 18 or 20 and the rows interlock. With the
    // largest jitter and radius the dots stay between about 16.2 and 29.8 across, clear of the
    // holes, which end at 13.5 and resume at 30.5.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 3; ++col) {
            const QPointF c(18 + col * 4 + (row % 2) * 2 + jitter(rng) * 0.6, 10.5 + row * 4.6 + jitter(rng));
            disc(p, c, r(rng), kWhite);
        }
}

void drawPrintTab(QPainter& p)
{
    // The rectangle is centred on the origin, so translating first and then rotating turns it
    // about the picture's middle, 12 degrees counterclockwise. The restore returns to plain
    // coordinates for the front print.
    p.save();
    p.translate(22, 22);
    p.rotate(-12);
    QPainterPath back;
    back.addRoundedRect(QRectF(-12, -14, 24, 28), 1.5, 1.5);
    strokePath(p, back, alpha(kWhite, 0.45), 1.6);
    p.restore();

    QPainterPath front;
    front.addRoundedRect(QRectF(11, 9, 23, 28), 1.5, 1.5);
    // Keep the back print from showing through the front one.
    p.save();
    // Source mode replaces pixels instead of blending, so a transparent fill clears the area. In
    // the normal mode the same fill would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    fillPath(p, front, Qt::transparent);
    p.restore();
    strokePath(p, front, kWhite, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(kWhite, 0.5));
    p.drawRect(QRectF(14, 12, 17, 16));
}

// ---- effect type thumbnails (coloured)

void drawColourType(QPainter& p)
{
    // Plus adds the light of overlapping discs and clamps at full. Red over green gives yellow,
    // and in the middle, which all three discs cover, every channel passes 255 and turns white.
    // The mode is not put back because render() gives each picture its own painter.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    const double r = 13;
    disc(p, {30, 22}, r, QColor(235, 60, 60, 230));
    disc(p, {22.5, 35}, r, QColor(60, 200, 95, 230));
    disc(p, {37.5, 35}, r, QColor(60, 105, 240, 230));
}

void drawBloomType(QPainter& p)
{
    QRadialGradient glow(QPointF(30, 30), 26);
    glow.setColorAt(0, QColor(255, 255, 255, 255));
    glow.setColorAt(0.25, QColor(255, 232, 190, 190));
    glow.setColorAt(0.6, QColor(255, 200, 140, 60));
    // The last stop has zero alpha but keeps a warm colour, so the glow fades out at the disc's
    // rim without a visible edge.
    glow.setColorAt(1, QColor(255, 190, 120, 0));
    disc(p, {30, 30}, 26, glow);
    for (int i = 0; i < 8; ++i) {
        // Even steps fall on the horizontal and vertical axes and get the long rays, to 23; odd
        // steps fall on the diagonals and stop at 17.
        const double a = i * M_PI / 4, outer = i % 2 ? 17.0 : 23.0;
        segment(p, {30 + 10 * std::cos(a), 30 + 10 * std::sin(a)}, {30 + outer * std::cos(a), 30 + outer * std::sin(a)},
                alpha(kWhite, 0.9), 2);
    }
    disc(p, {30, 30}, 6, kWhite);
}

void drawBeautyType(QPainter& p)
{
    // The gradient's centre lies up and left of the face's centre at (28, 33), so the light seems
    // to come from that side.
    QRadialGradient skin(QPointF(24, 26), 22);
    skin.setColorAt(0, QColor(255, 226, 206));
    skin.setColorAt(1, QColor(236, 168, 146));
    disc(p, {28, 33}, 18, skin);
    const QColor feature(176, 98, 88);
    p.setPen(line(feature, 1.8));
    p.setBrush(Qt::NoBrush);
    // From 200 degrees the arc sweeps 140 counterclockwise to 340, which is the lower part of the
    // ellipse because 270 points down. The eyes therefore read as closed lids, and the mouth below
    // uses the same half for a smile.
    p.drawArc(QRectF(18, 27, 7, 5), 200 * 16, 140 * 16);
    p.drawArc(QRectF(31, 27, 7, 5), 200 * 16, 140 * 16);
    p.drawArc(QRectF(21.5, 33, 13, 9), 210 * 16, 120 * 16);
    disc(p, {19, 37}, 2.6, QColor(255, 150, 150, 110));
    disc(p, {37, 37}, 2.6, QColor(255, 150, 150, 110));
    fillPath(p, sparkle({47, 13}, 13), kWhite);
    fillPath(p, sparkle({52, 24}, 6), alpha(kWhite, 0.85));
}

void drawGlitterType(QPainter& p)
{
    // One gradient spans the whole picture and is shared by the three stars, so each takes its
    // tone from where it sits: the small star at the lower right comes out deeper gold than the
    // other two.
    QLinearGradient gold(10, 10, 50, 50);
    gold.setColorAt(0, QColor(255, 250, 225));
    gold.setColorAt(1, QColor(246, 200, 80));
    fillPath(p, sparkle({26, 33}, 30), gold);
    fillPath(p, sparkle({45, 16}, 14), gold);
    fillPath(p, sparkle({46, 44}, 9), gold);
    disc(p, {14, 14}, 1.6, alpha(kWhite, 0.9));
    disc(p, {50, 30}, 1.2, alpha(kWhite, 0.8));
}

// A closed shape of cubic curves (control, control, end) from `start`.
QPainterPath curves(QPointF start, std::initializer_list<std::array<double, 6>> segments)
{
    // The last segment should end at `start`. If it does not, closeSubpath() bridges the
    // difference with a straight line.
    QPainterPath path;
    path.moveTo(start);
    for (const auto& c : segments)
        path.cubicTo(c[0], c[1], c[2], c[3], c[4], c[5]);
    path.closeSubpath();
    return path;
}

void drawBurnType(QPainter& p)
{
    // The outline climbs the left side from the base to the tall tip at (26, 11), dips to (35,
    // 30), rises to a second tip at (40, 20) and returns down the right side to the base.
    const QPainterPath outer = curves({30, 54}, {{17, 54, 11, 43, 16, 32},
                                                 {19, 26, 24, 23, 26, 11},
                                                 {33, 17, 36, 23, 35, 30},
                                                 {38, 27, 40, 24, 40, 20},
                                                 {47, 27, 50, 36, 46, 44},
                                                 {43, 50, 37, 54, 30, 54}});
    QLinearGradient fire(0, 10, 0, 54);
    fire.setColorAt(0, QColor(255, 206, 70));
    fire.setColorAt(0.55, QColor(255, 110, 30));
    fire.setColorAt(1, QColor(225, 35, 25));
    fillPath(p, outer, fire);
    const QPainterPath inner = curves(
        {30, 52}, {{23, 52, 21, 46, 23, 41}, {25, 37, 28, 35, 29, 29}, {33, 33, 37, 38, 37, 43}, {37, 48, 34, 52, 30, 52}});
    fillPath(p, inner, QColor(255, 240, 175));
}

// ---- collage layouts: cells in unit coordinates of the portrait icon

struct UnitRect {
    // Fractions of the drawing area from its top left, 0 to 1. The cells of a layout should tile
    // the unit square; the space between them is added when drawing.
    double x, y, w, h;
};

std::function<void(QPainter&)> collageLayout(std::vector<UnitRect> cells)
{
    // The closure owns the cells, since the list passed in is gone long before the picture is
    // drawn.
    return [cells = std::move(cells)](QPainter& p) {
        // Width and height repeat the 48 by 72 given for these icons in pictures(), so a change to
        // one must be made in the other.
        const double margin = 1.5, gap = 3, w = 48, h = 72;
        const QRectF area(margin, margin, w - 2 * margin, h - 2 * margin);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(kWhite, 0.92));
        for (const auto& c : cells) {
            const QRectF r(area.x() + c.x * area.width(), area.y() + c.y * area.height(), c.w * area.width(),
                           c.h * area.height());
            // Every side gives up half a gap, so neighbours end up a full gap apart and the outer
            // border is 1.5 + 1.5 = 3 as well. Two halves side by side cover 3 to 22.5 and 25.5 to
            // 45.
            p.drawRoundedRect(r.adjusted(gap / 2, gap / 2, -gap / 2, -gap / 2), 2.5, 2.5);
        }
    };
}

std::function<void(QPainter&)> ratioButton(double ratio, std::string_view label)
{
    // The label is captured as a view, not copied, so it must outlive the closure. The string
    // literals in pictures() do.
    return [ratio, label](QPainter& p) {
        const double box = 32;
        // The longer side is 32 whatever the ratio: 16:9 gives 32 by 18 and 3:4 gives 24 by 32.
        const QSizeF size = ratio >= 1 ? QSizeF(box, box / ratio) : QSizeF(box * ratio, box);
        QRectF frame(QPointF(0, 0), size);
        frame.moveCenter({20, 20});
        QPainterPath outline;
        outline.addRoundedRect(frame, 2.5, 2.5);
        strokePath(p, outline, kWhite, 1.8);
        // The text height is 7 unless the label would then be too wide for the frame less 7
        // points. For 9:16 the frame is 18 wide, so the label must fit into 11.
        const double cap = std::min(7.0, (frame.width() - 7) / letteringWidth(label));
        drawLettering(p, label, frame.center(), cap, kWhite, 0.17);
    };
}

// ---- camera screen

std::function<void(QPainter&)> focusBracket(QColor c)
{
    return [c](QPainter& p) {
        // The edges belong to the 100 by 70 picture in pictures(). An inset of 2 holds the pen's
        // half width of 1.2, so nothing is cut off at the border.
        const double l = 2, t = 2, r = 98, b = 68, arm = 14, w = 2.4;
        QPainterPath corners;
        // Each corner is one subpath of three points, so its two arms meet in a round join. The
        // four short marks that follow point inward from the middle of each side.
        corners.moveTo(l, t + arm), corners.lineTo(l, t), corners.lineTo(l + arm, t);
        corners.moveTo(r - arm, t), corners.lineTo(r, t), corners.lineTo(r, t + arm);
        corners.moveTo(r, b - arm), corners.lineTo(r, b), corners.lineTo(r - arm, b);
        corners.moveTo(l + arm, b), corners.lineTo(l, b), corners.lineTo(l, b - arm);
        corners.moveTo(50, t), corners.lineTo(50, t + 5);
        corners.moveTo(50, b), corners.lineTo(50, b - 5);
        corners.moveTo(l, 35), corners.lineTo(l + 5, 35);
        corners.moveTo(r, 35), corners.lineTo(r - 5, 35);
        strokePath(p, corners, c, w);
    };
}

void drawSavedNotice(QPainter& p)
{
    circle(p, {50, 40}, 22, kWhite, 3);
    QPainterPath check;
    check.moveTo(39, 41);
    check.lineTo(47, 49);
    check.lineTo(62, 33);
    strokePath(p, check, kWhite, 4);
    drawLettering(p, "SAVED", {50, 80}, 10, kWhite, 0.15);
}

// Shared by the lit and unlit flash buttons so that both show the same shape.
QPainterPath bolt() { return polygon({{26, 4}, {11, 25}, {21, 25}, {17, 40}, {33, 18}, {23, 18}}); }

void drawFlashOn(QPainter& p)
{
    p.setPen(line(kYellow, 1.5));
    p.setBrush(kYellow);
    p.drawPath(bolt());
}

void drawFlashOff(QPainter& p)
{
    strokePath(p, bolt(), kWhite, 2);
    // Has to follow the bolt, because the slash cuts its gap out of the outline already drawn.
    cutSlash(p, {8, 8}, {36, 36}, kWhite, 2);
}

std::function<void(QPainter&)> dateButton(bool on)
{
    return [on](QPainter& p) {
        QPainterPath page;
        page.addRoundedRect(QRectF(7, 9, 30, 28), 4, 4);
        strokePath(p, page, kWhite, 2);
        segment(p, {7, 16}, {37, 16}, kWhite, 2);
        segment(p, {15, 6}, {15, 11}, kWhite, 2);
        segment(p, {29, 6}, {29, 11}, kWhite, 2);
        // Only the number changes colour between the two states; the calendar page stays white.
        drawLettering(p, "31", {22, 26.5}, 9, on ? kStampOrange : kWhite, 0.18);
    };
}

std::function<void(QPainter&)> faceButton(bool on)
{
    return [on](QPainter& p) {
        const QColor c = on ? kYellow : kWhite;
        circle(p, {22, 23}, 15, c, 2);
        disc(p, {16.5, 20}, 1.8, c);
        disc(p, {27.5, 20}, 1.8, c);
        p.setPen(line(c, 2));
        p.setBrush(Qt::NoBrush);
        // The lower part of the ellipse, from 200 to 340 degrees, makes the smile.
        p.drawArc(QRectF(14, 19, 16, 12), 200 * 16, 140 * 16);
        if (on)
            fillPath(p, sparkle({37, 7}, 10), c);
    };
}

void drawAutoBadge(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(1, 1, 33, 16), 4, 4);
    // The letters are punched out of the badge, so whatever lies behind the icon shows through
    // them. Their colour does not matter as long as it is opaque.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    drawLettering(p, "AUTO", {17.5, 9}, 7, Qt::black, 0.18);
}

void drawShutter(QPainter& p)
{
    const QPointF c(9, 9);
    const double ring = 7.5, hex = 3.2;
    circle(p, c, ring, kWhite, 1.3);
    QPainterPath blades;
    for (int i = 0; i < 6; ++i) {
        const double a0 = i * M_PI / 3, a1 = (i + 1) * M_PI / 3;
        const QPointF v(c.x() + hex * std::cos(a0), c.y() + hex * std::sin(a0));
        const QPointF next(c.x() + hex * std::cos(a1), c.y() + hex * std::sin(a1));
        // Extend the hexagon's side through `next` until it meets the ring.
        const QPointF d = (next - v) / std::hypot(next.x() - v.x(), next.y() - v.y());
        const QPointF o = v - c;
        // Solves |o + d * t| = ring for t. As the hexagon lies inside the ring, cq is negative,
        // the root is real and the larger solution is positive. Here bq is -1.6 and cq about -46,
        // so t is about 8.6, well past the side's own length of 3.2.
        const double bq = QPointF::dotProduct(o, d), cq = QPointF::dotProduct(o, o) - ring * ring;
        const double t = -bq + std::sqrt(bq * bq - cq);
        blades.moveTo(v);
        blades.lineTo(v + d * t);
    }
    strokePath(p, blades, kWhite, 1.1);
}

std::function<void(QPainter&)> modeDial(std::string_view letter)
{
    return [letter](QPainter& p) {
        circle(p, {22, 22}, 13, kWhite, 2);
        // Sixteen ticks, 22.5 degrees apart, from radius 16 to 18.5, just outside the dial, whose
        // stroke ends at 14.
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8;
            segment(p, {22 + 16 * std::cos(a), 22 + 16 * std::sin(a)}, {22 + 18.5 * std::cos(a), 22 + 18.5 * std::sin(a)},
                    alpha(kWhite, 0.8), 1.4);
        }
        drawLettering(p, letter, {22, 22}, 10, kWhite, 0.17);
    };
}

std::function<void(QPainter&)> timerButton(std::string_view seconds)
{
    return [seconds](QPainter& p) {
        const QPointF c(22, 24);
        circle(p, c, 14, kWhite, 2);
        segment(p, {22, 6.5}, {22, 10}, kWhite, 2);
        segment(p, {18.5, 5.5}, {25.5, 5.5}, kWhite, 2);
        // y grows downwards, so a negative angle points up: the side button sits at the upper
        // right.
        const double a = -M_PI / 4;
        segment(p, {c.x() + 16 * std::cos(a), c.y() + 16 * std::sin(a)}, {c.x() + 18.5 * std::cos(a), c.y() + 18.5 * std::sin(a)},
                kWhite, 2);
        // Without a number the clock shows two hands; with one, the yellow figure takes their
        // place.
        if (seconds.empty()) {
            segment(p, c, {22, 15}, kWhite, 2);
            segment(p, c, {27.5, 27}, kWhite, 2);
        } else {
            drawLettering(p, seconds, c, 11, kYellow, 0.17);
        }
    };
}

// Temperature from blue (left) to amber (right), tint from green (top) to magenta (bottom).
QImage whiteBalancePad(int size)
{
    // The size is in pixels and must be at least 2, since positions are divided by size - 1 so
    // that the first and last pixels reach the full end colours.
    QImage img(size, size, QImage::Format_ARGB32);
    const double cold[3] = {70, 130, 255}, neutral[3] = {232, 232, 228}, warm[3] = {255, 168, 40};
    const double green[3] = {60, 205, 90}, magenta[3] = {225, 60, 205};
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        const double v = double(y) / (size - 1);
        const double* tint = v < 0.5 ? green : magenta;
        // The tint is strongest at the top and bottom edges, at 0.55, and fades to nothing
        // halfway, where green hands over to magenta without a visible jump. In the top left pixel
        // the green channel is 130 * 0.45 + 205 * 0.55 = 171.25, stored as 171.
        const double amount = std::abs(v - 0.5) * 2 * 0.55;
        for (int x = 0; x < size; ++x) {
            const double u = double(x) / (size - 1);
            const double* from = u < 0.5 ? cold : neutral;
            const double* to = u < 0.5 ? neutral : warm;
            // t restarts in each half: u = 0.25 is halfway from cold to neutral, u = 0.75 halfway
            // from neutral to warm. Both halves give neutral at 0.5, so they join smoothly.
            const double t = u < 0.5 ? u * 2 : (u - 0.5) * 2;
            int rgb[3];
            for (int k = 0; k < 3; ++k) {
                const double base = from[k] + (to[k] - from[k]) * t;
                rgb[k] = std::clamp(int(std::lround(base * (1 - amount) + tint[k] * amount)), 0, 255);
            }
            row[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return img;
}

std::function<void(QPainter&)> sliderThumb(bool focused)
{
    return [focused](QPainter& p) {
        const QPointF c(10.5, 10.5);
        QRadialGradient shadow(QPointF(10.5, 11), 10.5);
        // Inside 0.8 the shadow keeps the first stop's colour, which the face drawn next mostly
        // covers. What remains is a soft rim, slightly heavier below because the shadow's centre
        // is half a point lower.
        shadow.setColorAt(0.8, QColor(0, 0, 0, 80));
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        disc(p, {10.5, 11}, 10.5, shadow);
        QLinearGradient face(0, 1.5, 0, 19.5);
        face.setColorAt(0, QColor(255, 255, 255));
        face.setColorAt(1, QColor(232, 232, 232));
        disc(p, c, 9, face);
        if (focused)
            circle(p, c, 8.2, kRed, 1.6);
        else
            circle(p, c, 8.9, QColor(0, 0, 0, 40), 0.4);
    };
}

void drawRatioHandle(QPainter& p)
{
    segment(p, {20, 5}, {20, 25}, kWhite, 2);
    p.setPen(line(kWhite, 1.5));
    p.setBrush(kWhite);
    p.drawPath(polygon({{5, 15}, {13, 9}, {13, 21}}));
    p.drawPath(polygon({{35, 15}, {27, 9}, {27, 21}}));
}

struct TickScale {
    // Distance between ticks in points; `majorEvery` counts ticks from the middle one, not from
    // the top.
    double spacing;
    int majorEvery;
    QColor major, minor;
    bool centreMark;
};

std::function<void(QPainter&)> tickStrip(TickScale s)
{
    return [s](QPainter& p) {
        const double w = 30, h = 280, x = w / 2;
        // Leaves one spacing free at both ends. Spacing 7 gives 39 ticks from y 7 to 273, spacing
        // 10 gives 27 from 10 to 270; both counts are odd, so the middle tick lands exactly on
        // 140.
        const int count = int((h - 2 * s.spacing) / s.spacing) + 1;
        const int middle = count / 2;
        for (int i = 0; i < count; ++i) {
            const double y = s.spacing + i * s.spacing;
            const bool centre = s.centreMark && i == middle;
            // Ticks above the middle have a negative difference, but the remainder is still zero
            // for exact multiples, so the long ticks are symmetrical about the centre.
            const bool major = centre || (i - middle) % s.majorEvery == 0;
            const double half = centre ? 11 : major ? 7 : 3.5;
            segment(p, {x - half, y}, {x + half, y}, major ? s.major : s.minor, centre ? 2 : major ? 1.4 : 1);
        }
    };
}

void drawStripTick(QPainter& p) { segment(p, {1.2, 1}, {8.8, 1}, kWhite, 1.3); }

void drawStripDot(QPainter& p) { disc(p, {3, 3}, 2.6, kWhite); }

void drawBeforeAfter(QPainter& p)
{
    const QRectF square(3, 3, 20, 20);
    QPainterPath outline;
    outline.addRoundedRect(square, 3, 3);
    p.save();
    // The clip gives the white half the outline's rounded corners. It must be lifted before
    // stroking, or the outer half of the outline and the ends of the dividing line would be cut
    // away.
    p.setClipPath(outline);
    p.fillRect(QRectF(3, 3, 10, 20), kWhite);
    p.restore();
    strokePath(p, outline, kWhite, 1.8);
    segment(p, {13, 1}, {13, 25}, kWhite, 1.8);
}

// ---- the table

struct Picture {
    double width, height; // interface points
    std::function<void(QPainter&)> draw;
    std::function<QImage(int w, int h)> raster; // instead of `draw`: computed pixel by pixel
};

const std::map<std::string_view, Picture>& pictures()
{
    // Built once on first use and not changed afterwards, so jobs can keep pointers to its
    // entries. The keys are views of string literals and need no storage of their own.
    static const std::map<std::string_view, Picture> table = [] {
        std::map<std::string_view, Picture> t;
        auto vector = [&](std::string_view name, double w, double h, std::function<void(QPainter&)> draw) {
            // Assignment means that a repeated name silently replaces the earlier entry.
            t[name] = Picture{w, h, std::move(draw), {}};
        };
        const TickScale aperture{7, 4, alpha(kWhite, 1), alpha(kWhite, 0.7), false};
        const TickScale effect{10, 5, alpha(kWhite, 1), alpha(kWhite, 0.6), true};
        const TickScale blend{10, 5, kYellow, alpha(kWhite, 0.6), true};

        vector("filmPlayIcon", 50, 50, drawFilmPlay);
        vector("KiploIconImg", 120, 120, drawLogo);
        vector("lensEffectIcon_effect", 44, 44, drawLensTab);
        vector("lensEffectIcon_grain", 44, 44, drawGrainTab);
        vector("lensEffectIcon_overlay", 44, 44, drawPrintTab);
        vector("effectTypeIcon_color", 60, 60, drawColourType);
        vector("effectTypeIcon_effect", 60, 60, drawBloomType);
        vector("effectTypeIcon_beauty", 60, 60, drawBeautyType);
        vector("effectTypeIcon_glitter", 60, 60, drawGlitterType);
        vector("effectTypeIcon_filmBurn", 60, 60, drawBurnType);
        const double third = 1.0 / 3;
        vector("collage_icon_2_1", 48, 72, collageLayout({{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}));
        vector("collage_icon_2_2", 48, 72, collageLayout({{0, 0, 1, 0.5}, {0, 0.5, 1, 0.5}}));
        vector("collage_icon_3_1", 48, 72, collageLayout({{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0, 0.5, 1}}));
        vector("collage_icon_3_2", 48, 72, collageLayout({{0, 0, 1, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}}));
        vector("collage_icon_3_3", 48, 72,
               collageLayout({{0, 0, third, 1}, {third, 0, third, 1}, {2 * third, 0, third, 1}}));
        vector("collage_icon_3_4", 48, 72,
               collageLayout({{0, 0, 1, third}, {0, third, 1, third}, {0, 2 * third, 1, third}}));
        vector("collage_icon_4_1", 48, 72,
               collageLayout({{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}}));
        vector("collage_icon_4_2", 48, 72,
               collageLayout({{0, 0, 1, 0.5}, {0, 0.5, third, 0.5}, {third, 0.5, third, 0.5}, {2 * third, 0.5, third, 0.5}}));
        vector("collage_icon_4_3", 48, 72,
               collageLayout({{0, 0, 0.5, 0.62}, {0, 0.62, 0.5, 0.38}, {0.5, 0, 0.5, 0.38}, {0.5, 0.38, 0.5, 0.62}}));
        vector("collage_icon_4_4", 48, 72,
               collageLayout({{0, 0, 0.4, third}, {0, third, 0.4, third}, {0, 2 * third, 0.4, third}, {0.4, 0, 0.6, 1}}));
        vector("collage_ratio_1x1", 40, 40, ratioButton(1, "1:1"));
        vector("collage_ratio_4x3", 40, 40, ratioButton(4.0 / 3, "4:3"));
        vector("collage_ratio_3x4", 40, 40, ratioButton(3.0 / 4, "3:4"));
        vector("collage_ratio_16x9", 40, 40, ratioButton(16.0 / 9, "16:9"));
        vector("collage_ratio_9x16", 40, 40, ratioButton(9.0 / 16, "9:16"));
        // Dividing by the scale cancels the multiplication in render(), so this is 4 by 4 pixels
        // at any scale. It needs a drawing that does nothing, because calling an empty
        // std::function throws.
        vector("emptyImage", 4.0 / kiplo::resources::kInterfaceImageScale, 4.0 / kiplo::resources::kInterfaceImageScale, [](QPainter&) {});
        vector("focusImg", 100, 70, focusBracket(kWhite));
        vector("focusImgOn", 100, 70, focusBracket(kRed));
        vector("savedNotice", 100, 100, drawSavedNotice);
        vector("rightBtn_on", 44, 44, drawFlashOn);
        vector("rightBtn_off", 44, 44, drawFlashOff);
        vector("dateBtn_on", 44, 44, dateButton(true));
        vector("dateBtn_off", 44, 44, dateButton(false));
        vector("faceBtn_on", 44, 44, faceButton(true));
        vector("faceBtn_off", 44, 44, faceButton(false));
        vector("mode_auto", 35, 18, drawAutoBadge);
        vector("mode_shutter", 18, 18, drawShutter);
        vector("modeBtn", 44, 44, modeDial("M"));
        vector("modeBtnAuto", 44, 44, modeDial("A"));
        vector("timer", 44, 44, timerButton(""));
        vector("timer_3", 44, 44, timerButton("3"));
        vector("timer_5", 44, 44, timerButton("5"));
        vector("timer_10", 44, 44, timerButton("10"));
        // The pad takes one size for both sides, so this entry has to stay square.
        t["wbControlBg.png"] = Picture{100, 100, {}, [](int w, int) { return whiteBalancePad(w); }};
        vector("sliderBtn", 21, 21, sliderThumb(false));
        vector("sliderBtnFocus.png", 21, 21, sliderThumb(true));
        vector("ratioSliderIcon", 40, 30, drawRatioHandle);
        vector("portrait_slider_bg.png", 30, 280, tickStrip(aperture));
        vector("portrait_slider_bg2.png", 30, 280, tickStrip(effect));
        vector("portrait_slider_bg3.png", 30, 280, tickStrip(blend));
        vector("portrait_sliderIcon.png", 10, 2, drawStripTick);
        vector("portrait_slider_circle.png", 6, 6, drawStripDot);
        vector("beforeAfterBtn", 26, 26, drawBeforeAfter);
        return t;
    }();
    return table;
}

QImage render(const Picture& pic)
{
    const double scale = kiplo::resources::kInterfaceImageScale;
    const int w = int(std::lround(pic.width * scale)), h = int(std::lround(pic.height * scale));
    // Raster pictures receive their size in pixels and bypass the painter and its scaling.
    if (pic.raster)
        return pic.raster(w, h);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto
    // it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    pic.draw(p);
    p.end();
    // Painting uses premultiplied alpha; the result is handed on with straight alpha, the form PNG
    // stores.
    return img.convertToFormat(QImage::Format_ARGB32);
}

class InterfaceImageProducer : public Producer {
public:
    std::string_view name() const override { return "interface"; }

    std::vector<Job> jobs(const GenContext&) const override
    {
        std::vector<Job> list;
        for (std::string_view name : kiplo::resources::kInterfaceImageNames) {
            // The name must match a key exactly, including the ".png" that some carry. A listed
            // name without a drawing stops the run here, before any job exists, while a drawing
            // whose name is not listed is simply not produced.
            const auto it = pictures().find(name);
            if (it == pictures().end())
                throw std::logic_error("no drawing for interface image " + std::string(name));
            const Picture* pic = &it->second;
            list.push_back({kiplo::resources::interfaceImageFile(name),
                            [pic](const std::filesystem::path& dest) { writePng(render(*pic), dest); },
                            std::string(kInterfaceCodeVersion) + " " + std::string(name)});
        }
        return list;
    }
};

} // namespace

std::unique_ptr<Producer> makeInterfaceImageProducer() { return std::make_unique<InterfaceImageProducer>(); }

} // namespace kiplo::resgen
