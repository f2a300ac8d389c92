/*
 * Turns hex colour text into Rgba components, and those into a QColor. colorFromHex trims the text
 * as the mode asks, scanHex reads the digits into one integer, and shifts and masks cut that into
 * channels which fromBits scales to 0...1. Text without hex digits is no error: it scans as 0,
 * which gives black.
 */
#include "platform/Color.h"

#include <QColor>
#include <QString>
#include <cstdint>

namespace kiplo {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Scans hex digits like the platform's text scanner: leading blanks skipped, an optional
// "0x", digits up to the first non-hex character; saturates at the top of the width.
std::uint64_t scanHex(std::string_view s, int bits)
{
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    // The prefix is skipped only when a hex digit follows it: "0x1F" is read from the "1", while
    // "0xg" gives the "0" and stops at the "x".
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hexDigit(s[i + 2]) >= 0)
        i += 2;
    const std::uint64_t max = bits == 64 ? UINT64_MAX : ((std::uint64_t(1) << bits) - 1);
    std::uint64_t v = 0;
    bool saturated = false;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0)
            break;
        if (saturated)
            continue;
        // Above max >> 4 the next shift would push the top digit out. With 32 bits, a ninth "F"
        // finds v at 0xFFFFFFFF, over 0x0FFFFFFF, so v stays at the maximum.
        if (v > (max >> 4)) {
            v = max;
            saturated = true;
            continue;
        }
        v = (v << 4) | std::uint64_t(d);
    }
    return v;
}

// Characters (code points) of UTF-8 text.
size_t charCount(std::string_view s)
{
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

Rgba fromBits(std::uint64_t r, std::uint64_t g, std::uint64_t b, double a)
{
    return {double(r) / 255.0, double(g) / 255.0, double(b) / 255.0, a};
}

} // namespace

Rgba colorFromHex(std::string_view text, HexMode mode, double alpha)
{
    if (mode == HexMode::ByLength) {
        QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
        qsizetype b = 0, e = t.size();
        while (b < e && !t.at(b).isLetterOrNumber())
            ++b;
        while (e > b && !t.at(e - 1).isLetterOrNumber())
            --e;
        t = t.mid(b, e - b);
        const QByteArray utf8 = t.toUtf8();
        const std::uint64_t v = scanHex(std::string_view(utf8.constData(), size_t(utf8.size())), 64);
        switch (t.size()) {
        case 8: return fromBits((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, double(v >> 24) / 255.0);
        case 6: return fromBits(v >> 16, (v >> 8) & 0xff, v & 0xff, 1.0);
        // Times 17 doubles a hex digit: 0x8 becomes 136, which is 0x88, and 0xF becomes 255.
        case 3: return fromBits((v >> 8) * 17, ((v >> 4) & 0xf) * 17, (v & 0xf) * 17, 1.0);
        default: return {0, 0, 0, 1};
        }
    }

    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    std::string_view t = text.substr(b, e - b);
    if (!t.empty() && t.front() == '#')
        t.remove_prefix(1);
    const std::uint64_t v = scanHex(t, mode == HexMode::Hex32 ? 32 : 64);
    double a = alpha;
    // Seven digits fill only the low half of the alpha byte: "8FF0000" scans as 0x08FF0000, so
    // alpha is 8 / 255.
    if (mode == HexMode::AlphaFromLongForm && charCount(t) >= 7)
        a = double((v >> 24) & 0xff) / 255.0;
    return fromBits((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, a);
}

QColor toQColor(const Rgba& c)
{
    // colorFromHex passes its alpha argument on unchecked, so the range is enforced here: 1.5
    // becomes 1 and -0.2 becomes 0.
    auto clamp = [](double x) { return x < 0 ? 0.0 : x > 1 ? 1.0 : x; };
    return QColor::fromRgbF(float(clamp(c.r)), float(clamp(c.g)), float(clamp(c.b)), float(clamp(c.a)));
}

} // namespace kiplo
