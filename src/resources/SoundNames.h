#pragma once
// The interface sounds the code plays by name from the bundle.

#include <string_view>

namespace kiplo::resources {

// The camera's shutter: a short click (48 kHz, mono, 16-bit WAV) the photo output plays as each
// photo is taken.
inline constexpr std::string_view kShutterClickSound = "shutter_click.wav";

} // namespace kiplo::resources
