#pragma once
// The product's palette and fonts. Each colour is made once, on first use (from any thread),
// and kept for the life of the process.

#include <QColor>
#include <QFont>

namespace kiplo {

// Colours for widgets built in code.
struct KiploTheme {
    static const QColor& red();         // E20912
    static const QColor& amber();       // F3AD3D
    static const QColor& brick();       // AF3026
    static const QColor& yellow();      // F3C11B
    static const QColor& surface();     // 212121
    static const QColor& surfaceDark(); // 171717
    static const QColor& systemRed();   // FF3B30, the platform's red (favourites)
    static const QColor& systemGrey();  // 8E8E93, the platform's grey (secondary text)
};

// The same colours for the declarative-style screens, plus their fonts.
struct KiploViewTheme {
    static const QColor& red();
    static const QColor& amber();
    static const QColor& brick();
    static const QColor& yellow();
    static const QColor& surface();
    static const QColor& surfaceDark();

    // "NN1050" at `size` points; the system font of that size when it cannot be loaded.
    static QFont font(double size);
    // "AmericanTypewriter" at `size` points. When it is missing, logs "Font not found" and
    // gives the system font of that size.
    static QFont typewriterFont(double size);
};

// The editor screens' palette and fonts.
struct KiploUITheme {
    static const QColor& red();             // E20912
    static const QColor& amber();           // F3AD3D
    static const QColor& brick();           // AF3026
    static const QColor& yellow();          // F3C11B
    static const QColor& translucentBlue(); // the system blue (0, 122, 255) at 0.6
    static const QColor& background();      // 121212
    static const QColor& surface();         // 212121
    static const QColor& surfaceDark();     // 171717

    // "NN1050" at a fixed size (it does not follow a text-size setting).
    static QFont font(double size) { return KiploViewTheme::font(size); }
    // "AmericanTypewriter" at `size`; the desktop has no text-size setting to follow.
    static QFont typewriterFont(double size) { return KiploViewTheme::typewriterFont(size); }
};

} // namespace kiplo
