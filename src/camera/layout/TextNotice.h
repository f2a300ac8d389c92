#pragma once
// The toast of the camera screen: one line of white text on a dark blurred card over the
// preview, shown for 2.0 s and then faded out over 0.2 s. Added to a parent it lays itself out
// by the device orientation and removes and deletes itself afterwards: the caller keeps no
// reference.

#include "platform/MotionProvider.h"

#include <QRectF>
#include <QWidget>

class QLabel;

namespace kiplo {

class TextNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 60;
    static constexpr double kCornerRadius = 8;
    static constexpr double kVisibleSeconds = 2.0;
    static constexpr double kFadeSeconds = 0.2;

    // Without text: an empty card.
    explicit TextNotice(const QString& text = {});
    ~TextNotice() override;

    QString text() const { return text_; }
    QLabel* label() const { return label_; }
    // The frame given at the last move into a parent (empty before).
    QRectF frame() const { return frame_; }
    // 1 until the fade starts.
    double alpha() const { return alpha_; }

    // The toast's frame in a parent of `parentSize`: 60 high, 1/1.2 of the parent's width,
    // centred. In the two portrait orientations the parent's width and height trade places.
    static QRectF frameFor(QSizeF parentSize, DeviceOrientation orientation);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void movedToParent();
    void setAlpha(double alpha);

    QString text_;
    QLabel* label_ = nullptr;
    QRectF frame_;
    double alpha_ = 1;
};

} // namespace kiplo
