#pragma once
// A button as the platform's plain button draws itself: a rounded fill with an optional border,
// a picture and a title centred inside content insets (the picture left of the title when it
// has both), the content dimmed while the button is held. Its size is free (a host places it);
// the styles of the editors' and settings' buttons are set on it.

#include "ui/controls/BundleImage.h"

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QString>

namespace kiplo {

class StyledButton : public PaintedButton {
    Q_OBJECT
public:
    explicit StyledButton(const QString& title = {}, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor& color);
    QFont titleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font);

    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    void setBorder(const QColor& color, double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // The picture of the normal state (an empty name: none); with a valid tint it is drawn as a
    // template in that colour.
    QColor pictureTint() const { return tint_; }
    void setPicture(const BundlePicture& picture, const QColor& tint = QColor());
    QMarginsF contentInsets() const { return insets_; }
    void setContentInsets(const QMarginsF& insets);

    QSize sizeHint() const override;

    // The content's frame (the button's frame inside the insets).
    QRectF contentFrame() const;

private:
    void paint(QPainter& p, const QRectF& frame) const;

    QColor titleColor_ = Qt::white;
    QFont titleFont_;
    QColor background_ = Qt::transparent;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    BundlePicture picture_;
    QImage image_; // decodeBundlePicture(picture_)
    QColor tint_;
    QMarginsF insets_;
};

} // namespace kiplo
