#include "ui/controls/ScrollingCellsView.h"

#include "ui/controls/DragTracker.h"

#include <QWheelEvent>
#include <algorithm>

namespace kiplo {

namespace {
constexpr double kDragThreshold = 10;
constexpr double kWheelStep = 40; // points per notch
} // namespace

ScrollingCellsView::ScrollingCellsView(QWidget* parent) : QWidget(parent)
{
    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    options.axis = DragAxis::vertical;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { scrollAtPress_ = scroll_; };
    handlers.changed = [this](double t) { setScrollOffset(scrollAtPress_ - t); };
    drag_ = new DragTracker(this, options, handlers);
}

ScrollingCellsView::~ScrollingCellsView() = default;

double ScrollingCellsView::maxScrollOffset() const { return std::max(0.0, contentHeight() - viewportHeight()); }

void ScrollingCellsView::setScrollOffset(double offset)
{
    scroll_ = std::clamp(offset, 0.0, maxScrollOffset());
    layoutCells();
}

void ScrollingCellsView::relayout() { setScrollOffset(scroll_); }

void ScrollingCellsView::wheelEvent(QWheelEvent* event)
{
    if (maxScrollOffset() <= 0) {
        event->ignore();
        return;
    }
    event->accept();
    setScrollOffset(scroll_ - event->angleDelta().y() / 120.0 * kWheelStep);
}

} // namespace kiplo
