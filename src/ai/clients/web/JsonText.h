#pragma once
// JSON text of requests and replies. The writer gives nlohmann's own forms (compact, or
// dump(indent)'s "key": value) in one pass into one reserved string, and refuses what nlohmann
// would write wrongly or throw on: a number that is not finite (written as null) and text that
// is not UTF-8. Replies are read by the house's one bounded reader (readJsonDocument).

#include "ai/clients/web/ServiceError.h"
#include "platform/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace kiplo::web {

// Compact with indent < 0, else nlohmann's dump(indent) form; the JSON writer's error for a
// number that is not finite or a text that is not UTF-8.
Expected<std::string, ServiceError> writeJson(const nlohmann::json& value, int indent = -1);
Expected<std::string, ServiceError> writeJson(const nlohmann::ordered_json& value, int indent = -1);

// The reply as a JSON document; the JSON reader's error for text that is not JSON or nests
// deeper than 64 levels.
Expected<nlohmann::json, ServiceError> readJson(std::string_view text);

// Whether `text` is valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);
// The characters (code points) of valid UTF-8 text.
std::size_t characterCount(std::string_view text);

// "data:image/jpeg;base64," and the Base64 of `jpeg`, in one allocation.
std::string jpegDataUrl(std::string_view jpeg);

} // namespace kiplo::web
