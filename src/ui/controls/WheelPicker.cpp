#include "ui/controls/WheelPicker.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

namespace kiplo {

namespace {
constexpr double kDragMinimumDistance = 10;
} // namespace

WheelPickerView::WheelPickerView(Binding<int> position, WheelPickerModel model, WheelPickerSettings settings,
                                 WheelPickerStart start, QWidget* parent)
    : QWidget(parent),
      position_(std::move(position)),
      model_(std::move(model)),
      settings_(std::move(settings)),
      start_(start),
      shownPosition_(position_.get()),
      shownTranslation_(0)
{
    haptic_.lastPosition = start_.lastPosition;
    haptic_.lastHapticTime = start_.lastHapticTime;
    impactFeedback_.prepare();
    selectionFeedback_.prepare();

    connect(&shownPosition_, &AnimatedValue::changed, this, [this] { update(); });
    connect(&shownTranslation_, &AnimatedValue::changed, this, [this] { update(); });
    positionObserver_ = position_.observe([this](const int& v) { positionChangedOutside(v); });
    if (model_.observeItems)
        itemsObserver_ = model_.observeItems([this] { reloadItems(); });

    auto makeOverlay = [this](const std::optional<WheelPickerOverlay>& overlay) -> QWidget* {
        if (!overlay || !overlay->view)
            return nullptr;
        QWidget* view = overlay->view();
        if (!view)
            return nullptr;
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->show();
        return view;
    };
    leftOverlay_ = makeOverlay(settings_.edgeLeft);
    rightOverlay_ = makeOverlay(settings_.edgeRight);
    centerOverlay_ = makeOverlay(settings_.center);

    DragTrackerOptions drag;
    drag.threshold = kDragMinimumDistance;
    drag.axis = settings_.orientation == WheelPickerOrientation::vertical ? DragAxis::vertical : DragAxis::horizontal;
    DragHandlers handlers;
    handlers.changed = [this](double t) { dragChanged(t); };
    handlers.ended = [this](double t) { dragEnded(t); };
    handlers.tapped = [this](QPointF point) {
        if (const auto cell = cellAt(point))
            select(*cell);
    };
    handlers.doubleTapped = [this](QPointF) { resetToInitial(); };
    drag_ = new DragTracker(this, std::move(drag), std::move(handlers));

    reloadItems();
}

WheelPickerView::~WheelPickerView() = default;

void WheelPickerView::reloadItems()
{
    cells_ = model_.cells ? model_.cells() : std::vector<CellPainter>{};
    update();
}

WheelLayout WheelPickerView::currentLayout() const
{
    return wheelLayout(width(), height(), settings_.orientation, settings_.contentWidthOption, settings_.cellSize,
                       cells_.size());
}

QTransform WheelPickerView::stripTransform() const
{
    QTransform t;
    if (settings_.orientation == WheelPickerOrientation::vertical) {
        // The strip turned a quarter clockwise: its start at the top, its cross side at the left.
        t.translate(currentLayout().cellCross, 0);
        t.rotate(90);
    }
    return t;
}

CellAppearance WheelPickerView::cellAppearance(int index) const
{
    const WheelLayout l = currentLayout();
    return cellScaleAndOpacity(index, displayedPosition(), displayedTranslation(), l.itemLength, l.visibleCount,
                               settings_.sizeFactor, settings_.alphaFactor);
}

QRectF WheelPickerView::cellFrame(int index) const
{
    const WheelLayout l = currentLayout();
    const double offset = stripOffset(l.axisLength, l.itemLength, displayedPosition(), displayedTranslation());
    return stripTransform().mapRect(QRectF(offset + l.itemLength * index, 0, l.itemLength, l.cellCross));
}

std::optional<int> WheelPickerView::cellAt(QPointF point) const
{
    const WheelLayout l = currentLayout();
    if (!(l.itemLength > 0) || !std::isfinite(l.itemLength))
        return std::nullopt;
    const QPointF p = stripTransform().inverted().map(point);
    if (p.y() < 0 || p.y() > l.cellCross || p.x() < 0 || p.x() > l.axisLength)
        return std::nullopt;
    const double offset = stripOffset(l.axisLength, l.itemLength, displayedPosition(), displayedTranslation());
    const double i = std::floor((p.x() - offset) / l.itemLength);
    if (i < 0 || i >= double(cells_.size()))
        return std::nullopt;
    return int(i);
}

void WheelPickerView::finishAnimations()
{
    shownPosition_.finish();
    shownTranslation_.finish();
}

void WheelPickerView::paintEvent(QPaintEvent*)
{
    const WheelLayout l = currentLayout();
    if (!(l.itemLength > 0) || !std::isfinite(l.itemLength) || cells_.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(stripTransform());
    p.setClipRect(QRectF(0, 0, l.axisLength, l.cellCross));
    const double pos = displayedPosition();
    const double t = displayedTranslation();
    const double offset = stripOffset(l.axisLength, l.itemLength, pos, t);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double x = offset + l.itemLength * double(i);
        if (x + l.itemLength < -l.itemLength || x > l.axisLength + l.itemLength || !cells_[i])
            continue;
        const CellAppearance a = cellScaleAndOpacity(double(i), pos, t, l.itemLength, l.visibleCount,
                                                     settings_.sizeFactor, settings_.alphaFactor);
        const QRectF frame(x, 0, l.itemLength, l.cellCross);
        p.save();
        p.translate(frame.center());
        p.scale(a.scale, a.scale);
        p.translate(-frame.center());
        p.setOpacity(std::clamp(a.opacity, 0.0, 1.0));
        cells_[i](p, frame);
        p.restore();
    }
}

void WheelPickerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void WheelPickerView::layoutOverlays()
{
    const double axis = currentLayout().axisLength;
    const int h = height();
    auto place = [&](QWidget* view, const std::optional<WheelPickerOverlay>& overlay, double x) {
        if (view)
            view->setGeometry(int(std::lround(x)), 0, int(std::lround(overlay->width.length(axis))), h);
    };
    const double w = width();
    if (leftOverlay_)
        place(leftOverlay_, settings_.edgeLeft, 0);
    if (rightOverlay_)
        place(rightOverlay_, settings_.edgeRight, w - settings_.edgeRight->width.length(axis));
    if (centerOverlay_)
        place(centerOverlay_, settings_.center, w * 0.5 - settings_.center->width.length(axis) * 0.5);
}

void WheelPickerView::positionChangedOutside(int value)
{
    if (committing_)
        return;
    shownPosition_.animateTo(value, AnimationCurve::spring(0.4, 0.75, 0.3));
}

void WheelPickerView::commit(int index, const AnimationCurve& animation)
{
    committing_ = true;
    position_.set(index);
    committing_ = false;
    shownPosition_.animateTo(position_.get(), animation);
    if (model_.report && index >= 0 && index < count())
        model_.report(index);
    update();
}

void WheelPickerView::dragChanged(double fingerTranslation)
{
    const double t = dragTranslation(fingerTranslation);
    translation_ = t;
    shownTranslation_.set(t);
    const WheelLayout l = currentLayout();
    const auto step = stepUnderCentre(position(), t, l.itemLength, cells_.size());
    if (dragHapticDue(haptic_, step, MainQueue::now(), settings_.hapticInterval))
        impactFeedback_.impactOccurred(0.8);
    if (settings_.isLiveUpdate && model_.reports && model_.report && step)
        model_.report(*step);
}

void WheelPickerView::dragEnded(double fingerTranslation)
{
    translation_ = 0;
    shownTranslation_.animateTo(0, AnimationCurve::interactiveSpring(0.3, 0.6, 0.25));
    const WheelLayout l = currentLayout();
    if (const auto step = dragEndStep(position(), fingerTranslation, l.itemLength, cells_.size()))
        commit(*step, AnimationCurve::interactiveSpring(0.3, 0.7, 0.25));
}

void WheelPickerView::select(int index)
{
    const TapAnimation a = tapSelectionAnimation(index - position());
    commit(index, a.spring ? AnimationCurve::spring(a.duration, 0.75, 0.3) : AnimationCurve::easeOut(a.duration));
    selectionFeedback_.selectionChanged();
}

void WheelPickerView::resetToInitial()
{
    if (cells_.empty())
        return;
    commit(start_.initialPosition, AnimationCurve::interactiveSpring(0.4, 0.8, 0.25));
}

} // namespace kiplo
