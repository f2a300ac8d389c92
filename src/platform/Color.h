#pragma once
// Colours from hex text. One parser; the modes are the forms the interface code uses.

#include <string_view>

class QColor;

namespace kiplo {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1; // 0...1
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class HexMode {
    // Trim blanks and line breaks, skip one "#", scan 64-bit hex. Alpha from the argument,
    // unless 7 or more characters follow the "#": then bits 24-31 (AARRGGBB).
    AlphaFromLongForm,
    // As above, scanned as 32 bits; alpha always from the argument.
    Hex32,
    // As above, scanned as 64 bits; alpha always from the argument.
    Hex64,
    // Trim non-alphanumerics from both ends, scan 64-bit hex (optional 0x); by trimmed
    // length: 8 AARRGGBB, 6 RRGGBB, 3 RGB (digits doubled), otherwise opaque black.
    ByLength,
};

Rgba colorFromHex(std::string_view text, HexMode mode, double alpha = 1.0);
QColor toQColor(const Rgba& c);

} // namespace kiplo
