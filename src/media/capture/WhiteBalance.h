#pragma once
// White-balance gains and their temperature/tint form.
//
// The camera's native RGB is a moderately desaturated linear sRGB (real sensors are less
// selective than the sRGB primaries), so the gains of daylight-to-tungsten illuminants stay in
// the 1…4 range. Gains are normalised so the smallest is 1. A temperature/tint pair is a point
// near the Planckian locus: the locus point of the temperature, moved along the locus normal
// (in CIE 1960 uv) by the tint, which is positive towards magenta.

#include "media/capture/CaptureTypes.h"

namespace kiplo::media::whitebalance {

// Valid temperature range of the conversion (kelvin).
constexpr float kMinTemperature = 1500.0f;
constexpr float kMaxTemperature = 15000.0f;

// Gains that make a grey lit by the (temperature, tint) illuminant grey again.
WhiteBalanceGains gainsForTemperatureAndTint(TemperatureAndTint tt);
// The illuminant that the gains neutralise.
TemperatureAndTint temperatureAndTintForGains(WhiteBalanceGains gains);

// Camera-RGB colour of the (temperature, tint) illuminant, green normalised to 1.
void illuminantRGB(TemperatureAndTint tt, float rgb[3]);

} // namespace kiplo::media::whitebalance
