#pragma once
// The camcorder's camera: its own capture session on the back wide camera (or a camera it is
// given) with a BGRA video output and an audio output, the capture format chosen last (kept in
// the settings and restored at set-up), the format applied with its session preset and frame
// rate, the resolution in force announced as "resolutionChanged", every sample buffer handed to
// the callback of its kind, and zoom, focus and the rectangle the portrait video fills.
//
// setupCamera, applyFormat, setCurrentDeviceFormat, zoom and focus run on the caller's thread
// (the main thread); the session starts on the user-initiated global queue; video buffers come
// on "VideoDataOutputQueue" and audio buffers on "AudioDataOutputQueue".

#include "media/capture/CaptureDevice.h"
#include "platform/AppStorage.h"
#include "platform/Dispatch.h"
#include "platform/Expected.h"
#include "platform/Published.h"

#include <QSizeF>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo {

namespace media {
class AudioDataOutput;
class CaptureConnection;
class CaptureDeviceInput;
class CaptureOutput;
class CaptureSession;
class VideoDataOutput;
} // namespace media

enum class CameraError { deviceNotFound, inputError, configurationError, deviceNotAvailable, invalidSession, invalidDeviceInput };
// The cases carry no text of their own: the generic description with the case's number.
std::string describe(CameraError error);

// A device format with the size and rate it was chosen for.
struct FormatInfo {
    QUuid id = QUuid::createUuid(); // a new one for every record
    media::CaptureDeviceFormat format;
    QSizeF resolution; // width and height in pixels
    int fps = 0;
    // All four fields equal (formats by the device's identity of them).
    friend bool operator==(const FormatInfo&, const FormatInfo&) = default;
};
// "FormatInfo(id: …, format: <1920x1080, {1.0-60.0 fps}>, resolution: (1920.0, 1080.0), fps: 30)".
std::string describe(const FormatInfo& info);

// The session preset for a resolution: 320 x 240 takes the 352 x 288 preset (there is no
// 320 x 240 one); 640 x 480, 1280 x 720, 1920 x 1080 and 3840 x 2160 their own; others none.
std::optional<media::SessionPreset> sessionPresetForResolution(QSizeF resolution);
// "VGA", "HD", "FHD", "4K", or the width, "x" and the height ("1440x1080").
std::string resolutionLabel(const media::CaptureDeviceFormat& format);

class CameraManager {
public:
    using SampleHandler = std::function<void(const media::SampleBuffer&)>;

    static constexpr const char* kWidthKey = "selectedFormat_width";
    static constexpr const char* kHeightKey = "selectedFormat_height";
    static constexpr const char* kFpsKey = "selectedFormat_fps";
    static constexpr const char* kStabilizationKey = "stabilizationMode";

    static CameraManager& shared();
    CameraManager();
    virtual ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // The stabilisation's raw value; a value that names no mode reads as off (0).
    AppStorage<std::int64_t> stabilizationModeSetting;
    media::VideoStabilizationMode stabilizationMode() const;

    std::shared_ptr<media::CaptureSession> session;
    // The video input in force (none after a camera whose input could not be made).
    std::shared_ptr<media::CaptureDeviceInput> videoDeviceInput;
    Published<std::shared_ptr<media::VideoDataOutput>> videoOutput;
    const std::shared_ptr<media::AudioDataOutput> audioOutput;
    Published<std::shared_ptr<media::CaptureDevice>> currentDevice;
    // The preset set by the last applied format.
    Published<media::SessionPreset> currentResolution{media::SessionPreset::hd1920x1080};

    // Receive every video / audio sample buffer, on the buffer's queue; none drops them.
    void setVideoDataHandler(SampleHandler handler);
    void setAudioDataHandler(SampleHandler handler);
    // The format applied last; only applyFormat changes it.
    std::optional<FormatInfo> selectedFormt() const;

    // Rebuilds the session's inputs and outputs on `device` (none: the back wide camera; without
    // one "해당 유형의 카메라 장치가 없습니다" and nothing more), restores the saved format and
    // starts the session. Every configuration it begins is committed once.
    virtual void setupCamera(std::shared_ptr<media::CaptureDevice> device);
    // Starts the session on the user-initiated global queue (while the manager exists), then at
    // once logs "startSession" and announces the resolution.
    virtual void startSession();
    // Applies the format, its preset and its frame rate; saves it when `keepUnsaved` is present
    // and false; then announces it. Without a session nothing happens. Fails with
    // deviceNotFound (no video input) or configurationError (a format of another camera, a
    // size without a preset, a preset the session refuses, a rate outside the format's ranges,
    // a camera that cannot be locked), after a log line; a configuration begun is committed.
    virtual Expected<void, CameraError> applyFormat(const FormatInfo& info, std::optional<bool> keepUnsaved = std::nullopt);
    // Applies selectedFormt() to the current camera without touching the session preset, saves
    // and announces it. Fails only when the camera cannot be locked (logged).
    virtual Expected<void, media::CaptureError> setCurrentDeviceFormat();
    // The saved format on the current camera (none without one): nothing saved means 1920 x 1080
    // at 30; a saved triple no format matches means the active format at its first range's
    // maximum rate.
    virtual std::optional<FormatInfo> loadSavedFormat();
    // "resolutionChanged" on the main queue: object true, user info "resolution" and "fps" of
    // selectedFormt() (left out when there is none).
    virtual void notiResolution();

    // The first of the device's formats of exactly that size with a frame-rate range whose
    // bounds, truncated to integers, enclose `fps`.
    std::optional<media::CaptureDeviceFormat> findFormat(const media::CaptureDevice& device, int width, int height,
                                                         int fps) const;
    // Width and height as doubles, fps as an integer.
    void saveSelectedFormat(int fps, double width, double height);
    // The rectangle the portrait video fills, centred in `rect`; `rect` itself without a camera.
    media::RectF videoRect(const media::RectF& rect) const;
    // Clamped to the camera's available range; a factor that is not finite changes nothing.
    void setZoom(double factor);
    // Continuous auto-focus at `point` (0…1 on both axes; anything else changes nothing).
    void focus(media::PointF point);

    // The sample-buffer delegate of both outputs: audio buffers to the audio callback, any
    // other buffer to the video callback.
    void captureOutput(media::CaptureOutput& output, const media::SampleBuffer& buffer);

    struct Handlers;

private:
    std::shared_ptr<Handlers> handlers_;
    mutable std::mutex selectedMutex_;
    std::optional<FormatInfo> selected_;
    // The delivery queues, made when an output is first added; they live as long as the outputs
    // that deliver on them.
    std::shared_ptr<DispatchQueue> videoQueue_, audioQueue_;
};

} // namespace kiplo
