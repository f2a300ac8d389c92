#pragma once
// The layer that shows a player's pictures on black: each picture fitted whole into the view
// (aspect kept, letter- or pillar-boxed), or in aspect-fill mode covering the view (aspect kept,
// the overflow cut off). The view tells the player the size it shows the pictures at in device
// pixels, so they are decoded no larger than that. Main thread.

#include "media/video/Player.h"
#include "platform/Cancellable.h"

#include <QWidget>

#include <memory>

namespace kiplo {

enum class VideoGravity { resizeAspect, resizeAspectFill };

class PlayerLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerLayerView(QWidget* parent = nullptr);
    explicit PlayerLayerView(std::shared_ptr<media::Player> player, QWidget* parent = nullptr);

    // Shows `player` (none: black only); the view keeps it alive.
    void setPlayer(std::shared_ptr<media::Player> player);
    const std::shared_ptr<media::Player>& player() const { return player_; }
    // Aspect fit (the default) or aspect fill.
    void setVideoGravity(VideoGravity gravity);
    VideoGravity videoGravity() const { return gravity_; }
    // Rounds the view's corners (0: square); outside them what lies behind the view shows.
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    // Where the current picture is drawn, in the view's coordinates (empty without one); in
    // aspect fill it reaches past the view where the picture's shape differs from the view's.
    QRectF videoRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tellSize();
    // The shape of the pictures: the movie's once its item is ready, else the last picture's.
    QSizeF pictureShape() const;

    std::shared_ptr<media::Player> player_;
    VideoGravity gravity_ = VideoGravity::resizeAspect;
    double cornerRadius_ = 0;
    // In aspect fill the size told waits for the pictures' shape.
    bool toldWithoutShape_ = false;
    Cancellable output_;
    gpu::PixelBuffer picture_;
};

} // namespace kiplo
