/*
 * Implements the reads that turn a stored value into a number or Bool, plus its diagnostic text
 * and dictionary lookup. Checked reads return empty rather than lose information, while coercing
 * reads try each kind in turn and end at 0 or false. Numeric text goes through one shared parser,
 * so integer, double and Bool coercion accept the same spellings.
 */
#include "platform/Value.h"

#include "platform/Log.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kiplo {

namespace {

// Leaves out untouched on failure. The upper bound is exclusive because 2^63 itself does not fit,
// while -2^63 does.
bool exactInt(double d, std::int64_t& out)
{
    // 2^63 is not representable as int64; the range check keeps the cast defined.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

// The whole trimmed text must be a number: " 12 " gives 12, "12px" gives nothing. from_chars
// rejects leading blanks and a plus sign, so both are skipped first.
std::optional<double> parseNumber(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::nullopt;
    size_t e = s.find_last_not_of(" \t\r\n");
    const char* first = s.data() + b;
    const char* last = s.data() + e + 1;
    if (*first == '+')
        ++first;
    double d = 0;
    auto [p, ec] = std::from_chars(first, last, d);
    if (ec != std::errc() || p != last)
        return std::nullopt;
    return d;
}

} // namespace

std::optional<bool> Value::toBool() const
{
    if (auto b = asBool())
        return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::toInt() const
{
    if (auto i = asInt())
        return *i;
    std::int64_t out;
    if (auto d = asDouble(); d && exactInt(*d, out))
        return out;
    return std::nullopt;
}

std::optional<double> Value::toDouble() const
{
    if (auto d = asDouble())
        return *d;
    if (auto i = asInt()) {
        double d = double(*i);
        // Converting back proves no digit was lost: 9007199254740993 becomes 9007199254740992 and
        // is refused. The range test must come first, since the largest int64 rounds up to 2^63,
        // which cannot be cast back.
        if (d < 9.2233720368547758e18 && std::int64_t(d) == *i)
            return d;
    }
    return std::nullopt;
}

std::int64_t Value::coerceInt() const
{
    if (auto i = asInt())
        return *i;
    if (auto b = asBool())
        return *b ? 1 : 0;
    std::optional<double> d;
    if (auto dd = asDouble())
        d = *dd;
    else if (auto s = asString())
        d = parseNumber(*s);
    // NaN, which the text "nan" also yields, would pass both range tests below and reach an
    // undefined cast.
    if (!d || std::isnan(*d))
        return 0;
    // Truncate toward zero, saturating at the ends of the range.
    if (*d >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (*d <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
}

double Value::coerceDouble() const
{
    if (auto d = asDouble())
        return *d;
    if (auto i = asInt())
        return double(*i);
    if (auto b = asBool())
        return *b ? 1.0 : 0.0;
    if (auto s = asString())
        return parseNumber(*s).value_or(0.0);
    return 0.0;
}

bool Value::coerceBool() const
{
    if (auto b = asBool())
        return *b;
    if (auto i = asInt())
        return *i != 0;
    if (auto d = asDouble())
        return *d != 0.0 && !std::isnan(*d);
    if (auto s = asString()) {
        // Blanks are dropped and letters lowered, so " YES " matches. Other text counts as true
        // only when it parses to a nonzero number: "0.5" is true, "on" is false.
        std::string t;
        for (char c : *s)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                t += char(std::tolower(static_cast<unsigned char>(c)));
        if (t == "yes" || t == "true")
            return true;
        if (auto d = parseNumber(t))
            return *d != 0.0;
        return false;
    }
    return false;
}

std::string Value::describe() const
{
    switch (kind()) {
    case Kind::Null: return "nil";
    case Kind::Bool: return *asBool() ? "true" : "false";
    case Kind::Int: return std::to_string(*asInt());
    case Kind::Double: return toText(*asDouble());
    case Kind::String: return "\"" + *asString() + "\"";
    case Kind::Data: return "<" + std::to_string(asData()->size()) + " bytes>";
    case Kind::Array: {
        std::string s = "[";
        bool first = true;
        for (auto& v : *asArray()) {
            s += (first ? "" : ", ") + v.describe();
            first = false;
        }
        return s + "]";
    }
    case Kind::Dict: {
        std::string s = "{";
        bool first = true;
        // The map iterates in key order, so equal dictionaries print alike.
        for (auto& [k, v] : *asDict()) {
            s += (first ? "" : ", ") + k + ": " + v.describe();
            first = false;
        }
        return s + "}";
    }
    }
    return {};
}

const Value* find(const Dict& dict, std::string_view key)
{
    // The map's transparent comparator lets a string_view be looked up without building a string.
    // The returned pointer refers into dict and lasts only as long as that entry.
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

} // namespace kiplo
