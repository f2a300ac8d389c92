// What every client call owes its caller whatever the service does: an end by its deadline when
// the reply trickles in a byte at a time, and no configured token or key in any text it hands
// back or logs when the service repeats one.
#include "ai_clients_test_support.h"

#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/GenerativeClients.h"
#include "ai/clients/web/HttpTransport.h"
#include "ai/clients/web/JsonText.h"
#include "ai/clients/web/LogExcerpt.h"
#include "ai/clients/web/ServiceConfiguration.h"

#include <functional>
#include <thread>

namespace kiplo {
using fake::Answer;
using nlohmann::json;

namespace {

struct NamedCall {
    const char* name;
    std::function<web::ServiceError(std::stop_token)> run; // the call's error; it must fail
};

class ClientLimits : public testing::FakeServiceTest {
protected:
    // The six calls a screen makes, each ending in the error it failed with.
    std::vector<NamedCall> calls()
    {
        const auto failure = [](auto result) {
            return result ? web::ServiceError::generic("succeeded") : result.error();
        };
        const std::string models = fake.url() + "/v1beta/models";
        return {
            {"create", [=, this](std::stop_token s) { return failure(api.createPrediction("p", ReplicateSpeedMode::juiced, std::nullopt, s)); }},
            {"poll", [=, this](std::stop_token s) { return failure(api.getPrediction("p1", s)); }},
            {"download", [=, this](std::stop_token s) {
                 return failure(api.fetchResultImage(json{{"output", fake.url() + "/files/p1.jpg"}}, s));
             }},
            {"generative image", [=, this](std::stop_token s) {
                 return failure(GeminiImageApi::generateImage("x", photo, 0.9, 0.2, 0.95, s));
             }},
            {"profile portrait", [=, this](std::stop_token s) {
                 return failure(SimpleBananaAPIService(fake::FakeAiService::kKey, models, "m").generateImage("p", photo, s));
             }},
            {"remove people", [=, this](std::stop_token s) {
                 return failure(BestPhotoAPIService(fake::FakeAiService::kKey, models, "m").removePeople(photo, s));
             }},
        };
    }

    ReplicateAPI api{options()};
    gpu::PlatformImage photo = testing::scenePhoto(48, 32);
};

} // namespace

TEST_F(ClientLimits, EveryCallEndsAtItsDeadlineWhenTheReplyTrickles)
{
    web::setDeadlines({.request = 0.5, .download = 0.5});
    // A byte every 50 ms: never idle, and 20 s before the last one.
    const Answer trickle{.body = std::string(400, ' '), .trickle = 0.05};
    for (const NamedCall& call : calls()) {
        SCOPED_TRACE(call.name);
        fake.script(trickle);
        const web::ServiceError error = call.run({});
        EXPECT_EQ(web::describe(error), "The request timed out.");
        EXPECT_EQ(error.kind(), web::ServiceError::Kind::transport);
        fake.clearScript();
    }
}

TEST_F(ClientLimits, ACancelEndsATricklingCallAtOnce)
{
    // The deadline stays far off: only the cancel can end these calls in time.
    const Answer trickle{.body = std::string(400, ' '), .trickle = 0.05};
    for (const NamedCall& call : calls()) {
        SCOPED_TRACE(call.name);
        fake.clearRequests();
        fake.script(trickle);
        std::stop_source stop;
        std::optional<web::ServiceError> error;
        std::thread running([&] { error = call.run(stop.get_token()); });
        ASSERT_TRUE(fake.waitForRequests(1, 30));
        stop.request_stop();
        running.join();
        ASSERT_TRUE(error);
        EXPECT_EQ(web::describe(*error), "Cancelled.");
        fake.clearScript();
    }
}

TEST_F(ClientLimits, NoTextOfACallHoldsTheTokenOrKeyTheServiceRepeats)
{
    // A service error that quotes both secrets, in each service's shape.
    const std::string quoted = std::string("API key not valid: ") + fake::FakeAiService::kKey + " (token " +
                               fake::FakeAiService::kToken + ")";
    const Answer generative{.status = 400, .body = json{{"error", {{"code", 400}, {"message", quoted}, {"status", "INVALID_ARGUMENT"}}}}.dump()};
    const Answer prediction{.status = 400, .body = json{{"detail", quoted}}.dump()};
    for (const NamedCall& call : calls()) {
        SCOPED_TRACE(call.name);
        testing::LogCapture log;
        const bool predicting = std::string(call.name) == "create" || std::string(call.name) == "poll" ||
                                std::string(call.name) == "download";
        fake.script(predicting ? prediction : generative);
        const std::string said = web::describe(call.run({}));
        fake.clearScript();
        EXPECT_NE(said, "succeeded");
        for (const char* secret : {fake::FakeAiService::kKey, fake::FakeAiService::kToken}) {
            EXPECT_EQ(said.find(secret), std::string::npos) << said;
            for (const std::string& line : log.lines())
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        if (!predicting) {
            EXPECT_NE(said.find("API key not valid: <redacted> (token <redacted>)"), std::string::npos) << said;
        }
    }
}

// The same with the service echoing each secret escaped, as JSON lets it: one letter, every
// letter, and in a reply that is no JSON at all. No line a call logs shows twelve characters of
// either in a row.
TEST_F(ClientLimits, NoLineOfACallShowsASecretTheServiceEchoesEscaped)
{
    const auto escapedFirst = [](std::string_view secret) { return testing::escapedInJson(secret, false); };
    const auto escapedAll = [](std::string_view secret) { return testing::escapedInJson(secret, true); };
    const std::string key = fake::FakeAiService::kKey, token = fake::FakeAiService::kToken;
    const std::string bodies[] = {
        R"({"error":{"code":400,"message":"API key not valid: )" + escapedFirst(key) + " (token " + escapedFirst(token)
            + R"x()","status":"INVALID_ARGUMENT"},"detail":")x" + escapedFirst(key) + R"("})",
        R"({"error":{"code":400,"message":")" + escapedAll(key) + " " + escapedAll(token) + R"("}})",
        "<html>key " + escapedFirst(key) + " token " + escapedFirst(token) + "</html>",
    };
    const auto showsPartOf = [](const std::string& line, const std::string& secret) {
        return testing::showsPartOf(line, secret, 12);
    };
    for (const std::string& body : bodies)
        for (const int status : {400, 200}) {
            for (const NamedCall& call : calls()) {
                SCOPED_TRACE(std::string(call.name) + ", status " + std::to_string(status) + ": " + body);
                testing::LogCapture log;
                fake.script(Answer{.status = status, .body = body});
                const std::string said = web::describe(call.run({}));
                fake.clearScript();
                for (const std::string& secret : {key, token}) {
                    EXPECT_FALSE(showsPartOf(said, secret)) << said;
                    for (const std::string& line : log.lines())
                        EXPECT_FALSE(showsPartOf(line, secret)) << line;
                }
            }
        }
}

// Each escaped spelling of both secrets echoed in a service's error, and in a reply that is no
// JSON: the error's description keeps the service's words with each secret replaced whole, and
// no line any call logs shows a secret or the spelling it was echoed in.
TEST_F(ClientLimits, NoTextOfACallShowsASecretInAnySpellingTheServiceEchoes)
{
    const std::string key = fake::FakeAiService::kKey, token = fake::FakeAiService::kToken;
    for (const testing::EscapedSpelling& spelling : testing::escapedSpellings()) {
        const std::string spelt[] = {spelling.spell(key), spelling.spell(token)};
        const std::string message = "API key not valid: " + spelt[0] + " (token " + spelt[1] + "), 100% sure.";
        const std::string told = "API key not valid: <redacted> (token <redacted>), 100% sure.";
        const Answer answers[] = {
            {.status = 400, .body = json{{"error", {{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}}}}.dump()},
            {.status = 400, .body = json{{"detail", message}}.dump()},
            {.status = 502, .body = "<html>" + message + "</html>", .contentType = "text/html"},
            {.status = 200, .body = json{{"candidates", {{{"content", {{"parts", {{{"text", message}}}}}}}}}}.dump()},
        };
        for (const Answer& answer : answers)
            for (const NamedCall& call : calls()) {
                SCOPED_TRACE(std::string(spelling.name) + ", " + call.name + ", " + answer.body);
                testing::LogCapture log;
                fake.script(answer);
                const std::string said = web::describe(call.run({}));
                fake.clearScript();
                std::vector<std::string> texts = log.lines();
                texts.push_back(said);
                for (const std::string& text : texts)
                    for (int i = 0; i < 2; ++i) {
                        EXPECT_FALSE(testing::showsPartOf(text, i == 0 ? key : token, 12)) << text;
                        EXPECT_EQ(text.find(spelt[i]), std::string::npos) << text;
                    }
                // The generative clients tell the service's error in its own words.
                const std::string name = call.name;
                if (answer.body.find("INVALID_ARGUMENT") != std::string::npos &&
                    (name == "generative image" || name == "profile portrait" || name == "remove people")) {
                    EXPECT_EQ(said, name == "generative image" ? "API Error: " + told : told);
                    EXPECT_TRUE(log.contains(told)) << "the log reads it as the screen does";
                }
            }
    }
}

// A service's message of many megabytes, escaped all through: both generative clients tell its
// first kExcerptCharacters characters, as the service wrote them, with the key hidden whole, also
// where the cut, or the end of the window the key is looked for in, falls inside the key's
// spelling (escaped once, or 64 times over); and log only lines of bounded length without it.
TEST_F(ClientLimits, AMessageOfManyMegabytesIsToldCutWithTheKeyHiddenWhole)
{
    const std::string key = fake::FakeAiService::kKey;
    const std::size_t n = web::kExcerptCharacters;
    const std::string once = testing::escapedInJson(key, true);
    const std::string deep = testing::escapedAgain(once, testing::escapeLayerings().back(), 64);
    ASSERT_GT(deep.size(), 4 * n) << "runs past the window";
    const auto escapedText = [](std::size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += " caf\\u00e9 100%25 &amp;amp; \\x41";
        return text;
    };
    const std::string large = escapedText(20'000'000), small = escapedText(20 * n);
    const std::string dots(n - 5, '.');
    struct Case {
        std::string message;
        std::string told;
    };
    const Case cases[] = {
        {"API key not valid: " + once + large, ("API key not valid: <redacted>" + large).substr(0, n)},
        {"API key not valid: " + deep + large, "API key not valid: <redacted>"},
        {dots + once + small, dots + "<reda"},
        {dots + deep + small, dots + "<reda"},
        {small + once, small.substr(0, n)},
    };
    for (const Case& c : cases) {
        const Answer answer{.status = 400, .body = json{{"error", {{"code", 400}, {"message", c.message}}}}.dump()};
        for (const NamedCall& call : calls()) {
            const std::string name = call.name;
            if (name != "generative image" && name != "remove people")
                continue;
            SCOPED_TRACE(name + ": " + c.told);
            testing::LogCapture log;
            fake.script(answer);
            const std::string said = web::describe(call.run({}));
            fake.clearScript();
            const std::string prefix = name == "generative image" ? "API Error: " : "";
            EXPECT_EQ(said, prefix + c.told);
            EXPECT_LE(web::characterCount(said), prefix.size() + n);
            for (const std::string& line : log.lines()) {
                EXPECT_LE(web::characterCount(line), 2 * n) << line.substr(0, 200);
                EXPECT_FALSE(testing::showsPartOf(line, key, 12)) << line;
            }
        }
    }
}

// What the prediction service fills in and a call logs: the prediction's id, the path of its
// output, the first bytes of a download that is no picture. None shows a secret echoed there.
TEST_F(ClientLimits, NoLineOfAPredictionShowsASecretItsIdOutputOrDownloadEchoes)
{
    const std::string key = fake::FakeAiService::kKey, token = fake::FakeAiService::kToken;
    const auto hexOf = [](std::string_view bytes) {
        std::string out;
        for (std::size_t i = 0; i < std::min<std::size_t>(16, bytes.size()); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", static_cast<unsigned char>(bytes[i]));
            out += hex;
        }
        return out;
    };
    for (const testing::EscapedSpelling& spelling : testing::escapedSpellings()) {
        const std::string spelt[] = {spelling.spell(key), spelling.spell(token)};
        SCOPED_TRACE(std::string(spelling.name) + ": " + spelt[0]);
        testing::LogCapture log;
        fake.script({.status = 201, .body = json{{"id", spelt[1]}, {"status", "starting"}}.dump()}, "/v1/predictions");
        EXPECT_FALSE(api.transformImage(photo, "p", ReplicateSpeedMode::juiced, 0, {}));
        EXPECT_FALSE(api.fetchResultImage(json{{"output", fake.url() + "/files/" + spelt[0] + "/p1.jpg"}}, {}));
        fake.script({.body = spelt[0] + " is no picture", .contentType = "text/plain"}, "/files/p1.jpg");
        EXPECT_FALSE(api.fetchResultImage(json{{"output", fake.url() + "/files/p1.jpg"}}, {}));
        fake.clearScript();
        EXPECT_TRUE(log.contains("Prediction id: <redacted>"));
        EXPECT_TRUE(log.contains("first bytes " + hexOf("<redacted> is no picture")));
        for (const std::string& line : log.lines())
            for (int i = 0; i < 2; ++i) {
                EXPECT_FALSE(testing::showsPartOf(line, i == 0 ? key : token, 12)) << line;
                EXPECT_EQ(line.find(spelt[i]), std::string::npos) << line;
                EXPECT_EQ(line.find(hexOf(spelt[i])), std::string::npos) << line;
            }
    }
}

TEST(ServiceSecrets, EveryOccurrenceOfEachSecretGoesLongestFirst)
{
    fake::FakeAiService fake;
    ASSERT_TRUE(fake.start());
    fake.writeConfigurationFile("tok-0123456789", "key-0123456789-and-more");
    struct Case {
        std::string text;
        std::initializer_list<std::string_view> also;
        std::string expected;
    };
    const Case cases[] = {
        {"none here", {}, "none here"},
        {"tok-0123456789 and tok-0123456789", {}, "<redacted> and <redacted>"},
        {"key-0123456789-and-more", {}, "<redacted>"},
        {"handed abc-123 twice abc-123", {"abc-123"}, "handed <redacted> twice <redacted>"},
        {"empty handed", {""}, "empty handed"},
        {"tok-0123456789tok-0123456789", {}, "<redacted><redacted>"},
        // Escaped, as a service may echo them; too short a key hides nothing.
        {"tok-%30123456789 and \\u006bey-0123456789-and-more!", {}, "<redacted> and <redacted>!"},
        {"handed %61bc-123 and a&#98;c&#x2D;123.", {"abc-123"}, "handed <redacted> and <redacted>."},
        {"short abc %61bc \\x61bc", {"abc"}, "short abc %61bc \\x61bc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::withoutSecrets(c.text, c.also), c.expected) << c.text;
}

} // namespace kiplo
