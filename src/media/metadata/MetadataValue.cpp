/*
 * Gives access to the one kind a property value holds, and its text for logs. The typed getters
 * answer none for another kind instead of converting, except that a whole number also reads as a
 * real one.
 */
#include "media/metadata/MetadataValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kiplo::media {

std::optional<std::string> MetadataValue::toString() const
{
    if (auto s = std::get_if<std::string>(&v_))
        return *s;
    return std::nullopt;
}

std::optional<std::int64_t> MetadataValue::toInt() const
{
    if (auto i = std::get_if<std::int64_t>(&v_))
        return *i;
    return std::nullopt;
}

std::optional<double> MetadataValue::toDouble() const
{
    if (auto d = std::get_if<double>(&v_))
        return *d;
    // Past 2^53 not every whole number has its own double, so large ones may be rounded.
    if (auto i = std::get_if<std::int64_t>(&v_))
        return double(*i);
    return std::nullopt;
}

std::string MetadataValue::describe() const
{
    if (auto s = std::get_if<std::string>(&v_))
        return *s;
    if (auto i = std::get_if<std::int64_t>(&v_))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v_)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        // Prefer the shortest text that reads back as the same number.
        for (int precision = 1; precision < 17; ++precision) {
            char shortBuf[40];
            std::snprintf(shortBuf, sizeof shortBuf, "%.*g", precision, *d);
            // 0.1 prints as 0.10000000000000001 with 17 digits but reads back equal with one, so
            // "0.1" is returned. NaN equals nothing and keeps the 17-digit form.
            if (std::strtod(shortBuf, nullptr) == *d)
                return shortBuf;
        }
        return buf;
    }
    std::string out = "[";
    const auto& a = std::get<Array>(v_);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i)
            out += ", ";
        out += a[i].describe();
    }
    return out + "]";
}

const MetadataDictionary* ImageProperties::dictionary(const std::string& name) const
{
    // The pointer leads into the map and lasts until that entry is removed.
    auto it = dictionaries.find(name);
    return it == dictionaries.end() ? nullptr : &it->second;
}

} // namespace kiplo::media
