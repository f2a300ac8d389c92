#pragma once
// Internal: what a still moment holds (the photo output makes moments, the JSON reads and
// writes them).

#include "media/capture/PhotoOutput.h"
#include "media/capture/detail/DeviceBackend.h"

#include <string>

namespace kiplo::media {

struct StillMoment::Data {
    std::string deviceID;
    detail::DeviceState state;
    detail::StillRequest still; // the sizes, the turn and the frame of the moment
    MediaTime time;
    uint32_t exifOrientation = 1;
    Dimensions photoDimensions, rawDimensions;
    bool remakable = false;
};

} // namespace kiplo::media
