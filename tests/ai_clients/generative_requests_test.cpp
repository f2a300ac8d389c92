// The generative-image clients against the fake: what they send, what they read back, and what
// never leaves the process or reaches the log.
#include "ai_clients_test_support.h"

#include "ScreenTestSupport.h"
#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/GeminiImageService.h"
#include "ai/clients/GenerativeClients.h"
#include "ai/clients/web/Base64.h"
#include "platform/MainQueue.h"

#include <cmath>
#include <limits>

namespace kiplo {

using fake::Answer;
using GeminiImageApi::GeminiError;
using nlohmann::json;

namespace {

// Runs the generative clients against a local fake service and then inspects both ends: the result
// a caller gets and the requests the fake recorded. A test first chooses the fake's behaviour
// through a reply shape, a mode or a scripted answer, then makes the call, then reads the recorded
// requests. Refused input is proved by a request count of zero. The redaction and downscaling
// tests need no service and call their functions directly.
class GenerativeRequests : public testing::FakeServiceTest {
protected:
    // Takes the service's address and key from the configuration, so a test can change them by
    // writing a new one. The default temperature and topP, and the quality of 0.95, are the values
    // the body test expects.
    GeminiImageApi::ImageResult generate(const std::string& instruction = "remove the people", double t = 0.2,
                                         double p = 0.95)
    {
        return GeminiImageApi::generateImage(instruction, photo, 0.95, t, p);
    }
    // Unlike generate(), this client is handed its key and base address, so the configuration
    // plays no part.
    SimpleBananaAPIService banana(const std::string& base) const
    {
        return SimpleBananaAPIService(fake::FakeAiService::kKey, base, "gemini-2.5-flash-image-preview");
    }
    // Returns null when nothing was sent, and a discarded value instead of an exception when the
    // body is no JSON. Keys come back sorted, so tests that care about their order parse the raw
    // body as ordered_json.
    json lastBody() const
    {
        const auto all = fake.requests();
        return all.empty() ? json() : json::parse(all.back().body, nullptr, false);
    }

    gpu::PlatformImage photo = testing::scenePhoto(48, 32);
};

} // namespace

TEST_F(GenerativeRequests, SendsThePrettyBodyAndReadsEveryReplyShape)
{
    for (const char* reply : {"object", "list", "stream", "text"}) {
        fake.setReply(reply);
        // Clearing on each round leaves only the last shape's request, which is the one examined
        // after the loop.
        fake.clearRequests();
        auto result = generate();
        ASSERT_TRUE(result) << reply << ": " << web::describe(result.error());
        EXPECT_EQ(result->pixelSize(), QSize(48, 32)) << reply;
        const QRgb in = photo.bitmap().pixel(5, 5), out = result->bitmap().pixel(5, 5);
        // The fake answers with the colours inverted, so a blue of 200 must come back near 55.
        // This shows that the result was made from the photo sent; the margin of 12 allows for
        // JPEG loss.
        EXPECT_NEAR(qBlue(out), 255 - qBlue(in), 12) << reply;
    }
    const auto request = fake.requests().at(0);
    EXPECT_EQ(request.path, "/v1beta/models/gemini-2.5-flash-image:generateContent");
    EXPECT_EQ(request.header("x-goog-api-key"), fake::FakeAiService::kKey);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_NE(request.body.find("\n  \"contents\": [\n"), std::string::npos);
    // ordered_json keeps the keys as they were sent, so writing it again with an indent of two can
    // only equal the body if the client used that same layout and order.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(request.body);
    EXPECT_EQ(body.dump(2), request.body);
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(body["contents"].size(), 1u);
    const nlohmann::ordered_json& content = body["contents"][0];
    EXPECT_EQ(content["role"], "user");
    EXPECT_EQ(content["parts"][0].dump(), R"({"text":"remove the people"})");
    // One key only: the image part must not carry an empty or null text beside its data.
    EXPECT_EQ(content["parts"][1].size(), 1u);
    EXPECT_EQ(content["parts"][1]["inlineData"]["mimeType"], "image/jpeg");
    EXPECT_EQ(testing::imageOfDataUrl("data:image/jpeg;base64," + content["parts"][1]["inlineData"]["data"].get<std::string>())
                  .size(),
              QSize(48, 32));
    EXPECT_EQ(body["generationConfig"].dump(), R"({"temperature":0.2,"topP":0.95,"responseModalities":["IMAGE","TEXT"]})");
    // The quality of 0.95 passed by generate() must reach the encoder as 95.
    EXPECT_EQ(testing::jpegQuality(*web::base64Decode(content["parts"][1]["inlineData"]["data"].get<std::string>())), 95);
    for (const char* never : {"topK", "candidateCount", "maxOutputTokens"})
        EXPECT_EQ(request.body.find(never), std::string::npos);

    fake.clearRequests();
    // Neither value is a whole hundredth, so this shows that rounding happens on the way into the
    // request: 0.123 goes out as 0.12, and 0.125, an exact half, as 0.13.
    ASSERT_TRUE(generate("x", 0.123, 0.125));
    EXPECT_EQ(nlohmann::ordered_json::parse(fake.requests().back().body)["generationConfig"].dump(), R"({"temperature":0.12,"topP":0.13,"responseModalities":["IMAGE","TEXT"]})");
}

TEST_F(GenerativeRequests, ReportsTheServicesFailures)
{
    fake.setMode("no-image");
    EXPECT_EQ(web::describe(generate().error()), "No image was generated");
    fake.setMode("http:429");
    EXPECT_EQ(web::describe(generate().error()), "API Error: Fake failure 429");
    fake.setMode("ok");
    // The redirect must be treated as a plain failed status. The loop at the end confirms that no
    // request, which would carry the photo along, went on to the new place.
    fake.script({.status = 307, .headers = {{"Location", fake.url() + "/elsewhere"}}});
    EXPECT_EQ(web::describe(generate().error()), "Invalid response from server");
    // The fake drops the connection before the reply is complete, so a status of 200 must not be
    // taken for success.
    fake.script({.status = 200, .body = "{}", .cut = true});
    EXPECT_EQ(web::describe(generate().error()), "The connection was lost.");
    for (const auto& r : fake.requests())
        EXPECT_NE(r.path, "/elsewhere");
}

TEST_F(GenerativeRequests, SendsNothingForBadInput)
{
    struct Case {
        const char* name;
        std::function<GeminiImageApi::ImageResult()> call;
        const char* error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON has no way to write NaN or infinity, and a lone 0xE9 byte is not UTF-8, so these three
    // fail while the body is being written. A null photo has its own error.
    const Case cases[] = {
        {"null photo", [] { return GeminiImageApi::generateImage("x", gpu::PlatformImage(), 0.9, 0.7, 0.95); }, "Invalid data"},
        {"temperature NaN", [&] { return generate("x", nan); }, "The request could not be written."},
        {"topP infinite", [&] { return generate("x", 0.2, INFINITY); }, "The request could not be written."},
        {"instruction not UTF-8", [&] { return generate("caf\xe9"); }, "The request could not be written."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::describe(c.call().error()), c.error) << c.name;
    // Checked once after all cases: a single request from any of them would show here.
    EXPECT_EQ(fake.requestCount(), 0u);

    const std::string url = fake.url();
    // A missing address and a plain http address of another host give the same error. A key is
    // refused when it is missing or holds a character such as a dot or a line break; the escapes
    // in the last one are decoded by the JSON parser, and a real line break would end the header
    // the key is sent in.
    const std::pair<std::string, const char*> configurations[] = {
        {R"({"generativeImageService.key":"k"})", "Invalid URL"},
        {R"({"generativeImageService.baseUrl":"http://example.com","generativeImageService.key":"k"})", "Invalid URL"},
        {R"({"generativeImageService.baseUrl":")" + url + R"("})", "The AI service is not configured."},
        {R"({"generativeImageService.baseUrl":")" + url + R"(","generativeImageService.key":"a.b"})",
         "The AI service is not configured."},
        {R"({"generativeImageService.baseUrl":")" + url + R"(","generativeImageService.key":"k\r\nX: 1"})",
         "The AI service is not configured."},
    };
    for (const auto& [configuration, error] : configurations) {
        // Each new configuration has to take effect on the very next call, within the same
        // process.
        testing::writeConfiguration(configuration);
        EXPECT_EQ(web::describe(generate().error()), error) << configuration;
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(GenerativeRequests, KeepsTheKeyAndTheImageDataOutOfTheLog)
{
    // Must exist before the call, as it collects the lines logged while it lives.
    testing::LogCapture log;
    // Longer than the 100 characters at which a data value is hidden, to show that an instruction
    // of such length is logged in full.
    const std::string longInstruction(150, 'w');
    ASSERT_TRUE(generate(longInstruction));
    const auto lines = log.lines();
    // The body is logged as the line after this heading, so both must be present before header[1]
    // is read.
    const auto header = std::find(lines.begin(), lines.end(), "📤 [GeminiAPI] Request JSON structure:");
    ASSERT_NE(header, lines.end());
    ASSERT_NE(header + 1, lines.end());
    EXPECT_NE(header[1].find("\"data\": \"[BASE64_IMAGE_DATA...]\""), std::string::npos) << header[1];
    EXPECT_NE(header[1].find(longInstruction), std::string::npos);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(fake::FakeAiService::kKey), std::string::npos) << line;
        EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
        // QString counts UTF-16 units, so an emoji in a line counts as two and not as its four
        // UTF-8 bytes.
        EXPECT_LE(QString::fromStdString(line).size(), 1100) << line.substr(0, 80);
    }
    // The key travels in its header only; the path and the body must be free of it.
    for (const auto& r : fake.requests()) {
        EXPECT_EQ(r.path.find(fake::FakeAiService::kKey), std::string::npos);
        EXPECT_EQ(r.body.find(fake::FakeAiService::kKey), std::string::npos);
    }
}

// The limit lies between 99 and 100 characters: the shorter value stays, the longer is replaced.
// The match is by the exact pretty-printed form, with a space after the colon and a closing quote,
// so compact or unterminated text passes through unchanged, as does a long value under another
// key.
TEST(GeminiRequestLog, RedactsOnlyLongDataValues)
{
    const std::string shortData(99, 'A'), longData(100, 'A');
    EXPECT_EQ(GeminiImageApi::redactedRequest("{\n  \"data\": \"" + shortData + "\"\n}"), "{\n  \"data\": \"" + shortData + "\"\n}");
    EXPECT_EQ(GeminiImageApi::redactedRequest("{\n  \"data\": \"" + longData + "\",\n  \"text\": \"" + longData + "\"\n}"),
              "{\n  \"data\": \"[BASE64_IMAGE_DATA...]\",\n  \"text\": \"" + longData + "\"\n}");
    EXPECT_EQ(GeminiImageApi::redactedRequest("\"data\": \"" + longData), "\"data\": \"" + longData);
    EXPECT_EQ(GeminiImageApi::redactedRequest("\"data\":\"" + longData + "\""), "\"data\":\"" + longData + "\"");
}

TEST_F(GenerativeRequests, SingleRequestClientsSendTheirBodies)
{
    const std::string models = fake.url() + "/v1beta/models";
    ASSERT_TRUE(banana(models).generateImage("a portrait", photo));
    json body = lastBody();
    EXPECT_EQ(fake.requests().back().path, "/v1beta/models/gemini-2.5-flash-image-preview:generateContent");
    // These clients send compact JSON on one line, whereas generateImage sends it indented.
    EXPECT_EQ(fake.requests().back().body.find('\n'), std::string::npos);
    EXPECT_EQ(body["contents"][0]["parts"][0], json({{"text", "a portrait"}}));
    EXPECT_EQ(body["contents"][0]["role"], "user");
    // Compared as parsed values, so key order does not matter here. Only IMAGE is asked for,
    // without the TEXT that generateImage adds.
    EXPECT_EQ(body["generationConfig"], json::parse(R"({"temperature":0.7,"topP":0.95,"responseModalities":["IMAGE"]})"));
    EXPECT_EQ(testing::jpegQuality(*web::base64Decode(body["contents"][0]["parts"][1]["inlineData"]["data"].get<std::string>())), 80);

    ASSERT_TRUE(BestPhotoAPIService(fake::FakeAiService::kKey, models, "m").removePeople(photo));
    body = lastBody();
    const std::string prompt = body["contents"][0]["parts"][0]["text"];
    // The length and the count of line breaks guard the constant itself: the comparison below
    // would still pass if the prompt were edited by accident, since both sides would change
    // together.
    EXPECT_EQ(prompt.size(), 398u);
    EXPECT_EQ(prompt, BestPhotoAPIService::kRemovePeoplePrompt);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 4);
    EXPECT_EQ(body["generationConfig"]["temperature"], 0.4);

    // The configured client: base + "/v1beta/models" and the preview model.
    ASSERT_TRUE(SimpleBananaAPIService::fromConfiguration().generateImage("p", photo));
    EXPECT_EQ(fake.requests().back().path, "/v1beta/models/gemini-2.5-flash-image-preview:generateContent");
    EXPECT_EQ(fake.requests().back().header("x-goog-api-key"), fake::FakeAiService::kKey);

    // Joined as given.
    ASSERT_TRUE(banana(models + "/").generateImage("p", photo));
    // The base's own slash and the one added in joining both stay, hence the double slash.
    EXPECT_EQ(fake.requests().back().path, "/v1beta/models//gemini-2.5-flash-image-preview:generateContent");
}

TEST_F(GenerativeRequests, SingleRequestClientsReadTheirReplies)
{
    const std::string models = fake.url() + "/v1beta/models";
    const std::string png = web::base64Encode(testing::scenePhoto(10, 6).pngData().toStdString());
    const std::string image = R"({"inlineData":{"mimeType":"image/png","data":")" + png + R"("}})";
    auto candidate = [](const std::string& parts) { return R"({"content":{"parts":[)" + parts + "]}}"; };
    struct Case {
        const char* name;
        Answer answer;
        std::string text; // "" success
    };
    // Only the first candidate of a reply is searched, but in an array the search goes on to the
    // next chunk. An element that is no object voids the array, and objects joined by commas
    // without brackets are not read, although generateImage accepts them. Once an image is found,
    // broken data after it does no harm. A failed status gives the service's message if there is
    // one, and otherwise the general text.
    const Case cases[] = {
        {"first candidate text only",
         {.body = R"({"candidates":[)" + candidate(R"({"text":"no"})") + "," + candidate(image) + "]}"},
         "No response from server"},
        {"chunks", {.body = R"([{"candidates":[)" + candidate(R"({"text":"a"})") + R"(]},{"candidates":[)" + candidate(image) + "]}]"}, ""},
        {"array with a number", {.body = R"([{"candidates":[)" + candidate(image) + "]},3]"}, "No response from server"},
        {"stream", {.body = R"({"candidates":[)" + candidate(R"({"text":"a"})") + "]},\r\n" + R"({"candidates":[)" +
                                candidate(image) + "]}"},
         "No response from server"},
        {"empty data", {.body = R"({"candidates":[)" + candidate(R"({"inlineData":{"data":""}})") + "]}"}, "No response from server"},
        {"two images", {.body = R"({"candidates":[)" + candidate(image + R"(,{"inlineData":{"data":"!!"}})") + "]}"}, ""},
        {"error message", {.status = 400, .body = R"({"error":{"message":"Quota exceeded"}})"}, "Quota exceeded"},
        {"error without message", {.status = 400, .body = R"({"error":{"code":400}})"}, "No response from server"},
        {"201", {.status = 201, .body = "created"}, "No response from server"},
        {"204", {.status = 204, .body = ""}, "No response from server"},
        {"500", {.status = 500, .body = "<html>"}, "No response from server"},
    };
    for (const Case& c : cases) {
        fake.script(c.answer);
        auto result = banana(models).generateImage("p", photo);
        // Success is turned into an empty text, so one comparison covers both outcomes.
        EXPECT_EQ(result ? std::string() : web::describe(result.error()), c.text) << c.name;
        if (result) {
            EXPECT_EQ(result->pixelSize(), QSize(10, 6)) << c.name;
        }
    }
    fake.setMode("http:403");
    // The service's message comes back bare, without the "API Error: " that generateImage puts
    // before it.
    EXPECT_EQ(web::describe(banana(models).generateImage("p", photo).error()), "Fake failure 403");
}

TEST_F(GenerativeRequests, SingleRequestClientsRefuseBeforeSending)
{
    const std::string models = fake.url() + "/v1beta/models";
    // The space in the model's name makes the joined address invalid; the empty base below fails
    // the same way.
    EXPECT_EQ(web::describe(SimpleBananaAPIService(fake::FakeAiService::kKey, models, "bad model").generateImage("p", photo).error()),
              "Invalid URL configuration");
    EXPECT_EQ(web::describe(SimpleBananaAPIService(fake::FakeAiService::kKey, "", "m").generateImage("p", photo).error()),
              "Invalid URL configuration");
    EXPECT_EQ(web::describe(banana(models).generateImage("p", gpu::PlatformImage()).error()), "Failed to process image");
    EXPECT_EQ(web::describe(BestPhotoAPIService("", models, "m").removePeople(photo).error()),
              "The AI service is not configured.");
    EXPECT_EQ(fake.requestCount(), 0u);
}

// Two calls are started, one with a photo and one with a null photo. The callbacks write to locals
// by reference, so the test must not end before both have run.
TEST_F(GenerativeRequests, TheWrapperCompletesOnceOnTheMainThreadAfterReturning)
{
    // Held until the end of the test, so that queued work runs only when the test asks for it.
    auto scheduler = testing::useManualScheduler();
    const GeminiImageService service("unused");
    std::vector<GeminiImageApi::ImageResult> results;
    bool onMain = false;
    service.generateImage("p", photo, [&](GeminiImageApi::ImageResult r) {
        onMain = MainQueue::isMainThread();
        results.push_back(std::move(r));
    });
    service.generateImage("p", gpu::PlatformImage(), [&](GeminiImageApi::ImageResult r) { results.push_back(std::move(r)); });
    // Even the null photo, which could fail at once, must not call back from inside generateImage.
    EXPECT_TRUE(results.empty());
    // The network call finishes in its own time, so the main queue is run again and again until
    // both results are in.
    ASSERT_TRUE(testing::pumpUntil([&] {
        testing::runMainQueue();
        return results.size() == 2;
    }));
    // One more run of the queue would bring out a second callback for either call.
    testing::runMainQueue();
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(onMain);
    // The typed request with the wrapper's values.
    ASSERT_EQ(fake.requestCount(), 1u);
    const json sent = json::parse(fake.requests()[0].body);
    EXPECT_EQ(sent["generationConfig"]["temperature"], 0.7);
    EXPECT_EQ(sent["generationConfig"]["topP"], 0.95);
    EXPECT_EQ(testing::jpegQuality(*web::base64Decode(sent["contents"][0]["parts"][1]["inlineData"]["data"].get<std::string>())), 90);
    // The two results may arrive in either order, so the failed one is searched for and not taken
    // by position.
    const auto failed = std::find_if(results.begin(), results.end(), [](const auto& r) { return !r; });
    ASSERT_NE(failed, results.end());
    EXPECT_EQ(failed->error(), web::ServiceError(GeminiError::invalidData()));
    EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const auto& r) { return bool(r); }), 1);
}

TEST(GeminiImageService, DownscalesInPoints)
{
    struct Case {
        QSize pixels;
        double scale;
        QSize expected;
        bool same;
    };
    // The limit applies to points, which are pixels divided by scale. 3000x2400 at scale 3 is
    // 1000x800 points and stays untouched with all its pixels. 4000x2000 at scale 2 is 2000x1000
    // points, so it shrinks to 1024x512 and comes out at scale 1.
    const Case cases[] = {{{1024, 768}, 1, {1024, 768}, true},  {{2048, 1536}, 1, {1024, 768}, false},
                          {{1536, 2048}, 1, {768, 1024}, false}, {{3000, 3000}, 1, {1024, 1024}, false},
                          {{3000, 2400}, 3, {3000, 2400}, true}, {{4000, 2000}, 2, {1024, 512}, false}};
    for (const Case& c : cases) {
        const gpu::PlatformImage image = testing::scenePhoto(c.pixels.width(), c.pixels.height(), c.scale);
        const gpu::PlatformImage out = GeminiImageService::downscaleImage(image, 1024);
        EXPECT_EQ(out.pixelSize(), c.expected) << c.pixels.width() << "x" << c.pixels.height() << "@" << c.scale;
        // Equal cache keys mean that both images share the same Qt pixel data, so a photo within
        // the limit is neither copied nor redrawn.
        EXPECT_EQ(out.bitmap().cacheKey() == image.bitmap().cacheKey(), c.same);
        if (!c.same) {
            EXPECT_EQ(out.scale(), 1.0);
        }
    }
    EXPECT_TRUE(GeminiImageService::downscaleImage(gpu::PlatformImage(), 1024).isNull());
    EXPECT_EQ(ProfilePromptMaker().maxRetries, 3);
}

TEST(GeminiImageService, DownscaleAveragesTheAreaEachPixelCovers)
{
    // A one-pixel checkerboard shrunk by a factor that is no whole number: each pixel is a grey
    // near the mean, never a sample of one square (the aliasing of a point-sampled shrink).
    QImage board(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y) {
        // Format_RGB32 stores one 32-bit QRgb per pixel, which is what makes this cast valid.
        auto* line = reinterpret_cast<QRgb*>(board.scanLine(y));
        for (int x = 0; x < board.width(); ++x)
            line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    // The factor is 3000 / 1024, about 2.93, so each output pixel covers roughly 8.6 squares. The
    // height is 2000 / 2.93 = 682.67, rounded to 683.
    const QImage out = GeminiImageService::downscaleImage(gpu::PlatformImage(board), 1024).uprightBitmap();
    ASSERT_EQ(out.size(), QSize(1024, 683));
    int worst = 0;
    // Every pixel is visited, edges included. The board is grey throughout, so green alone is
    // enough, and the worst distance from the middle is kept.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            worst = std::max(worst, std::abs(qGreen(out.pixel(x, y)) - 128));
    EXPECT_LE(worst, 24) << "a point-sampled shrink strays by up to 128";
}

} // namespace kiplo
