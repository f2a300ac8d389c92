#pragma once
// The option button of the settings menus, also the lens picker's lens buttons and its depth
// switch: a title on a rounded fill, in one of two looks.

#include "ui/controls/PaintedButton.h"

#include <QColor>

namespace kiplo {

class MenuButton : public PaintedButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString& title = {}, QWidget* parent = nullptr);

    // Selected: the highlight background (KiploTheme red), a white title and a clear border one
    // point wide. Not selected: the plain background and a grey title (the border as it was).
    void applySelectedStyle(bool selected);
    bool isSelectedStyle() const { return selected_; }

    QColor backgroundColor() const { return background_; }
    QColor titleColor() const { return titleColor_; }
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // The plain background and the grey title of the unselected look.
    static QColor plainBackground();
    static QColor greyTitle();

    QSize sizeHint() const override;

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    bool selected_ = false;
    QColor background_;
    QColor titleColor_;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 4;
};

} // namespace kiplo
