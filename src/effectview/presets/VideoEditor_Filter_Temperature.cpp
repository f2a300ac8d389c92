/*
 * Tints a picture with one flat colour laid over it. A position picks the colour by straight-line
 * interpolation in a nine-entry table, a strength sets the blend's intensity, and blendOverlay
 * joins the two. These functions are static and share only the constant table.
 */
#include "effectview/presets/VideoEditor_Filter_Temperature.h"

#include "gpu/Filters.h"

#include <algorithm>
#include <cmath>

namespace kiplo {

VideoEditor_Filter_Temperature::VideoEditor_Filter_Temperature()
    : ciFilter(ci::Filter::named("CITemperatureAndTint"))
{
}

const std::array<Rgba, 9>& VideoEditor_Filter_Temperature::palette()
{
    // Constant data, made once under the language's one-time initialisation.
    static const std::array<Rgba, 9> colours = [] {
        static constexpr const char* hex[9] = {"000D83", "410083", "83006E", "834700", "868686",
                                               "827840", "658240", "007B83", "510083"};
        std::array<Rgba, 9> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = colorFromHex(hex[i], HexMode::AlphaFromLongForm, 1.0);
        return out;
    }();
    return colours;
}

Rgba VideoEditor_Filter_Temperature::paletteColor(double position)
{
    // Not a number would pass through the comparisons below, and converting it to int is
    // undefined.
    const double x = std::isnan(position) ? 0.0 : position;
    const double u = x <= -1.0 ? 0.0 : (std::min(x, 1.0) + 1.0) * 0.5;
    // Position 0.3 gives u = 0.65 and t = 5.2: 80% of entry 5 and 20% of entry 6.
    const double t = u * 8.0;
    const int i = int(t);
    // At position 1, i is already 8, the last entry, so the neighbour is held there.
    const int j = std::min(i + 1, 8);
    const double f = t - double(i);
    const Rgba& a = palette()[size_t(i)];
    const Rgba& b = palette()[size_t(j)];
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b), a.a + f * (b.a - a.a)};
}

float VideoEditor_Filter_Temperature::overlayIntensity(float strength)
{
    // Squaring drops the sign: 0.5 and -0.5 both give 0.5, and strength 0 still gives 0.2.
    return (strength * 1.2f) * strength + 0.2f;
}

gpu::Image VideoEditor_Filter_Temperature::blendOverlay(const gpu::Image& image, float position, float strength)
{
    const Rgba colour = paletteColor(double(position));
    // Taken as it stands (not sRGB-encoded), opaque.
    const gpu::Image solid = gpu::Image::solid({float(colour.r), float(colour.g), float(colour.b), 1.0f}, {10, 10});
    return gpu::blend(solid, image, gpu::BlendMode::Overlay, overlayIntensity(strength));
}

} // namespace kiplo
