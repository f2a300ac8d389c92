#pragma once
// The generative-image service's wire records. Written with their keys in the order below,
// absent optionals left out; read strictly: a required key missing, null or of another type
// makes the record (and every record holding it) unreadable; an optional key missing or null is
// absent, of another type unreadable; unknown keys are ignored; integers may be written as
// integral numbers (400.0).

#include "platform/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kiplo {

struct GeminiInlineData {
    std::string mimeType;
    std::string data; // standard Base64
};

struct GeminiPart {
    std::optional<std::string> text;
    std::optional<GeminiInlineData> inlineData;
};

struct GeminiContent {
    std::optional<std::string> role;
    std::optional<std::vector<GeminiPart>> parts;
};

struct GenerationConfig {
    double temperature = 0;
    std::optional<int> topK;
    std::optional<double> topP;
    std::optional<int> candidateCount;
    std::optional<int> maxOutputTokens;
    std::optional<std::vector<std::string>> responseModalities;
};

struct GeminiRequest {
    std::vector<GeminiContent> contents;
    std::optional<GenerationConfig> generationConfig;
};

struct GeminiCandidate {
    GeminiContent content;
    std::optional<std::string> finishReason;
    std::optional<int> index;
};

struct GeminiResponse {
    std::vector<GeminiCandidate> candidates;
};

struct GeminiAPIError {
    int code = 0;
    std::string message;
    std::optional<std::string> status;
};

struct GeminiErrorResponse {
    GeminiAPIError error;
};

// Writing (the value's strings are moved into the JSON where the record is given as an rvalue).
nlohmann::ordered_json toJson(GeminiInlineData value);
nlohmann::ordered_json toJson(GeminiPart value);
nlohmann::ordered_json toJson(GeminiContent value);
nlohmann::ordered_json toJson(const GenerationConfig& value);
nlohmann::ordered_json toJson(GeminiRequest value);
nlohmann::ordered_json toJson(GeminiCandidate value);
nlohmann::ordered_json toJson(GeminiResponse value);
nlohmann::ordered_json toJson(const GeminiAPIError& value);
nlohmann::ordered_json toJson(const GeminiErrorResponse& value);

// Why a record could not be read: the kind of decoding error and where ("candidates[0].content").
struct DecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };
    Kind kind;
    std::string path;
    std::string detail; // the expected type, or the missing key
};
std::string describe(const DecodingError& error);

// Reading: the JSON's strings are moved into the record.
Expected<GeminiInlineData, DecodingError> readGeminiInlineData(nlohmann::json& value);
Expected<GeminiPart, DecodingError> readGeminiPart(nlohmann::json& value);
Expected<GeminiContent, DecodingError> readGeminiContent(nlohmann::json& value);
Expected<GeminiCandidate, DecodingError> readGeminiCandidate(nlohmann::json& value);
Expected<GeminiResponse, DecodingError> readGeminiResponse(nlohmann::json& value);
Expected<std::vector<GeminiResponse>, DecodingError> readGeminiResponses(nlohmann::json& value);
Expected<GeminiAPIError, DecodingError> readGeminiAPIError(nlohmann::json& value);
Expected<GeminiErrorResponse, DecodingError> readGeminiErrorResponse(nlohmann::json& value);

} // namespace kiplo
