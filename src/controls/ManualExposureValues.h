#pragma once
// The manual exposure's values as the dials give them and the readouts show them: the exposure
// time of a shutter value, the texts of an exposure time and an ISO, and the ISO a new shutter
// speed keeps. Plain values; the camera screen's manual camera (camera/manual/MenualCamera.h)
// applies them to the camera.

#include "media/capture/CaptureTypes.h"

#include <optional>
#include <string>

namespace kiplo::manual_exposure {

// The exposure time of a shutter value x (1/x s): x of 1 and more as 1/trunc(x) (timescale
// truncated to 32 bits), a smaller positive x as its exact length; none for x that is not a
// positive number.
std::optional<media::MediaTime> durationForShutterValue(double x);
// "1/250s": the whole part of the reciprocal; longer than a second, its seconds to a tenth
// ("2s", "1.5s"); empty for an invalid or non-positive time.
std::string exposureDurationText(media::MediaTime duration);
// "ISO " and the whole part; empty for a value that is not a number.
std::string isoText(float iso);
// The ISO a new shutter speed keeps: above the format's maximum its maximum, below its minimum
// its minimum.
float isoWithinFormat(float iso, float minISO, float maxISO);

} // namespace kiplo::manual_exposure
