#include "editor/kit/VRX_GestureView.h"

#include "ui/controls/DragTracker.h"
#include "ui/controls/LayerEffect.h"
#include "ui/controls/PinchTracker.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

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
    : QWidget(parent), content_(content), stage_(new Stage(this)), trackerInput_(new QWidget(this)), settle_(1)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stage_);
    if (content_) {
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        stage_->layout()->addWidget(content_);
    }
    trackerInput_->hide();
    connect(&settle_, &AnimatedValue::changed, this, [this] { showState(); });

    DragTrackerOptions dragOptions;
    dragOptions.threshold = kDragThreshold;
    dragOptions.axis = DragAxis::free;
    DragHandlers dragHandlers;
    dragHandlers.translated = [this](QPointF travel) {
        settle_.finish();
        state_.dragChanged(travel);
        showState();
    };
    dragHandlers.translationEnded = [this](QPointF) { state_.dragEnded(); };
    dragHandlers.doubleTapped = [this](QPointF) { reset(); };
    drag_ = new DragTracker(trackerInput_, dragOptions, std::move(dragHandlers));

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
    pinch_ = new PinchTracker(trackerInput_, pinchOptions, std::move(pinchHandlers));
    watch(this);
}

VRX_GestureView::~VRX_GestureView() = default;

void VRX_GestureView::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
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

bool VRX_GestureView::firstSight(QObject* watched, const QEvent* event)
{
    const auto* input = static_cast<const QInputEvent*>(event);
    QPointF global;
    if (event->type() == QEvent::Wheel)
        global = static_cast<const QWheelEvent*>(event)->globalPosition();
    else if (event->type() == QEvent::NativeGesture)
        global = static_cast<const QNativeGestureEvent*>(event)->globalPosition();
    else
        global = static_cast<const QMouseEvent*>(event)->globalPosition();
    auto* widget = qobject_cast<QWidget*>(watched);
    // An event a widget ignored goes on to its parent as a copy with the same type, time and
    // place; the parents' filters see it again.
    const bool copy = int(event->type()) == last_.type && input->timestamp() == last_.timestamp
                      && global == last_.global && widget && last_.widget && widget != last_.widget
                      && widget->isAncestorOf(last_.widget);
    last_ = {int(event->type()), input->timestamp(), global, widget};
    return !copy;
}

bool VRX_GestureView::track(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    QObject* tracker = event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture
                           ? static_cast<QObject*>(pinch_)
                           : static_cast<QObject*>(drag_);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* e = static_cast<QMouseEvent*>(event);
        QMouseEvent mapped(e->type(), widget->mapTo(this, e->position()), e->scenePosition(), e->globalPosition(),
                           e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
        mapped.setTimestamp(e->timestamp());
        tracker->eventFilter(trackerInput_, &mapped);
        return false; // the content keeps its own presses
    }
    default:
        // Pinches are the container's alone.
        return tracker->eventFilter(trackerInput_, event);
    }
}

bool VRX_GestureView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watch(child);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        // A copy of an event already handled: the first sight took it or passed it on.
        if (!firstSight(watched, event))
            return false;
        return track(watched, event);
    default: return QObject::eventFilter(watched, event);
    }
}

// Presses the content leaves alone end here, so the container keeps receiving the drag.
void VRX_GestureView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VRX_GestureView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void VRX_GestureView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VRX_GestureView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

} // namespace kiplo
