/*
 * Turns a loosely typed value into text by visiting the variant, calling itself for the members of
 * arrays and dictionaries.
 */
#include "gallery/store/AnyValue.h"

#include "platform/Log.h"

namespace kiplo {

namespace {

// Depends on T, so the static_assert below fires only if a kind added to Storage reaches the last
// branch; a plain false could be rejected outright.
template <class>
inline constexpr bool kAlwaysFalse = false;

} // namespace

std::optional<std::string> AnyValue::description() const
{
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Opaque>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Text inside an array or dictionary is not quoted or escaped, so the result is
                // for reading and cannot be parsed back.
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                // Must come before the integral branch: bool is an integral type too and would
                // read "1" or "0".
                return std::string(v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
                return toText(v);
            } else if constexpr (std::is_integral_v<T>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                return v.toUTC().toString(Qt::ISODate).toStdString();
            } else if constexpr (std::is_same_v<T, Data>) {
                return std::to_string(v.size()) + " bytes";
            } else if constexpr (std::is_same_v<T, AnyArray>) {
                std::string out = "[";
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ", ";
                    // An opaque element shows as "?" and keeps its place, as in "[1, ?, 3]".
                    out += v[i].description().value_or("?");
                }
                return out + "]";
            } else if constexpr (std::is_same_v<T, AnyDictionary>) {
                // Sets an empty dictionary apart from an empty array, which gives "[]".
                if (v.empty())
                    return std::string("[:]");
                std::string out = "[";
                bool first = true;
                for (const auto& [key, value] : v) {
                    if (!first)
                        out += ", ";
                    first = false;
                    out += key + ": " + value.description().value_or("?");
                }
                return out + "]";
            } else if constexpr (std::is_same_v<T, Described>) {
                return v.description;
            } else {
                static_assert(kAlwaysFalse<T>);
            }
        },
        v_);
}

} // namespace kiplo
