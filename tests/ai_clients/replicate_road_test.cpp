// The prediction road against the fake: create, the 3-second polls, the download, and every
// way each step can fail.
#include "ai_clients_test_support.h"

#include "ai/clients/ReplicateModels.h"

#include <random>
#include <thread>

namespace kiplo {
using fake::Answer;

namespace {

// Each test sends one or more transformImage calls to a local fake HTTP service and judges them
// from both ends: the result or error text the caller gets, and what the fake's request log and
// the sleeper recorded meanwhile. Answers scripted for a path must be queued before the call that
// is to meet them; a step with no script gets the fake's own answer. The request log grows through
// a whole test, so the counts taken from it are totals, not counts per call. The tests with a held
// reply also depend on the order of stop, join and release.
class ReplicateRoad : public testing::FakeServiceTest {
protected:
    ReplicateAPI::ImageResult transform(ReplicateAPI& api, std::stop_token stop = {})
    {
        return api.transformImage(photo, "make it blue", ReplicateSpeedMode::juiced, 0, stop);
    }
    // Comparing rfind(prefix, 0) with 0 is a starts-with test, and each match adds 1. The slash
    // that ends the prefix keeps the create request, sent to "/v1/predictions", out of the count.
    std::size_t polls() const
    {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            n += r.method == "GET" && r.path.rfind("/v1/predictions/", 0) == 0;
        return n;
    }
    std::size_t downloads() const
    {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            n += r.path.rfind("/files/", 0) == 0;
        return n;
    }

    gpu::PlatformImage photo = testing::scenePhoto(64, 48);
};

} // namespace

TEST_F(ReplicateRoad, PollsEveryThreeSecondsAndDownloadsTheNegative)
{
    ReplicateAPI api(options());
    auto result = transform(api);
    ASSERT_TRUE(result) << web::describe(result.error());
    // As many waits as polls: a wait comes before each poll, the first included, and none follows
    // the last one.
    EXPECT_EQ(sleeper->waits(), (std::vector<double>{3, 3, 3}));
    EXPECT_EQ(polls(), 3u);
    EXPECT_EQ(downloads(), 1u);
    EXPECT_EQ(result->pixelSize(), QSize(64, 48));
    // The channels are compared within 12 rather than exactly, which leaves room for lossy image
    // coding on the way. An input red of 200 should come back as 55, and 43 to 67 passes.
    const QRgb in = photo.bitmap().pixel(10, 10), out = result->bitmap().pixel(10, 10);
    EXPECT_NEAR(qRed(out), 255 - qRed(in), 12);
    EXPECT_NEAR(qGreen(out), 255 - qGreen(in), 12);
}

TEST_F(ReplicateRoad, StopsAtEachFailingStep)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Answer>> script;
        // An empty text means that the call must succeed.
        std::string error;
        std::size_t polls;
    };
    const std::string poll = "/v1/predictions/p1";
    // A scripted answer serves one request, after which the fake goes back to its own. So "queued
    // polls on" expects 4 polls: the scripted one, then the three of an ordinary run. "create 200"
    // still reaches a poll, so 200 is accepted for create as 201 is, whereas a poll answered with
    // 201 is an error.
    const Case cases[] = {
        {"create 500", {{"/v1/predictions", {.status = 500, .body = "{}"}}}, "HTTP Error (500)", 0},
        {"create 200",
         {{"/v1/predictions", {.status = 200, .body = R"({"id":"p1"})"}}, {poll, {.body = R"({"status":"failed"})"}}},
         "Server error occurred", 1},
        {"numeric id", {{"/v1/predictions", {.status = 201, .body = R"({"id":42})"}}}, "Server error occurred", 0},
        {"create not JSON", {{"/v1/predictions", {.status = 201, .body = "<html>"}}}, "The reply could not be read.", 0},
        {"create a list", {{"/v1/predictions", {.status = 201, .body = "[]"}}}, "Invalid JSON", 0},
        {"queued polls on", {{poll, {.body = R"({"status":"queued"})"}}}, "", 4},
        {"poll 201", {{poll, {.status = 201, .body = R"({"status":"starting"})"}}}, "HTTP Error (201)", 1},
        {"poll 503", {{poll, {.status = 503, .body = "{}"}}}, "HTTP Error (503)", 1},
        {"poll a list", {{poll, {.body = "[]"}}}, "Invalid JSON", 1},
        {"poll HTML", {{poll, {.body = "<html><body>busy</body></html>", .contentType = "text/html"}}},
         "The reply could not be read.", 1},
        {"no status", {{poll, {.body = R"({"id":"p1"})"}}}, "Server error occurred", 1},
        {"status 7", {{poll, {.body = R"({"status":7})"}}}, "Server error occurred", 1},
        {"failed", {{poll, {.body = R"({"status":"failed","error":"out of memory"})"}}}, "Server error occurred", 1},
        {"cut", {{poll, {.body = R"({"status":"processing"})", .cut = true}}}, "The connection was lost.", 1},
    };
    for (const Case& c : cases) {
        // A service for each case keeps unused answers and logged requests from leaking into the
        // next one. Its configuration must be written before the client is made, so that the calls
        // go to this service and not to the fixture's.
        fake::FakeAiService fresh;
        ASSERT_TRUE(fresh.start());
        fresh.writeConfigurationFile();
        for (const auto& [path, answer] : c.script)
            fresh.script(answer, path);
        ReplicateAPI api(options());
        auto result = transform(api);
        if (c.error.empty())
            EXPECT_TRUE(result) << c.name << ": " << web::describe(result.error());
        else
            EXPECT_EQ(result ? std::string("success") : web::describe(result.error()), c.error) << c.name;
        // polls() reads the fixture's fake, so the count is taken again here from this case's own
        // service.
        std::size_t n = 0;
        for (const auto& r : fresh.requests())
            n += r.method == "GET" && r.path.rfind("/v1/predictions/", 0) == 0;
        EXPECT_EQ(n, c.polls) << c.name;
    }
}

TEST_F(ReplicateRoad, GivesUpAfterSixtyPolls)
{
    // One answer more than the limit: a 61st poll would still read "processing" and show up in the
    // count, instead of meeting the fake's own answer and ending in success.
    for (int i = 0; i < 61; ++i)
        fake.script({.body = R"({"status":"processing"})"}, "/v1/predictions/p1");
    ReplicateAPI api(options());
    auto result = transform(api);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), web::ServiceError(APIError::serverError));
    EXPECT_EQ(polls(), 60u);
    EXPECT_EQ(sleeper->waits(), std::vector<double>(60, 3.0));
    EXPECT_EQ(downloads(), 0u);
}

TEST_F(ReplicateRoad, ModesOfTheFake)
{
    fake.setMode("failed");
    ReplicateAPI api(options());
    EXPECT_EQ(transform(api).error(), web::ServiceError(APIError::serverError));
    // This must be checked before the next transform, since the later calls add to the same log.
    EXPECT_EQ(polls(), 3u);

    fake.setMode("no-image");
    EXPECT_EQ(transform(api).error(), web::ServiceError(APIError::imageDecodingFailed));

    fake.setMode("http:502");
    EXPECT_EQ(web::describe(transform(api).error()), "HTTP Error (502)");
}

TEST_F(ReplicateRoad, CancelledDuringAWaitPollsNoMore)
{
    std::stop_source stop;
    // The stop arrives inside the second wait. By then wait 1 and poll 1 are done, so exactly one
    // poll may be on record, and the wait itself has to notice the stop.
    sleeper->onWait = [&](int wait) {
        if (wait == 2)
            stop.request_stop();
    };
    ReplicateAPI api(options());
    auto result = transform(api, stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), web::ServiceError::cancelled());
    EXPECT_EQ(polls(), 1u);
}

TEST_F(ReplicateRoad, CancelledDuringAHeldCreate)
{
    fake.script({.status = 201, .body = R"({"id":"p1"})", .hold = true}, "/v1/predictions");
    std::stop_source stop;
    ReplicateAPI api(options());
    // Empty until the thread assigns it. It is read only after the join, so it needs no lock.
    std::optional<ReplicateAPI::ImageResult> result;
    std::thread call([&] { result = transform(api, stop.get_token()); });
    // Waiting until the fake has the request makes sure that the stop hits a transfer under way,
    // not a call that has yet to start.
    ASSERT_TRUE(fake.waitForRequests(1, 10));
    stop.request_stop();
    call.join(); // ends before the held reply is released
    fake.release();
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error(), web::ServiceError::cancelled());
    EXPECT_EQ(polls(), 0u);
}

TEST_F(ReplicateRoad, TimesOutAHeldReply)
{
    fake.script({.status = 201, .body = R"({"id":"p1"})", .hold = true}, "/v1/predictions");
    ReplicateAPI api(options(1.0));
    auto result = transform(api);
    // Released before the assertion, because a failing ASSERT leaves the test at once and would
    // skip it.
    fake.release();
    ASSERT_FALSE(result);
    EXPECT_EQ(web::describe(result.error()), "The request timed out.");
}

TEST_F(ReplicateRoad, RefusesARepliesOverTheCap)
{
    // The padded body is valid JSON with a usable id, so only its size can fail it: over 2,097,152
    // bytes against a cap of 1,048,576.
    fake.script({.status = 201, .body = R"({"id":"p1","pad":")" + std::string(2 << 20, 'x') + "\"}"},
                "/v1/predictions");
    ReplicateAPI::Options o = options();
    o.replyCap = 1 << 20;
    ReplicateAPI api(o);
    EXPECT_EQ(web::describe(transform(api).error()), "The reply was too large.");
}

TEST_F(ReplicateRoad, AnEchoedPhotoLogsAnExcerptWithoutItsData)
{
    testing::LogCapture log;
    ReplicateAPI api(options());
    // Noise: its JPEG is megabytes, echoed whole in the create reply.
    QImage noise(1200, 1200, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each run. Random pixels hardly compress, which is
    // what pushes the request body past the 3,000,000 bytes asserted below.
    std::mt19937 random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random() | 0xFF000000u);
    ASSERT_TRUE(api.transformImage(gpu::PlatformImage(noise), "p", ReplicateSpeedMode::juiced, 0));
    ASSERT_GT(fake.requests().at(0).body.size(), 3'000'000u);
    bool sawReply = false;
    for (const std::string& line : log.lines()) {
        // Room for an excerpt of 1000 characters and about a hundred more for what the log puts
        // around it.
        EXPECT_LE(QString::fromStdString(line).size(), 1100) << line.substr(0, 200);
        int run = 0, longest = 0;
        for (char c : line) {
            // Counts the current stretch of Base64 characters and falls back to 0 at any other
            // one. The cast matters because isalnum is undefined for negative char values, which
            // UTF-8 bytes can be.
            run = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, 100) << line.substr(0, 200);
        sawReply = sawReply || line.find("[BASE64_IMAGE_DATA...]") != std::string::npos;
    }
    // Without this the test would also pass if the reply had never been logged.
    EXPECT_TRUE(sawReply);
}

} // namespace kiplo
