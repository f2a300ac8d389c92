/*
 * Converts between bytes and padded Base64 text with tables built at compile time, in a way meant
 * for photos of many megabytes. Encoding takes three bytes at a time through a table of character
 * pairs and appends to a string reserved beforehand, so a caller can write straight into a larger
 * text. Decoding is strict: it returns nothing for a wrong length or for a character outside the
 * alphabet.
 */
#include "ai/clients/web/Base64.h"

#include "ai/clients/web/LargeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kiplo::web {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0–63 for the alphabet, 64 for anything else.
constexpr std::array<std::uint8_t, 256> decodeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table)
        v = 64;
    // The position of a character in the alphabet is its value, so both directions follow from the
    // same text.
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = std::uint8_t(i);
    return table;
}
constexpr auto kDecode = decodeTable();

} // namespace

namespace {

// The two characters of every 12-bit value, so a group of three bytes takes two lookups.
constexpr std::array<char, 8192> pairTable()
{
    std::array<char, 8192> t{};
    for (int v = 0; v < 4096; ++v) {
        // Entry v starts at index 2v: the upper six bits choose the first character and the lower
        // six the second.
        t[std::size_t(v) * 2] = kAlphabet[v >> 6];
        t[std::size_t(v) * 2 + 1] = kAlphabet[v & 63];
    }
    return t;
}
constexpr auto kPairs = pairTable();

// Encodes whole groups of three bytes into `o`.
void encodeGroups(const unsigned char* in, std::size_t groups, char* o)
{
    for (std::size_t g = 0; g < groups; ++g, in += 3, o += 4) {
        // The bytes 4D 61 6E make 0x4D616E; the upper half 0x4D6 gives "TW" and the lower half
        // 0x16E gives "Fu".
        const std::uint32_t v = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
        std::memcpy(o, &kPairs[std::size_t(v >> 12) * 2], 2);
        std::memcpy(o + 2, &kPairs[std::size_t(v & 0xFFF) * 2], 2);
    }
}

} // namespace

void appendBase64(std::string& out, std::string_view bytes)
{
    reserveText(out, out.size() + base64Length(bytes.size()));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    // Through a small buffer appended to the reserved string: a resize would first fill
    // megabytes with zeros that are overwritten at once.
    constexpr std::size_t kGroups = 1024;
    char buffer[kGroups * 4];
    const std::size_t whole = bytes.size() / 3;
    // 10,000 bytes hold 3,333 whole groups, written in runs of 1024, 1024, 1024 and 261; the byte
    // left over is handled below.
    for (std::size_t g = 0; g < whole; g += kGroups) {
        const std::size_t n = std::min(kGroups, whole - g);
        encodeGroups(in + g * 3, n, buffer);
        out.append(buffer, n * 4);
    }
    const std::size_t rest = bytes.size() - whole * 3;
    if (rest > 0) {
        const unsigned char* tail = in + whole * 3;
        // Missing bytes count as zero bits: the single byte 4D becomes "TQ==", and the two bytes
        // 4D 61 become "TWE=".
        const std::uint32_t v = std::uint32_t(tail[0]) << 16 | (rest == 2 ? std::uint32_t(tail[1]) << 8 : 0);
        const char last[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], rest == 2 ? kAlphabet[(v >> 6) & 63] : '=',
                              '='};
        out.append(last, 4);
    }
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // One or two "=" at the very end are padding. One anywhere else is not in the alphabet and
    // makes the decoding fail.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    reserveText(out, text.size() / 4 * 3 - padding);
    out.resize(text.size() / 4 * 3 - padding);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* o = out.data();
    const std::size_t groups = text.size() / 4;
    // Every group but the last: four characters of the alphabet, three bytes.
    const std::size_t full = groups > 0 ? groups - 1 : 0;
    for (std::size_t g = 0; g < full; ++g, o += 3) {
        const unsigned char* p = in + g * 4;
        const std::uint8_t a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]], d = kDecode[p[3]];
        // Valid values stay below 64, so bit 6 of the combined value is set exactly when one of
        // the four characters is invalid.
        if ((a | b | c | d) & 64)
            return std::nullopt;
        const std::uint32_t v = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | d;
        o[0] = char(v >> 16);
        o[1] = char((v >> 8) & 0xFF);
        o[2] = char(v & 0xFF);
    }
    // The last group stands apart because only it may hold padding.
    if (groups > 0) {
        const unsigned char* p = in + full * 4;
        const std::size_t kept = 4 - padding; // characters of the alphabet in the last group
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t d = 0;
            if (k < kept) {
                d = kDecode[p[k]];
                if (d == 64)
                    return std::nullopt;
            }
            v = v << 6 | d;
        }
        const char tail[3] = {char(v >> 16), char((v >> 8) & 0xFF), char(v & 0xFF)};
        // One byte fewer than the characters kept: "TWE=" keeps three and gives two bytes, "TQ=="
        // keeps two and gives one.
        for (std::size_t k = 0; k + 1 < kept; ++k)
            o[k] = tail[k];
    }
    return out;
}

} // namespace kiplo::web
