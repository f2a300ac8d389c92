#pragma once
// Internal: the shared state of a capture session, reached by its outputs and device streams.

#include "media/capture/CaptureSession.h"
#include "media/capture/detail/DeviceBackend.h"

#include <map>
#include <mutex>

namespace kiplo::media::detail {

// Lock order: runMutex, then mutex, then an output's or a connection's own lock. Nothing that
// can reach outside code (device configuration and its observers, error handlers, outputs'
// delegates) runs while `mutex` is held.
struct SessionCore : std::enable_shared_from_this<SessionCore> {
    mutable std::mutex mutex;
    SessionPreset preset = SessionPreset::high;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs;
    std::vector<std::shared_ptr<CaptureOutput>> outputs;
    bool running = false;
    int configDepth = 0;
    bool presetDirty = true;
    // The camera and its count of format choices when the preset was set or the camera added:
    // a format chosen since then replaces the preset by inputPriority.
    const CaptureDevice* presetDevice = nullptr;
    uint64_t presetFormatChoices = 0;
    bool autoAudioSession = true;
    std::optional<CaptureError> lastError;
    uint64_t nextHandler = 1;
    std::map<uint64_t, std::function<void(const CaptureError&)>> errorHandlers;

    std::mutex runMutex; // serialises start / stop / restart
    std::shared_ptr<CaptureDevice> streamingVideo, streamingAudio;

    std::shared_ptr<CaptureDevice> deviceFor(MediaType type) const;
    std::shared_ptr<CaptureDevice> deviceForLocked(MediaType type) const; // the caller holds `mutex`
    std::shared_ptr<CaptureDevice> videoDevice() const { return deviceFor(MediaType::video); }
    std::vector<std::shared_ptr<CaptureOutput>> outputsSnapshot() const;

    bool canSetPreset(SessionPreset p) const;
    // Notes the camera's format choices for a preset set (or a camera added) now.
    void notePresetBaseline(const std::shared_ptr<CaptureDevice>& video);
    // Gives the preset up for inputPriority when a client chose the camera's format after it.
    // True when it did.
    bool yieldPresetToChosenFormat();
    void applyPreset();
    void updateConnections();
    StreamRequest streamRequest() const;
    // The largest frame the video-data outputs need of a format `full` large (sensor
    // orientation); the full size when none has a delegate.
    Dimensions neededFrameSize(Dimensions full) const;
    // Brings the running streams in line with the configuration (after a commit).
    void reconcile();
    // After an input or output came or went: reconcile() outside a configuration, otherwise
    // only the connections.
    void inputsOrOutputsChanged(bool outsideConfiguration);

    // Starts the streams; errors are reported once the run lock is free (a handler may stop or
    // restart the session).
    void start();
    void stop();
    void routeFrame(FrameBundle& bundle);
    void routeAudio(const std::shared_ptr<const AudioBuffer>& buffer);
    void reportError(const CaptureError& e);
    // start() under the run lock; collects what must be reported.
    void startStreams(std::vector<CaptureError>& errors);

    void attach(CaptureOutput& output);
    void detach(CaptureOutput& output);
};

// The device format a preset selects; nothing when the device has none for it.
std::optional<CaptureDeviceFormat> formatForPreset(const CaptureDevice& device, SessionPreset preset);

} // namespace kiplo::media::detail
