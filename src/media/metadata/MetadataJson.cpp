#include "media/metadata/MetadataJson.h"

#include <nlohmann/json.hpp>

namespace kiplo::media {

std::optional<MetadataValue> metadataValueFromJson(const nlohmann::json& j)
{
    if (j.is_string())
        return MetadataValue(j.get<std::string>());
    if (j.is_boolean())
        return MetadataValue(std::int64_t(j.get<bool>() ? 1 : 0));
    if (j.is_number_integer() || j.is_number_unsigned())
        return MetadataValue(j.get<std::int64_t>());
    if (j.is_number_float())
        return MetadataValue(j.get<double>());
    if (j.is_array()) {
        MetadataValue::Array a;
        for (const auto& e : j)
            if (auto v = metadataValueFromJson(e))
                a.push_back(std::move(*v));
        return MetadataValue(std::move(a));
    }
    return std::nullopt;
}

nlohmann::json metadataValueToJson(const MetadataValue& v)
{
    if (auto s = v.toString())
        return *s;
    if (auto i = v.toInt())
        return *i;
    if (auto a = v.array()) {
        auto j = nlohmann::json::array();
        for (const auto& e : *a)
            j.push_back(metadataValueToJson(e));
        return j;
    }
    return *v.toDouble();
}

MetadataDictionary dictionaryFromJson(const nlohmann::json& object)
{
    MetadataDictionary dict;
    if (!object.is_object())
        return dict;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (auto v = metadataValueFromJson(it.value()))
            dict[it.key()] = std::move(*v);
    return dict;
}

nlohmann::json dictionaryToJson(const MetadataDictionary& dict)
{
    auto j = nlohmann::json::object();
    for (const auto& [key, value] : dict)
        j[key] = metadataValueToJson(value);
    return j;
}

ImageProperties propertiesFromJson(const nlohmann::json& json)
{
    ImageProperties p;
    if (!json.is_object())
        return p;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value().is_object())
            p.dictionaries[it.key()] = dictionaryFromJson(it.value());
        else if (auto v = metadataValueFromJson(it.value()))
            p.root[it.key()] = std::move(*v);
    }
    return p;
}

nlohmann::json propertiesToJson(const ImageProperties& properties)
{
    auto j = nlohmann::json::object();
    for (const auto& [key, value] : properties.root)
        j[key] = metadataValueToJson(value);
    for (const auto& [name, dict] : properties.dictionaries)
        j[name] = dictionaryToJson(dict);
    return j;
}

} // namespace kiplo::media
