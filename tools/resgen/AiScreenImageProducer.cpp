// The AI screens' pictures (src/resources/AiScreenImageNames.h): a head-and-shoulders portrait as
// the style screen's sample, thirteen 256 × 256 treatments of it as the preset thumbnails, sixteen
// 256 × 256 head-and-shoulders portraits of a man and of a woman dressed and lit as the profile
// presets say, and three pixel-aligned demo pairs: a street with figures and without, an old faded sepia print
// with scratches and the clean colour scene, coarse blocks and the sharp scene. Drawn from code
// and fixed seeds; no character or brand is imitated.

#include "ImageWriters.h"
#include "Producers.h"
#include "resources/AiScreenImageNames.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <random>

namespace kiplo::resgen {

namespace {

// Part of the fingerprint: raise it when a picture is drawn differently.
constexpr const char* kAiScreenImagesVersion = "ai-screen-images-3";
// The job keys hold the version and the file name but not this number, so a change here needs a
// raised version as well if it is to show in the keys.
constexpr int kJpegQuality = 90;

using namespace kiplo::resources;

// ---- the portrait

// Head and shoulders, centred, in a frame of any size (drawn in a 3 × 4 design space).
void drawPortrait(QPainter& p, QSizeF size)
{
    p.save();
    // Each axis has its own scale, so only a 3 × 4 size keeps the face's proportions: 675 × 900
    // gives 2.25 on both. The save before it lets the restore at the end take back scale, pen and
    // brush together.
    p.scale(size.width() / 300.0, size.height() / 400.0);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(92, 140, 190));
    sky.setColorAt(1, QColor(214, 196, 170));
    p.fillRect(QRectF(0, 0, 300, 400), sky);
    // Soft shapes of a park behind.
    p.setPen(Qt::NoPen);
    // Nothing is clipped to the 300 × 400 frame. The left hill starts at -60 and the right one
    // ends at 370, so in a picture wider than the portrait they run on past the sky's edges.
    p.setBrush(QColor(74, 118, 84));
    p.drawEllipse(QRectF(-60, 250, 200, 140));
    p.drawEllipse(QRectF(170, 240, 200, 160));
    // Shoulders and jumper.
    QPainterPath body;
    body.moveTo(20, 400);
    body.cubicTo(30, 320, 90, 300, 150, 300);
    body.cubicTo(210, 300, 270, 320, 280, 400);
    body.closeSubpath();
    p.setBrush(QColor(178, 52, 60));
    p.drawPath(body);
    // Neck.
    p.setBrush(QColor(222, 170, 136));
    // The neck reaches from 230 to 310: ten units over the jumper's top at 300, while the head,
    // painted later down to 248, hides its upper end. Painting these in another order would show
    // the seams.
    p.drawRoundedRect(QRectF(128, 230, 44, 80), 16, 16);
    // Collar.
    p.setBrush(QColor(240, 232, 220));
    QPainterPath collar;
    collar.moveTo(118, 300);
    collar.lineTo(150, 336);
    collar.lineTo(182, 300);
    collar.lineTo(170, 296);
    collar.lineTo(150, 318);
    collar.lineTo(130, 296);
    collar.closeSubpath();
    p.drawPath(collar);
    // Hair behind, head, ears.
    p.setBrush(QColor(70, 44, 30));
    // The hair ellipse is wider than the head (84 to 216 against 96 to 204) and is painted first,
    // so it remains as a rim of 12 units at the sides. The ears likewise go under the head by 6
    // units.
    p.drawEllipse(QRectF(84, 92, 132, 116));
    p.setBrush(QColor(232, 182, 148));
    p.drawEllipse(QRectF(80, 170, 22, 36));
    p.drawEllipse(QRectF(198, 170, 22, 36));
    p.drawEllipse(QRectF(96, 104, 108, 144));
    // Fringe.
    p.setBrush(QColor(70, 44, 30));
    QPainterPath fringe;
    // The outline runs over the crown to the right temple, then back along the forehead to its
    // starting point, so it needs no closing call.
    fringe.moveTo(94, 160);
    fringe.cubicTo(92, 100, 150, 80, 206, 130);
    fringe.cubicTo(206, 150, 200, 158, 198, 166);
    fringe.cubicTo(170, 130, 130, 126, 94, 160);
    p.drawPath(fringe);
    // Eyes, brows, nose, mouth, cheeks.
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(118, 170, 24, 14));
    p.drawEllipse(QRectF(158, 170, 24, 14));
    p.setBrush(QColor(60, 90, 120));
    p.drawEllipse(QRectF(125, 171, 11, 12));
    p.drawEllipse(QRectF(165, 171, 11, 12));
    p.setBrush(QColor(20, 20, 24));
    p.drawEllipse(QRectF(128, 174, 5, 6));
    p.drawEllipse(QRectF(168, 174, 5, 6));
    p.setPen(QPen(QColor(60, 38, 26), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(116, 160), QPointF(142, 156));
    p.drawLine(QPointF(158, 156), QPointF(184, 160));
    p.setPen(QPen(QColor(188, 132, 106), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(150, 184), QPointF(146, 206));
    p.drawLine(QPointF(146, 206), QPointF(154, 208));
    p.setPen(QPen(QColor(170, 70, 70), 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath smile;
    smile.moveTo(134, 222);
    smile.quadTo(150, 234, 166, 222);
    // A filled path closes itself, so with the pupils' brush still set the open smile would become
    // a dark lens. The pen is switched off again afterwards for the cheeks, whose alpha of 70 lets
    // the skin through.
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 130, 120, 70));
    p.drawEllipse(QRectF(108, 196, 24, 14));
    p.drawEllipse(QRectF(168, 196, 24, 14));
    p.restore();
}

QImage portrait(QSize size)
{
    // The pixels start out uninitialised; the portrait's sky covers the whole frame and gives each
    // one a value.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    drawPortrait(p, QSizeF(size));
    return image;
}

// ---- treatments of a thumbnail (256 × 256, the portrait's upper part)

QImage thumbnailBase()
{
    // The 300 × 400 design cropped to its upper square around the face.
    const int side = kStyleThumbnailSide;
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    // The design is drawn larger than the picture and shifted, and the image edges do the
    // cropping. With a side of 256 the scale is 1.024 on both axes and the shift 25.6 and 71.68
    // pixels, which leaves design units 25 to 275 across and 70 to 320 down.
    p.translate(-side * 0.1, -side * 0.28);
    drawPortrait(p, QSizeF(side * 1.2, side * 1.6));
    return image;
}

// Replaces each pixel with f(colour, x, y), row by row. The image comes by value and scanLine
// detaches it, so the caller's picture stays as it was. An f that needs neighbouring pixels must
// read them from another image, since the ones before it are already rewritten here.
template <class F>
QImage mapPixels(QImage image, F f)
{
    // The rows are read as QRgb below, which holds only for a 32-bit format.
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = f(QColor(row[x]), x, y).rgb();
    }
    return image;
}

QImage posterized(const QImage& image, int levels)
{
    return mapPixels(image, [levels](QColor c, int, int) {
        // Rounds a channel to the nearest of evenly spaced levels from 0 to 255. With 5 levels,
        // 100 × 4 / 255 is 1.57, so step 2, which becomes 127.5 and then 128. There must be at
        // least two levels, as the spacing divides by levels - 1.
        const auto q = [levels](int v) { return std::clamp(int(std::lround(std::round(v * (levels - 1) / 255.0) * 255.0 / (levels - 1))), 0, 255); };
        return QColor(q(c.red()), q(c.green()), q(c.blue()));
    });
}

QImage saturated(const QImage& image, double amount, double lighten = 0)
{
    return mapPixels(image, [=](QColor c, int, int) {
        float h, s, l;
        c.getHslF(&h, &s, &l);
        // Qt reports a hue of -1 for greys, which fromHslF does not accept, hence the floor at 0;
        // their saturation of 0 keeps that red hue from showing. The clamps catch overshoot: a
        // saturation of 0.8 times 1.4 would be 1.12.
        return QColor::fromHslF(std::max(0.f, h), std::clamp(float(s * amount), 0.f, 1.f),
                                std::clamp(float(l + lighten), 0.f, 1.f));
    });
}

QImage tinted(const QImage& image, QColor tint, double share)
{
    return mapPixels(image, [=](QColor c, int, int) {
        // A straight mix with the fraction cut off: a channel of 100 with a tint of 200 and a
        // share of 0.25 gives 75 + 50 = 125. The share has to lie in 0 to 1 for the result to stay
        // a valid channel.
        return QColor(int(c.red() * (1 - share) + tint.red() * share), int(c.green() * (1 - share) + tint.green() * share),
                      int(c.blue() * (1 - share) + tint.blue() * share));
    });
}

QImage softened(const QImage& image, int factor)
{
    // Shrinking throws the fine detail away and the smooth enlargement spreads what is left. The
    // second step names the original size, so the result fits the input exactly even where the
    // factor does not divide it, as 3 does not divide 256.
    return image.scaled(image.size() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage blocky(const QImage& image, int block)
{
    // The smooth reduction averages each block into one pixel; the fast enlargement repeats that
    // pixel without blending, which keeps the edges hard. A block size that divides both sides
    // gives equal squares: 256 / 16 makes 16 a side.
    return image.scaled(image.size() / block, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Dark outlines where the picture's brightness changes sharply.
QImage outlined(const QImage& image, int threshold, QColor ink)
{
    // This copy stays unpainted while mapPixels writes its own, so the neighbours are compared as
    // they were. Reading the picture being written would let fresh ink count as an edge and
    // spread.
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    return mapPixels(source, [&](QColor c, int x, int y) {
        // The outermost pixels lack a neighbour on one side and keep their colour.
        if (x == 0 || y == 0 || x + 1 >= source.width() || y + 1 >= source.height())
            return c;
        const auto g = [&](int u, int v) { return qGray(source.pixel(u, v)); };
        // Compares the neighbours on either side, not the pixel itself. With 200 on the left, 120
        // on the right and no change vertically the sum is 80: inked at a threshold of 70, left
        // alone at 90.
        const int gx = g(x + 1, y) - g(x - 1, y), gy = g(x, y + 1) - g(x, y - 1);
        return std::abs(gx) + std::abs(gy) > threshold ? ink : c;
    });
}

void sparkles(QPainter& p, int count, std::uint64_t seed, QColor colour)
{
    std::mt19937_64 random(seed);
    // Centres keep 10 pixels from the edges and the radius stays below 9, so no star is cut off.
    std::uniform_real_distribution<double> at(10, kStyleThumbnailSide - 10), size(3, 9);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < count; ++i) {
        const QPointF c(at(random), at(random));
        const double r = size(random);
        QPainterPath star;
        // Four curves join the tips, each with the centre as its control point, which pulls the
        // sides inwards and leaves four thin points.
        star.moveTo(c + QPointF(0, -r));
        star.quadTo(c, c + QPointF(r, 0));
        star.quadTo(c, c + QPointF(0, r));
        star.quadTo(c, c + QPointF(-r, 0));
        star.quadTo(c, c + QPointF(0, -r));
        p.drawPath(star);
    }
}

// Picks the treatment by the thumbnail's name, which is compared exactly. A name added to the
// thumbnail table needs a branch here too; without one the job throws when it draws, not when it
// is listed. Within a branch the order of the filters is part of the look.
QImage treated(std::string_view name)
{
    const QImage base = thumbnailBase();
    const int side = kStyleThumbnailSide;
    QImage out;
    if (name == "Pixar") {
        out = saturated(softened(base, 4), 1.4, 0.05);
        QPainter p(&out);
        QRadialGradient light(side * 0.35, side * 0.3, side * 0.6);
        light.setColorAt(0, QColor(255, 255, 255, 70));
        light.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(out.rect(), light);
    } else if (name == "Disney") {
        // The outline comes last, so the tint does not colour the ink and the threshold is
        // measured on the softened picture.
        out = outlined(tinted(softened(base, 2), QColor(255, 200, 120), 0.2), 90, QColor(60, 30, 20));
    } else if (name == "Ghibli") {
        out = tinted(saturated(softened(base, 3), 0.7, 0.08), QColor(170, 210, 190), 0.25);
    } else if (name == "Minecraft") {
        // Blocks first, then levels: each block is already one colour and remains so. The other
        // way round, averaging would bring back colours between the five levels.
        out = posterized(blocky(base, 16), 5);
    } else if (name == "Angel") {
        out = saturated(softened(base, 3), 0.6, 0.15);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 230, 140), 6));
        p.drawEllipse(QRectF(side * 0.3, side * 0.06, side * 0.42, side * 0.1));
        QRadialGradient glow(side / 2.0, side / 2.0, side * 0.7);
        // The glow stays clear up to 0.6 of its radius, which is 0.42 of the side from the centre,
        // and then whitens towards the corners. It is painted over the halo, so it may veil that
        // as well.
        glow.setColorAt(0.6, QColor(255, 255, 255, 0));
        glow.setColorAt(1, QColor(255, 255, 255, 160));
        p.fillRect(out.rect(), glow);
    } else if (name == "Toy_Box") {
        out = QImage(side, side, QImage::Format_RGB32);
        out.fill(QColor(40, 46, 70));
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(side * 0.12, side * 0.1, side * 0.76, side * 0.84);
        p.drawImage(box, saturated(base, 1.3));
        p.fillRect(box, QColor(200, 230, 255, 40));
        p.setPen(QPen(QColor(230, 240, 255, 200), 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        QPainterPath glare;
        // The four points form a slanting band across the box's upper left corner. Its offsets are
        // in pixels and, unlike the box, do not follow the side.
        glare.moveTo(box.left() + 12, box.top());
        glare.lineTo(box.left() + 40, box.top());
        glare.lineTo(box.left(), box.top() + 60);
        glare.lineTo(box.left(), box.top() + 30);
        glare.closeSubpath();
        p.fillPath(glare, QColor(255, 255, 255, 90));
    } else if (name == "Toy_Story") {
        // Here the tint goes in before the saturation, so the boost strengthens the warm cast too.
        out = saturated(tinted(softened(base, 3), QColor(240, 170, 80), 0.25), 1.3);
    } else if (name == "Sticker") {
        out = QImage(side, side, QImage::Format_RGB32);
        out.fill(QColor(250, 226, 236));
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(side * 0.08, side * 0.08, side * 0.84, side * 0.84));
        QPainterPath inner;
        inner.addEllipse(QRectF(side * 0.13, side * 0.13, side * 0.74, side * 0.74));
        // The white disc spans 0.84 of the side and this clip 0.74, which leaves a white rim of
        // 0.05, about 13 pixels at 256.
        p.setClipPath(inner);
        p.drawImage(0, 0, saturated(posterized(base, 6), 0.8, 0.1));
    } else if (name == "LEGO") {
        constexpr int kBlock = 16;
        out = posterized(blocky(base, kBlock), 4);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        for (int y = 0; y < side; y += kBlock)
            for (int x = 0; x < side; x += kBlock) {
                // The block's centre is read from the picture being painted. That works because
                // each stud stays inside its own block, so this one still has its flat colour. The
                // side must be a multiple of the block: at 256 the last sample is at 248.
                const QColor c = QColor(out.pixel(x + kBlock / 2, y + kBlock / 2));
                p.setPen(QPen(c.darker(130), 1));
                p.setBrush(c.lighter(115));
                p.drawEllipse(QRectF(x + 4, y + 4, kBlock - 8, kBlock - 8));
            }
    } else if (name == "Cartoon") {
        // Four levels lie 85 apart, so a step of one level in all three channels exceeds the
        // threshold of 70 and gets an outline.
        out = outlined(posterized(softened(base, 2), 4), 70, Qt::black);
    } else if (name == "Sailor_Moon") {
        out = tinted(saturated(softened(base, 2), 1.2, 0.05), QColor(240, 140, 210), 0.3);
        QPainter p(&out);
        sparkles(p, 18, seedFor(name), QColor(255, 255, 255, 220));
    } else if (name == "Dragon_Ball") {
        out = outlined(saturated(posterized(base, 5), 1.6), 60, QColor(20, 10, 0));
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 200, 40, 150), 2));
        for (int i = 0; i < 24; ++i) {
            // 24 rays, 15 degrees apart. They end at 0.75 of the side from the centre, beyond the
            // corners at about 0.71, so each one runs out of the picture.
            const double a = i * M_PI / 12;
            p.drawLine(QPointF(side / 2.0 + std::cos(a) * side * 0.45, side / 2.0 + std::sin(a) * side * 0.45),
                       QPointF(side / 2.0 + std::cos(a) * side * 0.75, side / 2.0 + std::sin(a) * side * 0.75));
        }
    } else if (name == "Adventure_Time") {
        out = saturated(posterized(softened(base, 4), 3), 1.8, 0.05);
    } else {
        throw std::runtime_error("no treatment for " + std::string(name));
    }
    // The painters on this image live inside their branches and have ended by now.
    return out.convertToFormat(QImage::Format_RGB32);
}


// ---- the profile presets' portraits (256 × 256)

// How one preset dresses and lights its sitter.
struct Sitting {
    // sittingFor fills these by position and leaves trailing ones at their defaults. Moving a
    // field, above all among the four flags, would still compile but dress the presets
    // differently.
    QColor top, bottom;    // the background, top to bottom
    QColor jacket, inner;  // outer layer and what shows at the neck
    bool open = true;      // a jacket open over the inner layer (else one garment)
    bool roundNeck = false;
    bool bokeh = false;    // soft round lights behind (outdoors)
    bool window = false;   // a bright window on one side
    double light = 0;      // a key light's darkening of the far side, 0 … 1
};

// The preset is the index in the profile thumbnail tables. Numbers beyond 6 share the default;
// profileThumbnail recolours 6 and 7 by the same numbering, so both must change together.
Sitting sittingFor(int preset, bool male)
{
    switch (preset) {
    // With the same colour for both layers and no open jacket, the inner triangle melts into the
    // garment and only the skin at the neck shows.
    case 0: return {QColor(250, 250, 250), QColor(236, 236, 236), QColor(246, 246, 246), QColor(246, 246, 246), false};
    case 1: return {QColor(150, 154, 160), QColor(112, 116, 122), QColor(28, 40, 74), QColor(244, 244, 246)};
    case 2:
        return {QColor(196, 190, 178), QColor(150, 146, 138), male ? QColor(34, 48, 86) : QColor(190, 150, 100),
                QColor(246, 244, 238)};
    case 3:
        return {QColor(226, 222, 214), QColor(188, 182, 172), male ? QColor(160, 190, 222) : QColor(238, 184, 196),
                male ? QColor(160, 190, 222) : QColor(238, 184, 196), false, false, false, true};
    case 4:
        // A round neck takes precedence: drawSitter looks at the open flag only without one, so no
        // lapels appear here.
        return {QColor(240, 200, 120), QColor(90, 130, 70), QColor(70, 100, 150), male ? QColor(60, 60, 64) : QColor(246, 246, 246),
                true, true, true};
    case 5: return {QColor(58, 58, 62), QColor(30, 30, 34), QColor(16, 16, 18), QColor(240, 240, 240), true, false, false, false, 0.55};
    case 6:
        return {QColor(150, 150, 150), QColor(40, 40, 40), male ? QColor(62, 62, 66) : QColor(20, 20, 22),
                QColor(14, 14, 16), true, true, false, false, 0.6};
    default:
        return {QColor(226, 200, 168), QColor(196, 164, 128), male ? QColor(120, 76, 44) : QColor(240, 226, 200),
                male ? QColor(120, 76, 44) : QColor(240, 226, 200), false, true};
    }
}

// Paints from back to front: background, long hair, garment, neck, head, hair, features, shadow.
// Unlike drawPortrait it does not scale; the fixed coordinates suit a side of 256 and would not
// follow another.
void drawSitter(QPainter& p, bool male, const Sitting& s)
{
    const double side = kProfileThumbnailSide;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, side);
    ground.setColorAt(0, s.top);
    ground.setColorAt(1, s.bottom);
    p.fillRect(QRectF(0, 0, side, side), ground);
    p.setPen(Qt::NoPen);
    if (s.window) {
        QLinearGradient glow(0, 0, side * 0.4, 0);
        glow.setColorAt(0, QColor(255, 252, 240, 200));
        glow.setColorAt(1, QColor(255, 252, 240, 0));
        p.fillRect(QRectF(0, 0, side * 0.4, side), glow);
    }
    if (s.bokeh) {
        // The man and the woman have separate seeds and so different lights, the same on each run.
        // The factor 0.7 keeps the centres in the upper part, above about 179 of 256.
        std::mt19937_64 random(seedFor(male ? "bokeh male" : "bokeh female"));
        std::uniform_real_distribution<double> at(0, side), r(8, 22);
        for (int i = 0; i < 14; ++i) {
            p.setBrush(QColor(255, 236, 180, 60));
            p.drawEllipse(QPointF(at(random), at(random) * 0.7), r(random), r(random));
        }
    }
    const QColor skin = male ? QColor(222, 178, 146) : QColor(236, 192, 164);
    const QColor hair = male ? QColor(52, 38, 28) : QColor(84, 52, 34);
    // Long hair behind the shoulders.
    if (!male) {
        // The hair reaches down to 214, but the shoulders painted next start at 188 and cover its
        // straight lower edge.
        p.setBrush(hair);
        QPainterPath back;
        back.moveTo(76, 70);
        back.cubicTo(60, 140, 66, 200, 84, 214);
        back.lineTo(172, 214);
        back.cubicTo(190, 200, 196, 140, 180, 70);
        back.closeSubpath();
        p.drawPath(back);
    }
    // Shoulders in the outer garment, the inner one at the neck.
    QPainterPath body;
    body.moveTo(8, side);
    body.cubicTo(14, 206, 66, 188, 128, 188);
    body.cubicTo(190, 188, 242, 206, 248, side);
    body.closeSubpath();
    p.setBrush(s.jacket);
    p.drawPath(body);
    p.setBrush(skin);
    p.drawRoundedRect(QRectF(112, 146, 32, 52), 12, 12);
    if (s.roundNeck) {
        p.setBrush(s.inner.darker(110));
        // The skin ellipse on top is smaller and sits higher, so the darker one remains as a
        // collar, 6 pixels wide at the sides and 8 at the bottom. Darkening it keeps it visible
        // when garment and inner layer share a colour.
        p.drawEllipse(QRectF(104, 180, 48, 22));
        p.setBrush(skin);
        p.drawEllipse(QRectF(110, 178, 36, 16));
    } else {
        QPainterPath inner;
        // The inner layer is a triangle down to the lower edge, with a shorter one of skin to 210
        // on top. Lapels, if there are any, come after both and cover the triangle's slanting
        // edges.
        inner.moveTo(106, 188);
        inner.lineTo(128, side);
        inner.lineTo(150, 188);
        inner.closeSubpath();
        p.setBrush(s.inner);
        p.drawPath(inner);
        p.setBrush(skin);
        QPainterPath neck;
        neck.moveTo(114, 186);
        neck.lineTo(128, 210);
        neck.lineTo(142, 186);
        neck.closeSubpath();
        p.drawPath(neck);
        if (s.open) {
            p.setBrush(s.jacket.darker(120));
            QPainterPath lapels;
            lapels.moveTo(100, 190);
            lapels.lineTo(124, side);
            lapels.lineTo(110, side);
            lapels.lineTo(92, 194);
            lapels.closeSubpath();
            lapels.moveTo(156, 190);
            lapels.lineTo(132, side);
            lapels.lineTo(146, side);
            lapels.lineTo(164, 194);
            lapels.closeSubpath();
            p.drawPath(lapels);
        }
    }
    // Head, ears, hair on top.
    p.setBrush(skin);
    p.drawEllipse(QRectF(82, 96, 14, 24));
    p.drawEllipse(QRectF(160, 96, 14, 24));
    p.drawEllipse(QRectF(90, 56, 76, 100));
    p.setBrush(hair);
    QPainterPath top;
    // The man's hair ends at 96, level with the top of the ears; the woman's comes down to 120 and
    // meets the long hair behind.
    if (male) {
        top.moveTo(88, 96);
        top.cubicTo(84, 50, 168, 40, 168, 96);
        top.cubicTo(160, 74, 120, 66, 88, 96);
    } else {
        top.moveTo(86, 120);
        top.cubicTo(76, 40, 180, 40, 170, 120);
        top.cubicTo(166, 86, 150, 72, 128, 70);
        top.cubicTo(110, 72, 92, 84, 86, 120);
    }
    p.drawPath(top);
    // Eyes, brows, nose, mouth.
    p.setBrush(QColor(34, 30, 30));
    p.drawEllipse(QRectF(108, 102, 9, 7));
    p.drawEllipse(QRectF(139, 102, 9, 7));
    p.setPen(QPen(hair, male ? 3.5 : 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(104, 94), QPointF(120, 92));
    p.drawLine(QPointF(136, 92), QPointF(152, 94));
    p.setPen(QPen(skin.darker(125), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(128, 108), QPointF(125, 124));
    p.setPen(QPen(male ? QColor(150, 84, 76) : QColor(184, 70, 84), 3, Qt::SolidLine, Qt::RoundCap));
    QPainterPath smile;
    smile.moveTo(116, 134);
    smile.quadTo(128, 142, 140, 134);
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
    p.setPen(Qt::NoPen);
    // A key light from the left: the right side falls into shadow.
    if (s.light > 0) {
        // The shadow starts at 0.35 of the side and is deepest at the right edge, where 0.55 gives
        // an alpha of 140. As it is painted last, it darkens sitter and background alike.
        QLinearGradient shade(side * 0.35, 0, side, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, int(255 * s.light)));
        p.fillRect(QRectF(0, 0, side, side), shade);
    }
    p.restore();
}

QImage profileThumbnail(int preset, bool male)
{
    QImage image(kProfileThumbnailSide, kProfileThumbnailSide, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is read or recoloured below.
        QPainter p(&image);
        drawSitter(p, male, sittingFor(preset, male));
    }
    if (preset == 6) // monochrome, contrast raised
        return mapPixels(image, [](QColor c, int, int) {
            // Spreads the greys around 128 by 1.3: 200 becomes 222 and 40 becomes 14. The clamp
            // holds what would leave the range at either end.
            const int g = std::clamp(int(std::lround((qGray(c.rgb()) - 128) * 1.3 + 128)), 0, 255);
            return QColor(g, g, g);
        });
    if (preset == 7)
        return tinted(image, QColor(255, 170, 90), 0.12);
    return image;
}

// ---- the demo pairs (1200 × 900)

// A street: sky, houses with windows, pavement and road.
QImage street()
{
    QImage image(kDemoWidth, kDemoHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 520);
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(220, 226, 230));
    p.fillRect(image.rect(), sky);
    // The fixed seed makes each call draw the same houses. The demo pairs depend on it: before and
    // after come from separate calls and must match pixel for pixel outside the intended change.
    std::mt19937_64 random(seedFor("street"));
    std::uniform_int_distribution<int> height(260, 420), shade(-24, 24);
    const QColor walls[] = {{196, 150, 120}, {220, 200, 160}, {160, 170, 180}, {200, 120, 100}, {180, 190, 150}};
    int x = 0;
    for (int i = 0; x < kDemoWidth; ++i) {
        // Widths follow from the index (180, 217, 254, 201, 238, 185), only heights and shades
        // from the generator. At 1200 pixels the sixth house starts at 1090 and is cut by the
        // edge. An extra draw from the generator would change the houses after it.
        const int w = 180 + (i * 37) % 90, h = height(random);
        // The factor lies between 76 and 124; below 100, lighter() darkens.
        const QColor wall = walls[i % 5].lighter(100 + shade(random));
        p.fillRect(QRect(x, 600 - h, w, h), wall);
        p.fillRect(QRect(x, 600 - h, w, 14), wall.darker(130));
        for (int wy = 600 - h + 40; wy < 540; wy += 70)
            for (int wx = x + 24; wx + 36 < x + w - 10; wx += 56)
                p.fillRect(QRect(wx, wy, 32, 44), QColor(70, 90, 110));
        // The door comes after the windows and covers those in its way.
        p.fillRect(QRect(x + w / 2 - 24, 510, 48, 90), wall.darker(170));
        x += w;
    }
    p.fillRect(QRect(0, 600, kDemoWidth, 70), QColor(170, 166, 158));
    p.fillRect(QRect(0, 670, kDemoWidth, 230), QColor(80, 82, 88));
    p.setPen(Qt::NoPen);
    for (int lx = 20; lx < kDemoWidth; lx += 160)
        p.fillRect(QRect(lx, 780, 90, 10), QColor(230, 230, 220));
    return image;
}

void drawFigure(QPainter& p, QPointF feet, double height, QColor clothes)
{
    // The height is divided into eight units, measured upwards from the feet. Legs reach 3.6, the
    // body spans 3.4 to 6.8 and the head 6.7 to 8; the small overlaps close the gaps between the
    // rounded shapes.
    const double u = height / 8;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 50, 60));
    p.drawRoundedRect(QRectF(feet.x() - 1.1 * u, feet.y() - 3.6 * u, 0.9 * u, 3.6 * u), 0.3 * u, 0.3 * u);
    p.drawRoundedRect(QRectF(feet.x() + 0.2 * u, feet.y() - 3.6 * u, 0.9 * u, 3.6 * u), 0.3 * u, 0.3 * u);
    p.setBrush(clothes);
    p.drawRoundedRect(QRectF(feet.x() - 1.4 * u, feet.y() - 6.8 * u, 2.8 * u, 3.4 * u), 0.6 * u, 0.6 * u);
    p.setBrush(QColor(214, 170, 140));
    p.drawEllipse(QRectF(feet.x() - 0.7 * u, feet.y() - 8 * u, 1.4 * u, 1.3 * u));
}

void drawVehicle(QPainter& p, QPointF base, double length, QColor body)
{
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    // The base is the vehicle's left end near the road and all measures are shares of the length.
    // At 320 the body lies from 96 down to about 26 above the base; the wheels reach some 3 pixels
    // below it.
    p.drawRoundedRect(QRectF(base.x(), base.y() - length * 0.3, length, length * 0.22), 10, 10);
    p.drawRoundedRect(QRectF(base.x() + length * 0.2, base.y() - length * 0.46, length * 0.55, length * 0.2), 12, 12);
    p.setBrush(QColor(150, 190, 220));
    p.drawRect(QRectF(base.x() + length * 0.26, base.y() - length * 0.42, length * 0.2, length * 0.12));
    p.drawRect(QRectF(base.x() + length * 0.5, base.y() - length * 0.42, length * 0.2, length * 0.12));
    p.setBrush(QColor(25, 25, 28));
    p.drawEllipse(QPointF(base.x() + length * 0.2, base.y() - length * 0.07), length * 0.08, length * 0.08);
    p.drawEllipse(QPointF(base.x() + length * 0.8, base.y() - length * 0.07), length * 0.08, length * 0.08);
}

QImage streetWithFigures()
{
    QImage image = street();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawFigure(p, {180, 660}, 170, QColor(40, 90, 160));
    drawFigure(p, {260, 655}, 150, QColor(200, 80, 60));
    drawFigure(p, {640, 650}, 130, QColor(90, 140, 70));
    drawFigure(p, {990, 662}, 180, QColor(230, 190, 60));
    // The vehicles stand nearer and are painted after the figures. This one's roof begins at about
    // 643 and so overlaps the feet at 650 of the figure at 640.
    drawVehicle(p, {420, 790}, 320, QColor(180, 30, 40));
    drawVehicle(p, {800, 870}, 260, QColor(40, 60, 120));
    return image;
}

// The old print: sepia, faded, vignetted, with scratches and spots.
QImage agedPrint(const QImage& clean)
{
    QImage image = mapPixels(clean, [](QColor c, int x, int y) {
        const double g = qGray(c.rgb()) / 255.0;
        // Lifts black to 0.28 and lowers white to 0.83, so the print has neither. At the centre
        // white ends as 228, 190, 148; in the corners, where the squares below add up to 0.5, the
        // vignette takes off another 45 percent.
        const double faded = 0.28 + 0.55 * g;
        const double dx = (x - kDemoWidth / 2.0) / kDemoWidth, dy = (y - kDemoHeight / 2.0) / kDemoHeight;
        const double vignette = 1.0 - 0.9 * (dx * dx + dy * dy);
        const double v = std::clamp(faded * vignette, 0.0, 1.0);
        return QColor(int(255 * std::min(1.0, v * 1.08)), int(255 * v * 0.9), int(255 * v * 0.7));
    });
    // The damage goes on after the toning, so it keeps its own colours. It only covers the scene
    // and moves nothing, which keeps the pair aligned.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::mt19937_64 random(seedFor("aged print"));
    std::uniform_real_distribution<double> ux(0, kDemoWidth), uy(0, kDemoHeight), bend(-40, 40), r(1, 6);
    for (int i = 0; i < 14; ++i) {
        const double x = ux(random);
        QPainterPath scratch;
        scratch.moveTo(x, 0);
        scratch.quadTo(x + bend(random), kDemoHeight / 2.0, x + bend(random), kDemoHeight);
        p.setPen(QPen(QColor(250, 240, 220, 170), 1 + i % 3));
        p.drawPath(scratch);
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 220; ++i) {
        // Every third spot is pale, the others dark.
        p.setBrush(i % 3 ? QColor(60, 40, 20, 120) : QColor(255, 250, 235, 150));
        p.drawEllipse(QPointF(ux(random), uy(random)), r(random), r(random));
    }
    return image;
}

// The clean scene of the restore demo: the portrait framed by a garden, in colour.
QImage cleanPortraitScene()
{
    QImage image(kDemoWidth, kDemoHeight, QImage::Format_RGB32);
    image.fill(QColor(110, 150, 100));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient lawn(0, 0, 0, kDemoHeight);
    lawn.setColorAt(0, QColor(150, 190, 230));
    lawn.setColorAt(0.55, QColor(200, 220, 200));
    // Two stops this close make a horizon: at a height of 900 the sky turns into lawn between 495
    // and 504.
    lawn.setColorAt(0.56, QColor(96, 150, 80));
    lawn.setColorAt(1, QColor(60, 110, 50));
    p.fillRect(image.rect(), lawn);
    // Centres the 675 wide portrait: at a width of 1200 it starts at 262.5.
    p.translate(kDemoWidth / 2.0 - 337.5, 0);
    drawPortrait(p, QSizeF(675, 900));
    return image;
}

// 20 divides both 1200 and 900, so the picture becomes 60 × 45 equal squares.
QImage coarseBlocks(const QImage& sharp) { return blocky(sharp, 20); }

// The sharp scene of the upscale demo: the street with its figures, fine window bars and brick lines.
QImage sharpScene()
{
    QImage image = streetWithFigures();
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    // The lines cover the pavement band between 600 and 670, feet included. At one pixel they are
    // the detail that the 20 pixel blocks of the other picture average away.
    for (int y = 610; y < 670; y += 8)
        p.drawLine(0, y, kDemoWidth, y);
    for (int x = 0; x < kDemoWidth; x += 24)
        p.drawLine(x, 600, x, 670);
    return image;
}


// Listing the jobs draws nothing: each job holds a function that draws and writes its picture when
// it is run with a destination.
class AiScreenImageProducer : public Producer {
public:
    std::string_view name() const override { return "ai-screen-images"; }
    std::vector<Job> jobs(const GenContext&) const override
    {
        std::vector<Job> jobs;
        // The helper refers to the local list and is used only during this call. What it stores
        // must last longer, so the file name is copied into a string and the drawing function
        // moved into the job.
        const auto jpeg = [&](std::string_view file, std::function<QImage()> draw) {
            jobs.push_back({std::string(file),
                            [draw = std::move(draw)](const std::filesystem::path& dest) {
                                writeJpeg(draw(), dest, kJpegQuality, ChromaSampling::s420);
                            },
                            std::string(kAiScreenImagesVersion) + ":" + std::string(file)});
        };
        jpeg(kStyleSampleImage, [] { return portrait({kStyleSampleWidth, kStyleSampleHeight}); });
        // The drawing keeps a view of the name, not a copy, so the table's text must outlive the
        // jobs. The joined file name is a temporary, which the helper copies in time.
        for (std::string_view thumb : kStyleThumbnails)
            jpeg(std::string(thumb) + ".jpg", [thumb] { return treated(thumb); });
        // The index serves both tables and is the preset number as well. The count comes from the
        // men's table, so the women's must be at least as long and in the same order.
        for (int i = 0; i < int(kMaleProfileThumbnails.size()); ++i) {
            jpeg(kMaleProfileThumbnails[std::size_t(i)], [i] { return profileThumbnail(i, true); });
            jpeg(kFemaleProfileThumbnails[std::size_t(i)], [i] { return profileThumbnail(i, false); });
        }
        jpeg(kRemovePeopleDemo.before, streetWithFigures);
        jpeg(kRemovePeopleDemo.after, street);
        // Each "before" is derived from the same scene function that draws its "after", so a
        // change to the scene reaches both.
        jpeg(kRestoreDemo.before, [] { return agedPrint(cleanPortraitScene()); });
        jpeg(kRestoreDemo.after, cleanPortraitScene);
        jpeg(kUpscaleDemo.before, [] { return coarseBlocks(sharpScene()); });
        jpeg(kUpscaleDemo.after, sharpScene);
        return jobs;
    }
};

} // namespace

std::unique_ptr<Producer> makeAiScreenImageProducer() { return std::make_unique<AiScreenImageProducer>(); }

} // namespace kiplo::resgen
