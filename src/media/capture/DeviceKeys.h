#pragma once
// The observable properties of a capture device, named once: observers and the device use these
// constants, so a misspelt key is a compile error instead of an observer that never hears.

namespace kiplo::media {

enum class DeviceKey {
    exposureTargetOffset,
    deviceWhiteBalanceGains,
    ISO,
    exposureDuration,
    exposureTargetBias,
    exposureMode,
    whiteBalanceMode,
    lensPosition,
    focusMode,
    videoZoomFactor,
    torchMode,
    activeFormat,
};

// The key's name as the platform spells it ("exposureTargetOffset"), for logs.
constexpr const char* keyPath(DeviceKey key)
{
    switch (key) {
    case DeviceKey::exposureTargetOffset: return "exposureTargetOffset";
    case DeviceKey::deviceWhiteBalanceGains: return "deviceWhiteBalanceGains";
    case DeviceKey::ISO: return "ISO";
    case DeviceKey::exposureDuration: return "exposureDuration";
    case DeviceKey::exposureTargetBias: return "exposureTargetBias";
    case DeviceKey::exposureMode: return "exposureMode";
    case DeviceKey::whiteBalanceMode: return "whiteBalanceMode";
    case DeviceKey::lensPosition: return "lensPosition";
    case DeviceKey::focusMode: return "focusMode";
    case DeviceKey::videoZoomFactor: return "videoZoomFactor";
    case DeviceKey::torchMode: return "torchMode";
    case DeviceKey::activeFormat: return "activeFormat";
    }
    return "";
}

} // namespace kiplo::media
