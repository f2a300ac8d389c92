/*
 * Draws a dashed grid over whatever lies beneath it, in two steps: updateGrid rebuilds the list of
 * lines from the stored type, and a posted layout request later gives the lines their coordinates.
 * Resizing runs the same layout at once. Painting uses the paths that exist by then, so a change
 * to the line list must be followed by requestLayout to appear.
 */
#include "camera/camcorder/GridOverlayView.h"

#include "camera/camcorder/UINotification.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace kiplo {

GridOverlayView::GridOverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    gridUpdates_ = UINotification::observe(UINotification::needGridUpdate,
                                           OwnerGuard(this).guard([this](const Notification&) { updateGrid(); }));
    // A virtual call from a constructor runs this class's updateGrid, not a subclass's override.
    updateGrid();
}

int GridOverlayView::gridType()
{
    return int(UserDefaults::standard().integer(kGridTypeKey));
}

void GridOverlayView::setAlpha(double alpha)
{
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

void GridOverlayView::updateGrid()
{
    const int type = gridType();
    gridLines.clear();
    switch (type) {
    case 1:
        setAlpha(1);
        makeGridLines(3, 3);
        break;
    case 2:
        setAlpha(1);
        makeGridLines(3, 4);
        break;
    default: setAlpha(0); break;
    }
    update();
    requestLayout(); // the new lines get their paths in the next layout pass
}

void GridOverlayView::makeGridLines(int columns, int rows)
{
    for (int i = 0; i < columns - 1; ++i)
        gridLines.push_back({});
    for (int i = 0; i < rows - 1; ++i)
        gridLines.push_back({});
}

void GridOverlayView::layoutGridLines()
{
    // Type 2 at 300 by 400 gives x = 100 and 200, then y = 100, 200 and 300. With no lines the
    // first check below returns early.
    const int rows = gridType() == 2 ? 4 : 3;
    const double w = width(), h = height();
    for (int i = 0; i < 2; ++i) {
        if (size_t(i) >= gridLines.size())
            return update();
        const double x = w * (i + 1) / 3.0;
        gridLines[size_t(i)].path = QLineF(x, 0, x, h);
    }
    for (int i = 0; i <= rows - 2; ++i) {
        const size_t index = size_t(2 + i);
        if (index >= gridLines.size())
            break;
        const double y = h * (i + 1) / rows;
        gridLines[index].path = QLineF(0, y, w, y);
    }
    update();
}

void GridOverlayView::requestLayout()
{
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool GridOverlayView::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        layoutGridLines();
        return true;
    }
    return QWidget::event(event);
}

void GridOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutGridLines();
}

void GridOverlayView::paintEvent(QPaintEvent*)
{
    if (alpha_ <= 0)
        return;
    QPainter p(this);
    p.setOpacity(alpha_);
    QPen pen(QColor::fromRgbF(1, 1, 1, kLineAlpha), kLineWidth);
    // Qt counts dash lengths in pen widths, hence the division.
    pen.setDashPattern({kDash / kLineWidth, kDash / kLineWidth});
    // Flat caps keep the dashes at 4; Qt's default square caps would add half the pen width at
    // each end, making them 5 on and 3 off.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    for (const GridLine& line : gridLines)
        if (line.path)
            p.drawLine(*line.path);
}

} // namespace kiplo
