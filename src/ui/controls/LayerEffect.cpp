/*
 * Draws a widget through a picture of itself when opacity, transform or mask ask for it, and
 * directly when none does. The setters ignore unchanged values and otherwise request a repaint.
 * The transform is stored without a centre; aboutCentre() adds it for both the bounds and the
 * drawing, which keeps the two in agreement.
 */
#include "ui/controls/LayerEffect.h"

#include <QPainter>
#include <QWidget>

namespace kiplo {

LayerEffect::LayerEffect(QObject* parent) : QGraphicsEffect(parent) {}

LayerEffect* LayerEffect::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Another kind of effect fails the cast, and installing ours then makes Qt delete it, since a
    // widget holds one effect.
    if (auto* effect = qobject_cast<LayerEffect*>(widget->graphicsEffect()))
        return effect;
    auto* effect = new LayerEffect;
    widget->setGraphicsEffect(effect); // the widget owns it
    return effect;
}

void LayerEffect::setOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void LayerEffect::setTransform(const QTransform& transform)
{
    if (transform == transform_)
        return;
    transform_ = transform;
    // Only the transform changes the area covered, so only here must Qt ask for the bounds again;
    // otherwise parts drawn outside the old area could be cut off or left behind.
    updateBoundingRect();
    update();
}

void LayerEffect::setMask(std::optional<QRectF> mask)
{
    if (mask == mask_)
        return;
    mask_ = mask;
    update();
}

QTransform LayerEffect::aboutCentre(const QRectF& rect) const
{
    const QPointF c = rect.center();
    // Qt applies the product from left to right: centre to origin, transform, then back. Scaling a
    // 100 by 40 rectangle at the origin by 2 keeps (50, 20) in place and sends (0, 0) to (-50,
    // -20).
    return QTransform::fromTranslate(-c.x(), -c.y()) * transform_ * QTransform::fromTranslate(c.x(), c.y());
}

QRectF LayerEffect::boundingRectFor(const QRectF& rect) const
{
    return transform_.isIdentity() ? rect : aboutCentre(rect).mapRect(rect);
}

void LayerEffect::draw(QPainter* painter)
{
    if (opacity_ <= 0)
        return;
    if (opacity_ >= 1 && transform_.isIdentity() && !mask_) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * std::min(opacity_, 1.0));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    // Set before the clip, so the mask is read in widget coordinates and moves, turns and scales
    // with the layer.
    painter->setTransform(aboutCentre(source), true);
    if (mask_)
        painter->setClipRect(*mask_, Qt::IntersectClip);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace kiplo
