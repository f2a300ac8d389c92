#pragma once
// The layer that shows a player's pictures: each picture fitted whole into the view (aspect
// kept, letter- or pillar-boxed) on black. The view tells the player its size in device pixels,
// so the pictures are decoded no larger than it shows them. Main thread.

#include "media/video/Player.h"
#include "platform/Cancellable.h"

#include <QWidget>

#include <memory>

namespace kiplo {

class PlayerLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayerView(QWidget* parent = nullptr);
    explicit PlayerLayerView(std::shared_ptr<media::Player> player, QWidget* parent = nullptr);

    // Shows `player` (none: black only); the view keeps it alive.
    void setPlayer(std::shared_ptr<media::Player> player);
    const std::shared_ptr<media::Player>& player() const { return player_; }
    // Where the current picture is drawn, in the view's coordinates (empty without one).
    QRectF videoRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tellSize();

    std::shared_ptr<media::Player> player_;
    Cancellable output_;
    gpu::PixelBuffer picture_;
};

} // namespace kiplo
