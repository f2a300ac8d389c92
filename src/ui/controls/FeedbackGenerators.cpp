/*
 * Gives the program one manager, made with its generators already prepared on the first call of
 * shared().
 */
#include "ui/controls/FeedbackGenerators.h"

namespace kiplo {

Kiplo_HapticManager::Kiplo_HapticManager()
{
    lightImpactGenerator.prepare();
    mediumImpactGenerator.prepare();
    heavyImpactGenerator.prepare();
}

Kiplo_HapticManager& Kiplo_HapticManager::shared()
{
    static Kiplo_HapticManager manager;
    return manager;
}

} // namespace kiplo
