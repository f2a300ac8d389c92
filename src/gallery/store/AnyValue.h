#pragma once
// A loosely typed value for metadata dictionaries as the capture code builds them: beside the
// kinds a JSON writer takes it holds single-precision numbers, integers of other widths, dates,
// binary data and values known only by their description. GalleryManager::makeJSONSafe turns
// such a dictionary into one of plain property-list values.

#include "platform/Value.h"

#include <QDateTime>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace kiplo {

class AnyValue;
using AnyArray = std::vector<AnyValue>;
using AnyDictionary = std::map<std::string, AnyValue, std::less<>>;

class AnyValue {
public:
    // A value that only has a textual description (an enumeration case, a struct).
    struct Described {
        std::string description;
        bool operator==(const Described&) const = default;
    };
    // A value with neither a JSON kind nor a description.
    struct Opaque {
        bool operator==(const Opaque&) const = default;
    };

    using Storage = std::variant<Opaque, std::string, bool, std::int64_t, double, float, std::int32_t, std::int16_t,
                                 std::int8_t, std::uint64_t, std::uint32_t, std::uint16_t, std::uint8_t, QDateTime,
                                 Data, AnyArray, AnyDictionary, Described>;

    AnyValue() = default;
    AnyValue(std::string s) : v_(std::move(s)) {}
    AnyValue(const char* s) : v_(std::string(s)) {}
    AnyValue(bool b) : v_(b) {}
    // Plain integers are word-size integers.
    AnyValue(int i) : v_(std::int64_t(i)) {}
    AnyValue(long i) : v_(std::int64_t(i)) {}
    AnyValue(long long i) : v_(std::int64_t(i)) {}
    AnyValue(double d) : v_(d) {}
    AnyValue(float f) : v_(f) {}
    AnyValue(QDateTime date) : v_(std::move(date)) {}
    AnyValue(Data data) : v_(std::move(data)) {}
    AnyValue(AnyArray array) : v_(std::move(array)) {}
    AnyValue(AnyDictionary dict) : v_(std::move(dict)) {}
    AnyValue(Described d) : v_(std::move(d)) {}
    AnyValue(Opaque o) : v_(o) {}

    // An integer of another width, kept as that width.
    template <class T>
        requires(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int8_t>
                 || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint32_t>
                 || std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint8_t>)
    static AnyValue sized(T v)
    {
        AnyValue out;
        out.v_ = v;
        return out;
    }

    const Storage& storage() const { return v_; }
    template <class T>
    const T* get() const
    {
        return std::get_if<T>(&v_);
    }

    // The value's textual description, or nothing for an opaque value. Text as it is, numbers
    // in their shortest form, dates in ISO 8601, data as "<n bytes>", arrays "[a, b]",
    // dictionaries "[key: value, …]" (keys in order).
    std::optional<std::string> description() const;

    bool operator==(const AnyValue& o) const { return v_ == o.v_; }

private:
    Storage v_;
};

} // namespace kiplo
