/*
 * Converts between the gallery's Value tree and JSON text through nlohmann's ordered_json, which
 * keeps object keys in insertion order. Both directions recurse through arrays and dictionaries.
 * Failures travel as exceptions inside the recursion and leave writeJson and parseJson as error
 * strings, so a caller gets a whole result or a reason.
 */
#include "gallery/ExifJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace kiplo::gallery {

namespace {

using json = nlohmann::ordered_json;

// Thrown by toJson at whatever depth it meets a value JSON cannot hold; writeJson turns it into
// its error.
struct Unwritable {
    std::string reason;
};

json toJson(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.asBool();
    case Value::Kind::Int: return *v.asInt();
    case Value::Kind::Double: {
        const double d = *v.asDouble();
        // Checked here because the library would write NaN or an infinity as null without an
        // error.
        if (!std::isfinite(d))
            throw Unwritable{"Invalid number value (" + std::string(std::isnan(d) ? "NaN" : "infinite") + ") in JSON write"};
        return d;
    }
    case Value::Kind::String: return *v.asString();
    case Value::Kind::Data: throw Unwritable{"Invalid type in JSON write (Data)"};
    case Value::Kind::Array: {
        json a = json::array();
        for (const auto& e : *v.asArray())
            a.push_back(toJson(e));
        return a;
    }
    case Value::Kind::Dict: {
        json o = json::object();
        for (const auto& [key, value] : *v.asDict())
            o[key] = toJson(value);
        return o;
    }
    }
    return nullptr;
}

Value fromJson(const json& j)
{
    switch (j.type()) {
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::number_integer: return Value(j.get<std::int64_t>());
    // The parser gives non-negative integers this type and negative ones number_integer: 5 arrives
    // here, -5 in the case above.
    case json::value_t::number_unsigned: return Value(j.get<std::uint64_t>());
    case json::value_t::number_float: return Value(j.get<double>());
    case json::value_t::string: return Value(j.get<std::string>());
    case json::value_t::array: {
        Array a;
        a.reserve(j.size());
        for (const auto& e : j)
            a.push_back(fromJson(e));
        return Value(std::move(a));
    }
    case json::value_t::object: {
        Dict d;
        for (const auto& [key, value] : j.items())
            d.emplace(key, fromJson(value));
        return Value(std::move(d));
    }
    default: return Value();
    }
}

} // namespace

Expected<std::string, std::string> writeJson(const Dict& dict, bool pretty)
{
    try {
        const json j = toJson(Value(dict));
        // An indent of -1 puts everything on one line. Non-ASCII text stays as UTF-8, and strict
        // makes invalid UTF-8 throw, which the second catch reports.
        return j.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::strict);
    } catch (const Unwritable& e) {
        return unexpected(e.reason);
    } catch (const json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

Expected<Value, std::string> parseJson(const Data& text)
{
    try {
        return fromJson(json::parse(text.begin(), text.end()));
    } catch (const json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

} // namespace kiplo::gallery
