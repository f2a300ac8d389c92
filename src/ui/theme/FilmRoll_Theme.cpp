/*
 * Defines the classic editors' colours and fonts. Colours live in function-local statics, so the
 * returned references stay valid and later calls do no parsing. Fonts are looked up again on each
 * call and go through namedFont(), which falls back to the system font.
 */
#include "ui/theme/FilmRoll_Theme.h"

#include "platform/Bundle.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/KiploTheme.h"

namespace kiplo {

#define FILMROLL_COLOUR(name, hex)                                                                 \
    const QColor& FilmRoll_Theme::name()                                                           \
    {                                                                                              \
        static const QColor c = colorHex(hex, 1.0);                                                \
        return c;                                                                                  \
    }

// Six digits are too few to carry an alpha of their own, so the 1.0 passed by the macro applies:
// "E10612" becomes red 225, green 6, blue 18, opaque.
FILMROLL_COLOUR(red, "E10612")
FILMROLL_COLOUR(black, "0e0e0e")
FILMROLL_COLOUR(brick, "AF3026")
FILMROLL_COLOUR(yellow, "F3C11B")
FILMROLL_COLOUR(gray, "8B8B8B")
FILMROLL_COLOUR(surface, "212121")
FILMROLL_COLOUR(surfaceLight, "2E2E2E")

#undef FILMROLL_COLOUR

const QColor& FilmRoll_Theme::surfaceDark() { return KiploTheme::surfaceDark(); }

namespace {
// The fallback has no light or thin weight: a missing "KumbhSans-Thin" and a missing
// "KumbhSans-Light" both give the same non-bold system font.
QFont namedFont(const char* name, double size, bool boldFallback)
{
    if (auto f = Bundle::fontIfAvailable(QString::fromLatin1(name), size))
        return *f;
    QFont f = Bundle::font(QString(), size); // the system font of that size
    f.setBold(boldFallback);
    return f;
}
} // namespace

QFont FilmRoll_Theme::lightFont(double size) { return namedFont("KumbhSans-Light", size, false); }
QFont FilmRoll_Theme::regularFont(double size) { return namedFont("KumbhSans-Regular", size, false); }
QFont FilmRoll_Theme::boldFont(double size) { return namedFont("KumbhSans-Bold", size, true); }
QFont FilmRoll_Theme::thinFont(double size) { return namedFont("KumbhSans-Thin", size, false); }

const QColor& accentRedColor()
{
    static const QColor c(253, 32, 29);
    return c;
}

} // namespace kiplo
