/*
 * Draws a spinner, and a veil with a centred card that holds the spinner above a caption. The
 * spinner is a child widget while the veil, card and caption are painted by the overlay itself, so
 * both sides work from the same card frame, and a transition reaches them by two routes: the
 * painter's transform for the card, a layer effect for the spinner. The overlay watches its parent
 * for resizes, takes on the parent's size and places the spinner again. When the style asks for a
 * blurred backdrop, presenting grabs the parent's pixels before the overlay becomes visible.
 */
#include "ui/controls/ProgressOverlay.h"

#include "ui/controls/ImageEffects.h"
#include "ui/controls/LayerEffect.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

ActivityIndicator::ActivityIndicator(QColor tint, double scale, QWidget* parent)
    : QWidget(parent), tint_(tint), spin_(new QVariantAnimation(this))
{
    // Rounded up so that a fractional scale does not cut the drawing: scale 1.2 gives 24, scale
    // 1.01 gives 21.
    const int side = int(std::ceil(kBaseSize * scale));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The integer value is cut down to a whole number, so running from 0 to 8 gives each of the
    // phases 0 to 7 an equal 125 ms. The end value 8 itself is reached just at the end of a turn
    // and is held at 7 below.
    spin_->setStartValue(0);
    spin_->setEndValue(8);
    spin_->setDuration(1000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int phase = std::min(v.toInt(), 7);
        // The animation ticks far more often than the phase changes, so the repaint waits for a
        // new phase.
        if (phase != phase_) {
            phase_ = phase;
            update();
        }
    });
}

void ActivityIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tying the animation to visibility means a hidden spinner costs no timer ticks; the phase is
    // kept, so the last drawn spoke stays until the first new value.
    spin_->start();
}

void ActivityIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    spin_->stop();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    // Spoke ends as shares of the side. The outer end plus half the pen's width comes to 0.525 of
    // the side, measured from the centre.
    const double inner = side * 0.22, outer = side * 0.48;
    QPen pen(tint_, side * 0.09, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < 8; ++i) {
        // The brightest spoke leads; those behind it fade.
        const int behind = (phase_ - i + 8) % 8;
        QColor c = tint_;
        // Each step behind takes a tenth off the tint's own alpha. In phase 2, spoke 2 is drawn at
        // full strength, spoke 1 at 0.9, and spoke 3, which is 7 steps behind, at 0.3.
        c.setAlphaF(float(tint_.alphaF() * (1.0 - behind * 0.1)));
        pen.setColor(c);
        p.setPen(pen);
        // The quarter turn back puts spoke 0 at the top; as y grows downwards, rising indices go
        // clockwise.
        const double a = i * std::numbers::pi / 4 - std::numbers::pi / 2;
        p.drawLine(QPointF(std::cos(a) * inner, std::sin(a) * inner), QPointF(std::cos(a) * outer, std::sin(a) * outer));
    }
}

ProgressOverlay::ProgressOverlay(const QString& caption, const ProgressOverlayStyle& style, QWidget* parent)
    : QWidget(parent), caption_(caption), style_(style),
      indicator_(new ActivityIndicator(Qt::white, style.spinnerScale, this))
{
    // Must come before the first layout, because the caption is measured with this font and the
    // tracking changes its width.
    style_.font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Called directly because a widget that is still hidden gets its resize event when it is
    // shown, and without a parent the geometry is not set here at all.
    layoutIndicator();
}

QSizeF ProgressOverlay::captionSize() const
{
    const QFontMetricsF metrics(style_.font);
    return {metrics.horizontalAdvance(caption_), metrics.height()};
}

// The card in the overlay's own coordinates, computed afresh from the present size. With a
// 24-point spinner, an 80 × 17 caption, spacing 16 and padding 32, the content is 80 × 57 and the
// card 144 × 121. Painting, layout and the backdrop grab all rely on this one result.
QRectF ProgressOverlay::cardFrame() const
{
    const QSizeF text = captionSize();
    const double contentWidth = std::max(text.width(), double(indicator_->width()));
    const double contentHeight = indicator_->height() + style_.spacing + text.height();
    const QSizeF card = style_.cardSize ? *style_.cardSize
                                        : QSizeF(contentWidth + 2 * style_.padding, contentHeight + 2 * style_.padding);
    return QRectF(QPointF((width() - card.width()) / 2, (height() - card.height()) / 2), card);
}

// The top of the indicator: the indicator and the caption are centred in the card together.
static double contentTop(const QRectF& card, double indicatorHeight, double spacing, double textHeight)
{
    return card.center().y() - (indicatorHeight + spacing + textHeight) / 2;
}

void ProgressOverlay::layoutIndicator()
{
    const QRectF card = cardFrame();
    // Widgets sit on whole points, so the spinner's place is rounded while the painted caption
    // keeps its fraction.
    indicator_->move(int(std::round(card.center().x() - indicator_->width() / 2.0)),
                     int(std::round(contentTop(card, indicator_->height(), style_.spacing, captionSize().height()))));
    // The effect's translation depends on where the spinner lies in the card, so it is worked out
    // again after the move.
    applyIndicatorTransition();
}

void ProgressOverlay::present()
{
    if (style_.blurBehindCard && parentWidget()) {
        // The overlay is a child of the widget being grabbed, so while visible it would appear in
        // its own backdrop.
        hide();
        const QRect under = cardFrame().toAlignedRect();
        // The overlay fills its parent from the origin, so the card's rectangle serves as the
        // parent's too. The grabbed image is in device pixels, hence the radius times the pixel
        // ratio: 12 points become 24 pixels at ratio 2.
        backdrop_ = gaussianBlurred(parentWidget()->grab(under).toImage().convertToFormat(
                                        QImage::Format_ARGB32_Premultiplied),
                                    style_.backdropBlurRadius * parentWidget()->devicePixelRatioF());
    }
    show();
    raise();
}

void ProgressOverlay::setVeilOpacity(double opacity)
{
    veilOpacity_ = opacity;
    update();
}

void ProgressOverlay::setCardTransition(double scale, double opacity, double captionOffset)
{
    cardScale_ = scale;
    cardOpacity_ = opacity;
    captionOffset_ = captionOffset;
    applyIndicatorTransition();
    update();
}

void ProgressOverlay::applyIndicatorTransition()
{
    // At rest the spinner is drawn directly, without a layer. Installing a null effect deletes the
    // old one, so the layer is asked for anew below and no pointer to it is kept.
    if (cardScale_ == 1 && cardOpacity_ >= 1) {
        indicator_->setGraphicsEffect(nullptr);
        return;
    }
    // The indicator keeps its place in the scaled card: scaled about its own centre, then
    // moved as far as the card's scaling moves that centre.
    const QPointF away = QRectF(indicator_->geometry()).center() - cardFrame().center();
    LayerEffect* layer = LayerEffect::of(indicator_);
    // The scaling comes first, so the translation is not scaled itself. With the spinner's centre
    // 20 points above the card's and scale 0.9, it moves 2 points down and ends 18 above.
    layer->setTransform(QTransform::fromScale(cardScale_, cardScale_)
                        * QTransform::fromTranslate(away.x() * (cardScale_ - 1), away.y() * (cardScale_ - 1)));
    layer->setOpacity(std::clamp(cardOpacity_, 0.0, 1.0));
}

void ProgressOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutIndicator();
}

bool ProgressOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The new geometry leads to a resize event here, which lays out the spinner. The event is not
    // consumed, so the parent still handles its own resize.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor veil = style_.veil;
    // The opacity multiplies the style's own alpha: 153 at opacity 0.5 gives about 76. Values
    // outside 0 to 1, as an overshooting transition might pass, are held here and not in the
    // setter.
    veil.setAlphaF(float(veil.alphaF() * std::clamp(veilOpacity_, 0.0, 1.0)));
    p.fillRect(rect(), veil);

    const QRectF card = cardFrame();
    // The veil is already painted, so the card's fade and scaling leave it alone.
    p.save();
    p.setOpacity(std::clamp(cardOpacity_, 0.0, 1.0));
    p.translate(card.center());
    p.scale(cardScale_, cardScale_);
    p.translate(-card.center());
    QPainterPath shape;
    shape.addRoundedRect(card, style_.cornerRadius, style_.cornerRadius);
    if (!backdrop_.isNull()) {
        // A nested save keeps the clip to the picture; otherwise it would also cut off the outer
        // half of the outline, which straddles the shape's edge.
        p.save();
        p.setClipPath(shape);
        p.drawImage(card, backdrop_);
        p.restore();
        p.fillPath(shape, veil); // the dimming lies under the card too
    }
    p.fillPath(shape, style_.cardFill);
    if (style_.outlineWidth > 0 && style_.outline.alpha() > 0) {
        p.setPen(QPen(style_.outline, style_.outlineWidth));
        p.drawPath(shape);
    }
    p.setFont(style_.font);
    p.setPen(style_.textColor);
    const QSizeF text = captionSize();
    // Starts from the same content top as the spinner, so the two stay one block; the offset moves
    // the caption alone.
    const double textTop = contentTop(card, indicator_->height(), style_.spacing, text.height()) + indicator_->height()
                           + style_.spacing + captionOffset_;
    const QRectF textFrame(card.left(), textTop, card.width(), text.height());
    p.drawText(textFrame, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    p.restore();
}

// A mouse or wheel event that is not accepted goes on to the parent widget, here the covered
// screen, so these handlers accept and do nothing more.
void ProgressOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ProgressOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ProgressOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ProgressOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace kiplo
