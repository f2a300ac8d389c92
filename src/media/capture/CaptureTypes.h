#pragma once
// Value types of the capture layer: device kinds and positions, session presets, modes of
// exposure / focus / white balance / torch, sample buffers, errors and the delivery queues on
// which outputs call their delegates.

#include "gpu/PixelBuffer.h"
#include "media/video/MediaTime.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "media/video/VideoTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo::media {

enum class MediaType : uint8_t { video, audio, depthData, metadata, metadataObject };

enum class DeviceType : uint8_t {
    wideAngle,
    telephoto,
    ultraWide,
    dual,      // wide + telephoto, depth from disparity
    dualWide,  // wide + ultra-wide, depth from disparity
    triple,    // wide + telephoto + ultra-wide
    trueDepth, // front depth camera
    microphone,
    external,  // a camera of the computer (webcam) or a file played as a camera
};
const char* deviceTypeName(DeviceType t);

// Numbers as the platform stores them: 0 unspecified, 1 back, 2 front.
enum class DevicePosition : int { unspecified = 0, back = 1, front = 2 };

enum class SessionPreset : uint8_t {
    photo,
    high,
    medium,
    low,
    cif352x288,
    vga640x480,
    hd1280x720,
    hd1920x1080,
    hd4K3840x2160,
    inputPriority,
};
const char* presetName(SessionPreset p);

struct Dimensions {
    int width = 0;
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

// Fixed frame size of a preset; empty for photo/high/medium/low/inputPriority, which pick a
// format by other rules.
Dimensions presetDimensions(SessionPreset p);

struct PointF {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Numbers as the platform stores them.
enum class ExposureMode : int { locked = 0, autoExpose = 1, continuousAutoExposure = 2, custom = 3 };
enum class FocusMode : int { locked = 0, autoFocus = 1, continuousAutoFocus = 2 };
enum class WhiteBalanceMode : int { locked = 0, autoWhiteBalance = 1, continuousAutoWhiteBalance = 2 };
enum class TorchMode : int { off = 0, on = 1, automatic = 2 };
enum class FlashMode : int { off = 0, on = 1, automatic = 2 };
enum class VideoStabilizationMode : int { off = 0, standard = 1, cinematic = 2, cinematicExtended = 3, automatic = -1 };
// 1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape left.
enum class VideoOrientation : int { portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };
enum class QualityPrioritization : int { speed = 1, balanced = 2, quality = 3 };

struct WhiteBalanceGains {
    float redGain = 1, greenGain = 1, blueGain = 1;
    friend bool operator==(const WhiteBalanceGains&, const WhiteBalanceGains&) = default;
};

struct TemperatureAndTint {
    float temperature = 0; // kelvin
    float tint = 0;        // green (negative) to magenta (positive), about -150…150
};

// Four-character pixel format codes as the platform numbers them.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
namespace pixelformat {
constexpr uint32_t BGRA32 = fourCC('B', 'G', 'R', 'A');        // 0x42475241
constexpr uint32_t YUV420f = fourCC('4', '2', '0', 'f');
constexpr uint32_t bayerRGGB14 = fourCC('r', 'g', 'g', '4');
constexpr uint32_t bayerGRBG14 = fourCC('g', 'r', 'b', '4');
constexpr uint32_t appleProRAW = fourCC('l', '6', '4', 'r');   // linear 64-bit RGBA, "ProRAW"
constexpr uint32_t depthFloat32 = fourCC('f', 'd', 'e', 'p');
constexpr uint32_t disparityFloat32 = fourCC('f', 'd', 'i', 's');
} // namespace pixelformat

enum class VideoCodecType : uint8_t { jpeg, hevc };

// The capture host clock: monotonic nanoseconds. Frames and audio buffers of one session carry
// times of this clock, so they can be matched.
MediaTime captureClockNow();

// A failure of the capture layer. Reported through results; nothing throws.
struct CaptureError {
    enum class Code {
        noDeviceFound,
        deviceNotAvailable, // disconnected, or the file played as a camera is missing/unreadable
        deviceInUse,
        cannotAddInput,
        cannotAddOutput,
        configurationLockFailed,
        sessionNotRunning,
        noActiveConnection,
        unsupportedSettings,
        encodingFailed,
        unknown,
    };
    Code code = Code::unknown;
    std::string message;

    std::string description() const { return message; }
    static CaptureError make(Code c, std::string msg) { return {c, std::move(msg)}; }
};

// Where an output calls its delegate: anything that runs a function later, in order.
using DeliveryQueue = std::function<void(std::function<void()>)>;
// Deliver on a serial DispatchQueue (the queue must outlive the output's use).
inline DeliveryQueue deliverOn(DispatchQueue& queue)
{
    return [&queue](std::function<void()> fn) { queue.async(std::move(fn)); };
}
// Deliver on the main (GUI) thread.
inline DeliveryQueue deliverOnMainQueue()
{
    return [](std::function<void()> fn) { MainQueue::async(std::move(fn)); };
}

// Interleaved float PCM of an audio data output: 48 kHz, two channels.
using AudioBuffer = AudioSamples;

// One delivery of a video or audio data output: an image (BGRA8) or PCM samples, with its
// presentation time on the capture clock and its duration.
class SampleBuffer {
public:
    SampleBuffer() = default;
    // `frameScale`: the picture's size over the camera format's, below 1 for a frame a camera
    // drew reduced because its outputs needed no more (see SampleBufferDelegate::neededFrameSize).
    static SampleBuffer video(gpu::PixelBuffer image, MediaTime pts, MediaTime duration, double frameScale = 1);
    static SampleBuffer audio(std::shared_ptr<const AudioBuffer> samples, MediaTime duration);

    MediaType mediaType() const { return type_; }
    bool hasImage() const { return !image_.isNull(); }
    const gpu::PixelBuffer& imageBuffer() const { return image_; }
    const AudioBuffer* audioBuffer() const { return audio_.get(); }
    std::shared_ptr<const AudioBuffer> sharedAudioBuffer() const { return audio_; }
    MediaTime presentationTime() const { return pts_; }
    MediaTime duration() const { return duration_; }
    double frameScale() const { return frameScale_; }
    bool isValid() const { return hasImage() || audio_ != nullptr; }

private:
    MediaType type_ = MediaType::video;
    gpu::PixelBuffer image_;
    std::shared_ptr<const AudioBuffer> audio_;
    MediaTime pts_;
    MediaTime duration_;
    double frameScale_ = 1;
};

} // namespace kiplo::media
