/*
 * Measures text, draws it into a painter with an optional blurred shadow, or renders it to an
 * image of its own. Measuring and drawing build the same font from the style and use the same
 * layout flags, so a measured box fits what is later painted. The shadow is painted first, through
 * a separate blurred layer, and the text goes over it. The image path sizes its canvas from the
 * text box and the shadow's padded box, then runs the same drawing code shifted into that canvas.
 */
#include "gpu/text/TextImage.h"

#include "gpu/PlatformImageRenderer.h"
#include "platform/Bundle.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kiplo::gpu {

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

// Room a blurred shadow needs around the text: three sigmas.
double shadowPad(const TextShadow& shadow) { return std::ceil(std::max(0.0, shadow.blurRadius) * 1.5) + 1; }

void drawShadow(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font, QSizeF box,
                const TextShadow& shadow)
{
    // The shadow layer is drawn at the painter's device resolution so its blur is sharp enough.
    const double s = std::clamp(std::sqrt(std::fabs(painter.worldTransform().determinant())), 0.01, 64.0);
    const double pad = shadowPad(shadow);
    const QSizeF layerPoints(box.width() + 2 * pad, box.height() + 2 * pad);
    const QSize px(int(std::ceil(layerPoints.width() * s)), int(std::ceil(layerPoints.height() * s)));
    // An empty or oversized layer drops only the shadow; the caller still draws the text.
    if (px.isEmpty() || px.width() > ImageRenderer::kMaxSide || px.height() > ImageRenderer::kMaxSide)
        return;
    QImage layer(px, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    // A new QImage has uninitialised pixels, which would show around the glyphs.
    layer.fill(Qt::transparent);
    {
        // The scope ends this painter before the blur writes to the layer's pixels directly.
        QPainter p(&layer);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(s, s);
        p.setFont(font);
        p.setPen(shadow.color);
        p.drawText(QRectF(QPointF(pad, pad), box), kTextFlags, text);
    }
    if (shadow.blurRadius > 0) {
        // Premultiplied values blur correctly channel by channel.
        cv::Mat m(layer.height(), layer.width(), CV_8UC4, layer.bits(), size_t(layer.bytesPerLine()));
        // Sigma is in layer pixels: radius 8 at s = 2 gives 8. The zero kernel size makes OpenCV
        // derive it from sigma.
        cv::GaussianBlur(m, m, cv::Size(0, 0), shadow.blurRadius / 2 * s);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target size comes from the rounded-up px, not layerPoints, so the layer isn't squeezed.
    painter.drawImage(QRectF(topLeft + shadow.offset - QPointF(pad, pad), QSizeF(px) / s), layer);
    painter.restore();
}

} // namespace

QFont textFont(const TextStyle& style)
{
    const double size = style.pointSize > 0 ? style.pointSize : 17;
    QFont font = Bundle::font(style.fontName, size);
    if (style.kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.kerning);
    return font;
}

QSizeF textSize(const QString& text, const TextStyle& style)
{
    if (text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(textFont(style));
    return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), kTextFlags, text).size();
}

void drawText(QPainter& painter, const QPointF& topLeft, const QString& text, const TextStyle& style)
{
    if (text.isEmpty())
        return;
    const QFont font = textFont(style);
    const QSizeF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1e6), kTextFlags, text).size();
    if (style.shadow)
        drawShadow(painter, topLeft, text, font, box, *style.shadow);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(style.color);
    painter.drawText(QRectF(topLeft, box), kTextFlags, text);
    painter.restore();
}

PlatformImage textImage(const QString& text, const TextStyle& style, double scale)
{
    const QSizeF box = textSize(text, style);
    if (box.isEmpty())
        return {};
    QRectF bounds(QPointF(0, 0), box);
    if (style.shadow) {
        const double pad = shadowPad(*style.shadow);
        // For a 100 × 20 box, offset (0, 4) and radius 4, pad is 7 and bounds run from (-7, -3) to
        // (107, 31), so the text lands at (7, 3).
        bounds |= QRectF(style.shadow->offset - QPointF(pad, pad), box + QSizeF(2 * pad, 2 * pad));
    }
    return ImageRenderer(bounds.size(), scale).image(
        [&](QPainter& painter) { drawText(painter, -bounds.topLeft(), text, style); });
}

} // namespace kiplo::gpu
