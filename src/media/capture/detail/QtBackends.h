#pragma once
// Internal: devices of the computer through Qt Multimedia (cameras and the default microphone).

#include "media/capture/CaptureDevice.h"

#include <memory>
#include <vector>

namespace kiplo::media::detail {

// The computer's cameras; empty when there is none (or Qt Multimedia has no backend).
std::vector<std::shared_ptr<CaptureDevice>> qtCameraDevices();
// The default audio input; none when there is none.
std::shared_ptr<CaptureDevice> qtDefaultMicrophone();

} // namespace kiplo::media::detail
