#pragma once
// A capture session: device inputs feeding outputs (video/audio data, photo, depth, metadata).
//
// Configure between beginConfiguration() and commitConfiguration() (a ConfigurationScope pairs
// them on every path), or with single calls; startRunning() and stopRunning() block until the
// devices have started or stopped, so callers run them on a background queue. Outputs deliver
// on the queues their delegates were given.

#include "media/capture/CaptureDevice.h"
#include "platform/Cancellable.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kiplo::media {

class CaptureSession;
class CaptureOutput;
class OutputSynchronizer;

namespace detail {
struct FrameBundle;
struct SessionCore;
} // namespace detail

class CaptureDeviceInput {
public:
    // An input for the device; nothing (and `error` set) when the device is not available.
    static std::shared_ptr<CaptureDeviceInput> create(std::shared_ptr<CaptureDevice> device, CaptureError* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    friend struct detail::SessionCore;
    friend class CaptureSession;
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> d) : device_(std::move(d)) {}
    std::shared_ptr<CaptureDevice> device_;
    std::weak_ptr<detail::SessionCore> session_;
};

// The link of an output to the input of its media type, with orientation and mirroring of
// the delivered images.
class CaptureConnection {
public:
    explicit CaptureConnection(MediaType type) : type_(type) {}
    MediaType mediaType() const { return type_; }

    bool isEnabled() const;
    void setEnabled(bool enabled);
    // True while the session has an input for this connection.
    bool isActive() const;

    bool isVideoOrientationSupported() const { return type_ == MediaType::video || type_ == MediaType::depthData; }
    VideoOrientation videoOrientation() const;
    void setVideoOrientation(VideoOrientation o);
    bool isVideoMirroringSupported() const { return isVideoOrientationSupported(); }
    bool isVideoMirrored() const;
    void setVideoMirrored(bool mirrored);
    VideoStabilizationMode preferredVideoStabilizationMode() const;
    void setPreferredVideoStabilizationMode(VideoStabilizationMode m);
    // What the device's active format allows of the preferred mode.
    VideoStabilizationMode activeVideoStabilizationMode() const;

    // The image turned and mirrored as this connection asks (the same buffer when nothing to do).
    gpu::PixelBuffer apply(const gpu::PixelBuffer& sensorImage) const;
    // EXIF orientation (1…8) of a sensor image delivered through this connection.
    uint32_t exifOrientation() const;

private:
    friend struct detail::SessionCore;
    mutable std::mutex mutex_;
    MediaType type_;
    bool enabled_ = true;
    bool active_ = false;
    VideoOrientation orientation_ = VideoOrientation::landscapeRight;
    bool mirrored_ = false;
    VideoStabilizationMode preferredStabilization_ = VideoStabilizationMode::off;
    std::weak_ptr<CaptureDevice> device_;
};

// Base of all outputs.
class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput();
    // The connection of a media type, when the output is in a session that has an input for it.
    std::shared_ptr<CaptureConnection> connection(MediaType type) const;

protected:
    CaptureOutput() = default;
    friend struct detail::SessionCore;
    friend class OutputSynchronizer;
    friend class CaptureSession;

    virtual MediaType mediaType() const = 0;
    virtual void consumeFrame(const detail::FrameBundle&) {}
    virtual void consumeAudio(const std::shared_ptr<const AudioBuffer>&) {}

    std::shared_ptr<detail::SessionCore> session() const;
    std::shared_ptr<OutputSynchronizer> synchronizer() const;
    std::shared_ptr<CaptureDevice> videoDevice() const;
    // The output's connection when it is active and enabled.
    std::shared_ptr<CaptureConnection> activeConnection() const;

    mutable std::mutex outputMutex_;
    std::weak_ptr<detail::SessionCore> session_;
    std::shared_ptr<CaptureConnection> connection_;
    std::weak_ptr<OutputSynchronizer> synchronizer_;
};

class CaptureSession {
public:
    CaptureSession();
    // Stops the session.
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    bool canSetSessionPreset(SessionPreset preset) const;
    // inputPriority once a format has been chosen on the camera (CaptureDevice::setActiveFormat)
    // after the preset was set: the chosen format then stays, through commits and new cameras.
    SessionPreset sessionPreset() const;
    // Ignored (with a log line) when canSetSessionPreset is false.
    void setSessionPreset(SessionPreset preset);

    void beginConfiguration();
    void commitConfiguration();
    // True between a begin and its commit.
    bool isConfiguring() const;

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    bool addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    bool addOutput(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);
    std::vector<std::shared_ptr<CaptureOutput>> outputs() const;

    // Blocking. A device that cannot start is reported through onRuntimeError and leaves the
    // session not running.
    void startRunning();
    void stopRunning();
    bool isRunning() const;

    bool automaticallyConfiguresApplicationAudioSession() const;
    void setAutomaticallyConfiguresApplicationAudioSession(bool value);

    std::optional<CaptureError> lastRuntimeError() const;
    // Called (on the thread that hit the error) when the session fails to run.
    Cancellable onRuntimeError(std::function<void(const CaptureError&)> fn);

private:
    std::shared_ptr<detail::SessionCore> core_;
};

// One configuration of a session, begun on construction and committed exactly once: by
// commit(), or when the scope ends (early returns and failures included).
class ConfigurationScope {
public:
    explicit ConfigurationScope(CaptureSession& session) : session_(&session) { session.beginConfiguration(); }
    ~ConfigurationScope() { commit(); }
    ConfigurationScope(const ConfigurationScope&) = delete;
    ConfigurationScope& operator=(const ConfigurationScope&) = delete;

    // Commits now; the end of the scope then does nothing.
    void commit()
    {
        if (auto* session = std::exchange(session_, nullptr))
            session->commitConfiguration();
    }

private:
    CaptureSession* session_;
};

} // namespace kiplo::media
