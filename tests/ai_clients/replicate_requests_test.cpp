// What the prediction clients send (bodies, sizes, headers), how each reads and downloads its
// output, and what never leaves the process or reaches the log.
#include "ai_clients_test_support.h"

#include "HostilePhotos.h"
#include "ScreenTestSupport.h"
#include "ai/clients/ReplicateModels.h"
#include "ai/clients/web/Base64.h"

namespace kiplo {
using fake::Answer;
using nlohmann::json;

namespace {

// Fixture for tests that run a client against the fake service and then look at the requests it
// recorded.
class ReplicateRequests : public testing::FakeServiceTest {
protected:
    // Returns the first recorded POST, so a test that sends several must call clearRequests before
    // each one. A body that is not JSON gives a discarded value instead of an exception, and no
    // POST at all gives null, so the checks on the fields fail in either case.
    json createBody() const
    {
        for (const auto& r : fake.requests())
            if (r.method == "POST")
                return json::parse(r.body, nullptr, false);
        return {};
    }
};

enum class Client { base, upscale, edit };

// Hands out each client through a ReplicateAPI pointer, so one loop can put all three through the
// same cases. The options are moved into the client, so callers build fresh ones for every call.
std::unique_ptr<ReplicateAPI> makeClient(Client client, ReplicateAPI::Options options)
{
    switch (client) {
    case Client::upscale: return std::make_unique<Replicate_Upscale_API>(std::move(options));
    case Client::edit: return std::make_unique<Replicate_Flux_Pro_API>(std::move(options));
    default: return std::make_unique<ReplicateAPI>(std::move(options));
    }
}

const char* nameOf(Client c) { return c == Client::base ? "base" : c == Client::upscale ? "upscale" : "edit"; }

} // namespace

TEST_F(ReplicateRequests, SendsThePhotoShrunkToTheMaximumSize)
{
    struct Case {
        QSize photo;
        int maxSize;
        QSize sent;
    };
    // Zero sends the photo at full size, while a negative size falls back to a limit of 1024, so
    // 2048x1536 goes out as 1024x768. A photo already below the limit is not enlarged.
    const Case cases[] = {{{1200, 900}, 0, {1200, 900}},
                          {{2048, 1536}, -5, {1024, 768}},
                          {{1600, 1200}, 800, {800, 600}},
                          {{640, 480}, 800, {640, 480}}};
    for (const Case& c : cases) {
        // Without this, createBody would keep returning the first case's POST.
        fake.clearRequests();
        ReplicateAPI api(options());
        ASSERT_TRUE(api.transformImage(testing::scenePhoto(c.photo.width(), c.photo.height()), "p",
                                       ReplicateSpeedMode::juiced, c.maxSize));
        const QImage sent = testing::imageOfDataUrl(createBody()["input"]["img_cond_path"].get<std::string>());
        EXPECT_EQ(sent.size(), c.sent) << c.maxSize;
    }
}

// Pins the exact JSON of the three clients. The size checks catch an extra field, which the checks
// by name would miss. The number types are tested separately because the JSON library treats 100
// and 100.0 as equal.
TEST_F(ReplicateRequests, WritesEachClientsBody)
{
    const gpu::PlatformImage photo = testing::scenePhoto(32, 24);
    ReplicateAPI base(options());
    // The quotes in the prompt must come back unchanged after parsing, which shows that they were
    // escaped in the body.
    ASSERT_TRUE(base.transformImage(photo, "a prompt \"quoted\"", ReplicateSpeedMode::juiced, 0));
    json body = createBody();
    EXPECT_EQ(body.size(), 2u);
    EXPECT_EQ(body["version"], "2f311ad6069d6cb2ec28d46bb0d1da5148a983b56f4f2643d2d775d39d11e44b");
    json input = body["input"];
    EXPECT_EQ(input.size(), 9u);
    EXPECT_TRUE(input["seed"].is_number_integer());
    EXPECT_EQ(input["seed"], -1);
    EXPECT_EQ(input["prompt"], "a prompt \"quoted\"");
    EXPECT_EQ(input["speed_mode"], "Juiced 🔥 (default)");
    EXPECT_EQ(input["output_format"], "jpg");
    EXPECT_TRUE(input["output_quality"].is_number_integer());
    EXPECT_EQ(input["output_quality"], 100);
    EXPECT_TRUE(input["guidance"].is_number_float());
    EXPECT_EQ(input["guidance"], 3.5);
    EXPECT_TRUE(input["num_inference_steps"].is_number_integer());
    EXPECT_EQ(input["num_inference_steps"], 30);
    EXPECT_EQ(input["aspect_ratio"], "match_input_image");
    EXPECT_EQ(testing::imageOfDataUrl(input["img_cond_path"]).size(), QSize(32, 24));
    // The base64 data starts after the comma of the data URL; the JPEG quality is read from the
    // decoded bytes, as the photo's size alone would not reveal it.
    const std::string url = input["img_cond_path"];
    EXPECT_EQ(testing::jpegQuality(*web::base64Decode(url.substr(url.find(',') + 1))), 99);
    // Parsing hides whitespace, so the compact form is checked on the raw text: no line breaks and
    // no space after a colon. This works because none of the values sent here contains a colon
    // followed by a space.
    const std::string raw = fake.requests().at(0).body;
    EXPECT_EQ(raw.find('\n'), std::string::npos);
    EXPECT_EQ(raw.find(": "), std::string::npos);

    // Clearing also makes at(0) below the create request of the next client, whose path is
    // checked.
    fake.clearRequests();
    Replicate_Upscale_API upscale(options());
    // Prompt and speed mode are passed but must not show up: the image is the only input. The
    // model is named in the path, so the body has no version either.
    ASSERT_TRUE(upscale.transformImage(photo, "ignored prompt", ReplicateSpeedMode::realTime, 0));
    body = createBody();
    EXPECT_EQ(body.size(), 1u);
    EXPECT_EQ(body["input"].size(), 1u);
    EXPECT_EQ(testing::imageOfDataUrl(body["input"]["image"]).size(), QSize(32, 24));
    EXPECT_EQ(fake.requests().at(0).path, "/v1/models/recraft-ai/recraft-crisp-upscale/predictions");
    // Without an image the upscale body is an empty object, lacking even the input key. The other
    // two clients keep input and leave out just their image field, as checked at the end of this
    // test.
    EXPECT_EQ(upscale.buildInput("x", ReplicateSpeedMode::juiced, std::nullopt).dump(), "{}");

    fake.clearRequests();
    Replicate_Flux_Pro_API edit(options());
    ASSERT_TRUE(edit.transformImage(photo, "edit it", ReplicateSpeedMode::base, 0));
    body = createBody();
    EXPECT_EQ(body.size(), 1u);
    input = body["input"];
    EXPECT_EQ(input.size(), 7u);
    EXPECT_EQ(input["prompt"], "edit it");
    EXPECT_TRUE(input["go_fast"].is_boolean());
    EXPECT_EQ(input["go_fast"], false);
    EXPECT_EQ(input["speed_mode"], "Base (default)");
    EXPECT_EQ(input["output_format"], "jpg");
    EXPECT_TRUE(input["output_quality"].is_number_integer());
    EXPECT_EQ(input["output_quality"], 100);
    EXPECT_EQ(input["guidance"], 2.5);
    EXPECT_EQ(testing::imageOfDataUrl(input["input_image"]).size(), QSize(32, 24));
    EXPECT_EQ(fake.requests().at(0).path, "/v1/models/black-forest-labs/flux-kontext-dev/predictions");
    EXPECT_FALSE(edit.buildInput("x", ReplicateSpeedMode::juiced, std::nullopt)["input"].contains("input_image"));
    EXPECT_FALSE(base.buildInput("x", ReplicateSpeedMode::juiced, std::nullopt)["input"].contains("img_cond_path"));
}

TEST(ReplicateSpeedMode, LabelsByteForByte)
{
    // The emoji are spelled as UTF-8 bytes, so the comparison does not depend on how this source
    // file is encoded. The values 9 and 255 check that a number without a label of its own reads
    // as Real Time.
    const std::pair<int, const char*> labels[] = {{0, "Base (default)"},
                                                  {1, "Lightly Juiced \xF0\x9F\x8D\x8A (more consistent)"},
                                                  {2, "Juiced \xF0\x9F\x94\xA5 (default)"},
                                                  {3, "Extra Juiced \xF0\x9F\x94\xA5 (more speed)"},
                                                  {4, "Blink of an Eye \xF0\x9F\xA4\xAF (fastest)"},
                                                  {5, "Real Time"},
                                                  {9, "Real Time"},
                                                  {255, "Real Time"}};
    for (const auto& [value, text] : labels)
        EXPECT_EQ(label(static_cast<ReplicateSpeedMode>(value)), text) << value;
}

// Runs every output form through every client. A refused form must fail before any download, so
// the request count tells a rejected reply from a failed fetch.
TEST_F(ReplicateRequests, ReadsEachClientsOutputForms)
{
    const std::string image = testing::jpegOf(testing::scenePhoto(20, 10));
    const std::string file = fake.url() + "/files/x.jpg";
    struct Case {
        const char* name;
        json output;
        bool base, upscale, edit; // downloaded and decoded
    };
    // A list yields its first entry, but one entry that is not text spoils the whole list, even
    // when the first is a good URL. The object with a url field is read by the edit client alone.
    const Case cases[] = {
        {"text", file, true, true, true},
        {"list", json::array({file, fake.url() + "/files/other.jpg"}), true, true, true},
        {"empty list", json::array(), false, false, false},
        {"mixed list", json::array({file, 42}), false, false, false},
        {"number", 42, false, false, false},
        {"url object", {{"url", file}}, false, false, true},
        {"url object without text", {{"url", 7}}, false, false, false},
        {"empty text", "", false, false, false},
        {"missing", nullptr, false, false, false},
    };
    for (const Client client : {Client::base, Client::upscale, Client::edit})
        for (const Case& c : cases) {
            fake.clearRequests();
            // A refused form leaves its scripted answer unused, so the script is emptied before
            // the next case adds its own.
            fake.clearScript();
            fake.script({.body = image, .contentType = "image/jpeg"}, "/files/x.jpg");
            json reply = {{"status", "succeeded"}};
            // A null output stands for a reply without the field, so the key is left out rather
            // than sent as null.
            if (!c.output.is_null())
                reply["output"] = c.output;
            const bool expected = client == Client::base ? c.base : client == Client::upscale ? c.upscale : c.edit;
            auto result = makeClient(client, options())->fetchResultImage(reply);
            EXPECT_EQ(bool(result), expected) << nameOf(client) << " " << c.name;
            if (result) {
                EXPECT_EQ(result->pixelSize(), QSize(20, 10));
                // Exactly one request shows that the second URL of the list is not fetched as
                // well.
                ASSERT_EQ(fake.requests().size(), 1u);
                EXPECT_EQ(fake.requests()[0].path, "/files/x.jpg");
            } else {
                EXPECT_EQ(result.error(), web::ServiceError(APIError::imageDecodingFailed)) << nameOf(client) << " " << c.name;
                EXPECT_EQ(fake.requestCount(), 0u) << nameOf(client) << " " << c.name;
            }
        }
}

// The order of the checks decides the error: a broken connection comes first, then the status,
// then the decoding. A 404 or 500 therefore fails even though its body is a valid JPEG, and a cut
// download reports the lost connection rather than a bad image.
TEST_F(ReplicateRequests, ChecksTheDownload)
{
    const std::string image = testing::jpegOf(testing::scenePhoto(20, 10));
    const QByteArray png = testing::encodedPhoto(QImage(64, 64, QImage::Format_RGB32), "png");
    // A PNG made from 64x64 pixels but given a size of 100000x100000. At four bytes a pixel that
    // would need about 40 GB, so it has to end as a decoding error and not as an allocation of
    // that size.
    const QByteArray huge = testing::withPngSize(png, QSize(100000, 100000));
    struct Case {
        const char* name;
        Answer answer;
        std::string error;
    };
    const Case cases[] = {
        {"404 with an image", {.status = 404, .body = image, .contentType = "image/jpeg"}, "Server error occurred"},
        {"500 with an image", {.status = 500, .body = image, .contentType = "image/jpeg"}, "Server error occurred"},
        {"200 empty", {.status = 200, .body = ""}, "Failed to decode transformed image"},
        {"200 text", {.status = 200, .body = "not an image", .contentType = "text/plain"}, "Failed to decode transformed image"},
        {"100000 squared", {.status = 200, .body = huge.toStdString(), .contentType = "image/png"},
         "Failed to decode transformed image"},
        {"cut", {.status = 200, .body = image, .contentType = "image/jpeg", .cut = true}, "The connection was lost."},
    };
    for (const Client client : {Client::base, Client::upscale, Client::edit})
        for (const Case& c : cases) {
            fake.script(c.answer, "/files/x.jpg");
            // The reply holds no status; the output URL alone is enough to start the download.
            auto result = makeClient(client, options())->fetchResultImage({{"output", fake.url() + "/files/x.jpg"}});
            EXPECT_EQ(result ? std::string("success") : web::describe(result.error()), c.error)
                << nameOf(client) << " " << c.name;
        }
}

// Covers schemes other than http and https, private network addresses and a URL with a space. Each
// is refused before a download is logged, and the caller gets the same error as for an image that
// cannot be decoded.
TEST_F(ReplicateRequests, FetchesNoOutputItMayNotAsk)
{
    for (const char* url : {"file:///etc/hosts", "http://10.0.0.1/x.jpg", "https://192.168.0.1/x.jpg", "ftp://x/y.jpg",
                            "https://host/a b.jpg"}) {
        testing::LogCapture log;
        auto result = ReplicateAPI(options()).fetchResultImage({{"output", url}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), web::ServiceError(APIError::imageDecodingFailed)) << url;
        EXPECT_TRUE(log.contains("Output URL refused")) << url;
        EXPECT_FALSE(log.contains("Download")) << url;
    }
    // The same output from a service that is not on loopback: plain http and loopback refused.
    testing::writeConfiguration(R"({"predictionService.baseUrl":"https://p.example","predictionService.token":"t"})");
    // The other tests download from this same address. Only the configured service has changed, so
    // whether a loopback output is allowed depends on where the service itself is.
    EXPECT_EQ(ReplicateAPI(options()).fetchResultImage({{"output", fake.url() + "/files/x.jpg"}}).error(),
              web::ServiceError(APIError::imageDecodingFailed));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(ReplicateRequests, TheTokenGoesOnlyToTheServiceAndNeverToTheLog)
{
    // Capturing starts before the client is built, so lines logged during its construction are
    // checked too.
    testing::LogCapture log;
    ReplicateAPI api(options());
    ASSERT_TRUE(api.transformImage(testing::scenePhoto(32, 24), "p", ReplicateSpeedMode::juiced, 0));
    const auto requests = fake.requests();
    // The fixed count keeps the loop from passing on an empty or shortened run.
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests) {
        // Paths under /files/ are the image downloads, which may be on another host than the
        // service, so they go out without the token. All other requests must carry it.
        if (r.path.rfind("/files/", 0) == 0) {
            EXPECT_FALSE(r.hasHeader("Authorization"));
            EXPECT_FALSE(r.hasHeader("Content-Type"));
        } else {
            EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + fake::FakeAiService::kToken) << r.path;
            EXPECT_EQ(r.header("Content-Type"), "application/json");
        }
    }
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(fake::FakeAiService::kToken), std::string::npos) << line;
        EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
    }
}

TEST_F(ReplicateRequests, FollowsNoRedirectWithTheToken)
{
    // A 307 asks the client to repeat the same POST, body included, at the new address. The status
    // must come back as the error instead, with one request recorded.
    fake.script({.status = 307, .headers = {{"Location", fake.url() + "/elsewhere"}}}, "/v1/predictions");
    auto result = ReplicateAPI(options()).transformImage(testing::scenePhoto(8, 8), "p", ReplicateSpeedMode::juiced, 0);
    EXPECT_EQ(web::describe(result.error()), "HTTP Error (307)");
    ASSERT_EQ(fake.requestCount(), 1u);
}

TEST_F(ReplicateRequests, SendsNothingWithoutAUsableConfiguration)
{
    const std::string url = fake.url();
    struct Case {
        std::string configuration;
        const char* error;
    };
    // A missing, empty or unusable token counts as not configured, while a base address that is
    // present but unacceptable is an invalid URL. The raw string leaves \r\n for the JSON parser,
    // so the token really contains a line break, which would start a new header line. A base
    // address with a query is refused because request paths are appended to it.
    const Case cases[] = {
        {R"({"predictionService.baseUrl":")" + url + R"("})", "The AI service is not configured."},
        {R"({"predictionService.token":"t"})", "The AI service is not configured."},
        {R"({"predictionService.baseUrl":")" + url + R"(","predictionService.token":"a\r\nX-Evil: 1"})",
         "The AI service is not configured."},
        {R"({"predictionService.baseUrl":")" + url + R"(","predictionService.token":""})",
         "The AI service is not configured."},
        {R"({"predictionService.baseUrl":"ftp://x","predictionService.token":"t"})", "Invalid URL"},
        {R"({"predictionService.baseUrl":"http://example.com","predictionService.token":"t"})", "Invalid URL"},
        {R"({"predictionService.baseUrl":")" + url + R"(?a=1","predictionService.token":"t"})", "Invalid URL"},
    };
    for (const Case& c : cases) {
        testing::writeConfiguration(c.configuration);
        testing::LogCapture log;
        // The clients are built after the configuration is written. Creating and polling must give
        // the same error, so neither call can get past the check.
        for (auto client : {Client::base, Client::upscale, Client::edit}) {
            auto result = makeClient(client, options())->transformImage(testing::scenePhoto(8, 8), "p",
                                                                        ReplicateSpeedMode::juiced, 0);
            EXPECT_EQ(result ? std::string("success") : web::describe(result.error()), c.error) << c.configuration;
            EXPECT_EQ(makeClient(client, options())->getPrediction("p1").error(), result.error());
        }
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find(url), std::string::npos) << line;
    }
    // Counted once for all seven configurations, three clients and two calls each: 42 attempts and
    // no request.
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(ReplicateRequests, RefusesAPhotoThatDoesNotEncode)
{
    // A null image passes through the resizer unchanged, as the resizer's own tests show, and then
    // fails to encode. That happens before the create request, so nothing is sent.
    auto result = ReplicateAPI(options()).transformImage(gpu::PlatformImage(), "p", ReplicateSpeedMode::juiced, 800);
    EXPECT_EQ(result.error(), web::ServiceError(APIError::imageConversionFailed));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(ReplicateRequests, RefusesAnIdThatWouldChangeTheAddress)
{
    // The id becomes part of the request path. Two dots would climb to another path, a question
    // mark or hash would end the path early, and an empty id would leave no prediction named. All
    // are refused before sending.
    for (const char* id : {"../x", "p1?x=1", "p 1", "", "p1#f"})
        EXPECT_EQ(web::describe(ReplicateAPI(options()).getPrediction(id).error()), "Invalid URL") << id;
    EXPECT_EQ(fake.requestCount(), 0u);
}

} // namespace kiplo
