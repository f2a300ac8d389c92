/*
 * Shows a short message in a capsule that slides up from the bottom edge of a widget and leaves
 * after a delay. ToastView measures its icon and text once, then paints from a cached image.
 * ToastModifier watches a Boolean; setShowing() starts the slide through shown_, a value from 0 to
 * 1 that place() turns into position and opacity. After the delay hideStep() writes false to the
 * Boolean, which leads back to setShowing(false) and the slide out.
 */
#include "ai/screens/widgets/ToastModifier.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/ImageEffects.h"
#include "ui/controls/PaintedButton.h"
#include "ui/theme/KiploTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiplo {

namespace {

// Room around the capsule for its shadow: about three spreads of the blur, and the drop below.
constexpr double kShadowRoom = 12;

// A missing icon and a symbol that yields no image both give an empty size, so callers test
// isEmpty() rather than the optional.
QSizeF iconSize(const std::optional<QString>& icon)
{
    if (!icon)
        return {};
    const QImage symbol = Bundle::symbol(*icon, ToastView::kIconSize, Qt::white);
    return symbol.isNull() ? QSizeF() : QSizeF(symbol.size());
}

} // namespace

ToastView::ToastView(QString message, std::optional<QString> icon, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), icon_(std::move(icon))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSizeF iconRoom = iconSize(icon_);
    const QFontMetricsF metrics(KiploViewTheme::font(kFontSize));
    const QSizeF text = message_.isEmpty() ? QSizeF() : QSizeF(metrics.horizontalAdvance(message_), metrics.height());
    const double gap = !iconRoom.isEmpty() && !text.isEmpty() ? kSpacing : 0;
    const QSizeF content(iconRoom.width() + gap + text.width(), std::max(iconRoom.height(), text.height()));
    // Neither an icon nor a message: nothing to show.
    if (!content.isEmpty())
        capsule_ = QSizeF(std::ceil(content.width() + 2 * kPaddingAcross), std::ceil(content.height() + 2 * kPaddingDown));
    // A 14 × 14 icon with a 100 × 15 text gives content of 122 × 15, a capsule of 154 × 35 and a
    // view of 178 × 63, the shadow's drop added at the bottom alone.
    resize(int(capsule_.width() + 2 * kShadowRoom), int(capsule_.height() + 2 * kShadowRoom + kShadowDrop));
}

QRectF ToastView::capsuleRect() const { return QRectF(QPointF(kShadowRoom, kShadowRoom), capsule_); }

// Opacity is applied when the cached image is drawn, so a fade needs a repaint but no new render.
void ToastView::setOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void ToastView::render(double dpr)
{
    rendered_ = transparentLayer(size(), dpr);
    if (rendered_.isNull() || capsule_.isEmpty())
        return;
    QPainter p(&rendered_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF capsule = capsuleRect();
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    drawDropShadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.3f), kShadowRadius, QPointF(0, kShadowDrop), size(), dpr);
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.8f));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 0.5));
    p.drawPath(shape);

    double x = capsule.left() + kPaddingAcross;
    const double middle = capsule.center().y();
    const QSizeF iconRoom = iconSize(icon_);
    if (!iconRoom.isEmpty()) {
        drawSymbol(p, *icon_, kIconSize, Qt::white, QPointF(x + iconRoom.width() / 2, middle));
        x += iconRoom.width() + (message_.isEmpty() ? 0 : kSpacing);
    }
    if (!message_.isEmpty()) {
        const QFont font = KiploViewTheme::font(kFontSize);
        const QFontMetricsF metrics(font);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), message_);
    }
}

void ToastView::paintEvent(QPaintEvent*)
{
    const double dpr = devicePixelRatioF();
    // Message and icon are fixed at construction, so it is a new pixel ratio, as on a move to
    // another screen, that makes the image stale.
    if (rendered_.isNull() || rendered_.devicePixelRatio() != dpr)
        render(dpr);
    if (rendered_.isNull() || opacity_ <= 0)
        return;
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawImage(QPointF(0, 0), rendered_);
}

// ---- ToastModifier

ToastModifier* ToastModifier::attach(QWidget* content, Binding<bool> isShowing, QString message,
                                     std::optional<QString> icon, double duration)
{
    if (!content)
        return nullptr;
    return new ToastModifier(content, std::move(isShowing), std::move(message), std::move(icon), duration);
}

ToastModifier::ToastModifier(QWidget* content, Binding<bool> isShowing, QString message, std::optional<QString> icon,
                             double duration)
    : QObject(content), content_(content), isShowing_(std::move(isShowing)), duration_(duration)
{
    toast_ = new ToastView(std::move(message), std::move(icon), content);
    toast_->setObjectName(QStringLiteral("toast"));
    toast_->hide();
    shown_ = std::make_unique<ClockValue>(0, [this] { place(); });
    // toast_ and shown_ have to exist by now: a resize or a change of the Boolean leads to place()
    // or setShowing(), which use both.
    content->installEventFilter(this);
    observation_ = isShowing_.observe([this](bool showing) { setShowing(showing); });
    if (isShowing_.get())
        setShowing(true);
}

// Defined here, where ClockValue is a complete type, as the unique_ptr needs to delete it.
ToastModifier::~ToastModifier() = default;

QRectF ToastModifier::restingCapsule() const
{
    const QSizeF capsule = toast_->capsuleRect().size();
    return QRectF(QPointF((content_->width() - capsule.width()) / 2, content_->height() - kBottomGap - capsule.height()),
                  capsule);
}

// In a content 800 high, a capsule 35 high rests with its top at 715. At 0 it is moved down by 85
// to 800; at 0.5 it is moved by 42.5 and drawn at half opacity.
void ToastModifier::place()
{
    const double shown = shown_->value();
    const QRectF rest = restingCapsule();
    // Out of sight the capsule's top sits on the content's bottom edge.
    const double down = (1 - shown) * (content_->height() - rest.top());
    // The view is larger than the capsule, so the capsule's offset inside it is taken off to get
    // the view's corner.
    const QPointF topLeft = rest.topLeft() - toast_->capsuleRect().topLeft() + QPointF(0, down);
    toast_->move(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))));
    toast_->setOpacity(shown);
}

void ToastModifier::setShowing(bool showing)
{
    if (showing == onScreen_)
        return; // true again while it shows: the hide already scheduled stands
    // Changes as the slide begins, not when it ends; the completion of the slide out relies on
    // this.
    onScreen_ = showing;
    if (showing) {
        toast_->show();
        toast_->raise();
        shown_->animateTo(1, AnimationCurve::easeInOut(kSlideSeconds));
        // Once on screen the toast's end is scheduled; the step holds the screen weakly.
        auto step = OwnerGuard(this).guard([this] { hideStep(); });
        // Even without a delay the step is queued, so setShowing() returns before the Boolean is
        // written back.
        if (duration_ > 0 && std::isfinite(duration_))
            MainQueue::asyncAfter(duration_, step);
        else
            MainQueue::async(step);
        return;
    }
    // The toast stays visible until the slide ends. A show begun meanwhile has set onScreen_
    // again, and the toast is then not hidden.
    shown_->animateTo(0, AnimationCurve::easeInOut(kSlideSeconds), [this] {
        if (!onScreen_)
            toast_->hide();
    });
}

void ToastModifier::hideStep()
{
    isShowing_.set(false);
    // A Boolean that cannot be watched does not tell the modifier of its own write.
    if (!isShowing_.observable())
        setShowing(false);
}

// The resting place depends on the content's size, so a resize places the toast anew at the same
// point of its slide. The event is passed on, and the content still handles it.
bool ToastModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace kiplo
