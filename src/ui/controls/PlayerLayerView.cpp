#include "ui/controls/PlayerLayerView.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace kiplo {

PlayerLayerView::PlayerLayerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PlayerLayerView::PlayerLayerView(std::shared_ptr<media::Player> player, QWidget* parent) : PlayerLayerView(parent)
{
    setPlayer(std::move(player));
}

void PlayerLayerView::setPlayer(std::shared_ptr<media::Player> player)
{
    output_.cancel();
    picture_ = {};
    player_ = std::move(player);
    if (player_) {
        tellSize();
        output_ = player_->addVideoOutput([this](const media::VideoFrame& frame) {
            picture_ = frame.buffer;
            update();
        });
    }
    update();
}

QRectF PlayerLayerView::videoRect() const
{
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return {};
    const double scale = std::min(width() / double(picture_.width()), height() / double(picture_.height()));
    const double w = picture_.width() * scale, h = picture_.height() * scale;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void PlayerLayerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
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

void PlayerLayerView::tellSize()
{
    if (!player_)
        return;
    const double ratio = devicePixelRatioF();
    player_->setVideoFitSize({int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))});
}

} // namespace kiplo
