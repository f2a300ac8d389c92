/*
 * Paints a button and a label wholly by hand. Both widgets override paintEvent without calling the
 * base class, so no panel of the style is drawn under their fill. setLook() and setFill() store
 * the look and ask for a repaint; text, font and picture stay in the base class and are read at
 * each paint.
 */
#include "ui/controls/FillViews.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

namespace {
QPainterPath roundedPath(const QRect& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    return path;
}
} // namespace

FillButton::FillButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFlat(true);
}

void FillButton::setLook(const QColor& fill, const QColor& text, double cornerRadius, QMargins padding)
{
    fill_ = fill;
    text_ = text;
    radius_ = cornerRadius;
    padding_ = padding;
    // The padding is part of sizeHint(), so a layout has to ask for the size again.
    updateGeometry();
    update();
}

QSize FillButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + padding_.left() + padding_.right(),
            fm.height() + padding_.top() + padding_.bottom()};
}

void FillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the fill and the text are drawn, so both fade.
    if (isDown())
        p.setOpacity(0.6); // pressed
    p.fillPath(roundedPath(rect(), radius_), fill_);
    p.setPen(text_);
    p.setFont(font());
    p.drawText(rect().marginsRemoved(padding_), Qt::AlignCenter, text());
}

FillLabel::FillLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void FillLabel::setFill(const QColor& fill, double cornerRadius)
{
    fill_ = fill;
    radius_ = cornerRadius;
    update();
}

void FillLabel::setTextColor(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

void FillLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath path = roundedPath(rect(), radius_);
    p.fillPath(path, fill_);
    const QPixmap picture = pixmap();
    if (!picture.isNull()) {
        // Clipped to the fill's path, or a picture reaching the corners would square them off.
        p.setClipPath(path);
        const QSizeF natural = picture.deviceIndependentSize();
        // A 200 x 100 picture in a 100 x 100 label becomes 100 x 50, then is centred 25 from the
        // top.
        QRectF target(QPointF(), natural.scaled(QSizeF(size()), Qt::KeepAspectRatio));
        target.moveCenter(QRectF(rect()).center());
        p.drawPixmap(target, picture, QRectF(picture.rect()));
        return;
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()), text());
}

} // namespace kiplo
