#include "camera/layout/TextNotice.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace kiplo {

namespace {
// The card's shade: the dark blur style as the house draws it.
const QColor kCardColor(0, 0, 0, 153);
constexpr double kFadeStep = 1.0 / 60;
} // namespace

TextNotice::TextNotice(const QString& text) : text_(text)
{
    setObjectName(QStringLiteral("TextNotice"));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("TextNoticeLabel"));
}

TextNotice::~TextNotice() = default;

QRectF TextNotice::frameFor(QSizeF parentSize, DeviceOrientation orientation)
{
    const double W = parentSize.width(), H = parentSize.height();
    if (isPortrait(orientation)) {
        const double w = H / 1.2;
        return {H * 0.5 - w * 0.5, W * 0.5 - kHeight / 2, w, kHeight};
    }
    const double w = W / 1.2;
    return {W * 0.5 - w * 0.5, H * 0.5 - kHeight / 2, w, kHeight};
}

bool TextNotice::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        movedToParent();
    return handled;
}

void TextNotice::movedToParent()
{
    if (QWidget* parent = parentWidget()) {
        frame_ = frameFor(parent->size(), MotionProvider::shared().deviceOrientation());
        setGeometry(frame_.toRect());
        label_->setText(text_);
        label_->setAlignment(Qt::AlignCenter);
        label_->setGeometry(0, 0, width(), int(kHeight));
        label_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        label_->setFont(Bundle::font(QStringLiteral("DINAlternate-Bold"), 16));
        // Shown once the move is complete (Qt settles a moved widget's visibility after telling
        // it of its new parent).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (parentWidget()) {
                    show();
                    raise();
                }
            },
            Qt::QueuedConnection);
    }
    // Every move (also out of a parent) schedules the end; the first one due wins.
    runOnMainAfter(this, kVisibleSeconds, [this] {
        const double start = MainQueue::now();
        auto fade = Timer::scheduled(kFadeStep, true, [guard = OwnerGuard(this), this, start](Timer& timer) {
            if (!guard.alive())
                return timer.invalidate();
            setAlpha(1 - std::clamp((MainQueue::now() - start) / kFadeSeconds, 0.0, 1.0));
        });
        runOnMainAfter(this, kFadeSeconds, [this, fade] {
            fade->invalidate();
            delete this; // takes it out of its parent, if it still has one
        });
    });
}

void TextNotice::setAlpha(double alpha)
{
    alpha_ = alpha;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void TextNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kCardColor);
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

} // namespace kiplo
