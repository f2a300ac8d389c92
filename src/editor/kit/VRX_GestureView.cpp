#include "editor/kit/VRX_GestureView.h"

#include "ui/controls/DragTracker.h"
#include "ui/controls/LayerEffect.h"
#include "ui/controls/PinchTracker.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

void ZoomPanState::pinchChanged(double magnification)
{
    if (!std::isfinite(magnification) || magnification <= 0)
        return;
    scale = lastScale * magnification;
}

// The content on black; the transform is laid over it as a layer effect, so the content keeps
// its size and its own input.
class VRX_GestureView::Stage : public QWidget {
public:
    explicit Stage(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

VRX_GestureView::VRX_GestureView(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), stage_(new Stage(this)), settle_(1)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stage_);
    if (content_) {
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        stage_->layout()->addWidget(content_);
    }
    connect(&settle_, &AnimatedValue::changed, this, [this] { showState(); });

    DragTrackerOptions dragOptions;
    dragOptions.threshold = kDragThreshold;
    dragOptions.axis = DragAxis::free;
    // A press on a button of the content is the button's: slid off, it neither moves the picture
    // nor, twice, brings it back.
    dragOptions.accepts = [this](QPointF at) { return !onButton(at); };
    DragHandlers dragHandlers;
    dragHandlers.translated = [this](QPointF travel) {
        settle_.finish();
        state_.dragChanged(travel);
        showState();
    };
    dragHandlers.translationEnded = [this](QPointF) { state_.dragEnded(); };
    dragHandlers.doubleTapped = [this](QPointF) { reset(); };

    PinchTrackerOptions pinchOptions;
    pinchOptions.threshold = kPinchThreshold;
    pinchOptions.notchFactor = kWheelNotchMagnification;
    PinchHandlers pinchHandlers;
    pinchHandlers.changed = [this](double magnification) {
        settle_.finish();
        state_.pinchChanged(magnification);
        showState();
    };
    pinchHandlers.ended = [this](double) { state_.pinchEnded(); };

    // Over the whole container: the content keeps its own presses while the trackers watch them.
    auto* watcher = new GestureWatcher(this, GestureWatcher::Reach::subtree);
    watcher->trackDrags(dragOptions, std::move(dragHandlers));
    watcher->trackPinches(pinchOptions, std::move(pinchHandlers));
}

VRX_GestureView::~VRX_GestureView() = default;

bool VRX_GestureView::onButton(QPointF at) const
{
    for (QWidget* w = childAt(at.toPoint()); w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractButton*>(w))
            return true;
    return false;
}

double VRX_GestureView::shownScale() const
{
    const double t = settle_.value();
    return settleFromScale_ + (state_.scale - settleFromScale_) * t;
}

QPointF VRX_GestureView::shownOffset() const
{
    const double t = settle_.value();
    return settleFromOffset_ + (state_.offset - settleFromOffset_) * t;
}

void VRX_GestureView::showState()
{
    // A widget that promises to paint all of its pixels is left out of its parents' repaints, at
    // its place before the transform: moved or shrunk, it would leave its old picture there. The
    // content is drawn over the stage's black instead.
    for (QWidget* w : stage_->findChildren<QWidget*>())
        if (w->testAttribute(Qt::WA_OpaquePaintEvent))
            w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    const double s = shownScale();
    const QPointF o = shownOffset();
    // Scaled about the centre first, then moved: a drag moves the picture by its own travel.
    LayerEffect::of(stage_)->setTransform(QTransform::fromScale(s, s) * QTransform::fromTranslate(o.x(), o.y()));
}

void VRX_GestureView::reset()
{
    settleFromScale_ = shownScale();
    settleFromOffset_ = shownOffset();
    state_.reset();
    settle_.set(0);
    settle_.animateTo(1, AnimationCurve::spring(0.55, 1.0));
}

// Presses the content leaves alone end here, so the container keeps receiving the drag.
void VRX_GestureView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VRX_GestureView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void VRX_GestureView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VRX_GestureView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

} // namespace kiplo
