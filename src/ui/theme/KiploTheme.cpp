/*
 * Supplies three palettes and the product's fonts. A macro writes nearly all colour accessors,
 * each with its own function-local static, so C++ makes the colour once even when threads race for
 * it. KiploTheme and KiploUITheme parse through colorHex, KiploViewTheme through colorHexString.
 * Fonts are not cached here: each call asks Bundle again.
 */
#include "ui/theme/KiploTheme.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "ui/theme/HexColor.h"


namespace kiplo {

#define KIPLO_THEME_COLOUR(Type, name, make, hex)                                                  \
    const QColor& Type::name()                                                                     \
    {                                                                                              \
        static const QColor c = make(hex, 1.0);                                                    \
        return c;                                                                                  \
    }

// With six digits and alpha 1.0 both parsers give the same opaque colour: "E20912" is red 226,
// green 9, blue 18. The equal values in the three palettes are separate entries, so a change to
// one must be repeated in the others.
KIPLO_THEME_COLOUR(KiploTheme, red, colorHex, "E20912")
KIPLO_THEME_COLOUR(KiploTheme, amber, colorHex, "F3AD3D")
KIPLO_THEME_COLOUR(KiploTheme, brick, colorHex, "AF3026")
KIPLO_THEME_COLOUR(KiploTheme, yellow, colorHex, "F3C11B")
KIPLO_THEME_COLOUR(KiploTheme, surface, colorHex, "212121")
KIPLO_THEME_COLOUR(KiploTheme, surfaceDark, colorHex, "171717")
KIPLO_THEME_COLOUR(KiploTheme, systemRed, colorHex, "FF3B30")
KIPLO_THEME_COLOUR(KiploTheme, systemGrey, colorHex, "8E8E93")

KIPLO_THEME_COLOUR(KiploViewTheme, red, colorHexString, "E20912")
KIPLO_THEME_COLOUR(KiploViewTheme, amber, colorHexString, "F3AD3D")
KIPLO_THEME_COLOUR(KiploViewTheme, brick, colorHexString, "AF3026")
KIPLO_THEME_COLOUR(KiploViewTheme, yellow, colorHexString, "F3C11B")
KIPLO_THEME_COLOUR(KiploViewTheme, surface, colorHexString, "212121")
KIPLO_THEME_COLOUR(KiploViewTheme, surfaceDark, colorHexString, "171717")

KIPLO_THEME_COLOUR(KiploUITheme, red, colorHex, "E20912")
KIPLO_THEME_COLOUR(KiploUITheme, amber, colorHex, "F3AD3D")
KIPLO_THEME_COLOUR(KiploUITheme, brick, colorHex, "AF3026")
KIPLO_THEME_COLOUR(KiploUITheme, yellow, colorHex, "F3C11B")
KIPLO_THEME_COLOUR(KiploUITheme, background, colorHex, "121212")
KIPLO_THEME_COLOUR(KiploUITheme, surface, colorHex, "212121")
KIPLO_THEME_COLOUR(KiploUITheme, surfaceDark, colorHex, "171717")

const QColor& KiploUITheme::translucentBlue()
{
    // The float divisor matters: 122 / 255 in integers would be 0 and lose the green part, which
    // is about 0.478 here.
    static const QColor c = QColor::fromRgbF(0, 122 / 255.0f, 1, 0.6f);
    return c;
}

#undef KIPLO_THEME_COLOUR

QFont KiploViewTheme::font(double size)
{
    return Bundle::font("NN1050", size);
}

QFont KiploViewTheme::typewriterFont(double size)
{
    // Tried first because only this call tells a missing face from a found one. The result is not
    // remembered, so a missing face is logged on every call.
    if (auto f = Bundle::fontIfAvailable("AmericanTypewriter", size))
        return *f;
    log("Font not found");
    return Bundle::font("AmericanTypewriter", size); // the system font of that size
}

} // namespace kiplo
