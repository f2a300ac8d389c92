/*
 * Draws button faces through a caller's function and places symbol images inside them. A paint
 * event hands the painter function a prepared QPainter and the button's rectangle. The
 * drawSymbol() functions can be called from there or with another painter: both work out the pixel
 * density first, ask Bundle for an image at that density and draw it back at its size in points.
 */
#include "ui/controls/PaintedButton.h"

#include "platform/Bundle.h"

#include <QPainter>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

namespace kiplo {

// Delegates first, so the cursor and painter are set up the same way for both kinds of button.
PaintedButton::PaintedButton(QSize size, Painter painter, QWidget* parent) : PaintedButton(std::move(painter), parent)
{
    setFixedSize(size);
    fixed_ = true;
}

PaintedButton::PaintedButton(Painter painter, QWidget* parent) : QAbstractButton(parent), painter_(std::move(painter))
{
    setCursor(Qt::PointingHandCursor);
}

void PaintedButton::setPainter(Painter painter)
{
    painter_ = std::move(painter);
    update();
}

// A fixed button reports its current size, which setFixedSize() has pinned.
QSize PaintedButton::sizeHint() const { return fixed_ ? size() : QAbstractButton::sizeHint(); }

void PaintedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (painter_)
        painter_(p, QRectF(rect()));
}

namespace {

// The pixels per point the painter draws at: its device's ratio times its own scale.
double renderScale(const QPainter& painter)
{
    // The root of the determinant is the mean scale of the transform: doubling both axes gives 2,
    // while a pure rotation gives 1.
    const QTransform& t = painter.worldTransform();
    const double scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    const double deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Scales below 1 still render at one pixel per point, and the painter then shrinks the image.
    return std::max(1.0, deviceRatio * scale);
}

// Where a drawing of `size` goes in `box` by `alignment` (centred on an axis it does not name).
QPointF placed(const QRectF& box, QSizeF size, Qt::Alignment alignment)
{
    double x = box.left() + (box.width() - size.width()) / 2;
    if (alignment & Qt::AlignLeft)
        x = box.left();
    else if (alignment & Qt::AlignRight)
        x = box.right() - size.width();
    double y = box.top() + (box.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - size.height();
    return {x, y};
}

} // namespace

QSizeF drawSymbol(QPainter& painter, const QString& name, double pointSize, const QColor& colour, QPointF centre)
{
    const double dpr = renderScale(painter);
    const QImage symbol = Bundle::symbol(name, pointSize, colour, dpr);
    if (symbol.isNull())
        return {};
    // Back from pixels to points: an image of 60 by 40 pixels at a density of 2 is drawn 30 by 20.
    const QSizeF size = QSizeF(symbol.size()) / dpr;
    painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), symbol);
    return size;
}

QSizeF drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour,
                  Qt::Alignment alignment)
{
    if (box.width() <= 0 || box.height() <= 0)
        return {};
    const double dpr = renderScale(painter);
    // Rendered by height, then fitted: a wide symbol is drawn lower so that it fits across.
    QImage symbol = Bundle::symbol(name, box.height(), colour, dpr);
    if (symbol.isNull())
        return {};
    const double naturalWidth = symbol.width() / dpr;
    // A symbol 60 wide at height 20, in a box 40 wide, is rendered again at 20 * 40 / 60, about
    // 13.3 high, rather than squeezed as an image.
    if (naturalWidth > box.width())
        symbol = Bundle::symbol(name, box.height() * box.width() / naturalWidth, colour, dpr);
    const QSizeF size = QSizeF(symbol.size()) / dpr;
    painter.drawImage(QRectF(placed(box, size, alignment), size), symbol);
    return size;
}

} // namespace kiplo
