#include "platform/ValueJson.h"

#include <QByteArray>

#include <cmath>
#include <nlohmann/json.hpp>

namespace kiplo {

using json = nlohmann::json;

namespace {

// A value the plain form cannot hold; thrown inside the conversion only.
struct Unwritable {
    std::string reason;
};

json toJsonOrThrow(const Value& v, JsonForm form)
{
    const bool tagged = form == JsonForm::Tagged;
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.asBool();
    case Value::Kind::Int: return *v.asInt();
    case Value::Kind::Double: {
        const double d = *v.asDouble();
        if (std::isfinite(d))
            return d;
        if (tagged)
            return json{{"$double", std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf")}};
        throw Unwritable{"Invalid number value (" + std::string(std::isnan(d) ? "NaN" : "infinite") + ") in JSON write"};
    }
    case Value::Kind::String: return *v.asString();
    case Value::Kind::Data: {
        if (!tagged)
            throw Unwritable{"Invalid type in JSON write (Data)"};
        const auto& d = *v.asData();
        const QByteArray b64 = QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size())).toBase64();
        return json{{"$data", b64.toStdString()}};
    }
    case Value::Kind::Array: {
        json a = json::array();
        for (const auto& e : *v.asArray())
            a.push_back(toJsonOrThrow(e, form));
        return a;
    }
    case Value::Kind::Dict: {
        json o = json::object();
        bool needsWrap = false;
        for (const auto& [k, e] : *v.asDict()) {
            o[k] = toJsonOrThrow(e, form);
            needsWrap = needsWrap || (!k.empty() && k[0] == '$');
        }
        if (tagged && needsWrap)
            return json{{"$dict", std::move(o)}};
        return o;
    }
    }
    return nullptr;
}

// The tagged one-member objects, or nothing for any other object.
std::optional<Value> fromTagged(const json& j)
{
    if (j.size() != 1)
        return std::nullopt;
    const auto it = j.begin();
    if (it.key() == "$data" && it->is_string()) {
        const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(it->get<std::string>()));
        return Value(Data(raw.begin(), raw.end()));
    }
    if (it.key() == "$dict" && it->is_object()) {
        Dict d;
        for (const auto& [k, e] : it->items())
            d.emplace(k, fromJson(e, JsonForm::Tagged));
        return Value(std::move(d));
    }
    if (it.key() == "$double" && it->is_string()) {
        const auto s = it->get<std::string>();
        return Value(s == "inf" ? INFINITY : s == "-inf" ? -INFINITY : NAN);
    }
    return std::nullopt;
}

} // namespace

Expected<json, std::string> toJson(const Value& value, JsonForm form)
{
    try {
        return toJsonOrThrow(value, form);
    } catch (const Unwritable& e) {
        return unexpected(e.reason);
    }
}

Value fromJson(const json& j, JsonForm form)
{
    switch (j.type()) {
    case json::value_t::null: return Value();
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case json::value_t::number_unsigned: return Value(j.get<std::uint64_t>());
    case json::value_t::number_float: return Value(j.get<double>());
    case json::value_t::string: return Value(j.get<std::string>());
    case json::value_t::array: {
        Array a;
        a.reserve(j.size());
        for (const auto& e : j)
            a.push_back(fromJson(e, form));
        return Value(std::move(a));
    }
    case json::value_t::object: {
        if (form == JsonForm::Tagged)
            if (auto tagged = fromTagged(j))
                return std::move(*tagged);
        Dict d;
        for (const auto& [k, e] : j.items())
            d.emplace(k, fromJson(e, form));
        return Value(std::move(d));
    }
    default: return Value();
    }
}

} // namespace kiplo
