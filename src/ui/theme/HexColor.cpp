/*
 * Turns hex text into Qt colours: each parser differs only in the HexMode it passes to
 * colorFromHex(), which decides how digits and alpha are read. A separate helper splits a colour
 * into floats.
 */
#include "ui/theme/HexColor.h"

#include "platform/Color.h"

namespace kiplo {

QColor colorHex(std::string_view text, double alpha)
{
    return toQColor(colorFromHex(text, HexMode::AlphaFromLongForm, alpha));
}

QColor colorHexValue(std::string_view text, double alpha)
{
    return toQColor(colorFromHex(text, HexMode::Hex32, alpha));
}

QColor colorHexString(std::string_view text, double alpha)
{
    return toQColor(colorFromHex(text, HexMode::Hex64, alpha));
}

QColor colorHexCode(std::string_view text)
{
    return toQColor(colorFromHex(text, HexMode::ByLength));
}

std::array<float, 4> rgbaComponents(const QColor& color)
{
    // Converted first, so a colour held in another model, such as HSV, is read as RGB.
    const QColor rgb = color.toRgb();
    return {float(rgb.redF()), float(rgb.greenF()), float(rgb.blueF()), float(rgb.alphaF())};
}

} // namespace kiplo
