#pragma once
// The popup column's presentation: the presented screen is a column 220 wide at the host's right
// edge, over a dimming view filling the host (clear, fading in and out alongside the slide) that
// catches touches outside the column: a tap dismisses the screen, a press held 0.1 s is told as
// held (began) and let go (ended). SlideInPresentationAnimator slides the column in from the
// right edge and out to it in 0.3 s; the settings pages slide in through it too.

#include "platform/ui/Navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kiplo {

class ClockValue;

class SlideInPresentationAnimator : public PresentationAnimator {
public:
    static constexpr double kDuration = 0.3;

    explicit SlideInPresentationAnimator(bool isPresentation);
    ~SlideInPresentationAnimator() override;

    const bool isPresentation;

    double transitionDuration() const override { return kDuration; }
    // Presenting: from x = the container's width to the final frame; dismissing: from the final
    // frame out to x = the container's width. The transition completes at the end.
    void animateTransition(const std::shared_ptr<PresentationTransition>& transition) override;

private:
    std::unique_ptr<ClockValue> progress_;
};

class CustomPresentationController : public CustomPresentation {
public:
    static constexpr int kColumnWidth = 220;
    static constexpr double kHoldDuration = 0.1;
    enum class HoldPhase { began, ended };

    // `navigator` presents the screen and dismisses it on a tap outside.
    explicit CustomPresentationController(Navigator& navigator);
    ~CustomPresentationController() override;

    // What a press held outside the column does; what runs when the dismissal begins (the
    // presenting screen laying itself out again). Either may be left empty.
    std::function<void(HoldPhase)> heldOutside;
    std::function<void()> dismissalWillBegin;

    // The dimming view, made on first use.
    QWidget* dimmingView();
    bool hasDimmingView() const { return dimming_ != nullptr; }

    QRect frameOfPresentedView(const QWidget& container) const override;
    void presentationTransitionWillBegin(PresentationTransition& transition) override;
    void dismissalTransitionWillBegin(PresentationTransition& transition) override;
    void dismissalTransitionDidEnd(bool completed) override;
    std::unique_ptr<PresentationAnimator> animator(bool presenting) override;

    void dimmingViewTapped();
    void dimmingViewLongTapped(HoldPhase phase);

private:
    Navigator& navigator_;
    QPointer<QWidget> dimming_;
    QPointer<QWidget> presented_;
};

} // namespace kiplo
