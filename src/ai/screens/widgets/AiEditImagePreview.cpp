/*
 * Paints a square button that holds either a photo or a placeholder, and turns a click into a
 * request for the picker. Each paint chooses its picture afresh, from the getter a screen
 * installed or else from the bound photo, and takes the scaled, rounded version from a cache.
 * Changes of the bound photo schedule a repaint by themselves; a getter's changes need an update()
 * from the screen.
 */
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

// Centres one line of text on `centre`. Painter text starts at the baseline, so the top of the
// line box is moved down by the ascent: with centre y 50, height 12 and ascent 9 the baseline is
// 50 - 6 + 9 = 53.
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
    // The well raises this flag and never lowers it.
    connect(this, &QAbstractButton::clicked, this, [this] { showImagePicker_.set(true); });
    observation_ = originalImage_.observe([this](const auto&) { update(); });
}

// Sets each field of Look, so a change to the struct's defaults does not reach this placeholder.
AiEditImagePreview::Look AiEditImagePreview::quietLook()
{
    Look look;
    look.fillFrom = 0.03;
    look.fillTo = 0.01;
    look.outlineFrom = 0.1;
    look.outlineTo = 0.05;
    look.symbolSize = 24;
    look.symbolAlpha = 0.15;
    look.labelSize = 8;
    look.labelAlpha = 0.15;
    look.hintSize = 7;
    look.hintAlpha = 0.3;
    return look;
}

void AiEditImagePreview::setShownImage(std::function<std::optional<gpu::PlatformImage>()> shown, Look look)
{
    shown_ = std::move(shown);
    look_ = look;
    update();
}

void AiEditImagePreview::paintFace(QPainter& p, const QRectF& frame)
{
    const double dpr = devicePixelRatioF();
    QPainterPath square;
    square.addRoundedRect(frame, kCorner, kCorner);
    // An installed getter replaces the binding completely: when it gives nothing the placeholder
    // is drawn, even if the user has chosen a photo.
    if (const auto photo = shown_ ? shown_() : originalImage_.get()) {
        // The cache is asked in device pixels, so the radius is scaled too: 140 points at ratio 2
        // make 280 × 280 pixels with corners of 8.
        const QSize pixels(int(std::lround(frame.width() * dpr)), int(std::lround(frame.height() * dpr)));
        const QImage& picture = photo_.get(*photo, pixels, kCorner * dpr);
        if (!picture.isNull())
            p.drawImage(frame, picture);
        p.setPen(QPen(white(0.2), 0.5));
        // With a brush left set, drawPath would fill the square over the photo.
        p.setBrush(Qt::NoBrush);
        p.drawPath(square);
        return;
    }
    const Look& look = look_;
    p.fillPath(square, diagonal(frame, look.fillFrom, look.fillTo));
    // "photo" over "NO IMAGE", spacing 10, the pair centred.
    const QFont label = style::tracked(KiploViewTheme::font(look.labelSize), 1.2);
    const double labelHeight = QFontMetricsF(label).height();
    const QImage symbol = Bundle::symbol(QStringLiteral("photo"), look.symbolSize, Qt::white); // its size
    const double symbolHeight = symbol.isNull() ? 0 : symbol.height();
    // Symbol 30 high, label 12, centre 70: top is 70 - 52 / 2 = 44, the symbol is centred at 59
    // and the label at 90. Without a symbol the gap of 10 still counts, so the label sits 5 below
    // the centre.
    const double top = frame.center().y() - (symbolHeight + 10 + labelHeight) / 2;
    if (!symbol.isNull())
        drawSymbol(p, QStringLiteral("photo"), look.symbolSize, white(look.symbolAlpha), QPointF(frame.center().x(), top + symbolHeight / 2));
    drawText(p, Bundle::localizedString(QStringLiteral("NO IMAGE")), label, white(look.labelAlpha),
             QPointF(frame.center().x(), top + symbolHeight + 10 + labelHeight / 2));
    p.setPen(QPen(QBrush(diagonal(frame, look.outlineFrom, look.outlineTo)), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(square);
    // The hint sits 8 above the bottom edge.
    const QFont hint = style::tracked(KiploViewTheme::font(look.hintSize), 1);
    const double hintHeight = QFontMetricsF(hint).height();
    drawText(p, Bundle::localizedString(QStringLiteral("TAP TO SELECT")), hint, white(look.hintAlpha),
             QPointF(frame.center().x(), frame.bottom() - 8 - hintHeight / 2));
}

} // namespace kiplo
