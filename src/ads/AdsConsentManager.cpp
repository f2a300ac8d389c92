/*
 * Gives access to the one shared consent state through a holder that is built on the first call of
 * either function.
 */
#include "ads/AdsConsentManager.h"

#include "platform/SharedInstance.h"

namespace kiplo {

namespace {
SharedInstance<AdsConsentManager>& slot()
{
    static SharedInstance<AdsConsentManager> s;
    return s;
}
} // namespace

AdsConsentManager& AdsConsentManager::shared() { return slot().get(); }
bool AdsConsentManager::sharedExists() { return slot().exists(); }

} // namespace kiplo
