#pragma once
// The exposure-bias slider's presets and the place of their column.

#include <QRectF>
#include <array>

namespace kiplo::controls {

struct BiasPreset {
    float value;
    const char* title;
};
// Top to bottom.
inline constexpr std::array<BiasPreset, 4> kBiasPresets{{{1.0f, "+1"}, {0.0f, "0"}, {-2.0f, "-2"}, {-3.0f, "-3"}}};

inline constexpr double kPresetCell = 44;    // each button's touch square
inline constexpr double kPresetButton = 30;  // the button drawn in it
inline constexpr double kPresetSpacing = 5;

// The touch square of preset `index` in a slider of width × height: the column's trailing edge
// on the slider's, the column centred vertically.
QRectF biasPresetCell(double width, double height, int index);

// How far the slider takes touches past its bounds.
inline constexpr double kBiasTouchMargin = 10;

} // namespace kiplo::controls
