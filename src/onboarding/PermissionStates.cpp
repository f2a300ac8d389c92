/*
 * Takes a snapshot of the camera, microphone and photo library permissions and reduces it to two
 * answers, all granted or any denied.
 */
#include "onboarding/PermissionStates.h"

#include "platform/Permissions.h"

namespace kiplo {

bool PermissionStates::cameraGranted(int status) { return status == PermissionStatus::authorized; }
bool PermissionStates::microphoneGranted(int status) { return status == PermissionStatus::authorized; }
bool PermissionStates::photoGranted(int status)
{
    // Limited access counts as granted for photos only.
    return status == PermissionStatus::authorized || status == PermissionStatus::limited;
}

bool PermissionStates::allGranted() const
{
    return cameraGranted(camera) && microphoneGranted(microphone) && photoGranted(photo);
}

// Not the opposite of allGranted(): with the camera limited and the others authorized, both return
// false.
bool PermissionStates::anyDenied() const
{
    return camera == PermissionStatus::denied || microphone == PermissionStatus::denied
        || photo == PermissionStatus::denied;
}

// The copy doesn't follow later changes; call again for fresh statuses.
PermissionStates PermissionStates::read()
{
    auto& p = Permissions::shared();
    PermissionStates s;
    s.camera = p.status(PermissionKind::camera);
    s.microphone = p.status(PermissionKind::microphone);
    s.photo = p.status(PermissionKind::photoLibrary);
    return s;
}

} // namespace kiplo
