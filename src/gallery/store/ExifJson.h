#pragma once
// Metadata dictionaries to and from JSON text, as the gallery store keeps them.

#include "platform/Expected.h"
#include "platform/Value.h"
#include "platform/ValueJson.h"

#include <string>

namespace kiplo::gallery {

// JSON text of `dict`: pretty-printed (indented, one member per line) or compact. Fails with the
// reason for a value JSON cannot hold: binary data, a number that is not finite, text that is
// not UTF-8.
Expected<std::string, std::string> writeJson(const Dict& dict, bool pretty);

// The value of JSON text: objects become dictionaries, integers Int, other numbers Double,
// null Null; members nesting deeper than kJsonNestingLimit are left out and named. Fails with
// the parser's message.
Expected<JsonReading, std::string> parseJson(const Data& text);

} // namespace kiplo::gallery
