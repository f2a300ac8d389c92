/*
 * Paints a blurred copy of whatever part of the preview lies beneath this view. Each rendered
 * preview picture requests a repaint while the panel's alpha is above 0, and each paint grabs and
 * blurs the covered area afresh. A filter on the parent keeps this view as large as its
 * background.
 */
#include "camera/layout/PreviewBackdrop.h"

#include "gpu/ImageView.h"
#include "ui/util/ViewAlpha.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace kiplo {

PreviewBackdrop::PreviewBackdrop(QWidget* background, QWidget* panel, gpu::ImageView* preview)
    : QWidget(background), panel_(panel), preview_(preview)
{
    setObjectName(QStringLiteral("previewBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(background->rect());
    background->installEventFilter(this);
    lower();
    show();
    if (preview_)
        connect(preview_, &gpu::ImageView::imageRendered, this, [this] { followPreview(); });
}

void PreviewBackdrop::followPreview()
{
    // A closed panel draws nothing: its ground waits until it opens.
    if (panel_ && alpha(panel_) > 0)
        update();
}

bool PreviewBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void PreviewBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Without a visible preview the black fill stays as the ground.
    if (!preview_ || !preview_->isVisible())
        return;
    // What the preview shows under this view, in the preview's coordinates.
    const QRect under =
        QRect(mapTo(window(), QPoint(0, 0)) - preview_->mapTo(window(), QPoint(0, 0)), size()).intersected(preview_->rect());
    if (under.isEmpty())
        return;
    const QPixmap scene = preview_->grab(under);
    // A 600 × 90 area shrinks to 50 × 7; the minimum of 1 keeps a strip thinner than 12 pixels
    // from shrinking to nothing.
    const QSize small(std::max(1, under.width() / kBlurFactor), std::max(1, under.height() / kBlurFactor));
    const QPixmap blurred = scene.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Converts the area from preview coordinates back to this view's own, through the window both
    // share.
    p.drawPixmap(QRect(under.topLeft() + preview_->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), under.size()),
                 blurred);
}

} // namespace kiplo
