/*
 * Paints a button showing a title, a picture or both over an optional filled and bordered rounded
 * shape. The constructor hands paint to the base class as its painter. The setters store what
 * paint reads and ask for a repaint, so a change shows at the next paint and none of them draws
 * directly.
 */
#include "ui/controls/StyledButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
// The content's opacity while the button is held.
constexpr double kHeldOpacity = 0.5;
// Between a picture and its title.
constexpr double kPictureGap = 4;
} // namespace

StyledButton::StyledButton(const QString& title, QWidget* parent) : PaintedButton(QSize(0, 0), {}, parent)
{
    // A host places it: no fixed size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setText(title);
    setPainter([this](QPainter& p, const QRectF& frame) { paint(p, frame); });
}

void StyledButton::setTitleColor(const QColor& color)
{
    titleColor_ = color;
    update();
}

void StyledButton::setTitleFont(const QFont& font)
{
    titleFont_ = font;
    setFont(font);
    update();
}

void StyledButton::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void StyledButton::setBorder(const QColor& color, double width)
{
    borderColor_ = color;
    borderWidth_ = width;
    update();
}

void StyledButton::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void StyledButton::setPicture(const BundlePicture& picture, const QColor& tint)
{
    // Only a different picture is decoded; a call that changes just the tint reuses image_.
    if (picture != picture_) {
        picture_ = picture;
        image_ = decodeBundlePicture(picture_);
    }
    tint_ = tint;
    update();
}

void StyledButton::setContentInsets(const QMarginsF& insets)
{
    insets_ = insets;
    update();
}

QRectF StyledButton::contentFrame() const
{
    return QRectF(rect()).marginsRemoved(insets_);
}

QSize StyledButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFont_);
    const double w = metrics.horizontalAdvance(text()) + insets_.left() + insets_.right() + 16;
    const double h = metrics.height() + insets_.top() + insets_.bottom() + 12;
    // Rounded up, so that a fraction is not cut off the title: 61.2 gives 62.
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void StyledButton::paint(QPainter& p, const QRectF& frame) const
{
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius_, cornerRadius_);
    if (background_.alpha() > 0)
        p.fillPath(shape, background_);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // The border lies inside the edge, as a layer's does.
        const double inset = borderWidth_ / 2;
        // A stroke reaches half its width to either side of its path, so the path moves in by that
        // half: a border 2 wide runs 1 inside the frame, and a corner radius of 8 becomes 7.
        QPainterPath edge;
        edge.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), std::max(0.0, cornerRadius_ - inset),
                            std::max(0.0, cornerRadius_ - inset));
        p.strokePath(edge, QPen(borderColor_, borderWidth_));
    }
    // Set after the background and border are painted, so holding the button fades only the
    // picture and title.
    if (isDown())
        p.setOpacity(kHeldOpacity);
    const QRectF content = contentFrame();
    const bool hasPicture = !picture_.name.isEmpty();
    if (text().isEmpty()) {
        // Without a title the picture is given the whole content frame; beside one it is given a
        // square.
        if (hasPicture)
            drawBundlePicture(p, picture_, image_, content, tint_);
        return;
    }
    p.setFont(titleFont_);
    const QFontMetricsF metrics(titleFont_);
    // A title wider than the content is held to the content's width and elided when drawn.
    const double textWidth = std::min(metrics.horizontalAdvance(text()), content.width());
    double x = content.center().x() - textWidth / 2;
    if (hasPicture) {
        // The square is 1.4 line heights, but no taller than the content. Picture, gap and title
        // are centred as one: in a content from 0 to 200, a side of 28 and a title of 68 make 28 +
        // 4 + 68 = 100, so the picture starts at 50 and the title at 82.
        const double side = std::min(content.height(), metrics.height() * 1.4);
        const double total = side + kPictureGap + textWidth;
        const double left = content.center().x() - total / 2;
        drawBundlePicture(p, picture_, image_, QRectF(left, content.center().y() - side / 2, side, side), tint_);
        x = left + side + kPictureGap;
    }
    p.setPen(titleColor_);
    p.drawText(QRectF(x, content.top(), textWidth, content.height()), Qt::AlignCenter | Qt::TextSingleLine,
               metrics.elidedText(text(), Qt::ElideRight, textWidth));
}

} // namespace kiplo
