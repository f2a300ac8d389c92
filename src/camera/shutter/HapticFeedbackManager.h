#pragma once
// Three prepared impact generators (light, medium, heavy) of the camera screen, and the double
// impact it plays when the camera mode changes.

#include "platform/MainThreadHop.h"
#include "ui/controls/FeedbackGenerators.h"

#include <memory>

namespace kiplo {

class HapticFeedbackManager {
public:
    static HapticFeedbackManager& shared();

    HapticFeedbackManager();
    HapticFeedbackManager(const HapticFeedbackManager&) = delete;
    HapticFeedbackManager& operator=(const HapticFeedbackManager&) = delete;

    ImpactFeedbackGenerator lightImpactGenerator{ImpactStyle::light};
    ImpactFeedbackGenerator mediumImpactGenerator{ImpactStyle::medium};
    ImpactFeedbackGenerator heavyImpactGenerator{ImpactStyle::heavy};

    // An impact now and another `delay` seconds later on the main queue, on the light generator
    // for the light style, the medium one for medium, and the heavy one for every other style.
    void doubleImpact(ImpactStyle style, double delay);

private:
    // Lets a second impact still waiting know that the manager is gone.
    Lifetime lifetime_;
};

} // namespace kiplo
