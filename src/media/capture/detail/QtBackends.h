#pragma once
// Internal: devices of the computer through Qt Multimedia (cameras and the default microphone).

#include "media/capture/CaptureDevice.h"

#include <memory>
#include <vector>

class QCameraDevice;

namespace kiplo::media::detail {

// The computer's cameras; empty when there is none (or Qt Multimedia has no backend).
std::vector<std::shared_ptr<CaptureDevice>> qtCameraDevices();
// The default audio input; none when there is none.
std::shared_ptr<CaptureDevice> qtDefaultMicrophone();

// A device for one Qt camera (formats from the camera, or 640×480 when it lists none).
std::shared_ptr<CaptureDevice> qtCameraDevice(const QCameraDevice& camera);

} // namespace kiplo::media::detail
