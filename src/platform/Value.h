#pragma once
// A typed property-list value: the kinds a settings store, a notification's user info or a
// metadata dictionary can hold. Bool, integer and double stay distinct kinds.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiplo {

class Value;
using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value, std::less<>>;

class Value {
public:
    enum class Kind { Null, Bool, Int, Double, String, Data, Array, Dict };

    Value() = default;
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    // Unsigned 64-bit values above the int64 range are kept as doubles.
    Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
    Value(unsigned long long i)
    {
        if (i <= 9223372036854775807ull)
            v_ = std::int64_t(i);
        else
            v_ = double(i);
    }
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(kiplo::Data d) : v_(std::move(d)) {}
    Value(kiplo::Array a) : v_(std::move(a)) {}
    Value(kiplo::Dict d) : v_(std::move(d)) {}

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDict() const { return kind() == Kind::Dict; }

    // Exact-kind access: nullptr when the value holds another kind.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&v_); }
    const double* asDouble() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const kiplo::Data* asData() const { return std::get_if<kiplo::Data>(&v_); }
    const kiplo::Array* asArray() const { return std::get_if<kiplo::Array>(&v_); }
    const kiplo::Dict* asDict() const { return std::get_if<kiplo::Dict>(&v_); }

    // Checked reads: empty for another kind. Integer and double convert into each other only
    // when the number is exactly representable (2.0 reads as 2, 2.5 does not); Bool never
    // reads as a number and a number never as a Bool.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInt() const;
    std::optional<double> toDouble() const;

    // Coercing reads of the settings kind: numbers, Bools and numeric strings convert,
    // anything else gives 0 / false.
    std::int64_t coerceInt() const;
    double coerceDouble() const;
    bool coerceBool() const;

    // Short human-readable form (for diagnostics): 1, 2.5, true, "text", <3 bytes>, [..], {..}.
    std::string describe() const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, kiplo::Data, kiplo::Array, kiplo::Dict> v_;
};

// Looks up `key` in `dict`: nullptr when absent.
const Value* find(const Dict& dict, std::string_view key);

} // namespace kiplo
