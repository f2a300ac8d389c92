#pragma once
// The camera screen's capture session: the session, the camera and microphone inputs, the photo
// output and the video and audio data outputs. The wrapper chooses the camera, falls back to
// 1920x1080 when the asked preset does not fit, and holds the camera at 24 frames per second;
// everything else (orientation, stabilisation, mirroring, locks) comes in through the two
// closures of its Configurator.
//
// Every operation but start() runs on the calling thread (the camera screen calls them on the
// main thread); start() starts the session on the user-initiated global queue.

#include "media/capture/CaptureTypes.h"
#include "platform/Expected.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kiplo::media {
class AudioDataOutput;
class CaptureConnection;
class CaptureDevice;
class CaptureDeviceInput;
class CaptureSession;
class DepthDataOutput;
class MetadataOutput;
class PhotoCaptureDelegate;
class PhotoOutput;
class SampleBufferDelegate;
class VideoDataOutput;
} // namespace kiplo::media

namespace kiplo {

class MidasCamera {
public:
    struct Configurator {
        // Applied to the video data output's connection whenever a camera or a video output is
        // set up.
        std::function<void(MidasCamera&, media::CaptureConnection&)> videoConnectionConfigurator;
        // Applied to a new camera while it is locked for configuration.
        std::function<void(MidasCamera&, media::CaptureDevice&)> videoDeviceConfigurator;

        // Both closures do nothing.
        static Configurator empty();
        // The construction's default: the connection in landscape right, mirrored exactly when
        // the current camera is at the front; the device closure does nothing.
        static Configurator defaultConfigurator();
    };

    enum class Error { noDeviceFound, cannotAddInput, cannotAddOutput };
    // Why configureDevice failed: the wrapper's error, or the capture layer's refusal of the
    // camera's input (with its message).
    using ConfigureError = std::variant<Error, media::CaptureError>;

    // A new session on `preset`, or on 1920x1080 (after a log line) when it cannot take it.
    MidasCamera(media::SessionPreset preset, media::DevicePosition position,
                Configurator configurator = Configurator::defaultConfigurator());
    MidasCamera() = delete;
    ~MidasCamera();
    MidasCamera(const MidasCamera&) = delete;
    MidasCamera& operator=(const MidasCamera&) = delete;

    const std::shared_ptr<media::CaptureSession> captureSession;
    // Made by the first configureDevice.
    std::shared_ptr<media::PhotoOutput> photoOutput;
    Configurator configurator;
    // The preset in force; configureDevice applies it again.
    media::SessionPreset savedPreset = media::SessionPreset::hd1920x1080;
    // The position asked for; the camera screen writes it after a successful device change.
    media::DevicePosition cameraPosition = media::DevicePosition::back;
    std::shared_ptr<media::CaptureDeviceInput> videoDeviceInput;
    std::shared_ptr<media::CaptureDeviceInput> audioDeviceInput;
    std::shared_ptr<media::VideoDataOutput> videoDataOutput;
    std::shared_ptr<media::AudioDataOutput> audioDataOutput;
    // Read by metadataConnection(); the camera screen keeps its own for depth mode.
    std::shared_ptr<media::MetadataOutput> metadataOutput;
    // Untyped slots: an OutputSynchronizer and a DepthDataOutput (shared pointers) when filled.
    std::any _outputSynchronizer;
    std::any _depthDataOutput;
    std::vector<std::shared_ptr<media::PhotoCaptureDelegate>> photoCaptureDelegateHandlers;

    bool isRunning() const;
    // Unless the session runs, starts it on the user-initiated global queue and returns at once.
    // A start still waiting there when stop() runs, or when the wrapper is gone, does nothing.
    void start();
    // When the session runs: stops it (waiting for a start under way) and removes every input,
    // in the session's order; outputs stay. Otherwise only a waiting start is called off.
    void stop();

    std::shared_ptr<media::CaptureDevice> videoDevice() const;
    std::shared_ptr<media::CaptureDevice> audioDevice() const;

    // Puts the first camera of `deviceTypes` (empty: wide, telephoto, ultra-wide) at `position`
    // in place of the current one, re-applying savedPreset and making the photo output on the
    // first call, then runs the device closure under the camera's lock (a refused lock is
    // logged, not returned). On failure the session keeps its camera: no camera found or its
    // input refused leave the session untouched; a session that cannot take the new input gets
    // the old one back (when that fits) and cannotAddInput.
    Expected<void, ConfigureError> configureDevice(media::DevicePosition position, std::vector<media::DeviceType> deviceTypes);

    std::shared_ptr<media::CaptureConnection> videoConnection() const;
    // Needs a camera. A new BGRA video output in place of the old one, late frames discarded,
    // delivering to `delegate` on `queue`; the camera held at 24 frames per second.
    void enableVideoDataOutput(media::DeliveryQueue queue, std::shared_ptr<media::SampleBufferDelegate> delegate);
    void disableVideoDataOutput();
    std::shared_ptr<media::CaptureConnection> audioConnection() const;
    // Needs a camera. The default microphone's input once (none without a microphone), and a
    // new audio output delivering to `delegate` on `queue`.
    void enableAudioDataOutput(media::DeliveryQueue queue, std::shared_ptr<media::SampleBufferDelegate> delegate);
    // Takes the audio output out of the session; the field keeps it.
    void disableAudioDataOutput();
    std::shared_ptr<media::CaptureConnection> metadataConnection() const;
    // False without a photo output.
    bool isDepthDataDeliverySupported() const;
    std::shared_ptr<media::CaptureConnection> depthConnection() const;
    std::shared_ptr<media::DepthDataOutput> depthDataOutput() const;

private:
    struct StartState;
    std::shared_ptr<StartState> startState_;
};

// "noDeviceFound", "cannotAddInput", "cannotAddOutput".
const char* errorName(MidasCamera::Error error);
// The error's name, or the capture layer's message.
std::string describe(const MidasCamera::ConfigureError& error);

} // namespace kiplo
