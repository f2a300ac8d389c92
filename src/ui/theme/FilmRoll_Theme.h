#pragma once
// The classic editors' colours and fonts, and the accent red of the settings list cells. Each
// colour is made once, on first use, and kept for the life of the process.

#include <QColor>
#include <QFont>

namespace kiplo {

struct FilmRoll_Theme {
    static const QColor& red();          // E10612
    static const QColor& black();        // 0e0e0e
    static const QColor& brick();        // AF3026
    static const QColor& yellow();       // F3C11B
    static const QColor& surfaceDark();  // 171717, the product theme's (KiploTheme::surfaceDark)
    static const QColor& gray();         // 8B8B8B
    static const QColor& surface();      // 212121
    static const QColor& surfaceLight(); // 2E2E2E

    // "KumbhSans-…" at `size`; the system font of that size when the face is missing (bold for
    // boldFont).
    static QFont lightFont(double size);
    static QFont regularFont(double size);
    static QFont boldFont(double size);
    static QFont thinFont(double size);
};

// Red 253, green 32, blue 29, opaque.
const QColor& accentRedColor();

} // namespace kiplo
