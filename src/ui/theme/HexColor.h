#pragma once
// Interface colours from hex text, in the three forms the screens use. All of them trim blanks
// and line breaks from both ends, skip one leading "#" and scan hexadecimal digits up to the
// first other character (no digits: black). Red, green and blue are bits 16-23, 8-15 and 0-7.

#include <QColor>
#include <array>
#include <string_view>

namespace kiplo {

// Alpha from `alpha` when fewer than 7 characters follow the "#"; otherwise eight digits read
// AARRGGBB and the alpha comes from bits 24-31.
QColor colorHex(std::string_view text, double alpha = 1.0);
// Scanned as 32 bits; alpha always from `alpha`.
QColor colorHexValue(std::string_view text, double alpha = 1.0);
// Scanned as 64 bits; alpha always from `alpha`.
QColor colorHexString(std::string_view text, double alpha = 1.0);
// The editor screens' form, by length: anything but letters and digits trimmed from both ends
// (blanks inside stay), then 8 characters AARRGGBB, 6 RRGGBB, 3 RGB with each digit doubled;
// any other length, or no hex digits, is opaque black. Never fails.
QColor colorHexCode(std::string_view text);

// Red, green, blue and alpha of a colour as four floats in 0...1.
std::array<float, 4> rgbaComponents(const QColor& color);

} // namespace kiplo
