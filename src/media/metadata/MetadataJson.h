#pragma once
// Image properties to and from JSON, the form in which the gallery keeps a photo's metadata:
// one object whose members are the dictionaries ("{TIFF}", "{Exif}", "{GPS}",
// "FilmRollCustomData", …) and the top-level entries.

#include "media/metadata/MetadataValue.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kiplo::media {

// Objects become dictionaries, other members top-level entries. Booleans read as 0/1; nulls,
// objects nested inside dictionaries and anything else without a value kind are left out.
ImageProperties propertiesFromJson(const nlohmann::json& json);
nlohmann::json propertiesToJson(const ImageProperties& properties);

MetadataDictionary dictionaryFromJson(const nlohmann::json& object);
nlohmann::json dictionaryToJson(const MetadataDictionary& dictionary);

std::optional<MetadataValue> metadataValueFromJson(const nlohmann::json& json);
nlohmann::json metadataValueToJson(const MetadataValue& value);

} // namespace kiplo::media
