/*
 * Thin wrappers that convert metadata dictionaries to and from JSON text and return failures as
 * messages.
 */
#include "gallery/store/ExifJson.h"

#include <nlohmann/json.hpp>

namespace kiplo::gallery {

Expected<std::string, std::string> writeJson(const Dict& dict, bool pretty)
{
    auto j = toJson(Value(dict), JsonForm::Plain);
    if (!j)
        return unexpected(j.error());
    try {
        // An indent of -1 writes a single line. The strict handler throws on text that is not
        // UTF-8, and the catch turns that into the returned error.
        return j->dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

Expected<JsonReading, std::string> parseJson(const Data& text)
{
    return readJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), JsonForm::Plain);
}

} // namespace kiplo::gallery
