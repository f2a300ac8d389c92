#pragma once
// Image properties to and from JSON, the form in which the gallery keeps a photo's metadata:
// one object whose members are the dictionaries ("{TIFF}", "{Exif}", "{GPS}",
// "FilmRollCustomData", …) and the top-level entries. Text is read by the one JSON reader
// (platform/ValueJson.h): members that nest past its limit are left out and named.

#include "media/metadata/MetadataValue.h"
#include "platform/Value.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo::media {

// Objects become dictionaries, other members top-level entries. Booleans read as 0/1; nulls,
// objects nested inside dictionaries and anything else without a value kind are left out. Text
// that is not a JSON object gives no properties.
ImageProperties propertiesFromJson(std::string_view text, std::vector<std::string>* refused = nullptr);
nlohmann::json propertiesToJson(const ImageProperties& properties);

// The dictionary of a JSON object's text; none for text that is not a JSON object.
std::optional<MetadataDictionary> dictionaryFromJson(std::string_view text, std::vector<std::string>* refused = nullptr);
nlohmann::json dictionaryToJson(const MetadataDictionary& dictionary);

// One member of a value read from JSON text (readJson): as above, none for a null or an object.
std::optional<MetadataValue> metadataValueFromJson(const Value& json);
nlohmann::json metadataValueToJson(const MetadataValue& value);

} // namespace kiplo::media
