#pragma once
// The short notice the camera side shows over a screen ("SAVE COMPLETE", "Save.."): white
// "DINAlternate-Bold" 14 text on a black card at 90 %, corners of 6, of one of three sizes, centred
// horizontally in its host and placed centred, near the top or near the bottom. At most one
// notice shows at a time: a new one removes the one before. It is turned by the device
// orientation of the moment it is shown (the card is painted turned) and may remove itself after
// a second. Main thread.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;

namespace kiplo {

class NoticeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBackgroundAlpha = 0.9;
    static constexpr double kCornerRadius = 6;
    static constexpr double kFontSize = 14;
    // The text keeps this far from each side.
    static constexpr double kLabelInset = 10;
    // Positions 1 and 2 keep this far from the host's top or bottom.
    static constexpr double kEdgeMargin = 50;
    static constexpr double kAutoHideSeconds = 1.0;

    // Sizes by index: 0 120 × 30, 1 80 × 60, 2 140 × 70 (any other index: 0).
    static QSizeF sizeFor(int sizeIndex);
    // The card's frame, unturned, in a host of `hostSize`: centred horizontally; position 0
    // centred vertically, 1 its top 50 points below the host's top, 2 its bottom 50 points above
    // the host's bottom (any other position: centred).
    static QRectF frameFor(QSizeF hostSize, int sizeIndex, int position);
    // The turn for a device orientation (the platform's numbers): portrait −π/2, upside down π/2,
    // landscape right −π, any other none.
    static double rotationFor(int deviceOrientation);

    NoticeView();
    ~NoticeView() override;

    // The text, its font and its place inside the card (painted turned with the card).
    QLabel* label = nullptr;

    // The background, the corners and the label's place.
    virtual void configureView();

    // The notice shown last (null when none is shown).
    static NoticeView* current();
    // Removes the current notice, shows a new one with `text` in `host` and returns it; with
    // `autoHide` it goes 1.0 s later. Null (nothing shown) without a host.
    static NoticeView* show(QWidget* host, const QString& text, int sizeIndex, int position, bool autoHide);
    // Removes `notice` from its host; clears current() when it is that notice.
    static void dismiss(NoticeView* notice);

    // The card's frame in the host (unturned) and its turn in radians.
    QRectF frame() const { return frame_; }
    double rotation() const { return rotation_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the widget over the turned card (the host's size may have changed).
    void place();

    int sizeIndex_ = 0;
    int position_ = 0;
    QRectF frame_;
    double rotation_ = 0;
};

} // namespace kiplo
