#pragma once
// The video editor's player area. `VideoPlayerUIView` is a view whose one layer is the player's
// layer (`playerLayer`, kept to the view's bounds): each picture shown whole with its aspect
// kept, letter- or pillar-boxed on black, clipped to the view. The pictures come from the
// player, already through the item's composition; the view takes no input itself, so presses
// reach the view it lies in. `VideoPlayerUIViewRepresentable` makes and updates one for a player.

#include "media/video/Player.h"

#include <QRect>
#include <QWidget>

#include <memory>

namespace kiplo {

class PlayerLayerView;

class VideoPlayerUIView : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerUIView(const QRect& frame = {}, QWidget* parent = nullptr);

    // None until set-up.
    PlayerLayerView* playerLayer() const { return playerLayer_; }
    // Makes the layer, fitting pictures whole into it and clipped to it.
    virtual void setupPlayerLayer();

protected:
    // The layer takes the view's bounds.
    void resizeEvent(QResizeEvent* event) override;

private:
    PlayerLayerView* playerLayer_ = nullptr;
};

class VideoPlayerUIViewRepresentable {
public:
    explicit VideoPlayerUIViewRepresentable(std::shared_ptr<media::Player> p) : player(std::move(p)) {}

    // A new view of zero size showing `player`.
    VideoPlayerUIView* makeView(QWidget* parent = nullptr) const;
    // Shows `player` in `view` (the same view for another player or item).
    void updateView(VideoPlayerUIView* view) const;

    std::shared_ptr<media::Player> player;
};

} // namespace kiplo
