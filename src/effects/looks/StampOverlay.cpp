/*
 * Draws short captions, white text with a coloured shadow, into transparent bitmaps and lays them
 * over a frame. A layout function turns the frame size into pixel measures, render() measures the
 * lines and paints them, and compositeOverlay() places the result. An empty image is the failure
 * signal: render() returns one for unusable sizes or text, and compositeOverlay() then hands back
 * the background unchanged. No state is kept between calls.
 */
#include "effects/looks/StampOverlay.h"

#include "gpu/Filters.h"
#include "gpu/text/TextImage.h"
#include "platform/Log.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kiplo::looks {

namespace {

constexpr const char* kFont = "VCROSDMono";
constexpr int kMaxSide = 16384;

gpu::TextStyle styleOf(const CaptionLayout& layout, const QColor& shadow)
{
    gpu::TextStyle style;
    style.fontName = QString::fromLatin1(kFont);
    style.pointSize = layout.fontSize;
    style.color = QColor(255, 255, 255);
    style.kerning = layout.kerning;
    style.shadow = gpu::TextShadow{shadow, QPointF(0, 0), layout.shadowRadius};
    return style;
}

// The lines of `text` stacked with the layout's extra line spacing.
struct TextBlock {
    QStringList lines;
    double lineHeight = 0;
    QSizeF size;
};

TextBlock measure(const QString& text, const gpu::TextStyle& style, double lineSpacing)
{
    TextBlock block;
    block.lines = text.split('\n');
    const QFontMetricsF metrics(gpu::textFont(style));
    block.lineHeight = metrics.height();
    double width = 0;
    for (const QString& line : block.lines)
        width = std::max(width, gpu::textSize(line.isEmpty() ? QStringLiteral(" ") : line, style).width());
    const double n = double(block.lines.size());
    // Spacing counts only between lines: two lines of height 70 with spacing 19.2 need 140 + 19.2
    // = 159.2, rounded up to 160.
    block.size = QSizeF(std::ceil(width), std::ceil(n * block.lineHeight + (n - 1) * lineSpacing));
    return block;
}

gpu::Image render(const QString& text, const CaptionLayout& layout, const QColor& shadow)
{
    // The negated comparison refuses a NaN font size as well as one below 1. A stamp for a
    // 24-pixel frame gets 80 × 0.01 = 0.8 and is not drawn.
    if (!(layout.fontSize >= 1) || text.isEmpty())
        return {};
    const gpu::TextStyle style = styleOf(layout, shadow);
    const TextBlock block = measure(text, style, layout.lineSpacing);
    const QSizeF canvas = layout.canvas.width > 0 ? QSizeF(layout.canvas.width, layout.canvas.height) : block.size;
    const QSize px(int(canvas.width()), int(canvas.height()));
    if (px.isEmpty() || px.width() > kMaxSide || px.height() > kMaxSide)
        return {};
    QImage bitmap(px, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the bitmap is converted below.
        QPainter painter(&bitmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        double y = layout.textOrigin.y;
        for (const QString& line : block.lines) {
            gpu::drawText(painter, QPointF(layout.textOrigin.x, y), line, style);
            y += block.lineHeight + layout.lineSpacing;
        }
    }
    return gpu::Image::fromQImage(bitmap);
}

} // namespace

QString stampText(std::chrono::system_clock::time_point time)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one, so concurrent calls do
    // not overwrite each other.
    localtime_r(&t, &local);
    // Hours 0 and 12 both leave remainder 0 and must read 12; hour 15 becomes 3.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %02d:%02d:%02d\n%s. %02d %04d", local.tm_hour < 12 ? "AM" : "PM", hour12,
                  local.tm_min, local.tm_sec, months[std::clamp(local.tm_mon, 0, 11)], local.tm_mday,
                  local.tm_year + 1900);
    return QString::fromLatin1(buffer);
}

CaptionLayout stampLayout(gpu::Size size)
{
    CaptionLayout l;
    l.unit = std::max(size.width, size.height) / 2400.0;
    l.fontSize = 80 * l.unit;
    // A 1080 × 1920 frame has unit 0.8, so −1.6 is cut to −1; when the longer side is under 1200
    // pixels the kerning becomes 0.
    l.kerning = std::trunc(-2 * l.unit);
    l.lineSpacing = 0.3 * l.fontSize;
    l.shadowRadius = 3 * l.unit;
    return l;
}

CaptionLayout playLayout(gpu::Size size)
{
    CaptionLayout l;
    // The smaller ratio limits the caption by the tighter side: 1080 × 1920 gives min(0.5625,
    // 1.78) = 0.5625, hence font size 45 and a text origin at 11.25.
    l.unit = std::min(size.width / 1920.0, size.height / 1080.0);
    l.fontSize = 80 * l.unit;
    l.kerning = -2 * l.unit;
    l.lineSpacing = 0.3 * l.fontSize;
    l.shadowRadius = 3 * l.unit;
    l.textOrigin = {20 * l.unit, 20 * l.unit};
    l.canvas = size;
    return l;
}

gpu::Image makeStampOverlay(const QString& text, gpu::Size size)
{
    return render(text, stampLayout(size), QColor(255, 0, 0));
}

gpu::Image makePlayOverlay(gpu::Size size)
{
    const CaptionLayout layout = playLayout(size);
    log("imageSize: (" + toText(size.width) + ", " + toText(size.height) + ") ratio: " + toText(layout.unit));
    // U+FE0E asks for the plain text form of the triangle rather than the emoji.
    return render(QStringLiteral("PLAY \u25B6\uFE0E"), layout, QColor(0, 0, 0));
}

gpu::Point overlayCentre(gpu::Size overlay, double backgroundWidth, double yFactor)
{
    // Both offsets use the background's width. A 400-wide overlay on a 1000-wide background is
    // centred at x = 188 + 70 = 258, which puts its left edge at 58.
    return {0.47 * overlay.width + 0.07 * backgroundWidth, yFactor * overlay.height + 0.07 * backgroundWidth};
}

gpu::Image compositeOverlay(const gpu::Image& background, const gpu::Image& overlay, double yFactor)
{
    if (overlay.isEmpty())
        return background;
    gpu::Layer layer;
    layer.content = overlay;
    layer.size = overlay.size();
    layer.position = overlayCentre(overlay.size(), background.width(), yFactor);
    return gpu::multilayerComposite(background, {layer});
}

} // namespace kiplo::looks
