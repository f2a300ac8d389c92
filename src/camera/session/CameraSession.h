#pragma once
// The camera screen's session: the capture-session wrapper and its camera, the chosen lens and
// depth mode, the device orientation, the volume keys and the background flag, with the small
// operations on them (start, pause, zoom, the orientation, the torch's camera change). The
// camera reset (session/CameraReset.h) builds each new wrapper into it; the other parts read it
// through CameraAccess.
//
// Main thread, except the fields the frame queue reads (atomics).

#include "camera/PartInterfaces.h"
#include "camera/preview/DeviceOrientationHelper.h"
#include "camera/session/PendingStops.h"
#include "controls/RotatingCircleView.h"
#include "media/capture/CaptureTypes.h"
#include "platform/Cancellable.h"
#include "platform/Dispatch.h"
#include "platform/Signal.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kiplo::media {
class CaptureConnection;
class DepthDataOutput;
class MetadataOutput;
class OutputSynchronizer;
} // namespace kiplo::media

namespace kiplo {

struct CameraOutlets;

class CameraSession final : public CameraAccess, public RotatingCircleView_Delegate {
public:
    // The zoom factor never goes beyond this, whatever the format allows.
    static constexpr float kMaxZoomFactor = 10;

    explicit CameraSession(const CameraOutlets& outlets);
    ~CameraSession() override;
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // The serial frame queue the video data output delivers on. Declared first: it outlives
    // every output that delivers on it.
    DispatchQueue videoQueue{"kiplo.camera.videoQueue"};
    // The serial queue the depth mode's synchroniser delivers on (off the main thread).
    DispatchQueue videoDepthQueue{"kiplo.camera.videoDepthQueue"};
    std::shared_ptr<MidasCamera> videoCamera;
    // The session stops the pauses queued, settled by a resume (shared with the workers).
    std::shared_ptr<PendingStops> pendingStops = std::make_shared<PendingStops>();
    std::shared_ptr<media::CaptureDevice> cameraDevice;
    // The platform's device position: 1 back, 2 front. Read by the frame queue.
    std::atomic<int> cameraPosition{1};
    media::SessionPreset cameraPreset = media::SessionPreset::photo;
    // The lens picker's choice: -1 the front camera, any other value the back camera.
    int cameraDeviceIndex = 0;
    std::vector<media::DeviceType> selectedDeviceType{media::DeviceType::wideAngle};
    // Video orientation for the connection (3 landscape right); follows the device orientation.
    // Read by the recorder on the frame queue.
    std::atomic<int> cameraOrientation{3};
    bool isResettingCamera = false;
    // Depth-mode outputs.
    std::shared_ptr<media::MetadataOutput> metadataOutput;
    std::shared_ptr<media::DepthDataOutput> depthDataOutput;
    std::shared_ptr<media::OutputSynchronizer> outputSynchronizer;
    // The lens picker's depth (portrait) mode, which the picker writes; off while no lens picker
    // exists. Read by the frame queue.
    std::atomic<bool> enableDepthMap{false};
    // The device observations of the last camera reset.
    std::vector<Cancellable> deviceObservations;
    // The device orientation (see CameraAccess). Read by the frame queue.
    std::atomic<int> deviceOrientation{1};
    DeviceOrientationHelper deviceOrientationHelper;
    // Written by other screens and the application delegate; the volume keys take no photo.
    bool volumeTouchEnable = true;
    bool volumeShutterBlock = false;
    bool isBackground = false;

    // Told first thing in every pause (the long-press recording ends a running recording).
    Signal<> willPause;

    // ---- CameraAccess
    std::shared_ptr<media::CaptureDevice> device() const override { return cameraDevice; }
    std::shared_ptr<MidasCamera> camera() const override { return videoCamera; }
    int position() const override { return cameraPosition; }
    int orientation() const override { return deviceOrientation; }
    int videoOrientation() const override { return cameraOrientation; }
    bool depthModeOn() const override { return enableDepthMap; }
    bool inBackground() const override { return isBackground; }
    void adoptDevice(const std::shared_ptr<media::CaptureDevice>& device) override;
    // The preview picture cleared; the session stopped on a user-initiated global queue (its
    // inputs and outputs kept, so a start resumes it), its stop kept in `pendingStops` for a
    // resume to settle. Returns at once.
    void pauseCamera() override;
    void setVolumeShutterBlock(bool blocked) override { volumeShutterBlock = blocked; }
    void setVolumeTouchEnable(bool enabled) override { volumeTouchEnable = enabled; }

    void trackDeviceOrientation() override;
    void startCamera();
    // The camera's zoom: at least 1, at most the active format's maximum and 10. Nothing without
    // a camera, in the background or for a factor that is not a number; a refused lock is
    // logged. The zoom dial's report too (the caller's thread).
    void setZoomFactor(float factor) override;
    // The device orientation; 1 … 4 also set the video orientation.
    void orientationChanged(int deviceOrientation);
    // The connection of every new wrapper: landscape right, standard stabilisation, mirrored for
    // the front camera; the camera position follows.
    void videoConnectionConfigurator(media::CaptureConnection& connection);

private:
    const CameraOutlets& outlets_;
};

} // namespace kiplo
