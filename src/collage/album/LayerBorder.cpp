#include "collage/album/LayerBorder.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo::collage {

LayerBorder* LayerBorder::of(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* border = view->findChild<LayerBorder*>(QString(), Qt::FindDirectChildrenOnly))
        return border;
    return new LayerBorder(view);
}

LayerBorder::LayerBorder(QWidget* view) : QWidget(view)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->rect());
    view->installEventFilter(this);
    raise();
    show();
}

void LayerBorder::set(double width, const QColor& color)
{
    width_ = width;
    color_ = color;
    update();
}

bool LayerBorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise(); // stays over children added later
    }
    return false;
}

void LayerBorder::paintEvent(QPaintEvent*)
{
    if (width_ <= 0 || width() <= 0 || height() <= 0)
        return;
    // The ring between the edge and the edge moved in by the width, its pixels covered in part
    // where the width is a fraction of one.
    const QRectF outer = rect();
    const double w = std::min(width_, std::min(outer.width(), outer.height()) / 2);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(outer);
    ring.addRect(outer.adjusted(w, w, -w, -w));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ring, color_);
}

} // namespace kiplo::collage
