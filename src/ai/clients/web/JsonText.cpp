/*
 * Writes and reads the JSON text of requests and replies, and checks and counts UTF-8. Both
 * writeJson overloads go through writeAny, which reserves an estimated size and lets write() walk
 * the value recursively; strings and keys pass through appendString, which escapes and validates
 * in one go. A false from any depth ends the whole walk and becomes the writer's error. The writer
 * and isValidUtf8 judge multi-byte characters with the same sequenceLength, so they agree on what
 * is valid.
 */
#include "ai/clients/web/JsonText.h"

#include "ai/clients/web/Base64.h"
#include "ai/clients/web/LargeText.h"
#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kiplo::web {

namespace {

// 0: copied as is; 1: escaped; 2: starts a multi-byte sequence (or is invalid).
constexpr std::array<std::uint8_t, 256> characterClasses()
{
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[std::size_t(c)] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    // The counter is an int because a byte could never reach 0x100 and the loop would not end.
    // 0x7F keeps class 0 and is copied as is.
    for (int c = 0x80; c < 0x100; ++c)
        t[std::size_t(c)] = 2;
    return t;
}
constexpr auto kClass = characterClasses();

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `p` (at most `left` bytes), 0 when it is not valid.
std::size_t sequenceLength(const unsigned char* p, std::size_t left)
{
    const unsigned char c = p[0];
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms and 0x80 to 0xBF only continue a character, so
    // none of them is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // Narrowing the second byte is enough to shut out bad values: ED A0 80 would be the
        // surrogate U+D800, and F4 90 80 80 would be U+110000.
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else
        return 0;
    // The length is tested first, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (!continuation(p[k]))
            return 0;
    return n;
}

bool appendString(std::string& out, const std::string& text)
{
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Bytes from runStart to i are accepted but not yet copied. They go out in one append when an
    // escape or the end comes, so valid multi-byte characters cost no copy of their own.
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < size) {
        // Eight plain characters at a time: no control character, quote, backslash or byte
        // above 0x7F among them.
        while (i + 8 <= size) {
            std::uint64_t x;
            std::memcpy(&x, p + i, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            const std::uint64_t quote = x ^ (ones * '"'), backslash = x ^ (ones * '\\');
            // A byte's high bit ends up set when it is below 0x20, matches a quote or backslash,
            // or is above 0x7F. A newline gives 0x0A - 0x20 = 0xEA, a quote gives 0 - 1 = 0xFF,
            // while "A" gives 0x21, 0x62 and 0x1C and sets none. A borrow can only spill over from
            // a byte that is itself special, so it never causes a false stop.
            const std::uint64_t special = ((x - ones * 0x20) | (quote - ones) | (backslash - ones) | x) & highs;
            if (special != 0)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const std::uint8_t cls = kClass[p[i]];
        if (cls == 0) {
            ++i;
            continue;
        }
        if (cls == 2) {
            const std::size_t n = sequenceLength(p + i, size - i);
            if (n == 0)
                return false;
            i += n;
            continue;
        }
        // For a"b this copies the a, the switch adds the escaped quote, and runStart moves on to
        // the b.
        out.append(text, runStart, i - runStart);
        switch (p[i]) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[p[i] >> 4];
            out += hex[p[i] & 15];
        }
        }
        runStart = ++i;
    }
    out.append(text, runStart, size - runStart);
    out += '"';
    return true;
}

// The caller must have eight bytes left at `p`. Unlike the test in appendString, this lets quotes
// and control characters pass, as they are valid UTF-8.
bool plainEight(const unsigned char* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return (x & 0x8080808080808080ULL) == 0;
}

// A guess for the reservation, not a bound: {"a":1} gives 2 + 1 + 8 + 24 = 35 for 7 characters
// written. Indentation and many escapes are not counted; the string then simply grows.
template <class Json>
std::size_t estimatedSize(const Json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string: return value.template get_ref<const std::string&>().size() + 16;
    case nlohmann::json::value_t::object: {
        std::size_t n = 2;
        for (auto it = value.begin(); it != value.end(); ++it)
            n += it.key().size() + 8 + estimatedSize(*it);
        return n;
    }
    case nlohmann::json::value_t::array: {
        std::size_t n = 2;
        for (const auto& element : value)
            n += estimatedSize(element) + 8;
        return n;
    }
    default: return 24;
    }
}

// Appends `value` to `out`; after a false, `out` holds a half-written text that must be dropped,
// as writeAny does.
template <class Json>
bool write(std::string& out, const Json& value, int indent, int level)
{
    // An indent of 0 is still the pretty form, with line breaks but no leading blanks.
    const bool pretty = indent >= 0;
    auto newline = [&](int depth) {
        out += '\n';
        out.append(std::size_t(indent) * std::size_t(depth), ' ');
    };
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return true;
        }
        out += '{';
        bool first = true;
        // Members come in the container's own order: sorted by key for json, as inserted for
        // ordered_json.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            if (pretty)
                newline(level + 1);
            if (!appendString(out, it.key()))
                return false;
            out += pretty ? ": " : ":";
            if (!write(out, *it, indent, level + 1))
                return false;
        }
        if (pretty)
            newline(level);
        out += '}';
        return true;
    }
    case nlohmann::json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return true;
        }
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            if (pretty)
                newline(level + 1);
            if (!write(out, element, indent, level + 1))
                return false;
        }
        if (pretty)
            newline(level);
        out += ']';
        return true;
    }
    case nlohmann::json::value_t::string: return appendString(out, value.template get_ref<const std::string&>());
    case nlohmann::json::value_t::number_float:
        if (!std::isfinite(value.template get<double>()))
            return false;
        out += value.dump();
        return true;
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: return false;
    // Null, booleans and integers: they hold no text to validate, so dump() cannot fail on them.
    default: out += value.dump(); return true;
    }
}

template <class Json>
Expected<std::string, ServiceError> writeAny(const Json& value, int indent)
{
    std::string out;
    reserveText(out, estimatedSize(value));
    if (!write(out, value, indent, 0))
        return unexpected(ServiceError::jsonWriter());
    return out;
}

} // namespace

Expected<std::string, ServiceError> writeJson(const nlohmann::json& value, int indent) { return writeAny(value, indent); }
Expected<std::string, ServiceError> writeJson(const nlohmann::ordered_json& value, int indent)
{
    return writeAny(value, indent);
}

bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Eight bytes with any high bit among them are left to the single steps below, which then
        // return to this loop.
        while (i + 8 <= size && plainEight(p + i))
            i += 8;
        if (i >= size)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = sequenceLength(p + i, size - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    // Counts each byte that is not a continuation byte: "é" is C3 A9 and counts once. Nothing is
    // validated here.
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

Expected<nlohmann::json, ServiceError> readJson(std::string_view text)
{
    auto value = readJsonDocument(text);
    if (!value)
        return unexpected(ServiceError::jsonReader());
    return std::move(*value);
}

std::string jpegDataUrl(std::string_view jpeg)
{
    static constexpr std::string_view prefix = "data:image/jpeg;base64,";
    std::string out;
    // The exact final size: 4 bytes of image need 23 + (4 + 2) / 3 * 4 = 31 characters.
    reserveText(out, prefix.size() + base64Length(jpeg.size()));
    out += prefix;
    appendBase64(out, jpeg);
    return out;
}

} // namespace kiplo::web
