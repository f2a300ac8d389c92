/*
 * Turns drags over a pad into two offsets and paints the pad with a handle at the matching place.
 * The drag handlers add the travel to the stored press point and pass the sum to pan, which
 * updates both offsets, asks for a repaint and tells the delegate. handleCentre is the reverse
 * mapping, used when painting, so the offsets are the only record of where the handle is and it
 * keeps its relative place when the pad is resized.
 */
#include "controls/WhiteBalanceControlView.h"

#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kiplo {

WhiteBalanceControlView::WhiteBalanceControlView(QWidget* parent)
    : QWidget(parent), background_(Bundle::image("wbControlBg.png"))
{
    // A drag: every move, from the first, places the handle, and so does the release after one;
    // a press that does not move changes nothing.
    DragTrackerOptions options;
    options.threshold = DragTrackerOptions::firstMove;
    options.axis = DragAxis::free;
    DragHandlers handlers;
    // Later callbacks bring only the travel, so the press point is kept to turn it into a place on
    // the pad.
    handlers.pressed = [this](QPointF at) { pressPoint_ = at; };
    handlers.translated = [this](QPointF travel) { pan(pressPoint_ + travel); };
    handlers.translationEnded = [this](QPointF travel) { pan(pressPoint_ + travel); };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

void WhiteBalanceControlView::setBackgroundImage(const QImage& image)
{
    background_ = image;
    update();
}

QPointF WhiteBalanceControlView::handleCentre() const
{
    const float hx = float(width()) / 2, hy = float(height()) / 2;
    return QPointF(tempValue_ * hx + hx, tintValue_ * hy + hy);
}

void WhiteBalanceControlView::pan(QPointF location)
{
    const float hx = float(width()) / 2, hy = float(height()) / 2;
    // A pad without width or height has no scale to divide by; the offsets stay and the delegate
    // hears nothing.
    if (!(hx > 0) || !(hy > 0))
        return;
    // On a pad 200 wide, x = 150 gives 0.5 and x = 250, outside the pad, is held at 1.
    tempValue_ = std::clamp((float(location.x()) - hx) / hx, -1.0f, 1.0f);
    tintValue_ = std::clamp((float(location.y()) - hy) / hy, -1.0f, 1.0f);
    update();
    // Called after both offsets are stored, so the delegate can read them from the pad; tint is
    // passed before temperature.
    if (delegate)
        delegate->WhiteBalanceControlViewDelegate_Changed(this, tintValue_, tempValue_);
}

void WhiteBalanceControlView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(bounds, 8, 8);
    // The clip holds for everything drawn below, so a handle at the edge is cut off there.
    p.setClipPath(rounded);
    if (!background_.isNull()) {
        // Filled and cropped to the pad, keeping the picture's proportions.
        const QSizeF fill = QSizeF(background_.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        // A 400 × 200 picture on a 100 × 100 pad is drawn 200 × 100, starting at x = −50.
        p.drawImage(QRectF(bounds.center() - QPointF(fill.width(), fill.height()) / 2, fill), background_);
    }
    QPen dashed(Qt::white, 1);
    dashed.setDashPattern({5, 3});
    p.setPen(dashed);
    const QPointF c = bounds.center();
    // Each arm starts at the centre, so the dashes run outward alike on all four sides.
    for (const QPointF& end : {QPointF(bounds.right(), c.y()), QPointF(bounds.left(), c.y()), QPointF(c.x(), bounds.top()),
                               QPointF(c.x(), bounds.bottom())})
        p.drawLine(c, end);
    const QRectF handle(handleCentre() - QPointF(10, 10), QSizeF(20, 20));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(KiploTheme::red());
    // Drawn one point in, as half of the 2-point outline falls outside the ellipse; the whole
    // handle stays 20 across.
    p.drawEllipse(handle.adjusted(1, 1, -1, -1));
}

} // namespace kiplo
