#include "media/capture/detail/QtBackends.h"

namespace kiplo::media::detail {

std::vector<std::shared_ptr<CaptureDevice>> qtCameraDevices() { return {}; }
std::shared_ptr<CaptureDevice> qtDefaultMicrophone() { return nullptr; }

} // namespace kiplo::media::detail
