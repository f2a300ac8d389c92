/*
 * Plays impacts on generators that are prepared at construction and again after each impact, so
 * the next one finds its generator ready. The second half of a double impact is a delayed
 * main-queue task.
 */
#include "camera/shutter/HapticFeedbackManager.h"

#include "platform/SharedInstance.h"

namespace kiplo {

HapticFeedbackManager& HapticFeedbackManager::shared()
{
    static SharedInstance<HapticFeedbackManager> instance;
    return instance.get();
}

HapticFeedbackManager::HapticFeedbackManager()
{
    lightImpactGenerator.prepare();
    mediumImpactGenerator.prepare();
    heavyImpactGenerator.prepare();
}

void HapticFeedbackManager::doubleImpact(ImpactStyle style, double delay)
{
    ImpactFeedbackGenerator* generator = style == ImpactStyle::light    ? &lightImpactGenerator
                                         : style == ImpactStyle::medium ? &mediumImpactGenerator
                                                                        : &heavyImpactGenerator;
    generator->impactOccurred();
    generator->prepare();
    // The captured pointer leads into the manager itself, so the task is tied to lifetime_ and not
    // left free to outlive it.
    runOnMainAfter(lifetime_, delay, [generator] {
        generator->impactOccurred();
        generator->prepare();
    });
}

} // namespace kiplo
