#include "core/location/LocationTagging.h"

#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "platform/KeyObserver.h"

namespace kiplo {

LocationTagging::LocationTagging()
    : observation_(observeKey(lifetime_, camera_settings::kLocationKey, [] { follow(camera_settings::locationTagging()); }))
{
}

void LocationTagging::follow(bool on)
{
    LocationUpdateManager& manager = LocationUpdateManager::shared();
    if (on) {
        // An undecided permission is asked for first; the updates start once it is granted.
        manager.getLocationActiveOnceDecided();
        return;
    }
    manager.stopLocationUse();
}

} // namespace kiplo
