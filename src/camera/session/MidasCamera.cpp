/*
 * Wraps one capture session and keeps its camera input, microphone input and outputs.
 * `configureDevice` comes first: the video and audio set-up return without effect until there is a
 * camera input. Both the camera change and the video set-up pass the video connection to the
 * configurator, since either can bring a new connection. The session is started on a global queue
 * but stopped on the caller's thread, and one shared flag and lock keep the two in order.
 */
#include "camera/session/MidasCamera.h"

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/PhotoOutput.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <mutex>

namespace kiplo {

using namespace media;

// Whether the session is wanted running; the lock orders a background start against stop().
struct MidasCamera::StartState {
    // Held for the whole of `startRunning`, so `stop` and the destructor wait for a start in
    // progress instead of slipping in between its check and its call.
    std::mutex mutex;
    bool wanted = false;
};

MidasCamera::Configurator MidasCamera::Configurator::empty()
{
    return {[](MidasCamera&, CaptureConnection&) {}, [](MidasCamera&, CaptureDevice&) {}};
}

MidasCamera::Configurator MidasCamera::Configurator::defaultConfigurator()
{
    return {[](MidasCamera& camera, CaptureConnection& connection) {
                connection.setVideoOrientation(VideoOrientation::landscapeRight);
                const auto device = camera.videoDevice();
                connection.setVideoMirrored(device && device->position() == DevicePosition::front);
            },
            [](MidasCamera&, CaptureDevice&) {}};
}

MidasCamera::MidasCamera(SessionPreset preset, DevicePosition position, Configurator configurator_)
    : captureSession(std::make_shared<CaptureSession>()), configurator(std::move(configurator_)), cameraPosition(position),
      startState_(std::make_shared<StartState>())
{
    if (captureSession->canSetSessionPreset(preset)) {
        captureSession->setSessionPreset(preset);
        savedPreset = preset;
    } else {
        log(std::string("⚠️ [MidasCamera] Cannot set preset ") + presetName(preset) + ", using default");
        // Remembered even if it is refused too, since `configureDevice` tries `savedPreset` again
        // with each camera. After a refused `preset`, later cameras are therefore tried with
        // `hd1920x1080`, not with the one asked for.
        savedPreset = SessionPreset::hd1920x1080;
        if (captureSession->canSetSessionPreset(savedPreset))
            captureSession->setSessionPreset(savedPreset);
    }
}

MidasCamera::~MidasCamera()
{
    // A start still waiting on the global queue must not start the session of a wrapper that
    // is gone (someone else may still hold the session).
    std::lock_guard lock(startState_->mutex);
    startState_->wanted = false;
}

bool MidasCamera::isRunning() const { return captureSession->isRunning(); }

void MidasCamera::start()
{
    if (captureSession->isRunning())
        return;
    {
        std::lock_guard lock(startState_->mutex);
        // Set before the work is queued, so a `stop` that gets in ahead of the worker turns it
        // back to false and the worker does nothing.
        startState_->wanted = true;
    }
    // The worker holds the session weakly and the state strongly: a waiting start does not keep
    // the session alive, yet the lock it needs outlives the wrapper.
    std::weak_ptr<CaptureSession> weakSession = captureSession;
    DispatchQueue::global(QoS::userInitiated).async([weakSession, state = startState_] {
        std::lock_guard lock(state->mutex);
        auto session = weakSession.lock();
        if (session && state->wanted)
            session->startRunning();
    });
}

void MidasCamera::stop()
{
    // Waits out a start already under way. `wanted` is cleared before the running check, so a
    // start still queued is called off even though the session is not running yet; in that case
    // the inputs stay.
    std::lock_guard lock(startState_->mutex);
    startState_->wanted = false;
    if (!captureSession->isRunning())
        return;
    captureSession->stopRunning();
    for (const auto& input : captureSession->inputs())
        captureSession->removeInput(input);
}

std::shared_ptr<CaptureDevice> MidasCamera::videoDevice() const
{
    return videoDeviceInput ? videoDeviceInput->device() : nullptr;
}

std::shared_ptr<CaptureDevice> MidasCamera::audioDevice() const
{
    return audioDeviceInput ? audioDeviceInput->device() : nullptr;
}

// Finds a camera and makes its input before touching the session, so a missing or unusable device
// returns an error with the present camera still in place. A refused device lock at the end is
// only logged, and the call still succeeds.
Expected<void, MidasCamera::ConfigureError> MidasCamera::configureDevice(DevicePosition position, std::vector<DeviceType> deviceTypes)
{
    if (deviceTypes.empty())
        deviceTypes = {DeviceType::wideAngle, DeviceType::telephoto, DeviceType::ultraWide};
    const DiscoverySession discovery(deviceTypes, MediaType::video, position);
    if (discovery.devices().empty())
        return unexpected(ConfigureError(Error::noDeviceFound));
    const std::shared_ptr<CaptureDevice> device = discovery.devices().front();
    CaptureError inputError;
    auto input = CaptureDeviceInput::create(device, &inputError);
    if (!input)
        return unexpected(ConfigureError(inputError));

    {
        ConfigurationScope configuration(*captureSession);
        if (captureSession->canSetSessionPreset(savedPreset))
            captureSession->setSessionPreset(savedPreset);
        // The application configures its audio session once at launch.
        captureSession->setAutomaticallyConfiguresApplicationAudioSession(false);
        const auto previous = videoDeviceInput;
        // The old input has to go before the check, which would otherwise judge the new camera
        // alongside the old one.
        if (previous)
            captureSession->removeInput(previous);
        if (!captureSession->canAddInput(input)) {
            // Never leave the session without its camera because the new one did not fit.
            if (previous && captureSession->canAddInput(previous))
                captureSession->addInput(previous);
            return unexpected(ConfigureError(Error::cannotAddInput));
        }
        captureSession->addInput(input);
        if (!photoOutput)
            photoOutput = PhotoOutput::create();
        if (captureSession->canAddOutput(photoOutput))
            captureSession->addOutput(photoOutput);
        // Stored before the configurator runs, as the default one reads `videoDevice()` to decide
        // on mirroring. With the old input still stored, a switch from back to front would come
        // out unmirrored.
        videoDeviceInput = input;
        // A new input gives the output a new connection, so orientation and mirroring have to be
        // set again. While there is no video output this is skipped, and `enableVideoDataOutput`
        // does it later.
        if (videoDataOutput)
            if (auto connection = videoDataOutput->connection(MediaType::video))
                configurator.videoConnectionConfigurator(*this, *connection);
    }

    CaptureError lockError;
    if (device->lockForConfiguration(&lockError)) {
        configurator.videoDeviceConfigurator(*this, *device);
        device->unlockForConfiguration();
    } else {
        log("⚠️ [MidasCamera] Failed to configure device: " + lockError.description());
    }
    return {};
}

std::shared_ptr<CaptureConnection> MidasCamera::videoConnection() const
{
    return videoDataOutput ? videoDataOutput->connection(MediaType::video) : nullptr;
}

void MidasCamera::enableVideoDataOutput(DeliveryQueue queue, std::shared_ptr<SampleBufferDelegate> delegate)
{
    // Needs a camera from `configureDevice`; without one nothing changes, not even an output
    // already there.
    const auto device = videoDevice();
    if (!device)
        return;
    ConfigurationScope configuration(*captureSession);
    if (videoDataOutput)
        captureSession->removeOutput(videoDataOutput);
    auto output = VideoDataOutput::create();
    output->setAlwaysDiscardsLateVideoFrames(true);
    output->setVideoPixelFormat(pixelformat::BGRA32);
    output->setSampleBufferDelegate(std::move(delegate), std::move(queue));
    if (captureSession->canAddOutput(output)) {
        captureSession->addOutput(output);
        videoDataOutput = output;
    }

    CaptureError lockError;
    if (device->lockForConfiguration(&lockError)) {
        // The same value as shortest and longest duration pins the rate: 1/24 s, about 41.7 ms a
        // frame, is 24 frames per second.
        const MediaTime frameDuration(1, 24);
        device->setActiveVideoMinFrameDuration(frameDuration);
        device->setActiveVideoMaxFrameDuration(frameDuration);
        device->unlockForConfiguration();
    } else {
        log("⚠️ [MidasCamera] Failed to set FPS: " + lockError.description());
    }

    // The connection exists only once the output is in the session, so this comes after
    // `addOutput`.
    if (auto connection = videoConnection())
        configurator.videoConnectionConfigurator(*this, *connection);
}

void MidasCamera::disableVideoDataOutput()
{
    ConfigurationScope configuration(*captureSession);
    if (videoDataOutput)
        captureSession->removeOutput(videoDataOutput);
    videoDataOutput.reset();
}

std::shared_ptr<CaptureConnection> MidasCamera::audioConnection() const
{
    return audioDataOutput ? audioDataOutput->connection(MediaType::audio) : nullptr;
}

void MidasCamera::enableAudioDataOutput(DeliveryQueue queue, std::shared_ptr<SampleBufferDelegate> delegate)
{
    if (!videoDevice())
        return;
    ConfigurationScope configuration(*captureSession);
    // A microphone input already accepted is kept; a later call replaces only the output.
    if (!audioDeviceInput) {
        // Without a microphone, or with its input refused, the output still comes: it gets no sound.
        if (auto microphone = CaptureDevice::defaultDevice(MediaType::audio)) {
            auto input = CaptureDeviceInput::create(microphone);
            if (input && captureSession->canAddInput(input)) {
                captureSession->addInput(input);
                audioDeviceInput = input;
            }
        }
    }
    if (audioDataOutput)
        captureSession->removeOutput(audioDataOutput);
    auto output = AudioDataOutput::create();
    output->setSampleBufferDelegate(std::move(delegate), std::move(queue));
    if (captureSession->canAddOutput(output)) {
        captureSession->addOutput(output);
        audioDataOutput = output;
    }
}

void MidasCamera::disableAudioDataOutput()
{
    if (!audioDataOutput)
        return;
    ConfigurationScope configuration(*captureSession);
    captureSession->removeOutput(audioDataOutput);
}

std::shared_ptr<CaptureConnection> MidasCamera::metadataConnection() const
{
    return metadataOutput ? metadataOutput->connection(MediaType::metadata) : nullptr;
}

bool MidasCamera::isDepthDataDeliverySupported() const
{
    return photoOutput && photoOutput->isDepthDataDeliverySupported();
}

std::shared_ptr<CaptureConnection> MidasCamera::depthConnection() const
{
    const auto output = depthDataOutput();
    return output ? output->connection(MediaType::depthData) : nullptr;
}

std::shared_ptr<DepthDataOutput> MidasCamera::depthDataOutput() const
{
    // The pointer form of `any_cast` gives null for an empty value or another type instead of
    // throwing. The stored type must match exactly: a shared pointer to a base class would be read
    // as no output.
    if (const auto* output = std::any_cast<std::shared_ptr<DepthDataOutput>>(&_depthDataOutput))
        return *output;
    return nullptr;
}

const char* errorName(MidasCamera::Error error)
{
    switch (error) {
    case MidasCamera::Error::noDeviceFound: return "noDeviceFound";
    case MidasCamera::Error::cannotAddInput: return "cannotAddInput";
    case MidasCamera::Error::cannotAddOutput: return "cannotAddOutput";
    }
    return "unknown";
}

std::string describe(const MidasCamera::ConfigureError& error)
{
    if (const auto* own = std::get_if<MidasCamera::Error>(&error))
        return errorName(*own);
    // `std::get` throws on a mismatch, so the wrapper's own errors must have returned above. What
    // is left is the `CaptureError` that `configureDevice` passes on when the input cannot be
    // made.
    return std::get<CaptureError>(error).message;
}

} // namespace kiplo
