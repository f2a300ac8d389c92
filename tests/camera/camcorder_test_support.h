#pragma once
// Shared helpers of the camcorder tests: cameras made from a format list through
// CaptureDevice::create (quiet ones that start without sending frames, or ones that render the
// synthetic scene), and a recorder of the "resolutionChanged" notices.

#include "gpu/PixelBuffer.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Cancellable.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiplo::camera::testing {

// A camera with the formats of a "WxH@min-max,..." list (the first one active) and a zoom range
// of 1…maxZoom. A quiet camera starts and stops but sends no frames.
std::shared_ptr<media::CaptureDevice> makeCamera(const std::string& formats,
                                                 media::DevicePosition position = media::DevicePosition::back,
                                                 bool sendsFrames = false, float maxZoom = 8);

// A BGRA frame of one colour.
gpu::PixelBuffer solid(int width, int height, uint8_t b, uint8_t g, uint8_t r);

// The "resolutionChanged" notices posted while it lives, as "resolution=<label|none> fps=<n|none>"
// (and "object=<true|other>").
class ResolutionNotices {
public:
    ResolutionNotices();
    std::vector<std::string> lines() const;

private:
    mutable std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
    Cancellable token_;
};

} // namespace kiplo::camera::testing
