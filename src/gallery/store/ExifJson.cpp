#include "gallery/store/ExifJson.h"

#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

namespace kiplo::gallery {

Expected<std::string, std::string> writeJson(const Dict& dict, bool pretty)
{
    auto j = toJson(Value(dict), JsonForm::Plain);
    if (!j)
        return unexpected(j.error());
    try {
        return j->dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

Expected<Value, std::string> parseJson(const Data& text)
{
    try {
        return fromJson(nlohmann::json::parse(text.begin(), text.end()), JsonForm::Plain);
    } catch (const nlohmann::json::exception& e) {
        return unexpected(std::string(e.what()));
    }
}

} // namespace kiplo::gallery
