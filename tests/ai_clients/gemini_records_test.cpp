// The generative-image service's records: written in order without absent optionals, read
// strictly, and the request's rounding.
#include "TestSupport.h"
#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/GeminiRecords.h"
#include "ai/clients/web/JsonText.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kiplo {

using nlohmann::json;

// Calls the writers, the readers and the rounding helper directly, with no service running.
// Written records are compared as dumped text, so the order of keys counts as well as their
// values. For reading, each text is parsed to JSON first and then handed to a reader, so a failure
// here is about the record's shape and not about JSON syntax. Most failures are matched by the
// start of their description, which gives the kind of mismatch and the path to it, counted from
// the value the reader was handed.
TEST(GeminiRecords, WritesKeysInOrderWithoutAbsentOptionals)
{
    GenerationConfig temperatureOnly;
    temperatureOnly.temperature = 0.2;
    EXPECT_EQ(toJson(temperatureOnly).dump(), R"({"temperature":0.2})");

    // The members are filled by position, so reordering them in GenerationConfig would break this
    // line or the key order expected below it.
    GenerationConfig all{0.7, 40, 0.95, 1, 100, std::vector<std::string>{"IMAGE", "TEXT"}};
    EXPECT_EQ(toJson(all).dump(),
              R"({"temperature":0.7,"topK":40,"topP":0.95,"candidateCount":1,"maxOutputTokens":100,"responseModalities":["IMAGE","TEXT"]})");

    EXPECT_EQ(toJson(GeminiPart{"hello", std::nullopt}).dump(), R"({"text":"hello"})");
    EXPECT_EQ(toJson(GeminiPart{std::nullopt, GeminiInlineData{"image/jpeg", "QUJD"}}).dump(),
              R"({"inlineData":{"mimeType":"image/jpeg","data":"QUJD"}})");
    // Role and parts are both optional, so a content with neither is still written as an object,
    // not as null.
    EXPECT_EQ(toJson(GeminiContent{}).dump(), "{}");

    GeminiRequest request;
    request.contents.push_back({"user", std::vector<GeminiPart>{{"x", std::nullopt}}});
    EXPECT_EQ(toJson(request).dump(), R"({"contents":[{"role":"user","parts":[{"text":"x"}]}]})");
    // An index of 0 and an absent parts list look alike in a careless check: the 0 is a value and
    // is written, the list is absent and its key is left out.
    EXPECT_EQ(toJson(GeminiResponse{{{GeminiContent{"model", std::nullopt}, "STOP", 0}}}).dump(),
              R"({"candidates":[{"content":{"role":"model"},"finishReason":"STOP","index":0}]})");
    EXPECT_EQ(toJson(GeminiErrorResponse{{400, "bad", "INVALID"}}).dump(),
              R"({"error":{"code":400,"message":"bad","status":"INVALID"}})");
}

// The half cases use 0.125 because a double holds it exactly: times 100 it is 12.5, which goes to
// 13, and -12.5 goes to -13. Rounding halves to even would give 0.12 and -0.12.
TEST(GeminiRecords, RoundsToHundredthsHalvesAwayFromZero)
{
    // Comparing the dumped text also checks that the result is the double closest to the two-digit
    // number, since any neighbouring double would print with many more digits.
    const std::pair<double, const char*> cases[] = {{0.2, "0.2"},   {0.95, "0.95"},   {0.7, "0.7"},
                                                    {0.123, "0.12"}, {0.125, "0.13"}, {-0.125, "-0.13"},
                                                    {0.9, "0.9"},   {1.0, "1.0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(json(GeminiImageApi::roundedToHundredths(value)).dump(), text) << value;
}

TEST(GeminiRecords, ReadsStrictly)
{
    struct Case {
        const char* text;
        bool readable;
        const char* why; // the decoding error's start
    };
    // The rules the table fixes: unknown keys are ignored, a whole number written 2.0 is an
    // integer while 1.5 is not, and null counts as absent for optional parts and role. Content is
    // required, so a missing key and a null there are two different errors. A wrong type in an
    // optional field fails the whole reply.
    const Case responses[] = {
        {R"({"candidates":[]})", true, ""},
        {R"({"candidates":[{"content":{"parts":[{"text":"a"}]},"index":2.0,"extra":1}],"usageMetadata":{}})", true, ""},
        {R"({"candidates":[{"content":{}}]})", true, ""},
        {R"({"candidates":[{"content":{"parts":null,"role":null}}]})", true, ""},
        {R"({"candidates":[{"finishReason":"STOP"}]})", false, "Key not found: \"content\" at candidates[0]"},
        {R"({"candidates":[{"content":null}]})", false, "Value not found"},
        {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"QUJD"}}]}}]})", false,
         "Key not found: \"mimeType\" at candidates[0].content.parts[0].inlineData"},
        {R"({"candidates":[{"content":{},"index":"x"}]})", false, "Type mismatch: expected an integer at candidates[0].index"},
        {R"({"candidates":[{"content":{},"index":1.5}]})", false, "Type mismatch"},
        {R"({"candidates":[{"content":{"role":7}}]})", false, "Type mismatch: expected a string"},
        {R"({"candidates":[{"content":{"parts":{}}}]})", false, "Type mismatch: expected an array"},
        {R"({"candidates":[{"content":{"parts":[{"text":1}]}}]})", false, "Type mismatch"},
        {R"({"candidates":{}})", false, "Type mismatch"},
        {R"({})", false, "Key not found: \"candidates\""},
        {R"([])", false, "Type mismatch: expected an object at the top level"},
    };
    for (const Case& c : responses) {
        // The readers are handed a mutable value, so each case parses its own and nothing looks at
        // it after the read.
        json value = json::parse(c.text);
        const auto read = readGeminiResponse(value);
        EXPECT_EQ(bool(read), c.readable) << c.text;
        if (!read) {
            // rfind with position 0 can only match at the very start, which makes this a prefix
            // test; a table entry may therefore stop before the path.
            EXPECT_EQ(describe(read.error()).rfind(c.why, 0), 0u) << c.text << " → " << describe(read.error());
        }
    }
    // Text and inline data do not exclude each other: a part carrying both keeps both.
    json withParts = json::parse(R"({"candidates":[{"content":{"parts":[{"text":"a","inlineData":{"mimeType":"m","data":"d"}}]}}]})");
    const auto read = readGeminiResponse(withParts);
    ASSERT_TRUE(read);
    const GeminiPart& part = read->candidates[0].content.parts->at(0);
    EXPECT_EQ(part.text, "a");
    EXPECT_EQ(part.inlineData->data, "d");

    // Status may be missing, but if present it must be a string. Code and message are required,
    // and a code of 400.0 passes where the text "400" does not.
    const std::pair<const char*, bool> errors[] = {
        {R"({"error":{"code":400,"message":"bad"}})", true},
        {R"({"error":{"code":400.0,"message":"bad","status":"X","details":[]}})", true},
        {R"({"error":{"code":"400","message":"bad"}})", false},
        {R"({"error":{"code":400}})", false},
        {R"({"error":{"code":400,"message":"bad","status":5}})", false},
        {R"({"error":"bad"})", false},
        {R"({"message":"bad"})", false},
    };
    for (const auto& [text, readable] : errors) {
        json value = json::parse(text);
        EXPECT_EQ(bool(readGeminiErrorResponse(value)), readable) << text;
    }
}

TEST(GeminiRecords, EachRecordReadsOnItsOwnWithPathsFromItsTop)
{
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(json&)> read; // the error, or none when readable
        const char* text;
        const char* why; // the decoding error's start; "" when readable
    };
    // The readers return different record types, so this wraps each one into the same signature
    // and keeps only the error text. The inner lambda captures the reader by value because it
    // outlives this call's parameter.
    auto reader = [](auto read) {
        return [read](json& value) -> std::optional<std::string> {
            const auto record = read(value);
            return record ? std::nullopt : std::optional<std::string>(describe(record.error()));
        };
    };
    const auto inlineData = reader([](json& v) { return readGeminiInlineData(v); });
    const auto part = reader([](json& v) { return readGeminiPart(v); });
    const auto content = reader([](json& v) { return readGeminiContent(v); });
    const auto candidate = reader([](json& v) { return readGeminiCandidate(v); });
    const auto apiError = reader([](json& v) { return readGeminiAPIError(v); });
    // Paths begin at the record itself: the part with a numeric text is reported at parts[0].text
    // here, whereas a whole reply would put candidates[0].content in front.
    const Case cases[] = {
        {"inline data", inlineData, R"({"mimeType":"image/png","data":"QUJD"})", ""},
        {"inline data without its bytes", inlineData, R"({"mimeType":"image/png"})", "Key not found: \"data\" at the top level"},
        {"part", part, R"({"text":"a"})", ""},
        {"part with unreadable data", part, R"({"inlineData":{"data":"QUJD"}})", "Key not found: \"mimeType\" at inlineData"},
        {"content", content, R"({"role":"model","parts":[]})", ""},
        {"content with a part of another type", content, R"({"parts":[{"text":1}]})", "Type mismatch: expected a string at parts[0].text"},
        {"candidate", candidate, R"({"content":{},"finishReason":"STOP","index":0})", ""},
        {"candidate without content", candidate, R"({"index":0})", "Key not found: \"content\" at the top level"},
        {"error", apiError, R"({"code":429,"message":"slow down","status":"RESOURCE_EXHAUSTED"})", ""},
        {"error with a text code", apiError, R"({"code":"429","message":"slow down"})", "Type mismatch: expected an integer at code"},
        {"error that is no object", apiError, R"("slow down")", "Type mismatch: expected an object at the top level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json value = json::parse(c.text);
        const auto error = c.read(value);
        // An empty why marks a readable case; the message after the check is only evaluated when
        // an error exists, so dereferencing it there is valid.
        if (*c.why == 0) {
            EXPECT_FALSE(error) << *error;
        } else {
            // Must be an ASSERT, because the next line dereferences the error.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->rfind(c.why, 0), 0u) << *error;
        }
    }

    // The table above drops the records and sees only errors, so the values themselves are checked
    // here.
    json data = json::parse(R"({"mimeType":"image/jpeg","data":"QUJD"})");
    const auto read = readGeminiInlineData(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mimeType, "image/jpeg");
    EXPECT_EQ(read->data, "QUJD");
    json error = json::parse(R"({"code":503,"message":"busy"})");
    const auto readError = readGeminiAPIError(error);
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->code, 503);
    EXPECT_EQ(readError->message, "busy");
    // A status that was not sent stays absent instead of becoming an empty string.
    EXPECT_FALSE(readError->status);
}

} // namespace kiplo
