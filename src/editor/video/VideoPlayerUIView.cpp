/*
 * Shows a player's pictures in a widget through one child layer that is resized with it; the
 * representable creates such a view and hands it the player, touching the layer only when the
 * player differs.
 */
#include "editor/video/VideoPlayerUIView.h"

#include "ui/controls/PlayerLayerView.h"

namespace kiplo {

VideoPlayerUIView::VideoPlayerUIView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setupPlayerLayer();
}

void VideoPlayerUIView::setupPlayerLayer()
{
    // A repeated call keeps the existing layer, and with it the player already set on it.
    if (playerLayer_)
        return;
    // A child is clipped to its parent; the layer itself fits every picture whole (resize-aspect).
    playerLayer_ = new PlayerLayerView(this);
    playerLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    playerLayer_->setGeometry(rect());
}

void VideoPlayerUIView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (playerLayer_)
        playerLayer_->setGeometry(rect());
}

VideoPlayerUIView* VideoPlayerUIViewRepresentable::makeView(QWidget* parent) const
{
    auto* view = new VideoPlayerUIView(QRect(), parent);
    updateView(view);
    return view;
}

void VideoPlayerUIViewRepresentable::updateView(VideoPlayerUIView* view) const
{
    if (!view || !view->playerLayer())
        return;
    // Compares pointers, so updating with the same player leaves the layer undisturbed.
    if (view->playerLayer()->player() != player)
        view->playerLayer()->setPlayer(player);
}

} // namespace kiplo
