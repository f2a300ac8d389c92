/*
 * Moves the mask between 0 and 1 on a repeating timer until the sweep is stopped or the slider
 * takes over. Every change of the mask goes through setMask(), which pairs the new value with the
 * way to draw it.
 */
#include "ai/screens/widgets/BeforeAfterViewModel.h"

#include "platform/MainQueue.h"

namespace kiplo {

std::shared_ptr<BeforeAfterViewModel> BeforeAfterViewModel::make(std::optional<gpu::PlatformImage> beforeImage,
                                                                 std::optional<gpu::PlatformImage> afterImage)
{
    // The constructor is private, which make_shared could not reach; shared ownership is what
    // makes weak_from_this() work below.
    std::shared_ptr<BeforeAfterViewModel> model(new BeforeAfterViewModel());
    model->beforeImage = std::move(beforeImage);
    model->afterImage = std::move(afterImage);
    return model;
}

BeforeAfterViewModel::~BeforeAfterViewModel()
{
    if (animationTimer)
        animationTimer->invalidate();
}

// The animation is set before the value, since subscribers look at it while the assignment
// notifies them.
void BeforeAfterViewModel::setMask(double value, std::optional<AnimationCurve> animation)
{
    maskAnimation_ = std::move(animation);
    maskPosition = value;
    maskAnimation_.reset();
}

void BeforeAfterViewModel::toggleMask()
{
    setMask(maskPosition.value() == 0 ? 1 : 0, AnimationCurve::easeInOut(kSweepSeconds));
}

void BeforeAfterViewModel::startAutoPlay()
{
    if (animationTimer || !beforeImage.value() || !afterImage.value())
        return;
    isAutoPlaying = true;
    shouldShowDivider = true;
    toggleMask();
    // The model owns the timer, so a strong capture would keep both alive.
    animationTimer = Timer::scheduled(kSweepInterval, true, [weak = weak_from_this()](Timer&) {
        if (auto model = weak.lock())
            model->toggleMask();
    });
}

void BeforeAfterViewModel::stopAutoPlay()
{
    isAutoPlaying = false;
    shouldShowDivider = false;
    if (animationTimer)
        animationTimer->invalidate();
    animationTimer.reset();
    setMask(0, std::nullopt);
}

void BeforeAfterViewModel::setMaskFromSlider(double value)
{
    stopAutoPlay();
    // Must follow stopAutoPlay(), whose reset to 0 would otherwise overwrite `value`.
    setMask(value, std::nullopt);
}

} // namespace kiplo
