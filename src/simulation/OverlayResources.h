#pragma once
// Bundle names of the 8 mm overlay, shared by the simulator code and the resource generator.

namespace kiplo::resources {

// Looked up as "8mmOverlay" with the extension "mp4".
inline constexpr const char* kOverlayVideoBaseName = "8mmOverlay";
inline constexpr const char* kOverlayVideoExtension = "mp4";
inline constexpr const char* kOverlayVideoFile = "8mmOverlay.mp4";
// One frame of the video, for the first render before the video delivers frames.
inline constexpr const char* kOverlayStillFile = "8mmOverlay.jpg";

// The overlay's format: landscape 16:9 at 30 frames per second.
inline constexpr int kOverlayWidth = 1280;
inline constexpr int kOverlayHeight = 720;
inline constexpr int kOverlayFrameRate = 30;
inline constexpr int kOverlayFrameCount = 90; // 3 s

} // namespace kiplo::resources
