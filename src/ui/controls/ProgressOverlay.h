#pragma once
// Waiting indicators: the spinning activity indicator and the overlay the screens show while
// they work, a veil over the whole screen (it takes every touch) with a centred card of the
// indicator above a caption.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace kiplo {

// Eight spokes fading round, 20 points across at scale 1; spins while shown.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBaseSize = 20;

    explicit ActivityIndicator(QColor tint = Qt::white, double scale = 1.0, QWidget* parent = nullptr);
    // The spoke drawn brightest (0 … 7).

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor tint_;
    QVariantAnimation* spin_;
    int phase_ = 0;
};

struct ProgressOverlayStyle {
    QColor veil{0, 0, 0, 153};
    double spinnerScale = 1.2;
    QFont font;
    double tracking = 0;
    QColor textColor = Qt::white;
    QColor cardFill{255, 255, 255, 20};
    double cornerRadius = 2;
    QColor outline{255, 255, 255, 26};
    double outlineWidth = 0.5;
    double padding = 32;
    double spacing = 16;
    // A card of this size with the indicator and caption centred in it (else sized by them).
    std::optional<QSizeF> cardSize;
    // What lies under the card is shown blurred beneath its fill (taken when presented).
    bool blurBehindCard = false;
    double backdropBlurRadius = 12;
};

// Covers its parent (following its size) while shown.
class ProgressOverlay : public QWidget {
    Q_OBJECT
public:
    ProgressOverlay(const QString& caption, const ProgressOverlayStyle& style, QWidget* parent);

    QString caption() const { return caption_; }
    QRectF cardFrame() const;

    // Shows the overlay over its parent, first taking what lies under the card when the style
    // blurs it.
    void present();
    // Transitions: the veil's opacity, and the card (with the indicator and caption) scaled
    // about its centre and faded, the caption moved down by `captionOffset` points.
    void setVeilOpacity(double opacity);
    void setCardTransition(double scale, double opacity, double captionOffset = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every press, release and wheel turn stops here.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSizeF captionSize() const;
    void layoutIndicator();

    void applyIndicatorTransition();

    QString caption_;
    ProgressOverlayStyle style_;
    ActivityIndicator* indicator_;
    QImage backdrop_; // the blurred pixels under the card
    double veilOpacity_ = 1;
    double cardScale_ = 1;
    double cardOpacity_ = 1;
    double captionOffset_ = 0;
};

} // namespace kiplo
