/*
 * Places the presets' touch squares from the slider's size alone.
 */
#include "controls/BiasSliderValues.h"

namespace kiplo::controls {

QRectF biasPresetCell(double width, double height, int index)
{
    // Four presets: 4 × 44 + 3 × 5 = 191 points.
    const double n = double(kBiasPresets.size());
    const double column = n * kPresetCell + (n - 1) * kPresetSpacing;
    return QRectF(width - kPresetCell, height / 2 - column / 2 + index * (kPresetCell + kPresetSpacing), kPresetCell,
                  kPresetCell);
}

} // namespace kiplo::controls
