/*
 * Converts the wire records to JSON and back. Writing nests one toJson overload inside another,
 * from request or response down to the inline data. Reading goes through file-local readers that
 * check the type of a value, fill one record and hand each member to the next reader, passing down
 * the path reached so far. The first failure stops the read and travels up unchanged, so the
 * public read functions return either a whole record or one error naming the exact place. Strings
 * are moved in both directions because inline image data can be large.
 */
#include "ai/clients/GeminiRecords.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kiplo {

using nlohmann::json;
using nlohmann::ordered_json;

// --- writing ----------------------------------------------------------------------------------

ordered_json toJson(GeminiInlineData value)
{
    // ordered_json writes keys in the order they were first assigned, so the order of these
    // statements is the order on the wire; the same holds for the overloads below.
    ordered_json out = ordered_json::object();
    out["mimeType"] = std::move(value.mimeType);
    out["data"] = std::move(value.data);
    return out;
}

ordered_json toJson(GeminiPart value)
{
    ordered_json out = ordered_json::object();
    // A part may hold text, inline data, both or neither; with neither it becomes an empty object.
    if (value.text)
        out["text"] = std::move(*value.text);
    if (value.inlineData)
        out["inlineData"] = toJson(std::move(*value.inlineData));
    return out;
}

ordered_json toJson(GeminiContent value)
{
    ordered_json out = ordered_json::object();
    if (value.role)
        out["role"] = std::move(*value.role);
    // An absent list leaves the key out, while a present but empty one is written as "parts": [].
    if (value.parts) {
        ordered_json parts = ordered_json::array();
        // The loop takes a non-const reference so that each part can be moved out; value is this
        // function's own copy, so the caller's record is touched only if it was passed as an
        // rvalue.
        for (GeminiPart& part : *value.parts)
            parts.push_back(toJson(std::move(part)));
        out["parts"] = std::move(parts);
    }
    return out;
}

ordered_json toJson(const GenerationConfig& value)
{
    ordered_json out = ordered_json::object();
    // The temperature is not optional, so it is written even when it is 0.
    out["temperature"] = value.temperature;
    if (value.topK)
        out["topK"] = *value.topK;
    if (value.topP)
        out["topP"] = *value.topP;
    if (value.candidateCount)
        out["candidateCount"] = *value.candidateCount;
    if (value.maxOutputTokens)
        out["maxOutputTokens"] = *value.maxOutputTokens;
    if (value.responseModalities)
        out["responseModalities"] = *value.responseModalities;
    return out;
}

ordered_json toJson(GeminiRequest value)
{
    ordered_json out = ordered_json::object();
    ordered_json contents = ordered_json::array();
    for (GeminiContent& content : value.contents)
        contents.push_back(toJson(std::move(content)));
    // Assigned without a condition: a request with no contents still carries an empty array.
    out["contents"] = std::move(contents);
    if (value.generationConfig)
        out["generationConfig"] = toJson(*value.generationConfig);
    return out;
}

ordered_json toJson(GeminiCandidate value)
{
    ordered_json out = ordered_json::object();
    out["content"] = toJson(std::move(value.content));
    if (value.finishReason)
        out["finishReason"] = std::move(*value.finishReason);
    if (value.index)
        out["index"] = *value.index;
    return out;
}

ordered_json toJson(GeminiResponse value)
{
    ordered_json out = ordered_json::object();
    ordered_json candidates = ordered_json::array();
    for (GeminiCandidate& candidate : value.candidates)
        candidates.push_back(toJson(std::move(candidate)));
    out["candidates"] = std::move(candidates);
    return out;
}

ordered_json toJson(const GeminiAPIError& value)
{
    ordered_json out = ordered_json::object();
    out["code"] = value.code;
    out["message"] = value.message;
    if (value.status)
        out["status"] = *value.status;
    return out;
}

ordered_json toJson(const GeminiErrorResponse& value)
{
    ordered_json out = ordered_json::object();
    out["error"] = toJson(value.error);
    return out;
}

// --- reading ----------------------------------------------------------------------------------

std::string describe(const DecodingError& error)
{
    // The path is empty when the failure lies in the outermost value itself.
    const std::string at = error.path.empty() ? "the top level" : error.path;
    switch (error.kind) {
    case DecodingError::Kind::typeMismatch: return "Type mismatch: expected " + error.detail + " at " + at;
    case DecodingError::Kind::valueNotFound: return "Value not found: expected " + error.detail + " at " + at;
    case DecodingError::Kind::keyNotFound: return "Key not found: \"" + error.detail + "\" at " + at;
    case DecodingError::Kind::dataCorrupted: return "Data corrupted at " + at + ": " + error.detail;
    }
    // Reached only if kind holds a value outside the four enumerators; the switch has no default,
    // which lets a compiler warn when a new one is not handled.
    return "Data corrupted";
}

namespace {

using Error = DecodingError;

// Leaves out the dot at the top level: "" and "candidates" give "candidates", while
// "candidates[0]" and "content" give "candidates[0].content".
std::string joined(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

// The member `key` of an object: none when it is missing or null.
json* member(json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The path names the offending value itself, not the object that holds it.
Unexpected<Error> mismatch(const std::string& path, const char* expected)
{
    return unexpected(Error{Error::Kind::typeMismatch, path, expected});
}

// The record readers call this before any member lookup and use only its failure; on success they
// go on with the value they already have.
Expected<json*, Error> object(json& value, const std::string& path)
{
    if (!value.is_object())
        return mismatch(path, "an object");
    return &value;
}

// A required member: missing is a key not found, null a value not found.
Expected<json*, Error> required(json& object, const char* key, const std::string& path)
{
    const auto it = object.find(key);
    // The two failures point to different places. For a first candidate without "content" the path
    // is "candidates[0]" and the key goes into the detail; for a null "content" the path is
    // "candidates[0].content".
    if (it == object.end())
        return unexpected(Error{Error::Kind::keyNotFound, path, key});
    if (it->is_null())
        return unexpected(Error{Error::Kind::valueNotFound, joined(path, key), "a value"});
    return &*it;
}

Expected<std::string, Error> string(json& value, const std::string& path)
{
    if (!value.is_string())
        return mismatch(path, "a string");
    // Moves the text out of the JSON tree, so a value can be read only once. A read that fails
    // later has already taken the strings before the failure, and the tree should not be read
    // again after that.
    return std::move(value.get_ref<std::string&>());
}

// Integers, written as such or as an integral number (400.0).
Expected<int, Error> integer(const json& value, const std::string& path)
{
    if (value.is_number_integer() || value.is_number_unsigned()) {
        const auto v = value.get<long long>();
        // The unsigned value is compared in its own type first, because the conversion to long
        // long wraps: 18446744073709551615 becomes -1, which would pass the range check below.
        if (value.is_number_unsigned() && value.get<unsigned long long>() > unsigned(std::numeric_limits<int>::max()))
            return mismatch(path, "an integer");
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return mismatch(path, "an integer");
        return int(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 400.0 is taken as 400, while 400.5 fails the floor test and 1e10 the range test. Both
        // int limits are exact in a double, so the cast is reached only with a value that fits.
        if (std::isfinite(v) && std::floor(v) == v && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max())
            return int(v);
    }
    return mismatch(path, "an integer");
}

// Reads every element with the same reader. An empty array gives an empty vector, and one
// unreadable element fails the whole list, so no partial list is returned.
template <class T, class Read>
Expected<std::vector<T>, Error> list(json& value, const std::string& path, Read read)
{
    if (!value.is_array())
        return mismatch(path, "an array");
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The index is added to the path without a dot: element 1 of "candidates" is
        // "candidates[1]", and element 1 of a top-level array is "[1]".
        auto item = read(value[i], path + "[" + std::to_string(i) + "]");
        if (!item)
            return unexpected(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

// A required member read by `read` into `out`; the error when it is missing or unreadable.
template <class T, class Read>
std::optional<Error> requiredMember(json& object, const char* key, const std::string& path, T& out, Read read)
{
    // The return value is the error, so nullopt means success; callers test it with "if (auto e =
    // ...)". The target is assigned only after the reader has succeeded.
    auto found = required(object, key, path);
    if (!found)
        return found.error();
    auto value = read(**found, joined(path, key));
    if (!value)
        return value.error();
    out = std::move(*value);
    return std::nullopt;
}

// An optional member: absent when missing or null, the error when unreadable.
template <class T, class Read>
std::optional<Error> optionalMember(json& object, const char* key, const std::string& path, std::optional<T>& out,
                                    Read read)
{
    // When the member is missing or null, the target is left as the caller made it, which for a
    // fresh record is an empty optional. A member of the wrong type is an error and is not treated
    // as absent.
    json* found = member(object, key);
    if (!found)
        return std::nullopt;
    auto value = read(*found, joined(path, key));
    if (!value)
        return value.error();
    out = std::move(*value);
    return std::nullopt;
}

Expected<GeminiInlineData, Error> inlineData(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiInlineData out;
    // The readers are passed by name as template arguments, so each of these functions must keep a
    // single overload for the type to be deduced. They are also defined from the innermost record
    // outwards, since each one names the readers it uses.
    if (auto e = requiredMember(value, "mimeType", path, out.mimeType, string))
        return unexpected(*e);
    if (auto e = requiredMember(value, "data", path, out.data, string))
        return unexpected(*e);
    return out;
}

Expected<GeminiPart, Error> part(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiPart out;
    if (auto e = optionalMember(value, "text", path, out.text, string))
        return unexpected(*e);
    if (auto e = optionalMember(value, "inlineData", path, out.inlineData, inlineData))
        return unexpected(*e);
    return out;
}

Expected<std::vector<GeminiPart>, Error> partList(json& value, const std::string& path)
{
    // Gives list the two-argument form that requiredMember and optionalMember call; candidateList
    // does the same for candidates.
    return list<GeminiPart>(value, path, part);
}

Expected<GeminiContent, Error> content(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiContent out;
    if (auto e = optionalMember(value, "role", path, out.role, string))
        return unexpected(*e);
    // Content without "parts" is readable and leaves the optional empty, so code using the record
    // must test it before going through the parts.
    if (auto e = optionalMember(value, "parts", path, out.parts, partList))
        return unexpected(*e);
    return out;
}

Expected<GeminiCandidate, Error> candidate(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiCandidate out;
    // The content is required, though an empty object satisfies it because both of its own members
    // are optional.
    if (auto e = requiredMember(value, "content", path, out.content, content))
        return unexpected(*e);
    if (auto e = optionalMember(value, "finishReason", path, out.finishReason, string))
        return unexpected(*e);
    if (auto e = optionalMember(value, "index", path, out.index, integer))
        return unexpected(*e);
    return out;
}

Expected<std::vector<GeminiCandidate>, Error> candidateList(json& value, const std::string& path)
{
    return list<GeminiCandidate>(value, path, candidate);
}

Expected<GeminiResponse, Error> response(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiResponse out;
    // An object without "candidates" fails here with a key not found, while an empty array is a
    // valid response with no candidates.
    if (auto e = requiredMember(value, "candidates", path, out.candidates, candidateList))
        return unexpected(*e);
    return out;
}

Expected<GeminiAPIError, Error> apiError(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiAPIError out;
    // The code must be a number: the text "400" is a type mismatch, since strings are not
    // converted.
    if (auto e = requiredMember(value, "code", path, out.code, integer))
        return unexpected(*e);
    if (auto e = requiredMember(value, "message", path, out.message, string))
        return unexpected(*e);
    if (auto e = optionalMember(value, "status", path, out.status, string))
        return unexpected(*e);
    return out;
}

Expected<GeminiErrorResponse, Error> errorResponse(json& value, const std::string& path)
{
    if (auto o = object(value, path); !o)
        return unexpected(o.error());
    GeminiErrorResponse out;
    if (auto e = requiredMember(value, "error", path, out.error, apiError))
        return unexpected(*e);
    return out;
}

} // namespace

// The public readers start with an empty path, so reported places are relative to the value handed
// in.
Expected<GeminiInlineData, DecodingError> readGeminiInlineData(json& value) { return inlineData(value, ""); }
Expected<GeminiPart, DecodingError> readGeminiPart(json& value) { return part(value, ""); }
Expected<GeminiContent, DecodingError> readGeminiContent(json& value) { return content(value, ""); }
Expected<GeminiCandidate, DecodingError> readGeminiCandidate(json& value) { return candidate(value, ""); }
Expected<GeminiResponse, DecodingError> readGeminiResponse(json& value) { return response(value, ""); }
Expected<std::vector<GeminiResponse>, DecodingError> readGeminiResponses(json& value)
{
    // Reads a top-level array of responses; a single object is a type mismatch here. A failure
    // inside an element has a path such as "[1].candidates[0].content".
    return list<GeminiResponse>(value, "", response);
}
Expected<GeminiAPIError, DecodingError> readGeminiAPIError(json& value) { return apiError(value, ""); }
Expected<GeminiErrorResponse, DecodingError> readGeminiErrorResponse(json& value) { return errorResponse(value, ""); }

} // namespace kiplo
