/*
 * Drives two overlays from boolean bindings: both observe their flag, turn its changes into
 * animations, and read it once at construction so that a flag already true takes effect. Animated
 * values hold the visible state, and their change signals lead to a new transition or a repaint,
 * so the painting code reads values and sets none. The progress overlay leaves when its owner
 * clears the flag, while the result alert clears its flag itself through two timed steps and then
 * leaves by way of its own observer. As widgets, both belong to the main thread.
 */
#include "editor/kit/SaveFeedback.h"

#include "platform/Bundle.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ImageEffects.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

ProgressOverlayStyle savingStyle()
{
    ProgressOverlayStyle s;
    s.veil = QColor(0, 0, 0, 153); // black at 0.6
    s.spinnerScale = 1.5;
    s.font = style::systemFont(17, QFont::Medium);
    s.cardFill = QColor::fromRgbF(0, 0, 0, 0.7f);
    s.cornerRadius = 20;
    s.outline = style::white(0.2);
    s.outlineWidth = 1;
    s.spacing = 20;
    s.cardSize = SaveProgressOverlay::kCardSize;
    s.blurBehindCard = true;
    return s;
}

// The result card's parts.
constexpr double kPadV = 32, kPadH = 24, kRowSpacing = 16, kTextSpacing = 8;
constexpr double kIconCircle = 80, kCorner = 24, kShadowRadius = 20, kShadowDrop = 10;
constexpr double kMargin = kShadowRadius + kShadowDrop + 2; // room for the shadow around the card
constexpr double kReasonPadding = 16;                        // the standard horizontal padding

QFont titleFont() { return style::systemFont(17, QFont::DemiBold); }
QFont reasonFont() { return style::systemFont(15); }

} // namespace

SaveProgressOverlay::SaveProgressOverlay(Binding<bool> isShowing, QWidget* parent)
    : ProgressOverlay(Bundle::localizedString("Saving..."), savingStyle(), parent), isShowing_(std::move(isShowing)),
      veil_(0), card_(0)
{
    hide();
    connect(&veil_, &AnimatedValue::changed, this, [this] { applyTransition(); });
    connect(&card_, &AnimatedValue::changed, this, [this] { applyTransition(); });
    observer_ = isShowing_.observe([this](const bool& v) { setShowing(v); });
    setShowing(isShowing_.get());
}

SaveProgressOverlay::~SaveProgressOverlay() = default;

void SaveProgressOverlay::setShowing(bool showing)
{
    if (showing == showing_)
        return;
    showing_ = showing;
    if (showing) {
        veil_.set(0);
        card_.set(0);
        // The starting look is applied before present(), so the first frame has the card at 0.8
        // and transparent instead of in its last state.
        applyTransition();
        present();
        veil_.animateTo(1, AnimationCurve::easeInOut(0.2));
        card_.animateTo(1, AnimationCurve::spring(0.3, 0.7));
        return;
    }
    veil_.animateTo(0, AnimationCurve::easeInOut(0.2));
    card_.animateTo(0, AnimationCurve::easeOut(0.2), [this](bool finished) {
        // A new show may begin while the fade runs; checking showing_ keeps the old fade's end
        // from hiding an overlay that is wanted again.
        if (finished && !showing_)
            hide();
    });
}

void SaveProgressOverlay::applyTransition()
{
    // The spring may carry c past 1: at 1.1 the scale is 1.02 while the clamped rise stays at 0.
    // At c = 0.5 the scale is 0.9 and the caption is 2.5 points off its place.
    const double c = card_.value();
    setVeilOpacity(veil_.value());
    // In and out through 0.8; the caption also rises 5 points into place.
    setCardTransition(0.8 + 0.2 * c, c, 5 * (1 - std::clamp(c, 0.0, 1.0)));
}

void SaveProgressOverlay::finishAnimations()
{
    veil_.finish();
    card_.finish();
}

SaveResultAlert::SaveResultAlert(Binding<bool> isShowing, std::optional<QString> error, QWidget* parent)
    : QWidget(parent), isShowing_(std::move(isShowing)), error_(std::move(error)), appearance_(0), icon_(0), text_(0)
{
    hide();
    for (AnimatedValue* v : {&appearance_, &icon_, &text_})
        connect(v, &AnimatedValue::changed, this, [this] { update(); });
    // A child gets no event when its parent is resized, so the alert watches the parent to stay
    // centred.
    if (parent)
        parent->installEventFilter(this);
    observer_ = isShowing_.observe([this](const bool& v) {
        if (v)
            start();
        else
            dismiss();
    });
    if (isShowing_.get())
        start();
}

SaveResultAlert::~SaveResultAlert()
{
    // Both steps hold a bare this while they wait on the main queue, so they are cancelled before
    // the object goes. The text timer needs no such care: Qt drops it with its context object.
    if (hideStep_)
        hideStep_->cancel();
    if (clearStep_)
        clearStep_->cancel();
}

void SaveResultAlert::setError(std::optional<QString> error)
{
    error_ = std::move(error);
    place();
    update();
}

QString SaveResultAlert::title() const
{
    return Bundle::localizedString(error_ ? "Save failed" : "Saved successfully");
}

QColor SaveResultAlert::accentColor() const
{
    return error_ ? QColor(255, 59, 48) : QColor(Qt::white);
}

void SaveResultAlert::start()
{
    // Each result runs the whole sequence; the steps of an earlier one are called off.
    for (auto* step : {&hideStep_, &clearStep_})
        if (*step)
            (*step)->cancel();
    // Lets the end of a fade begun by dismiss() pass without hiding the alert, and puts the scale
    // back on the entry formula.
    leaving_ = false;
    // A card still on screen animates on from its present values instead of jumping back to
    // nothing.
    if (!isVisible()) {
        appearance_.set(0);
        icon_.set(0);
        text_.set(0);
    }
    place();
    show();
    raise();
    appearance_.animateTo(1, AnimationCurve::spring(0.4, 0.7));
    showCheckmark_ = true;
    showText_ = true;
    icon_.animateTo(1, AnimationCurve::spring(0.4, 0.6));
    // The texts follow the icon after 0.2 s.
    QTimer::singleShot(200, this, [this] {
        // A dismiss() within the first 0.2 s clears showText_, and the texts then stay hidden.
        if (showText_)
            text_.animateTo(1, AnimationCurve::easeOut(0.3));
    });

    // The clear step is made inside the hide step, so its 0.1 s count from there: the contents
    // start to fade at 2.0 s, the flag falls at 2.1 s, and the card begins to leave while the icon
    // is still fading.
    hideStep_ = std::make_shared<DispatchWorkItem>([this] {
        showCheckmark_ = false;
        showText_ = false;
        icon_.animateTo(0, AnimationCurve::easeInOut(0.3));
        text_.animateTo(0, AnimationCurve::easeInOut(0.3));
        clearStep_ = std::make_shared<DispatchWorkItem>([this] { isShowing_.set(false); });
        MainQueue::asyncAfter(kClearAfter, clearStep_);
    });
    MainQueue::asyncAfter(kHideAfter, hideStep_);
}

void SaveResultAlert::dismiss()
{
    // The flag may be cleared from outside before the steps have run; a leftover one would write
    // false into it later, possibly during the next result.
    for (auto* step : {&hideStep_, &clearStep_})
        if (*step)
            (*step)->cancel();
    showCheckmark_ = false;
    showText_ = false;
    if (!isVisible())
        return;
    leaving_ = true;
    appearance_.animateTo(0, AnimationCurve::easeOut(0.2), [this](bool finished) {
        if (finished && leaving_)
            hide();
    });
}

void SaveResultAlert::finishAnimations()
{
    appearance_.finish();
    icon_.finish();
    text_.finish();
}

QSizeF SaveResultAlert::cardSize() const
{
    const QFontMetricsF title(titleFont());
    double width = std::max(kIconCircle, title.horizontalAdvance(this->title()));
    double height = kPadV + kIconCircle + kRowSpacing + title.height() + kPadV;
    if (error_) {
        // In a parent 400 wide, 400 - 64 - 48 leaves 288, and the reason wraps at 256. The lower
        // bound of 40 keeps a usable wrap width in a very narrow parent.
        const double available = parentWidget() ? parentWidget()->width() - 2 * kMargin - 2 * kPadH : 320;
        const QRectF reason = QFontMetricsF(reasonFont())
                                  .boundingRect(QRectF(0, 0, std::max(40.0, available - 2 * kReasonPadding), 1e6),
                                                Qt::AlignHCenter | Qt::TextWordWrap, *error_);
        width = std::max(width, reason.width() + 2 * kReasonPadding);
        // An empty reason still takes the height of one line.
        height += kTextSpacing + std::max(reason.height(), QFontMetricsF(reasonFont()).height());
    }
    return {std::ceil(width + 2 * kPadH), std::ceil(height)};
}

QRectF SaveResultAlert::cardFrame() const
{
    return QRectF(QPointF(kMargin, kMargin), cardSize());
}

void SaveResultAlert::place()
{
    const QSizeF card = cardSize();
    const QSize size(int(std::ceil(card.width() + 2 * kMargin)), int(std::ceil(card.height() + 2 * kMargin)));
    const QWidget* p = parentWidget();
    const QPoint at = p ? QPoint((p->width() - size.width()) / 2, (p->height() - size.height()) / 2) : QPoint();
    setGeometry(QRect(at, size));
}

bool SaveResultAlert::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SaveResultAlert::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardFrame();
    // Both scale formulas below give 1 at a = 1, so a card fully in place starts leaving without a
    // jump; at a = 0.5 the scale is 0.9 coming in and 0.95 going out.
    const double a = appearance_.value();
    // Grows in from 0.8, leaves shrinking to 0.9.
    const double scale = leaving_ ? 0.9 + 0.1 * a : 0.8 + 0.2 * a;
    p.setOpacity(std::clamp(a, 0.0, 1.0));
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());

    QPainterPath shape;
    shape.addRoundedRect(card, kCorner, kCorner);
    // Shadow: black at 0.1, 20 points soft, 10 points down.
    drawDropShadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.1f), kShadowRadius, QPointF(0, kShadowDrop), size(),
                   devicePixelRatioF());
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.95f));
    p.setPen(QPen(style::white(0.1), 1));
    p.drawPath(shape);

    const QColor accent = accentColor();
    const QRectF circle(card.center().x() - kIconCircle / 2, card.top() + kPadV, kIconCircle, kIconCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(style::withAlpha(accent, 0.1));
    p.drawEllipse(circle);
    {
        // At s = 0 the icon has no size and is turned back by 90 degrees; at 1 it stands upright
        // at full size. The restore() below keeps the turn off the texts.
        const double s = icon_.value();
        p.save();
        p.translate(circle.center());
        p.rotate(-90 * (1 - s));
        p.scale(s, s);
        p.translate(-circle.center());
        drawSymbol(p, error_ ? "xmark" : "checkmark", 32, accent, circle.center());
        p.restore();
    }

    const double t = text_.value();
    // Multiplied into the card's opacity, so the texts fade with the card as well as by
    // themselves.
    p.setOpacity(p.opacity() * std::clamp(t, 0.0, 1.0));
    const double drop = 10 * (1 - t);
    const QFontMetricsF titleMetrics(titleFont());
    QRectF titleFrame(card.left(), circle.bottom() + kRowSpacing + drop, card.width(), titleMetrics.height());
    p.setPen(Qt::white);
    p.setFont(titleFont());
    p.drawText(titleFrame, Qt::AlignCenter | Qt::TextSingleLine, title());
    if (error_) {
        p.setPen(KiploTheme::systemGrey());
        p.setFont(reasonFont());
        // cardSize() added 80 to the measured reason width (2 × 24 + 2 × 16); taking it off here
        // gives back at least the width the text needs.
        const QRectF reason(card.left() + kPadH + kReasonPadding, titleFrame.bottom() + kTextSpacing,
                            card.width() - 2 * (kPadH + kReasonPadding), card.bottom() - kPadV - titleFrame.bottom());
        p.drawText(reason, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *error_);
    }
}

} // namespace kiplo
