/*
 * Slides a screen in from the right edge and out again while a dimming view fades behind it. One
 * ClockValue going from 0 to 1 drives both: its frame callback moves the screen, then hands the
 * progress to the transition for the callbacks given to animateAlongside(). The controller
 * supplies the frame, the animator and the dimming view, whose taps come back to it and end in a
 * dismissal by the navigator. Widgets are held through QPointer, since they can be deleted while
 * callbacks that use them remain.
 */
#include "ui/controls/CustomPresentationController.h"

#include "platform/Log.h"
#include "ui/controls/Animation.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/util/ViewAlpha.h"

namespace kiplo {

// ---- animator

SlideInPresentationAnimator::SlideInPresentationAnimator(bool isPresentation) : isPresentation(isPresentation) {}

SlideInPresentationAnimator::~SlideInPresentationAnimator()
{
    // The frame callback captures this and reads progress_, so it is cleared before the members
    // go.
    if (progress_)
        progress_->setFrame({});
}

void SlideInPresentationAnimator::animateTransition(const std::shared_ptr<PresentationTransition>& transition)
{
    QPointer<QWidget> screen = transition->presentedView();
    QWidget* container = transition->containerView();
    // With nothing to move, the transition is still completed, as false, so this path also reports
    // an end.
    if (!screen || !container) {
        transition->completeTransition(false);
        return;
    }
    const QRect final = transition->finalFrame();
    // Only x differs from the final frame. In a container 800 wide, a column 220 wide travels
    // between 800 and 580 and stands at 690 at half progress.
    const QRect outside(container->width(), final.y(), final.width(), final.height());
    const QRect from = isPresentation ? outside : final, to = isPresentation ? final : outside;
    screen->setGeometry(from);
    // The frame callback stays stored in progress_, inside an animator the transition owns, so a
    // strong pointer there would make a cycle.
    std::weak_ptr<PresentationTransition> weak = transition;
    progress_ = std::make_unique<ClockValue>(0.0);
    progress_->setFrame([this, screen, from, to, weak] {
        const double p = progress_->value();
        if (screen)
            screen->setGeometry(QRect(int(std::lround(from.x() + (to.x() - from.x()) * p)), to.y(), to.width(), to.height()));
        if (auto t = weak.lock())
            t->updateProgress(p);
    });
    // The transition owns this animator and keeps it until the next turn after completing.
    progress_->animateTo(1, AnimationCurve::easeInOut(kDuration), [screen, to, transition] {
        // Placed exactly at the end, whatever position the last frame left.
        if (screen)
            screen->setGeometry(to);
        transition->completeTransition(true);
    });
}

// ---- presentation

namespace {

// The clear view behind the column: catches taps and held presses outside it.
class DimmingView : public QWidget {
public:
    DimmingView(CustomPresentationController* controller)
    {
        DragTrackerOptions options;
        options.threshold = 10;
        options.axis = DragAxis::free;
        options.longPressDuration = CustomPresentationController::kHoldDuration;
        DragHandlers handlers;
        handlers.tapped = [controller](QPointF) { controller->dimmingViewTapped(); };
        handlers.longPressed = [this, controller](QPointF) {
            held_ = true;
            controller->dimmingViewLongTapped(CustomPresentationController::HoldPhase::began);
        };
        handlers.released = [this, controller](QPointF) {
            // A release can follow a press that was never held. The flag lets ended through only
            // after began, and once for each hold.
            if (std::exchange(held_, false))
                controller->dimmingViewLongTapped(CustomPresentationController::HoldPhase::ended);
        };
        GestureWatcher::of(this).trackDrags(options, handlers);
    }

private:
    bool held_ = false;
};

} // namespace

CustomPresentationController::CustomPresentationController(Navigator& navigator) : navigator_(navigator) {}

CustomPresentationController::~CustomPresentationController()
{
    // The dimming view's handlers keep a raw pointer to this controller, so the view is not left
    // to the container that became its parent. If the container has already deleted it, the
    // QPointer is null and this does nothing.
    delete dimming_.data();
}

QWidget* CustomPresentationController::dimmingView()
{
    if (!dimming_)
        dimming_ = new DimmingView(this);
    return dimming_;
}

QRect CustomPresentationController::frameOfPresentedView(const QWidget& container) const
{
    return QRect(container.width() - kColumnWidth, 0, kColumnWidth, container.height());
}

void CustomPresentationController::presentationTransitionWillBegin(PresentationTransition& transition)
{
    QWidget* container = transition.containerView();
    if (!container)
        return;
    presented_ = transition.presentedView();
    QWidget* dimming = dimmingView();
    // setParent() hides a widget, so show() has to come after it.
    dimming->setParent(container);
    dimming->setGeometry(container->rect());
    setAlpha(dimming, 0);
    dimming->show();
    dimming->raise();
    QPointer<QWidget> view = dimming;
    transition.animateAlongside([view](double p) {
        if (view)
            setAlpha(view, p);
    });
}

void CustomPresentationController::dismissalTransitionWillBegin(PresentationTransition& transition)
{
    if (dismissalWillBegin)
        dismissalWillBegin();
    // Read directly instead of through dimmingView(), which would create a view just to fade it
    // out.
    QPointer<QWidget> view = dimming_;
    // Progress rises from 0 to 1 on the way out too, hence the reversal: at 0.25 the alpha is
    // 0.75.
    transition.animateAlongside([view](double p) {
        if (view)
            setAlpha(view, 1 - p);
    });
}

void CustomPresentationController::dismissalTransitionDidEnd(bool)
{
    // Hidden and kept, so dimmingView() can hand the same widget to the next presentation.
    if (dimming_)
        dimming_->hide();
}

std::unique_ptr<PresentationAnimator> CustomPresentationController::animator(bool presenting)
{
    return std::make_unique<SlideInPresentationAnimator>(presenting);
}

void CustomPresentationController::dimmingViewTapped()
{
    // A tap that arrives once the screen is no longer presented does nothing.
    if (presented_ && navigator_.isPresented(presented_))
        navigator_.dismiss(presented_);
}

void CustomPresentationController::dimmingViewLongTapped(HoldPhase phase)
{
    if (heldOutside)
        heldOutside(phase);
}

} // namespace kiplo
