/*
 * Shows one short notice card at a time over a host widget, turned to the device orientation at
 * the moment it appears. show() removes the current notice, registers the new one as the live
 * instance, then calls place() before configureView(), because the label's box is cut from the
 * frame place() computes. The widget itself stays unrotated and covers the turned card's bounding
 * box, while paintEvent() draws the card and the hidden label's text through a rotated painter. A
 * filter on the host repeats place() on resize.
 */
#include "camera/layout/NoticeView.h"

#include "platform/Bundle.h"
#include "platform/LiveInstance.h"
#include "platform/MainThreadHop.h"
#include "platform/MotionProvider.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace kiplo {

namespace {

constexpr QSizeF kSizes[] = {{120, 30}, {80, 60}, {140, 70}};

} // namespace

QSizeF NoticeView::sizeFor(int sizeIndex)
{
    return sizeIndex >= 0 && sizeIndex < int(std::size(kSizes)) ? kSizes[sizeIndex] : kSizes[0];
}

// In a 400 × 800 host, size 0 gets x = (400 − 120) / 2 = 140, and y = 385 when centred, 50 for
// position 1 or 800 − 50 − 30 = 720 for position 2. A host narrower than the card gives a negative
// x.
QRectF NoticeView::frameFor(QSizeF hostSize, int sizeIndex, int position)
{
    const QSizeF s = sizeFor(sizeIndex);
    const double x = (hostSize.width() - s.width()) / 2;
    double y = (hostSize.height() - s.height()) / 2;
    if (position == 1)
        y = kEdgeMargin;
    else if (position == 2)
        y = hostSize.height() - kEdgeMargin - s.height();
    return QRectF(QPointF(x, y), s);
}

double NoticeView::rotationFor(int deviceOrientation)
{
    switch (deviceOrientation) {
    case 1: return -std::numbers::pi / 2;
    case 2: return std::numbers::pi / 2;
    case 4: return -std::numbers::pi;
    default: return 0;
    }
}

NoticeView::NoticeView()
{
    setObjectName(QStringLiteral("NoticeView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label = new QLabel(this);
    label->setFont(Bundle::font(QStringLiteral("DINAlternate-Bold"), kFontSize));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The card paints the label's text turned with itself.
    label->hide();
    // The frame is still empty here, so this box is provisional until show() lays the label out
    // again.
    configureView();
}

NoticeView::~NoticeView()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
}

void NoticeView::configureView()
{
    const QSizeF s = frame_.size();
    label->setGeometry(QRect(int(kLabelInset), 0, int(s.width() - 2 * kLabelInset), int(s.height())));
}

NoticeView* NoticeView::current() { return LiveInstance<NoticeView>::get(); }

NoticeView* NoticeView::show(QWidget* host, const QString& text, int sizeIndex, int position, bool autoHide)
{
    // One notice at a time: a new one takes the place of the one shown.
    if (NoticeView* old = current())
        dismiss(old);
    // The old notice is already gone by now, so a null host still clears the one shown.
    if (!host)
        return nullptr;
    auto* notice = new NoticeView;
    notice->label->setText(text);
    LiveInstance<NoticeView>::set(notice);
    notice->setParent(host);
    // Kept in place when the host changes its size.
    notice->sizeIndex_ = sizeIndex;
    notice->position_ = position;
    host->installEventFilter(notice);
    // The turn of the moment it shows.
    notice->rotation_ = rotationFor(int(MotionProvider::shared().deviceOrientation()));
    notice->place();
    notice->configureView();
    notice->QWidget::show();
    notice->raise();
    if (autoHide)
        runOnMainAfter(notice, kAutoHideSeconds, [notice] { dismiss(notice); });
    return notice;
}

void NoticeView::dismiss(NoticeView* notice)
{
    if (!notice)
        return;
    LiveInstance<NoticeView>::clear(notice);
    // Deleted at once, so a pointer kept from show() is invalid from here on.
    delete notice;
}

void NoticeView::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    frame_ = frameFor(QSizeF(host->size()), sizeIndex_, position_);
    // The widget covers the turned card.
    QTransform turn;
    turn.rotateRadians(rotation_);
    // The card is centred on the origin before turning, so it spins about its own middle. A 120 ×
    // 30 card turned by π/2 needs a box about 30 × 120 around the same centre.
    const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), frame_.size()).translated(-frame_.width() / 2, -frame_.height() / 2));
    setGeometry(turned.translated(frame_.center()).toAlignedRect());
}

bool NoticeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF s = frame_.size();
    // Moves the origin to the card's centre in widget coordinates, turns, then steps back half the
    // card, so everything below draws as if the card were upright at (0, 0).
    p.translate(frame_.center() - QPointF(pos()));
    p.rotate(rotation_ * 180 / std::numbers::pi);
    p.translate(-s.width() / 2, -s.height() / 2);
    QColor card(Qt::black);
    card.setAlphaF(float(kBackgroundAlpha));
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(QRectF(QPointF(0, 0), s), kCornerRadius, kCornerRadius);
    p.setPen(Qt::white);
    p.setFont(label->font());
    p.drawText(QRectF(label->geometry()), Qt::AlignCenter | Qt::TextWordWrap, label->text());
}

} // namespace kiplo
