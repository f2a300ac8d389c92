#pragma once
// The records a capture travels with.
//
// CaptureChoices: what the user had chosen at the press (film, lens, film simulator, print,
// camera position and screen ratio, the selfie-flip and location switches), frozen at once so
// that changes made while the photo is on its way do not reach it.
//
// CaptureSettings: the capture's record: the choices, the location (kept only when location
// tagging was on at the press), four exposure facts and the time. Every step after the press
// (effect chain, metadata, gallery, photo library) takes its choices from here, never from the
// live models. It has a JSON form that reads back equal.
//
// CaptureTask: one queued capture: its two images, its record and when it was queued.

#include "capture/StillCaptureScreen.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "media/video/MediaTime.h"
#include "platform/LocationProvider.h"

#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>

namespace kiplo::media {
class CaptureDevice;
struct PhotoMetadata;
} // namespace kiplo::media

namespace kiplo::capture {

struct CaptureChoices {
    std::string filmFilterName = "Nature.png";
    float filmOpacity = 0;
    std::int64_t lensEffectIndex = 0;
    float lensIntensity = 0;
    double filmGrainStrength = 0;
    double filmBeauty = 0;
    double filmBurn = 0;
    std::int64_t printEffectIndex = 0;
    std::string cameraPosition = "back"; // "front" or "back"
    std::int64_t screenSize = 0;
    bool selfieFlip = false;      // "key_selfieFlip"
    bool locationTagging = false; // "key_location"

    // The live choices: the shared filter settings, lens, film and print models, the camera
    // screen's position and ratio ("back" and 0 without one) and the two switches. Main thread.
    static CaptureChoices current(const std::optional<CameraScreenState>& screen);
};

// The exposure facts of a photo; each is absent when unknown or not a finite number.
struct ExposureFacts {
    std::optional<float> iso;
    std::optional<media::MediaTime> exposureDuration;
    std::optional<float> lensAperture;
    std::optional<float> exposureTargetBias;
    // The capture layer's name of the camera that took the photo.
    std::optional<std::string> cameraName;

    static ExposureFacts fromDevice(const media::CaptureDevice& device);
    // The delivered photo's own facts.
    static ExposureFacts fromPhoto(const media::PhotoMetadata& metadata);
    // The facts of the camera screen's device now; none without a screen or a device.
    static std::optional<ExposureFacts> current(const std::optional<CameraScreenState>& screen);
};

} // namespace kiplo::capture

namespace kiplo {

class CaptureSettings {
public:
    std::string filmFilterName;
    float filmOpacity = 0;
    float filmRadius = 0; // always 0 on the capture road
    float filmBloom = 0;  // always 0 on the capture road
    std::int64_t lensEffectIndex = 0;
    float lensIntensity = 0;
    double filmGrainStrength = 0;
    double filmBeauty = 0;
    double filmBurn = 0;
    std::int64_t printEffectIndex = 0;
    std::string cameraPosition = "back";
    std::int64_t screenSize = 0;
    std::optional<Location> location;
    std::optional<float> iso;
    std::optional<media::MediaTime> exposureDuration;
    std::optional<float> lensAperture;
    std::optional<float> exposureTargetBias;
    QDateTime timestamp;
    // Frozen at the press with the rest: the mirror of front-camera photos, and the name of
    // the camera that took the photo (the metadata's camera model).
    bool selfieFlip = false;
    std::optional<std::string> cameraName;

    // The one-call form: the live choices, the camera screen device's exposure facts, now.
    // Main thread.
    explicit CaptureSettings(std::optional<Location> location, const std::optional<capture::CameraScreenState>& screen = {});
    // The record of frozen choices: the location only when location tagging was on, the
    // given exposure facts (none: absent). Logs whether it carries a location.
    CaptureSettings(const capture::CaptureChoices& choices, std::optional<Location> location,
                    std::optional<capture::ExposureFacts> facts, QDateTime timestamp = QDateTime::currentDateTime());

    // Compact JSON text; fromJson gives none for text that is not such a record.
    std::string toJson() const;
    static std::optional<CaptureSettings> fromJson(const std::string& text);

    // Equal fields (numbers that are both NaN count as equal; times to the millisecond).
    friend bool operator==(const CaptureSettings& a, const CaptureSettings& b);

private:
    CaptureSettings() = default;
};

struct CaptureTask {
    QUuid id;
    // The photo as the camera path prepared it (turned upright); the effect chain starts here.
    gpu::Image processedImage;
    // The unprocessed photo; the gallery keeps it as the original.
    gpu::PlatformImage originalUIImage;
    CaptureSettings captureSettings;
    QDateTime timestamp;
};

} // namespace kiplo
