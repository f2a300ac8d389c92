/*
 * Turns drags, taps, wheel notches and outside position changes into one selected row, and paints
 * the strip from a pair of animated values. The binding holds the selection, while shownPosition_
 * and shownTranslation_ trail it and decide where cells are drawn and hit. User choices pass
 * through commit, which writes the binding, starts the animation and reports the item; selectRow
 * writes without reporting. A drag moves only the translation until release, when the row under
 * the centre is committed and the translation springs back to zero. Layout is worked out afresh
 * from the strip frame whenever it is needed, so there is no cached geometry to refresh.
 */
#include "ui/controls/WheelPicker.h"

#include <QPainter>
#include <QTransform>
#include <QWheelEvent>
#include <cmath>
#include <utility>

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
    // Haptic state starts from the row and time at which the picker value was made, so a drag that
    // is still on that row gives no tick.
    haptic_.lastPosition = start_.lastPosition;
    haptic_.lastHapticTime = start_.lastHapticTime;
    impactFeedback_.prepare();
    selectionFeedback_.prepare();

    connect(&shownPosition_, &AnimatedValue::changed, this, [this] { rowsMoved(); });
    connect(&shownTranslation_, &AnimatedValue::changed, this, [this] { rowsMoved(); });
    positionObserver_ = position_.observe([this](const int& v) { positionChangedOutside(v); });
    if (model_.observeItems)
        itemsObserver_ = model_.observeItems([this] { reloadItems(); });

    // An overlay pointer is non-null only when its setting is present, and layoutOverlays relies
    // on that to dereference the setting. Reparenting hides a widget, hence the explicit show;
    // mouse transparency lets presses reach the strip underneath.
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
    // Refusing presses outside the strip leaves the rest of the widget to whatever lies behind it.
    drag.accepts = [this](QPointF point) { return interactionEnabled_ && stripFrame().contains(point); };
    DragHandlers handlers;
    handlers.changed = [this](double t) { dragMoved(t); };
    handlers.ended = [this](double t) { dragReleased(t); };
    handlers.tapped = [this](QPointF point) {
        if (!interactionEnabled_)
            return;
        if (const auto cell = cellAt(point))
            select(*cell);
    };
    handlers.doubleTapped = [this](QPointF point) {
        if (doubleTap_)
            doubleTap_(point);
        else
            resetToInitial();
    };
    drag_ = GestureWatcher::of(this).trackDrags(std::move(drag), std::move(handlers));

    // No rows handler can be set at this point, so the first load fills cells_ and schedules a
    // paint without telling an owner.
    reloadItems();
}

WheelPickerView::~WheelPickerView() = default;

// Rebuilds every cell painter and leaves the position as it is, even if the new list is shorter.
void WheelPickerView::reloadItems()
{
    cells_ = model_.cells ? model_.cells() : std::vector<CellPainter>{};
    rowsMoved();
}

void WheelPickerView::rowsMoved()
{
    update();
    if (rowsMoved_)
        rowsMoved_();
}

void WheelPickerView::setRowsMovedHandler(std::function<void()> handler) { rowsMoved_ = std::move(handler); }

void WheelPickerView::setDragObserver(std::function<void(WheelDragPhase, double)> observer)
{
    dragObserver_ = std::move(observer);
}

void WheelPickerView::setDoubleTapHandler(std::function<void(QPointF)> handler) { doubleTap_ = std::move(handler); }

void WheelPickerView::setInteractionEnabled(bool enabled)
{
    interactionEnabled_ = enabled;
    // Clearing dragActive_ makes the later release a no-op in dragReleased, so a cancelled drag
    // commits nothing and its observer gets cancelled instead of ended. The strip springs back to
    // the row it had before the drag.
    if (enabled || !dragActive_)
        return;
    dragActive_ = false;
    translation_ = 0;
    shownTranslation_.animateTo(0, AnimationCurve::interactiveSpring(0.3, 0.6, 0.25));
    if (dragObserver_)
        dragObserver_(WheelDragPhase::cancelled, 0);
}

void WheelPickerView::setPaintScale(double scale, QPointF about)
{
    paintScale_ = scale;
    scaleAbout_ = about;
    update();
}

void WheelPickerView::setBackgroundPainter(std::function<void(QPainter&)> painter)
{
    backgroundPainter_ = std::move(painter);
    update();
}

void WheelPickerView::setForegroundPainter(std::function<void(QPainter&)> painter)
{
    foregroundPainter_ = std::move(painter);
    update();
}

void WheelPickerView::setStripFrame(std::optional<QRectF> frame)
{
    stripFrame_ = frame;
    rowsMoved();
}

QRectF WheelPickerView::stripFrame() const
{
    return stripFrame_ ? *stripFrame_ : QRectF(rect());
}

WheelLayout WheelPickerView::currentLayout() const
{
    const QRectF strip = stripFrame();
    return wheelLayout(strip.width(), strip.height(), settings_.orientation, settings_.contentWidthOption,
                       settings_.cellSize, cells_.size());
}

// stripOffset damps whatever translation it is given, so callers pass it 0 and add this result
// instead; otherwise a strip that follows the finger would be damped too. Undamped, 100 stays 100;
// damped, it becomes 92.
double WheelPickerView::shift(double t) const
{
    return settings_.followsFinger ? t : dampedTranslation(t);
}

// For a vertical strip a point (along, across) lands at (cellCross − across, along) from the strip
// frame's corner. The shift by cellCross is needed because the quarter turn alone would put the
// cells left of that corner.
QTransform WheelPickerView::stripTransform() const
{
    QTransform t;
    t.translate(stripFrame().x(), stripFrame().y());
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

// Uses the animated values, so the frame is where the cell is at this moment, not where it will
// come to rest.
QRectF WheelPickerView::cellFrame(int index) const
{
    const WheelLayout l = currentLayout();
    const double offset = stripOffset(l.axisLength, l.itemLength, displayedPosition(), 0) + shift(displayedTranslation());
    return stripTransform().mapRect(QRectF(offset + l.itemLength * index, 0, l.itemLength, l.cellCross));
}

std::optional<int> WheelPickerView::cellAt(QPointF point) const
{
    const WheelLayout l = currentLayout();
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths;
    // the division below needs a positive, finite length.
    if (!(l.itemLength > 0) || !std::isfinite(l.itemLength))
        return std::nullopt;
    const QPointF p = stripTransform().inverted().map(point);
    if (p.y() < 0 || p.y() > l.cellCross || p.x() < 0 || p.x() > l.axisLength)
        return std::nullopt;
    const double offset = stripOffset(l.axisLength, l.itemLength, displayedPosition(), 0) + shift(displayedTranslation());
    // With an offset of 0 and cells 60 long, a point 130 along the strip gives floor(2.17), cell
    // 2. The range is checked while still a double, before the conversion to int.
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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the point to the origin, scaling and moving back keeps scaleAbout_ fixed on screen.
    // All three painting passes below share this transform.
    if (paintScale_ != 1) {
        p.translate(scaleAbout_);
        p.scale(paintScale_, paintScale_);
        p.translate(-scaleAbout_);
    }
    if (backgroundPainter_) {
        p.save();
        backgroundPainter_(p);
        p.restore();
    }
    p.save();
    paintCells(p);
    p.restore();
    if (foregroundPainter_) {
        p.save();
        foregroundPainter_(p);
        p.restore();
    }
}

void WheelPickerView::paintCells(QPainter& p)
{
    const WheelLayout l = currentLayout();
    if (!(l.itemLength > 0) || !std::isfinite(l.itemLength) || cells_.empty())
        return;
    // Taken before the strip transform is added, so it still carries the paint scale; upright
    // cells are drawn with it.
    const QTransform base = p.transform();
    const QTransform strip = stripTransform();
    p.setTransform(strip, true);
    // The clip is set in strip coordinates and stays in place when the loop switches transforms,
    // so upright cells are cut at the strip's edge too.
    p.setClipRect(QRectF(0, 0, l.axisLength, l.cellCross));
    const double pos = displayedPosition();
    const double t = displayedTranslation();
    const double offset = stripOffset(l.axisLength, l.itemLength, pos, 0) + shift(t);
    const QTransform turned = p.transform();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double x = offset + l.itemLength * double(i);
        // Skips cells more than one cell length outside the strip; the margin is there because a
        // cell scaled above 1 reaches past its frame. Empty painters are skipped because calling
        // an empty std::function throws.
        if (x + l.itemLength < -l.itemLength || x > l.axisLength + l.itemLength || !cells_[i])
            continue;
        const CellAppearance a = cellScaleAndOpacity(double(i), pos, t, l.itemLength, l.visibleCount,
                                                     settings_.sizeFactor, settings_.alphaFactor);
        QRectF frame(x, 0, l.itemLength, l.cellCross);
        p.save();
        if (settings_.uprightCells) {
            // On a vertical strip, a cell 60 along and 200 across becomes a frame 200 wide and 60
            // high.
            frame = strip.mapRect(frame);
            p.setTransform(base);
        } else {
            p.setTransform(turned);
        }
        p.translate(frame.center());
        p.scale(a.scale, a.scale);
        p.translate(-frame.center());
        // An alphaFactor outside 0 to 1 can push the computed opacity out of the range the painter
        // takes.
        p.setOpacity(std::clamp(a.opacity, 0.0, 1.0));
        cells_[i](p, frame);
        p.restore();
    }
}

void WheelPickerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
    rowsMoved();
}

void WheelPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rowsMoved();
}

void WheelPickerView::wheelEvent(QWheelEvent* event)
{
    if (!settings_.wheelSteps || !interactionEnabled_ || cells_.empty()
        || !stripFrame().contains(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint delta = event->angleDelta();
    // Fine-grained devices send parts of a notch, so these add up: three deltas of 50 make 150,
    // which is one notch with 30 kept. Division truncates towards zero, so scrolling the other way
    // behaves the same.
    wheelRemainder_ += delta.y() != 0 ? delta.y() : delta.x();
    // A notch away from the user (positive) brings the earlier rows to the centre.
    const int notches = wheelRemainder_ / 120;
    if (notches == 0)
        return;
    wheelRemainder_ -= notches * 120;
    // From row 5, two positive notches select row 3. At either end the clamped row equals the
    // position, so nothing is reported and no feedback is given.
    const int row = clampStep(double(position() - notches), cells_.size());
    if (row != position())
        select(row);
}

void WheelPickerView::layoutOverlays()
{
    // Overlay lengths are measured along the strip's axis but placed across the widget's width. On
    // a horizontal strip 300 long that fills the widget, a centre overlay with ratio 0.2 is 60
    // wide and starts at 120.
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
    // commit and selectRow choose their own animation, so a change they are making themselves must
    // not start this spring as well.
    if (committing_)
        return;
    shownPosition_.animateTo(value, AnimationCurve::spring(0.4, 0.75, 0.3));
}

void WheelPickerView::commit(int index, const AnimationCurve& animation)
{
    committing_ = true;
    position_.set(index);
    committing_ = false;
    // Read back from the binding, so the strip heads for the value it now holds.
    shownPosition_.animateTo(position_.get(), animation);
    // A reset can name a starting row that a shrunken list no longer has; the position is set, but
    // there is no item to report.
    if (model_.report && index >= 0 && index < count())
        model_.report(index);
    update();
}

void WheelPickerView::selectRow(int row, bool animated)
{
    if (row < 0 || row >= count())
        return;
    committing_ = true;
    position_.set(row);
    committing_ = false;
    if (animated) {
        shownPosition_.animateTo(row, AnimationCurve::easeInOut(0.3));
    } else {
        // Must be read before set, after which the value equals row. If the strip already rests
        // there, set has nothing to change, so the handler is called directly.
        const bool moves = shownPosition_.value() != row || shownPosition_.isAnimating();
        shownPosition_.set(row);
        if (!moves)
            rowsMoved();
    }
}

int WheelPickerView::selectedRow() const
{
    if (dragActive_) {
        if (const auto step = stepUnderCentre(position(), translation_, currentLayout().itemLength, cells_.size()))
            return *step;
    }
    return position();
}

void WheelPickerView::dragMoved(double fingerTranslation)
{
    if (!interactionEnabled_ && !dragActive_)
        return;
    // The flag goes up before dragChanged, so a rows handler that asks for selectedRow during this
    // move gets the row under the centre.
    const bool began = !std::exchange(dragActive_, true);
    dragChanged(fingerTranslation);
    if (dragObserver_)
        dragObserver_(began ? WheelDragPhase::began : WheelDragPhase::changed, fingerTranslation);
}

void WheelPickerView::dragReleased(double fingerTranslation)
{
    if (!std::exchange(dragActive_, false))
        return;
    // The row is committed before the observer hears of the end, so position already returns the
    // new selection there.
    dragEnded(fingerTranslation);
    if (dragObserver_)
        dragObserver_(WheelDragPhase::ended, fingerTranslation);
}

void WheelPickerView::dragChanged(double fingerTranslation)
{
    const double t = settings_.followsFinger ? fingerTranslation : dragTranslation(fingerTranslation);
    translation_ = t;
    shownTranslation_.set(t);
    const WheelLayout l = currentLayout();
    const auto step = stepUnderCentre(position(), t, l.itemLength, cells_.size());
    if (dragHapticDue(haptic_, step, MainQueue::now(), settings_.hapticInterval))
        impactFeedback_.impactOccurred(0.8);
    // Live updates report the row under the centre on each move but leave the binding alone until
    // release.
    if (settings_.isLiveUpdate && model_.reports && model_.report && step)
        model_.report(*step);
}

void WheelPickerView::dragEnded(double fingerTranslation)
{
    translation_ = 0;
    shownTranslation_.animateTo(0, AnimationCurve::interactiveSpring(0.3, 0.6, 0.25));
    const WheelLayout l = currentLayout();
    // The two branches differ in scale: a strip that follows the finger uses the raw distance,
    // while dragEndStep first divides it by 2.5. Both need the position from before the commit.
    const auto step = settings_.followsFinger ? stepUnderCentre(position(), fingerTranslation, l.itemLength, cells_.size())
                                              : dragEndStep(position(), fingerTranslation, l.itemLength, cells_.size());
    if (step)
        commit(*step, AnimationCurve::interactiveSpring(0.3, 0.7, 0.25));
}

void WheelPickerView::select(int index)
{
    // The distance must be taken before commit changes the position.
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
