#include "ai/screens/widgets/AiEditImagePreview.h"

#include "platform/Bundle.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

QLinearGradient diagonal(const QRectF& frame, double from, double to)
{
    QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
    gradient.setColorAt(0, white(from));
    gradient.setColorAt(1, white(to));
    return gradient;
}

void drawText(QPainter& p, const QString& text, const QFont& font, const QColor& colour, QPointF centre)
{
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2, centre.y() - metrics.height() / 2 + metrics.ascent()),
               text);
}

} // namespace

AiEditImagePreview::AiEditImagePreview(Binding<std::optional<gpu::PlatformImage>> originalImage,
                                       std::optional<gpu::PlatformImage> resultImage, Binding<bool> showImagePicker,
                                       QWidget* parent)
    : PaintedButton(QSize(kSide, kSide), {}, parent), originalImage_(std::move(originalImage)),
      resultImage_(std::move(resultImage)), showImagePicker_(std::move(showImagePicker))
{
    setObjectName(QStringLiteral("AiEditImagePreview"));
    setPainter([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); });
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.2f));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [this] { showImagePicker_.set(true); });
    observation_ = originalImage_.observe([this](const auto&) { update(); });
}

void AiEditImagePreview::paintFace(QPainter& p, const QRectF& frame)
{
    const double dpr = devicePixelRatioF();
    QPainterPath square;
    square.addRoundedRect(frame, kCorner, kCorner);
    if (const auto photo = originalImage_.get()) {
        const QSize pixels(int(std::lround(frame.width() * dpr)), int(std::lround(frame.height() * dpr)));
        const QImage& picture = photo_.get(*photo, pixels, kCorner * dpr);
        if (!picture.isNull())
            p.drawImage(frame, picture);
        p.setPen(QPen(white(0.2), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(square);
        return;
    }
    p.fillPath(square, diagonal(frame, 0.08, 0.04));
    // "photo" over "NO IMAGE", spacing 10, the pair centred.
    const QFont label = style::tracked(KiploViewTheme::font(9), 1.2);
    const double labelHeight = QFontMetricsF(label).height();
    const QImage symbol = Bundle::symbol(QStringLiteral("photo"), 28, Qt::white); // its size
    const double symbolHeight = symbol.isNull() ? 0 : symbol.height();
    const double top = frame.center().y() - (symbolHeight + 10 + labelHeight) / 2;
    if (!symbol.isNull())
        drawSymbol(p, QStringLiteral("photo"), 28, white(0.7), QPointF(frame.center().x(), top + symbolHeight / 2));
    drawText(p, Bundle::localizedString(QStringLiteral("NO IMAGE")), label, white(0.6),
             QPointF(frame.center().x(), top + symbolHeight + 10 + labelHeight / 2));
    p.setPen(QPen(QBrush(diagonal(frame, 0.3, 0.15)), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(square);
    // The hint sits 8 above the bottom edge.
    const QFont hint = style::tracked(KiploViewTheme::font(8), 1);
    const double hintHeight = QFontMetricsF(hint).height();
    drawText(p, Bundle::localizedString(QStringLiteral("TAP TO SELECT")), hint, white(0.5),
             QPointF(frame.center().x(), frame.bottom() - 8 - hintHeight / 2));
}

} // namespace kiplo
