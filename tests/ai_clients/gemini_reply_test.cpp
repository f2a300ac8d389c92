// The generative-image reply reading: the object splitter and every road of handleResponse.
#include "ai_clients_test_support.h"

#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/web/Base64.h"

namespace kiplo {

using GeminiImageApi::GeminiError;
using GeminiImageApi::handleResponse;
using GeminiImageApi::splitJsonObjects;

// Feeds reply texts straight to the splitter and to handleResponse, without any network. The two
// helpers assemble replies by pasting text, so a case can hold deliberately broken data. Status
// 200 leads to the search for an image, while the other statuses tested end in an error, even over
// a body with a good picture. The last test captures the log around both roads.
TEST(GeminiSplit, FindsTopLevelObjectsAsThePartWalksThem)
{
    // Braces inside strings do not count: in the case with an escaped quote the string stays open
    // past it, so the next brace is text and only the last one closes the object. A leading
    // closing brace, a list or a "data:" prefix yields nothing, and an unfinished last object is
    // dropped while those before it are kept.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"({"a":1})", {R"({"a":1})"}},
        {"{\"a\":1},\n{\"b\":2}", {R"({"a":1})", R"({"b":2})"}},
        {"{\"a\":1},\r\n{\"b\":2},\r\n", {R"({"a":1})", R"({"b":2})"}},
        {R"(data: {"a":1})", {}},
        {R"({"a":"}"})", {R"({"a":"}"})"}},
        {R"({"a":"\"}"})", {R"({"a":"\"}"})"}},
        {R"(}{"a":1})", {}},
        {R"([{"a":1},{"b":2}])", {}},
        {R"({"a":[1,2]})", {R"({"a":[1,2]})"}},
        {R"({"a":1}{"b":)", {R"({"a":1})"}},
        {"", {}},
        {"  {\"a\":{\"b\":{}}}  ", {R"({"a":{"b":{}}})"}},
    };
    for (const auto& [text, expected] : cases) {
        const auto found = splitJsonObjects(text);
        std::vector<std::string> got(found.begin(), found.end());
        EXPECT_EQ(got, expected) << text;
    }
}

namespace {

std::string base64Of(const std::string& bytes) { return web::base64Encode(bytes); }

// The data is pasted in unescaped, so callers can pass a JSON escape such as a backslash and n,
// which the parser turns into a real line break.
std::string inlinePart(const std::string& data, const std::string& mime = "image/png")
{
    return R"({"inlineData":{"mimeType":")" + mime + R"(","data":")" + data + R"("}})";
}

std::string responseWith(const std::string& parts)
{
    return R"({"candidates":[{"content":{"role":"model","parts":[)" + parts + R"(]},"finishReason":"STOP","index":0}]})";
}

} // namespace

TEST(GeminiReply, FindsTheFirstImageInEveryShape)
{
    // Each picture has its own size, so the size of the result tells which one was taken.
    const std::string png = testing::scenePhoto(12, 8).pngData().toStdString();
    const std::string other = testing::scenePhoto(30, 20).pngData().toStdString();
    const std::string jpeg = testing::jpegOf(testing::scenePhoto(16, 9));
    const auto now = std::chrono::steady_clock::now();
    const std::string image = inlinePart(base64Of(png));
    struct Case {
        const char* name;
        std::string body;
        QSize size; // empty: noImageGenerated
    };
    // The first inline image decides: if it does not decode, a later inline image is not tried,
    // but a text holding Base64 still is, with the blanks around it trimmed. One list element
    // without candidates, or one byte that is not UTF-8, voids the whole reply even when a good
    // image precedes it.
    const Case cases[] = {
        {"object", responseWith(R"({"text":"here"},)" + image), {12, 8}},
        {"list", "[" + responseWith(image) + "," + responseWith(inlinePart(base64Of(other))) + "]", {12, 8}},
        {"stream", responseWith(R"({"text":"a"})") + ",\r\n" + responseWith(image), {12, 8}},
        {"two images", responseWith(image + "," + inlinePart(base64Of(other))), {12, 8}},
        {"list element without candidates", "[" + responseWith(image) + R"(,{"usage":1}])", {}},
        {"empty", "", {}},
        {"not UTF-8", responseWith(image) + "\xff", {}},
        {"corrupt then valid", responseWith(inlinePart("!!!!") + "," + inlinePart(base64Of(png))), {}},
        {"corrupt, then a text of Base64",
         responseWith(inlinePart("!!!!") + R"(,{"text":"  )" + base64Of(jpeg) + R"(\n  "})"), {16, 9}},
        {"text of Base64 only", responseWith(R"({"text":")" + base64Of(jpeg) + R"("})"), {16, 9}},
        {"data with a line break", responseWith(inlinePart(base64Of(png).insert(8, "\\n"))), {}},
        {"data not an image", responseWith(inlinePart(base64Of("not an image"))), {}},
        {"no parts", R"({"candidates":[{"content":{}}]})", {}},
        {"event stream", "data: " + responseWith(image), {}},
    };
    for (const Case& c : cases) {
        auto result = handleResponse(c.body, 200, now);
        // A default QSize is -1 by -1, which Qt counts as empty, so {} in the table means failure.
        if (c.size.isEmpty()) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), web::ServiceError(GeminiError::noImageGenerated())) << c.name;
            EXPECT_EQ(web::describe(result.error()), "No image was generated");
        } else {
            ASSERT_TRUE(result) << c.name << ": " << web::describe(result.error());
            EXPECT_EQ(result->pixelSize(), c.size) << c.name;
        }
    }
}

TEST(GeminiReply, ReadsErrorReplies)
{
    const auto now = std::chrono::steady_clock::now();
    // A valid image, so that the 201 and 0 cases fail for their status alone.
    const std::string image = responseWith(inlinePart(web::base64Encode(testing::scenePhoto(4, 4).pngData().toStdString())));
    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    // An empty message is still a readable error and leaves just the prefix, while a missing
    // message or a text code makes the record unreadable.
    const Case cases[] = {
        {400, R"({"error":{"code":400,"message":"Bad key","status":"INVALID_ARGUMENT"}})", "API Error: Bad key"},
        {500, R"({"error":{"code":500.0,"message":""}})", "API Error: "},
        {400, R"({"error":{"code":"400","message":"x"}})", "Invalid response from server"},
        {400, R"({"error":{"code":400}})", "Invalid response from server"},
        {502, "<html>bad gateway</html>", "Invalid response from server"},
        {201, image, "Invalid response from server"},
        {204, "", "Invalid response from server"},
        {0, image, "Invalid response from server"},
    };
    for (const Case& c : cases) {
        auto result = handleResponse(c.body, c.status, now);
        // An unexpected image becomes the word "success", which gives a readable mismatch and
        // avoids asking a successful result for its error.
        EXPECT_EQ(result ? std::string("success") : web::describe(result.error()), c.text) << c.status << " " << c.body;
    }
}

TEST(GeminiReply, LogsNoImageDataAndAtMostAThousandCharacters)
{
    testing::LogCapture log;
    // 600,000 bytes become 800,000 Base64 characters, far past any permitted line.
    const std::string data = web::base64Encode(std::string(600'000, 'x'));
    EXPECT_FALSE(handleResponse(responseWith(R"({"text":"fake"},)" + inlinePart(data)), 200, std::chrono::steady_clock::now()));
    EXPECT_FALSE(handleResponse(R"({"error":{"code":400,"message":")" + data + R"("}})", 400, std::chrono::steady_clock::now()));
    for (const std::string& line : log.lines()) {
        // size() counts bytes, so the limit leaves room above a thousand for characters that take
        // several.
        EXPECT_LE(line.size(), 1200u) << line.substr(0, 100);
        // The input is one repeated byte, so its Base64 repeats every four characters and any run
        // of 103 or more contains these first 100, wherever it was cut.
        EXPECT_EQ(line.find(data.substr(0, 100)), std::string::npos) << line.substr(0, 100);
    }
}

} // namespace kiplo
