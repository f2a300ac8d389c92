#include "camera/layout/GridView.h"

#include "platform/Log.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

GridView::GridView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("GridView")); }

std::array<QLineF, 4> GridView::gridLines(QSizeF size)
{
    const double W = size.width(), H = size.height();
    return {QLineF(W / 3, 0, W / 3, H), QLineF(2 * W / 3, 0, 2 * W / 3, H), QLineF(0, H / 3, W, H / 3),
            QLineF(0, 2 * H / 3, W, 2 * H / 3)};
}

void GridView::drawGrid(QPainter& painter) const
{
    // Each line as a one-point band on the pixel grid, all filled as one shape: a crossing is
    // painted once, so the whole grid shows at the view's alpha.
    QPainterPath bands;
    bands.setFillRule(Qt::WindingFill);
    for (const QLineF& line : gridLines(size())) {
        if (line.x1() == line.x2())
            bands.addRect(QRectF(line.x1(), line.y1(), kLineWidth, line.length()));
        else
            bands.addRect(QRectF(line.x1(), line.y1(), line.length(), kLineWidth));
    }
    painter.fillPath(bands, Qt::white);
}

void GridView::paintEvent(QPaintEvent*)
{
    log(":: GridView draw");
    QPainter painter(this);
    painter.setOpacity(kAlpha);
    drawGrid(painter);
}

} // namespace kiplo
