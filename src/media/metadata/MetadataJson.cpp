/*
 * Converts image properties between JSON text and typed dictionaries. Reading parses the text into
 * a Value tree, requires an object at its top and sorts the members by kind; writing builds an
 * nlohmann object from the maps. A round trip is not exact: a boolean comes back as 0 or 1, and
 * members without a value kind are gone.
 */
#include "media/metadata/MetadataJson.h"

#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

namespace kiplo::media {

namespace {

// The value of JSON text when it is an object.
std::optional<Value> objectOf(std::string_view text, std::vector<std::string>* refused)
{
    auto reading = readJson(text, JsonForm::Plain);
    if (!reading || !reading->value.isDict())
        return std::nullopt;
    // The caller's list is replaced, not added to, and stays as it was when the text holds no
    // object.
    if (refused)
        *refused = std::move(reading->refused);
    return std::move(reading->value);
}

} // namespace

// Arrays recurse no deeper than the reader's nesting limit.
std::optional<MetadataValue> metadataValueFromJson(const Value& v)
{
    if (const auto* s = v.asString())
        return MetadataValue(*s);
    if (const auto* b = v.asBool())
        return MetadataValue(std::int64_t(*b ? 1 : 0));
    if (const auto* i = v.asInt())
        return MetadataValue(*i);
    if (const auto* d = v.asDouble())
        return MetadataValue(*d);
    if (const auto* array = v.asArray()) {
        MetadataValue::Array a;
        // Elements without a value kind are dropped and the later ones move up: [1, null, 3]
        // becomes [1, 3].
        for (const auto& e : *array)
            if (auto m = metadataValueFromJson(e))
                a.push_back(std::move(*m));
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

namespace {

MetadataDictionary dictionaryFromValue(const Value& object)
{
    MetadataDictionary dict;
    if (const Dict* members = object.asDict())
        for (const auto& [key, value] : *members)
            if (auto v = metadataValueFromJson(value))
                dict[key] = std::move(*v);
    return dict;
}

ImageProperties propertiesFromValue(const Value& json)
{
    ImageProperties p;
    if (const Dict* members = json.asDict())
        for (const auto& [key, value] : *members) {
            // An object makes a dictionary even when it is empty: {"{TIFF}": {}, "Orientation": 6}
            // gives one empty dictionary and one root entry.
            if (value.isDict())
                p.dictionaries[key] = dictionaryFromValue(value);
            else if (auto v = metadataValueFromJson(value))
                p.root[key] = std::move(*v);
        }
    return p;
}

} // namespace

std::optional<MetadataDictionary> dictionaryFromJson(std::string_view text, std::vector<std::string>* refused)
{
    const auto object = objectOf(text, refused);
    if (!object)
        return std::nullopt;
    return dictionaryFromValue(*object);
}

nlohmann::json dictionaryToJson(const MetadataDictionary& dict)
{
    // Made an object at once: a default json is null, and an empty dictionary would come out as
    // null instead of {}.
    auto j = nlohmann::json::object();
    for (const auto& [key, value] : dict)
        j[key] = metadataValueToJson(value);
    return j;
}

ImageProperties propertiesFromJson(std::string_view text, std::vector<std::string>* refused)
{
    const auto object = objectOf(text, refused);
    // Refused text and the text {} give the same empty result here; dictionaryFromJson() tells
    // them apart.
    return object ? propertiesFromValue(*object) : ImageProperties();
}

nlohmann::json propertiesToJson(const ImageProperties& properties)
{
    auto j = nlohmann::json::object();
    for (const auto& [key, value] : properties.root)
        j[key] = metadataValueToJson(value);
    // Set after the root entries, so a dictionary replaces a root entry of the same name.
    for (const auto& [name, dict] : properties.dictionaries)
        j[name] = dictionaryToJson(dict);
    return j;
}

} // namespace kiplo::media
