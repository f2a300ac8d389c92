/*
 * Paints the latest frame of a player and keeps the player informed of the size needed. Frames
 * arrive through the video output registered in setPlayer(), which stores the buffer and asks for
 * a repaint. tellSize() runs again when the player, the gravity or the widget size changes, and on
 * a new frame if the shape was unknown before.
 */
#include "ui/controls/PlayerLayerView.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kiplo {

PlayerLayerView::PlayerLayerView(QWidget* parent) : QWidget(parent)
{
    // Painting covers the whole rectangle with black, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PlayerLayerView::PlayerLayerView(std::shared_ptr<media::Player> player, QWidget* parent) : PlayerLayerView(parent)
{
    setPlayer(std::move(player));
}

void PlayerLayerView::setPlayer(std::shared_ptr<media::Player> player)
{
    // The old output is cancelled before the player is replaced, and the old picture is dropped so
    // the view is black until the new player delivers one.
    output_.cancel();
    picture_ = {};
    player_ = std::move(player);
    if (player_) {
        tellSize();
        output_ = player_->addVideoOutput([this](const media::VideoFrame& frame) {
            picture_ = frame.buffer;
            // In aspect fill the size depends on the picture's shape, so the first frame may be
            // what makes it known.
            if (toldWithoutShape_)
                tellSize();
            update();
        });
    }
    update();
}

void PlayerLayerView::setVideoGravity(VideoGravity gravity)
{
    if (gravity == gravity_)
        return;
    gravity_ = gravity;
    tellSize();
    update();
}

void PlayerLayerView::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(0.0, radius);
    // With rounded corners the pixels outside the clip stay unpainted, so the widget can no longer
    // claim to be opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, cornerRadius_ == 0);
    update();
}

QRectF PlayerLayerView::videoRect() const
{
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 1920 by 1080 picture in a 400 by 400 view has scales of about 0.208 and 0.370. Fit takes
    // the smaller and gives 400 by 225 at y 87.5; fill takes the larger and gives about 711 by
    // 400, starting near x -156.
    const double sx = width() / double(picture_.width()), sy = height() / double(picture_.height());
    const double scale = gravity_ == VideoGravity::resizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const double w = picture_.width() * scale, h = picture_.height() * scale;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void PlayerLayerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (cornerRadius_ > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(rounded);
    }
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    // BGRA bytes are Qt's 32-bit RGB on a little-endian machine; the pixels stay the buffer's.
    const QImage image(picture_.data(), picture_.width(), picture_.height(), qsizetype(picture_.stride()),
                       QImage::Format_RGB32);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(videoRect(), image);
}

void PlayerLayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    tellSize();
}

QSizeF PlayerLayerView::pictureShape() const
{
    // The asset's size is preferred to that of the last picture, which may have been decoded
    // smaller.
    if (const auto& item = player_ ? player_->currentItem() : nullptr; item && item->asset()) {
        const media::VideoSize size = item->asset()->size();
        if (size.width > 0 && size.height > 0)
            return QSizeF(size.width, size.height);
    }
    if (!picture_.isNull())
        return QSizeF(picture_.width(), picture_.height());
    return {};
}

void PlayerLayerView::tellSize()
{
    if (!player_)
        return;
    const double ratio = devicePixelRatioF();
    const double w = width() * ratio, h = height() * ratio;
    toldWithoutShape_ = false;
    if (gravity_ == VideoGravity::resizeAspect) {
        player_->setVideoFitSize({int(std::ceil(w)), int(std::ceil(h))});
        return;
    }
    // Covering the view: the box the picture fits in at the scale that fills the view.
    const QSizeF shape = pictureShape();
    // Without a shape the player gets a default size, and the flag makes the next frame try again.
    if (shape.isEmpty() || w <= 0 || h <= 0) {
        toldWithoutShape_ = true;
        player_->setVideoFitSize({});
        return;
    }
    // A 400 by 400 view at device ratio 2 needs 800 by 800 pixels. A 1920 by 1080 shape is scaled
    // by about 0.741, which asks for roughly 1422 by 800, rounded up so that the view is covered.
    const double scale = std::max(w / shape.width(), h / shape.height());
    player_->setVideoFitSize({int(std::ceil(shape.width() * scale)), int(std::ceil(shape.height() * scale))});
}

} // namespace kiplo
