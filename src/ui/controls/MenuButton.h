#pragma once
// The option button of the settings menus, also the on/off rows' buttons and the lens picker's
// lens buttons and depth switch: a title in a rounded outline, in its base look until it is given
// the selected or the unselected one. MenuButton_nn is the plain outlined button of the menus.

#include "ui/controls/PaintedButton.h"

#include <QColor>

namespace kiplo {

// A title on a rounded fill with an outline; the looks of both buttons below set these.
class OutlinedButton : public PaintedButton {
    Q_OBJECT
public:
    explicit OutlinedButton(const QString& title = {}, QWidget* parent = nullptr);

    QColor backgroundColor() const { return background_; }
    QColor titleColor() const { return titleColor_; }
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void setBackgroundColor(const QColor& colour);
    void setTitleColor(const QColor& colour);
    void setBorder(const QColor& colour, double width);

    QSize sizeHint() const override;

private:
    void paintFace(QPainter& p, const QRectF& frame) const;

    QColor background_ = Qt::transparent;
    QColor titleColor_ = Qt::white;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
};

class MenuButton : public OutlinedButton {
    Q_OBJECT
public:
    // In the base look.
    explicit MenuButton(const QString& title = {}, QWidget* parent = nullptr);

    // Corners of 6, a white outline one point wide, a white "NN1050" 15 title (the system font
    // of that size without it), no fill.
    virtual void applyBaseStyle();
    // Selected: the theme's red fill, a white title, a clear outline one point wide. Not
    // selected: the dark surface fill, a light grey title, a dark grey outline one point wide.
    virtual void applySelectedStyle(bool selected);
    bool isSelectedStyle() const { return selected_; }

    // The unselected look's fill, title and outline.
    static QColor plainBackground();
    static QColor greyTitle();
    static QColor greyBorder();

private:
    bool selected_ = false;
};

class MenuButton_nn : public OutlinedButton {
    Q_OBJECT
public:
    // In the base look.
    explicit MenuButton_nn(const QString& title = {}, QWidget* parent = nullptr);

    // Corners of 2, a white outline one point wide, an "NN1050" 14 title; the title colour is
    // the creator's (white until set).
    virtual void applyBaseStyle();
};

} // namespace kiplo
