/*
 * Turns a changed setting into calls on the camera screen and the location manager, some made at
 * once and some queued on the main queue.
 */
#include "settings/SettingFollowUps.h"

#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "platform/MainQueue.h"
#include "settings/SettingsCameraHost.h"

namespace kiplo::settings {

void resetCameraSoon()
{
    MainQueue::asyncAfter(kCameraResetDelay, [] { camera_host::needCameraReset(); });
}

void followScreenSize()
{
    // The ratio has to be set first: followGrid() then lays out the preview area and the grid for
    // the ratio the screen holds.
    camera_host::setScreenSize(int(camera_settings::screenSize()));
    followGrid();
}

void followGrid()
{
    camera_host::refreshScreenRatio();
    camera_host::updateGrid();
}

void followAutoFocus(bool on)
{
    camera_host::setAutoFocus(on);
    resetCameraSoon();
}

void followSettingsClosed()
{
    if (camera_host::hasSessionWrapper()) {
        // With location tagging off the camera asks for no position at all.
        if (camera_settings::locationTagging())
            PhotoMetadataManager::shared().requestSingleLocationUpdate();
        camera_host::resetCameraWhenStopped();
    }
    MainQueue::asyncAfter(kUnblockDelay, [] { camera_host::unblockVolumeShutter(); });
}

void followLocationTagging(bool on)
{
    LocationUpdateManager& manager = LocationUpdateManager::shared();
    if (on) {
        manager.getLocationActive();
        return;
    }
    // Stopping comes before the reset, so the stored fix is cleared once updates have been told to
    // end.
    manager.locationManager.stopUpdatingLocation();
    manager.location.reset();
}

} // namespace kiplo::settings
