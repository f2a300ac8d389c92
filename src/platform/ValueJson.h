#pragma once
// Values to and from JSON, for every store that keeps values as JSON text. Plain JSON holds Bool,
// integers, finite doubles, text, arrays and dictionaries. The tagged form of the settings stores
// holds every value: what plain JSON cannot hold is a one-member object, data as
// {"$data": "<base64>"}, a double that is not finite as {"$double": "nan" | "inf" | "-inf"}, and a
// dictionary with a key that starts with "$" wrapped as {"$dict": {...}}; reading in that form
// turns them back.

#include "platform/Expected.h"
#include "platform/Value.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace kiplo {

enum class JsonForm { Plain, Tagged };

// The JSON of `value`. In the plain form a value JSON cannot hold fails with the reason (binary
// data, a number that is not finite); the tagged form never fails.
Expected<nlohmann::json, std::string> toJson(const Value& value, JsonForm form);

// The value of `json`: objects become dictionaries, integers Int (unsigned ones above its range
// Double), other numbers Double, null Null.
Value fromJson(const nlohmann::json& json, JsonForm form);

} // namespace kiplo
