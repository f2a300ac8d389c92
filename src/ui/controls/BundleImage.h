#pragma once
// Pictures of the bundle by name, as the screens' image views and image buttons show them:
//
//   BundleImageView    a bundle image (or a system symbol) fitted into the view and centred,
//                      optionally drawn scaled about the centre;
//   BundleImageButton  a button whose face is a bundle image (or a symbol) fitted into it, dimmed
//                      while held.
//
// The name is kept (imageName()) so that a screen's state can be read back; a name the bundle
// does not hold draws nothing.

#include "ui/controls/PaintedButton.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace kiplo {

// A bundle image or a symbol: which of the two a name means.
struct BundlePicture {
    enum class Kind { image, symbol };
    Kind kind = Kind::image;
    QString name;
    // The symbol's height in points (a symbol only; 0: 0.6 of the frame's shorter side).
    double symbolSize = 0;

    static BundlePicture image(const QString& name) { return {Kind::image, name, 0}; }
    static BundlePicture symbol(const QString& name, double size = 0) { return {Kind::symbol, name, size}; }
    bool operator==(const BundlePicture&) const = default;
};

// The decoded bundle image of `picture`; null for a symbol, an empty name or a missing picture.
QImage decodeBundlePicture(const BundlePicture& picture);
// Draws `picture` fitted into `frame` (aspect fit, centred); a symbol in white. `decoded` is
// decodeBundlePicture(picture), kept by the caller so that a repaint does not decode again. With
// a tint the picture is a template: its shape filled with the tint (a symbol drawn in it).
void drawBundlePicture(QPainter& p, const BundlePicture& picture, const QImage& decoded, const QRectF& frame,
                       const QColor& tint = QColor());

class BundleImageView : public QWidget {
    Q_OBJECT
public:
    explicit BundleImageView(const QString& imageName = {}, QWidget* parent = nullptr);

    QString imageName() const { return picture_.name; }
    const BundlePicture& picture() const { return picture_; }
    void setImage(const QString& name);
    void setPicture(const BundlePicture& picture);
    // The drawing's scale about the view's centre (1 by default).
    double scale() const { return scale_; }
    void setScale(double scale);
    // A fill behind the picture (transparent by default) and its corner radius.
    void setFill(const QColor& fill, double cornerRadius = 0);
    // An image fitted whole (the default) or filling the view, cut to the fill's corners.
    enum class FillMode { aspectFit, aspectFill };
    void setFillMode(FillMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BundlePicture picture_;
    QImage image_; // decodeBundlePicture(picture_)
    double scale_ = 1;
    QColor fill_ = Qt::transparent;
    double cornerRadius_ = 0;
    FillMode fillMode_ = FillMode::aspectFit;
};

class BundleImageButton : public PaintedButton {
    Q_OBJECT
public:
    BundleImageButton(QSize size, const BundlePicture& picture, QWidget* parent = nullptr);

    QString imageName() const { return picture_.name; }
    const BundlePicture& picture() const { return picture_; }
    // The picture of the normal state.
    void setImage(const QString& name);
    void setPicture(const BundlePicture& picture);
    // The box the picture is fitted into, centred in the button (empty: the whole button).
    void setPictureSize(QSizeF size);

private:
    BundlePicture picture_;
    QImage image_; // decodeBundlePicture(picture_)
    QSizeF pictureSize_;
};

} // namespace kiplo
