/*
 * Turns capture enums into fixed names and pixel sizes, reads the capture clock, and builds the
 * sample buffers that outputs deliver. The lookups are pure switches that return static strings or
 * plain values, so they hold no shared state. The two sample factories fill a default buffer
 * through its private fields, and each sets only its own payload, leaving the other one empty.
 */
#include "media/capture/CaptureTypes.h"

#include <chrono>

namespace kiplo::media {

const char* deviceTypeName(DeviceType t)
{
    switch (t) {
    case DeviceType::wideAngle: return "builtInWideAngleCamera";
    case DeviceType::telephoto: return "builtInTelephotoCamera";
    case DeviceType::ultraWide: return "builtInUltraWideCamera";
    case DeviceType::dual: return "builtInDualCamera";
    case DeviceType::dualWide: return "builtInDualWideCamera";
    case DeviceType::triple: return "builtInTripleCamera";
    case DeviceType::trueDepth: return "builtInTrueDepthCamera";
    case DeviceType::microphone: return "builtInMicrophone";
    case DeviceType::external: return "external";
    }
    // Reached only by a value outside the enum, such as a cast integer, since every enumerator
    // returns above.
    return "unknown";
}

const char* presetName(SessionPreset p)
{
    switch (p) {
    case SessionPreset::photo: return "photo";
    case SessionPreset::high: return "high";
    case SessionPreset::medium: return "medium";
    case SessionPreset::low: return "low";
    case SessionPreset::cif352x288: return "352x288";
    case SessionPreset::vga640x480: return "640x480";
    case SessionPreset::hd1280x720: return "1280x720";
    case SessionPreset::hd1920x1080: return "1920x1080";
    case SessionPreset::hd4K3840x2160: return "3840x2160";
    case SessionPreset::inputPriority: return "inputPriority";
    }
    return "unknown";
}

Dimensions presetDimensions(SessionPreset p)
{
    switch (p) {
    case SessionPreset::cif352x288: return {352, 288};
    case SessionPreset::vga640x480: return {640, 480};
    case SessionPreset::hd1280x720: return {1280, 720};
    case SessionPreset::hd1920x1080: return {1920, 1080};
    case SessionPreset::hd4K3840x2160: return {3840, 2160};
    // Zero width and height make isEmpty() true, which tells these presets apart from a real size.
    default: return {};
    }
}

MediaTime captureClockNow()
{
    using namespace std::chrono;
    // The steady clock is unaffected by wall-clock changes, but its epoch is arbitrary, so only
    // differences carry meaning. 1.5 s after the epoch gives 1500000000 over 1000000000.
    return {duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count(), 1000000000};
}

SampleBuffer SampleBuffer::video(gpu::PixelBuffer image, MediaTime pts, MediaTime duration, double frameScale)
{
    SampleBuffer s;
    s.frameScale_ = frameScale;
    s.type_ = MediaType::video;
    s.image_ = std::move(image);
    s.pts_ = pts;
    s.duration_ = duration;
    return s;
}

SampleBuffer SampleBuffer::audio(std::shared_ptr<const AudioBuffer> samples, MediaTime duration)
{
    SampleBuffer s;
    s.type_ = MediaType::audio;
    // Must read the time before the move below empties the pointer. Null samples give an invalid
    // time and a buffer whose isValid() is false.
    s.pts_ = samples ? samples->time : MediaTime::invalid();
    s.audio_ = std::move(samples);
    s.duration_ = duration;
    return s;
}

} // namespace kiplo::media
