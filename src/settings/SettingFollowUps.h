#pragma once
// What a changed setting asks of the camera screen and of location use, shared by every settings
// page: each reaches the camera screen through the camera host (nothing without a screen) and a
// delayed step reaches the screen of its own moment. Main thread.

namespace kiplo::settings {

// The delay of the camera reset after a photo-format or focus change, in seconds.
inline constexpr double kCameraResetDelay = 0.5;

// Resets the camera kCameraResetDelay from now.
void resetCameraSoon();
// The stored screen ratio given to the screen, its preview area and its grid laid out again.
void followScreenSize();
// The preview area laid out again and the grid redrawn from the grid setting.
void followGrid();
// The screen's focus flag set now, the camera reset kCameraResetDelay later.
void followAutoFocus(bool on);
// The settings screen closing: with a session wrapper on the camera screen, a location fix asked
// for (only while location tagging is on) and the camera reset when its session has stopped; the
// volume keys release the shutter again kUnblockDelay later.
inline constexpr double kUnblockDelay = 1.0;
void followSettingsClosed();
// On: location updates asked for (permission first where needed). Off: updates stopped and the
// last fix forgotten, so no later capture is tagged.
void followLocationTagging(bool on);

} // namespace kiplo::settings
