/*
 * Puts the date on a photo in two ways, as a small stamp or as a caption strip. The stamp classes
 * share one path: apply() gets the picture from makeDateImage() and its place from stampLayer(),
 * then adds it to the photo, and the variants differ just in what their virtual getters return.
 * DatePrintFrame_film has its own path, where apply() takes a full strip from
 * makeFilmStripImage(), cuts out the band and lays it along a long side. Both look in the shared
 * ImageCache before drawing and store the result there. If the photo is not printable or
 * compositing gives an empty image, the photo comes back unchanged.
 */
#include "simulation/print/DatePrintFrames.h"

#include "effects/util/ImageCache.h"
#include "effects/util/ImageUtilities.h"
#include "gpu/Filters.h"
#include "gpu/text/TextImage.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "simulation/print/PrintSupport.h"
#include "ui/theme/HexColor.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {

// Gives the #rrggbb form for style sheets. Alpha is dropped, so a translucent text colour would
// show as opaque on the button.
QString styleColour(const QColor& c) { return c.name(QColor::HexRgb); }

// Softens the stamp: a Gaussian of ratio × 0.2 pixels, ratio = width / 100 (× 0.75 below 1000).
gpu::Image blurDateImage(const gpu::Image& source)
{
    print("dateImageBlur : sourceImage > " + sizeText(source.width(), source.height()));
    // For the 280 pixel wide stamp the ratio is 2.8, cut to 2.1 because the width is below 1000,
    // which gives a radius of 0.42 pixels. Changing stampWidth therefore changes the softness too.
    float ratio = float(source.pixelWidth()) / 100.0f;
    if (source.pixelWidth() < 1000)
        ratio *= 0.75f;
    print("dateImageBlur blurRatio : " + toText(ratio));
    const float radius = ratio * 0.2f;
    print("blurFilter.radius : " + toText(radius));
    return gpu::gaussianBlur(source, radius);
}

} // namespace

// ---- DatePrintFrame_Default

std::string DatePrintFrame_Default::name() const { return "Date 00"; }
std::string DatePrintFrame_Default::fontName() const { return "Typewriter_Condensed-Bold"; }
QColor DatePrintFrame_Default::textColor() const { return QColor::fromRgbF(1, 1, 1, 1); }
double DatePrintFrame_Default::fontSize() const { return 35; }

std::string DatePrintFrame_Default::dateText(const QDateTime& date) const
{
    // DatePrintFrame_dots and DatePrintFrame_dot2 return true here. The film strip calls
    // EditUtil::dateText directly, so this switch does not reach it.
    return monthFirstDate() ? EditUtil::dateTextMonthFirst(date) : EditUtil::dateText(date);
}

gpu::TextStyle DatePrintFrame_Default::stampStyle() const
{
    // Font, size and colour come through the virtual getters, so a variant restyles its stamp by
    // overriding those alone.
    gpu::TextStyle style;
    style.fontName = QString::fromStdString(fontName());
    style.pointSize = fontSize();
    style.color = textColor();
    style.kerning = 10;
    // Starting from the text colour gives the shadow each variant's tint; under the Add blend in
    // apply() it lightens the photo instead of darkening it.
    QColor shadow = textColor();
    shadow.setAlphaF(0.3f);
    style.shadow = gpu::TextShadow{shadow, QPointF(1.5, 1.5), 1.5};
    return style;
}

gpu::Image DatePrintFrame_Default::makeDateImage(const QDateTime& date, double width, double height)
{
    // Width and height serve the key alone: the stamp is drawn at 280 × 60 for every photo and
    // scaled later by stampLayer().
    const std::string key = cacheKey(date, width, height);
    print("cacheKey : " + key);
    if (const auto cached = ImageCache::shared().image(key)) {
        print("캐시이미지 반환 : " + name());
        return *cached;
    }
    QImage canvas(stampWidth, stampHeight, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before text is painted on it.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const gpu::TextStyle style = stampStyle();
        const QString text = QString::fromStdString(dateText(date));
        // The measured width centres the text: 200 pixels of text start at x = 40. Text wider than
        // 280 gets a negative x and is cut at both ends.
        const QSizeF size = gpu::textSize(text, style);
        // Centred across the canvas, from its top.
        gpu::drawText(painter, QPointF((stampWidth - size.width()) / 2, 0), text, style);
    }
    // The canvas holds colours multiplied by alpha; they are turned into straight alpha before the
    // blur and the blend.
    const gpu::Image stamp = gpu::Image::fromQImage(canvas, false).unpremultiplied();
    const gpu::Image blurred = renderedOverlay(blurDateImage(stamp));
    ImageCache::shared().setImage(blurred, key);
    return blurred;
}

DatePrintFrame_Default::StampLayer DatePrintFrame_Default::stampLayer(double W, double H, gpu::Size stamp)
{
    // On a 2400 × 1800 photo s is 1, so a 280 × 60 stamp becomes 560 × 120, centred at (1952,
    // 1680). That leaves 0.3 of its width (168) free on the right and half its height (60) below.
    // Using the longer side gives portrait and landscape photos the same stamp size.
    const double s = std::max(W, H) / 2400.0;
    const gpu::Size size{stamp.width * 2 * s, stamp.height * 2 * s};
    return {size, {W - 0.8 * size.width, H - size.height}};
}

QPushButton* DatePrintFrame_Default::makeButton()
{
    // The button has no parent, so the receiver has to take ownership of it.
    auto* button = new QPushButton;
    button->setFlat(true);
    // The date is read once, when the button is made; it does not change at midnight.
    button->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    button->setFont(Bundle::font(QString::fromStdString(fontName()), 14));
    button->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(styleColour(textColor())));
    return button;
}

gpu::Image DatePrintFrame_Default::apply(const gpu::Image& image, const QDateTime& date)
{
    if (!printable(image))
        return image;
    const double W = image.width(), H = image.height();
    const gpu::Image stamp = makeDateImage(date, W, H);
    const StampLayer layer = stampLayer(W, H, stamp.size());
    gpu::Layer l;
    l.content = stamp;
    l.position = layer.centre;
    l.size = layer.size;
    // Add sums the stamp's light with the photo's, so the text can brighten what lies under it but
    // not darken it.
    l.blendMode = gpu::BlendMode::Add;
    const gpu::Image out = gpu::multilayerComposite(image, {gridLaid(stamp, l, image.size())});
    print("### originalImage.size : " + sizeText(W, H));
    print("### dateImage.size : " + sizeText(stamp.width(), stamp.height()));
    print("### fixDateImageSize : " + sizeText(layer.size.width, layer.size.height));
    print("### dateImageLayer.position : " + pointText(layer.centre.x, layer.centre.y));
    return out.isEmpty() ? image : out;
}

// ---- the stamp variants

#define KIPLO_DATE_PRINT_DEF(Class, Name, Font, Colour, Size, MonthFirst)                          \
    std::string Class::name() const { return Name; }                                               \
    std::string Class::fontName() const { return Font; }                                           \
    QColor Class::textColor() const { return Colour; }                                             \
    double Class::fontSize() const { return Size; }                                                \
    bool Class::monthFirstDate() const { return MonthFirst; }

const QColor kWhite = QColor::fromRgbF(1, 1, 1, 1);
// Each row needs a matching KIPLO_DATE_PRINT line in the header, which declares the five overrides
// defined here. The last column is the month-first switch read by dateText().
KIPLO_DATE_PRINT_DEF(DatePrintFrame, "Date 01", "DS-Digital-Italic", colorHex("FF5400", 1), 35, false)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_white, "Date 02", "Typewriter_Condensed-Bold", kWhite, 35, false)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_Mono, "Mono M", "VCROSDMono", colorHex("F99800", 1), 35, false)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_nn, "Dasun", "nn1050", colorHex("F99800", 1), 35, false)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_dots, "Dot", "DotsAllForNowJL", colorHex("F99800", 1), 35, true)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_dot2, "Dot2", "RepetitionScrolling", colorHex("F99800", 1), 35, true)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_hand01, "DateHand01", "NanumGarMaesGeur", kWhite, 40, false)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_hand02, "DateHand02", "NanumJeomGgorCe", kWhite, 35, false)
KIPLO_DATE_PRINT_DEF(DatePrintFrame_hand03, "DateHand03", "NanumHimNaeRaNeunMarBoDan", kWhite, 35, false)

#undef KIPLO_DATE_PRINT_DEF

// ---- DatePrintFrame_film

std::string DatePrintFrame_film::name() const { return "Date 03"; }
std::string DatePrintFrame_film::fontName() const { return "DS-Digital-Bold"; }

QPushButton* DatePrintFrame_film::makeButton()
{
    // The label is fixed text, not today's date. The font is written out here, in fontName() and
    // in makeFilmStripImage(), so a change of font has to be made in all three.
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setText(QStringLiteral("Date 03"));
    button->setFont(Bundle::font(QStringLiteral("DS-Digital-Bold"), 16));
    button->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent; border: none;"));
    return button;
}

std::optional<gpu::Image> DatePrintFrame_film::makeFilmStripImage(const QDateTime& date, double b, double c)
{
    // The film name is drawn into the strip, so it is part of the key; otherwise a strip made for
    // one name could be returned for another.
    const std::string key = cacheKey(date, b, c) + customText();
    print("cacheKey : " + key);
    if (const auto cached = ImageCache::shared().image(key)) {
        print("캐시이미지 반환 : Date 03");
        return *cached;
    }
    print("getDateImage imageSize : " + sizeText(b, c));
    // The short side is 1000 points; drawn at the fixed print scale.
    const double Wc = 1000.0 * b / c, Hc = 1000.0;
    // Only the proportions of the photo count: 6000 × 4000 gives a canvas of 1500 × 1000 points.
    QImage canvas = printCanvas(Wc, Hc, "makeFilmStripImage");
    if (canvas.isNull())
        return std::nullopt;
    {
        QPainter painter(&canvas);
        setPrintRenderHints(painter);
        // With these values the band is t = 50 points high, starts at u = 950, and the unit a is
        // 1. The 0.05 has to match `band` in apply(), which cuts this same area out.
        const double t = 1000.0 * 0.05, u = 1000.0 - t, a = t / 50.0;
        painter.fillRect(QRectF(0, u, Wc, t), QColor::fromRgbF(0, 0, 0, 0.9f));
        // Without the icon its place stays blank, and the texts do not move.
        if (const QImage icon = Bundle::image(QStringLiteral("filmPlayIcon")); !icon.isNull())
            painter.drawImage(QRectF(20 * a, u, t, t), icon);
        gpu::TextStyle style;
        style.fontName = QStringLiteral("DS-Digital-Bold");
        style.pointSize = 20 * a;
        style.color = QColor::fromRgbF(1, 156.0f / 255.0f, 0, 1);
        style.kerning = 12 * a;
        // Centres a text in the band's height: 24 points of text start at 950 + 13 = 963.
        auto centredTop = [&](const QSizeF& size) { return u + (t - size.height()) / 2; };
        const QString product = QStringLiteral("KIPLO"), film = QString::fromStdString(customText()),
                      day = QString::fromStdString(EditUtil::dateText(date));
        const QSizeF productSize = gpu::textSize(product, style), filmSize = gpu::textSize(film, style),
                     daySize = gpu::textSize(day, style);
        gpu::drawText(painter, QPointF(100 * a, centredTop(productSize)), product, style);
        gpu::drawText(painter, QPointF((Wc - filmSize.width()) / 2, centredTop(filmSize)), film, style);
        gpu::drawText(painter, QPointF(Wc - daySize.width() - 50 * a, centredTop(daySize)), day, style);
    }
    // Makes the canvas's logical size equal its pixel size once the drawing in points is done; the
    // pixels are not changed.
    canvas.setDevicePixelRatio(1);
    const gpu::Image strip = renderedOverlay(gpu::Image::fromQImage(canvas, false));
    ImageCache::shared().setImage(strip, key);
    return strip;
}

gpu::Image DatePrintFrame_film::apply(const gpu::Image& image, const QDateTime& date)
{
    if (!printable(image))
        return image;
    const double W = image.width(), H = image.height();
    const bool landscape = W >= H;
    // The long side goes first, so a 3000 × 4000 photo and a 4000 × 3000 one ask for the same
    // strip.
    const auto strip = landscape ? makeFilmStripImage(date, W, H) : makeFilmStripImage(date, H, W);
    if (!strip)
        return image;
    // The strip covers the photo, but only its band (the bottom 5 %) is drawn: the band alone is
    // laid where it falls, so the rest of the photo is not composited at all.
    const double band = 0.05;
    const gpu::Image bandImage =
        strip->cropped({0, strip->height() * (1 - band), strip->width(), strip->height() * band});
    // For 4000 × 3000 the band is 4000 × 150, centred at (2000, 2925); for 3000 × 4000 it has the
    // same size, centred at (75, 2000). The size is the one before rotation, which is why `along`
    // stays the width in both cases.
    const double along = landscape ? W : H, across = (landscape ? H : W) * band;
    gpu::Layer l;
    l.content = bandImage;
    l.size = {along, across};
    // A quarter turn clockwise on a portrait photo: the strip's bottom edge lies along the
    // photo's left side.
    l.position = landscape ? gpu::Point{W / 2, H - across / 2} : gpu::Point{across / 2, H / 2};
    l.rotation = landscape ? 0.0f : std::numbers::pi_v<float> / 2;
    const gpu::Image out = gpu::multilayerComposite(image, {gridLaid(*strip, l, image.size())});
    return out.isEmpty() ? image : out;
}

} // namespace kiplo
