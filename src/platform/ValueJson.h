#pragma once
// Values to and from JSON, for every store that keeps values as JSON text. Plain JSON holds Bool,
// integers, finite doubles, text, arrays and dictionaries. The tagged form of the settings stores
// holds every value: what plain JSON cannot hold is a one-member object, data as
// {"$data": "<base64>"}, a double that is not finite as {"$double": "nan" | "inf" | "-inf"}, and a
// dictionary with a key that starts with "$" wrapped as {"$dict": {...}}; reading in that form
// turns them back.
//
// Text from outside (settings files, stored metadata, the custom dictionaries of photos) is read
// by readJson alone: without recursion, and with a limit on how deep arrays and objects nest.

#include "platform/Expected.h"
#include "platform/Value.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kiplo {

enum class JsonForm { Plain, Tagged };

// The JSON of `value`. In the plain form a value JSON cannot hold fails with the reason (binary
// data, a number that is not finite); the tagged form never fails.
Expected<nlohmann::json, std::string> toJson(const Value& value, JsonForm form);

// How deep arrays and objects may nest in JSON text from outside, the outermost one being the
// first level.
inline constexpr int kJsonNestingLimit = 64;

// What reading JSON text gives: the value, and the members of its outermost array or dictionary
// left out because they nest deeper than the limit (a dictionary's key, or "[i]" for the i-th
// element of an array).
struct JsonReading {
    Value value;
    std::vector<std::string> refused;
};

// The value of JSON text: objects become dictionaries (a repeated key keeps its last value),
// integers Int (unsigned ones above its range Double), other numbers Double, null Null. Fails
// with the parser's message for text that is not JSON. Reads without recursion: text of any
// depth costs no stack.
Expected<JsonReading, std::string> readJson(std::string_view text, JsonForm form,
                                            int nestingLimit = kJsonNestingLimit);

// JSON text from outside as a JSON document, for readers that walk one (recovery entries, side
// files, the web services' replies): whole or not at all, in one pass without recursion. Fails
// with the parser's message for text that is not JSON, and for text nesting deeper than the
// limit as soon as it opens the level too many (the document is then no deeper, so walking or
// writing it again costs little stack).
Expected<nlohmann::json, std::string> readJsonDocument(std::string_view text, int nestingLimit = kJsonNestingLimit);

} // namespace kiplo
