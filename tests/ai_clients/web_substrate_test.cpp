// The substrate under the clients: Base64, the log excerpt, the JSON writer and reader, the
// configuration checks and the error texts.
#include "TestSupport.h"
#include "ScreenTestSupport.h"
#include "ai_clients_test_support.h"
#include "ai/clients/SecureAPIManager.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/JsonText.h"
#include "ai/clients/web/LogExcerpt.h"
#include "ai/clients/web/ServiceConfiguration.h"
#include "ai/clients/web/ServiceError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>

namespace kiplo {
using namespace web;

// These tests feed fixed inputs to the helpers beneath the clients and compare the exact output,
// mostly through tables of cases. The largest group checks that logExcerpt and pathForLog hide
// secrets however they are spelt and wherever the cut falls. Those tests need the configuration
// written first, since the excerpt learns the service key and token from there, while a key handed
// to a client is passed in as an argument. The rest cover JSON in both directions, the rules for
// addresses and keys, and the text of each error.
TEST(WebBase64, EncodesPaddedAndReadsBack)
{
    // The lengths cover each remainder by three: one byte left over gives two padding signs, two
    // give one, none gives none. The last input holds a zero byte, so its length of 4 is passed
    // explicitly; without it the string would end after two bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    // The seed is fixed, so a failure can be repeated. 100000 is 3 * 33333 + 1, so the long text
    // ends in padding too.
    std::mt19937 random(7);
    std::string bytes(100000, '\0');
    for (char& c : bytes)
        c = char(random());
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
}

TEST(WebBase64, RefusesAnythingButTheAlphabetAndFinalPadding)
{
    // The decoder is strict: whitespace is refused even at the very end, padding may stand only at
    // the end of the whole text, and the URL variant's '-' and '_' are not accepted.
    for (const char* text : {"Zg=", "Zm9v\n", "Zm9\nv", " Zm9v", "Zm9v ", "Zg==Zg==", "Z===", "====", "Zm8=Zm9v",
                             "Zm-v", "Zm_v", "Zm9v\r\n", "Zm9vYg=\n"})
        EXPECT_FALSE(base64Decode(text)) << text;
}

TEST(WebLogExcerpt, ReplacesImageRunsAndKeepsTheFirstThousandCharacters)
{
    const std::string run(100, 'A');
    EXPECT_EQ(logExcerpt("{\"data\":\"" + run + "\"}"), "{\"data\":\"[BASE64_IMAGE_DATA...]\"}");
    // One character fewer, 99, stays as it is: the replacement begins at a run of exactly 100.
    EXPECT_EQ(logExcerpt("{\"data\":\"" + run.substr(1) + "\"}"), "{\"data\":\"" + run.substr(1) + "\"}");
    EXPECT_EQ(logExcerpt("\"data:image/jpeg;base64," + std::string(5'000'000, 'Q') + "==\" tail"),
              "\"data:image/jpeg;base64,[BASE64_IMAGE_DATA...]\" tail");

    // 1000 characters, cut on a character's boundary: "é" is two bytes, "🔥" four.
    const std::string accents = std::string(999, '-') + "é" + "yyy";
    // The limit counts characters, not bytes: 999 dashes and the "é" make 1000 characters in 1001
    // bytes, and the three letters after them are dropped.
    EXPECT_EQ(logExcerpt(accents), std::string(999, '-') + "é");
    const std::string fires = std::string(998, ' ') + "🔥🔥🔥";
    // A four-byte character counts as one: 998 spaces and two flames make 1000, and the third
    // flame is left out whole.
    EXPECT_EQ(logExcerpt(fires), std::string(998, ' ') + "🔥🔥");
    EXPECT_EQ(firstCharacters("🔥a", 1), "🔥");
}

TEST(WebLogExcerpt, HidesDeploymentValuesAndQueries)
{
    testing::writeConfiguration(R"({"predictionService.token":"sekret-token-value-1234"})");
    // Proves that the configuration was read before the excerpt is judged; otherwise a failure
    // below could mean only that the token was unknown.
    ASSERT_TRUE(SecureAPIManager::shared().apiToken());
    const std::string line = logExcerpt("token sekret-token-value-1234 at https://x.example/a?sig=abc");
    EXPECT_EQ(line.find("sekret"), std::string::npos) << line;
    EXPECT_EQ(line.find("sig=abc"), std::string::npos) << line;
}

namespace {

std::string allEscaped(std::string_view text) { return testing::escapedInJson(text, true); }
bool showsPartOf(const std::string& line, const std::string& secret) { return testing::showsPartOf(line, secret, 8); }

// Both services' secrets, configured in the test's home and looked up as the clients look them
// up; and a key a client is handed.
const std::string kKey = "AIzaSyD-k3y_Rq7mW2xLp0Vn9Tb";
// The '/', '+' and '=' are there on purpose: JSON may write the slash as "\/", and all three can
// appear percent-escaped in a URL.
const std::string kToken = "r8_t0k/en+Zq9876=XyWv";
// Not part of the configuration, so logExcerpt can hide it only when it is given in the list of
// extra secrets.
const std::string kHanded = "handed-0123456789-key";

// The secrets are pasted into the JSON unescaped, so a value containing a quote or a backslash
// would break the file. The result vouches for the token only; the key is written but not looked
// up here.
bool configureSecrets()
{
    testing::writeConfiguration(R"({"generativeImageService.key":")" + kKey + R"(","predictionService.token":")" + kToken
                                + R"("})");
    return SecureAPIManager::shared().apiToken().has_value();
}

} // namespace

// A reply that echoes a secret in any spelling a JSON or URL reader decodes (or in one that was
// escaped twice, a service quoting the request inside its message) never shows it in the log:
// the excerpt hides secrets in the decoded text.
TEST(WebLogExcerpt, HidesASecretInEverySpellingAReplyEchoes)
{
    ASSERT_TRUE(configureSecrets());
    const std::string &key = kKey, &token = kToken, &handed = kHanded;
    const std::string tail = key.substr(1);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"plain", R"({"error":{"message":"API key not valid: )" + key + R"("}})"},
        {"its first letter escaped", R"({"error":{"message":"API key not valid: \u0041)" + tail + R"("}})"},
        {"in lower-case hex", R"({"message":"\u0041\u0049)" + key.substr(2) + R"("})"},
        {"every letter escaped", R"({"error":{"message":")" + allEscaped(key) + R"("}})"},
        {"escapes spread through it", "{\"m\":\"AI\\u007aaSy\\u0044-k3y_Rq7\\u006dW2xLp0Vn9T\\u0062\"}"},
        {"after a surrogate pair", "{\"m\":\"\\ud83d\\ude00" + key + "\"}"},
        {"escaped twice, inside a quoted request",
         R"({"error":{"message":"Invalid JSON payload: \"{\\\"key\\\": \\\"\\u0041)" + tail + R"(\\\"}\""}})"},
        {"an escaped slash in the token", R"({"detail":"token r8_t0k\/en+Zq9876=XyWv refused"})"},
        {"in an URL's query", "GET https://x.example/v1/models?key=" + key + " failed"},
        {"in an URL's path, percent-escaped", "https://x.example/keys/%41%49" + key.substr(2) + "/info"},
        {"in headers", "x-goog-api-key: " + key + "\r\nAuthorization: Bearer " + token},
        {"across the cut", std::string(995, '.') + key},
        {"across the cut, escaped", std::string(990, '.') + allEscaped(key)},
        {"a handed key escaped", "{\"m\":\"\\u0068" + handed.substr(1) + "\"}"},
        {"not JSON, cut short", "<html>\\u0041" + tail + "\\u00"},
    };
    for (const Case& c : cases) {
        const std::string line = logExcerpt(c.text, 1000, {handed});
        // Each line is checked for all three secrets, not just for the one its case was built
        // around.
        for (const std::string& secret : {key, token, handed})
            EXPECT_FALSE(showsPartOf(line, secret)) << c.name << ": " << line;
        // Only the start of the marker is looked for, because the limit can cut the marker too:
        // after 995 dots there is room for five characters, "<reda".
        EXPECT_NE(line.find("<reda"), std::string::npos) << c.name << ": " << line; // cut, at the end
    }
    // What stands around the secret reads as decoded.
    EXPECT_EQ(logExcerpt(R"({"error":{"message":"API key not valid: \u0041)" + tail + R"(", "where":"caf\u00e9 \ud83d\udd25"}})"),
              R"({"error":{"message":"API key not valid: <redacted>", "where":"café 🔥"}})");
    // Control characters come out as spaces, so the escaped zero and the spaces on either side of
    // it make three in a row. The percent escape %25 is decoded to '%'.
    EXPECT_EQ(logExcerpt("line\\nbreak \\u0000 and 100%25 done"), "line break   and 100% done");
}

// Every escaped spelling of a secret, in a service's message, in the reply that carries it and
// where it straddles the cut: the excerpt reads the rest decoded and the secret not at all.
TEST(WebLogExcerpt, HidesEveryEscapedSpellingWholeAndKeepsTheRest)
{
    ASSERT_TRUE(configureSecrets());
    const std::string &key = kKey, &token = kToken, &handed = kHanded;
    for (const testing::EscapedSpelling& spelling : testing::escapedSpellings())
        for (const std::string& secret : {key, token, handed}) {
            const std::string spelt = spelling.spell(secret);
            SCOPED_TRACE(std::string(spelling.name) + ": " + spelt);
            // The words around the secret are part of the check: hiding too much, or damaging the
            // "é", fails as surely as hiding too little.
            const std::string message = "API key not valid: " + spelt + " (café)";
            // dump() escapes the message's backslashes and quotes once more, so the reply carries
            // the secret one level deeper than the message does.
            const std::string reply = nlohmann::json{{"error", {{"message", message}}}}.dump();
            EXPECT_EQ(logExcerpt(message, 1000, {handed}), "API key not valid: <redacted> (café)");
            // The expected text contains a closing parenthesis followed by a quote, which would
            // end a plain raw string, hence the x in the delimiter.
            EXPECT_EQ(logExcerpt(reply, 1000, {handed}), R"x({"error":{"message":"API key not valid: <redacted> (café)"}})x");
            // The secret starts at character 996, so the cut at 1000 falls inside it. It has to be
            // replaced before the cut is made; cutting first would leave an opening piece that no
            // longer matches the secret.
            const std::string cut = logExcerpt(std::string(995, '.') + spelt + " and more", 1000, {handed});
            EXPECT_EQ(cut, std::string(995, '.') + "<reda");
            EXPECT_FALSE(showsPartOf(cut, secret)) << cut;
        }
}

// A service's message holding each spelling of a secret, escaped again and again, by one writer
// or by each in turn, alone and in the reply that carries it: the excerpt hides the secret whole
// and reads the rest decoded, however deep. Where the message is too long for the window an
// excerpt reads, the window ends in the secret's spelling or soon after it: the excerpt then
// reads as far as the window, and no part of the secret is left.
TEST(WebLogExcerpt, HidesASecretAndDecodesTheRestHoweverManyTimesTheyWereEscapedAgain)
{
    ASSERT_TRUE(configureSecrets());
    for (const testing::EscapedSpelling& spelling : testing::escapedSpellings())
        for (const testing::EscapeLayering& layering : testing::escapeLayerings())
            for (const int times : testing::kEscapingDepths)
                for (const std::string& secret : {kKey, kToken, kHanded}) {
                    // The "é" is written here as a JSON escape, so it goes through the same layers
                    // as the secret and shows whether the text around it is decoded to the same
                    // depth.
                    const std::string message = testing::escapedAgain(
                        "API key not valid: " + spelling.spell(secret) + " (caf\\u00e9)", layering, times);
                    SCOPED_TRACE(std::string(spelling.name) + ", " + layering.name + " " + std::to_string(times) +
                                 " times: " + message);
                    // One further layer on top of those already applied, and the longer of the two
                    // texts. When it is under 1000 bytes the message is too, which is why its size
                    // decides for both excerpts below.
                    const std::string reply = nlohmann::json{{"error", {{"message", message}}}}.dump();
                    // Each excerpt is paired with its full expected text. For long inputs only the
                    // part up to the end of "<redacted>" is required, ten characters from where
                    // the marker starts, together with the absence of the secret from the line.
                    const std::pair<std::string, std::string> excerpts[] = {
                        {logExcerpt(message, 1000, {kHanded}), "API key not valid: <redacted> (café)"},
                        {logExcerpt(reply, 1000, {kHanded}), R"x({"error":{"message":"API key not valid: <redacted> (café)"}})x"},
                    };
                    // A window that ends in the escapes after the secret leaves the one it cuts.
                    for (const auto& [line, whole] : excerpts)
                        if (reply.size() < 1000)
                            EXPECT_EQ(line, whole);
                        else
                            EXPECT_TRUE(line.starts_with(whole.substr(0, whole.find("<redacted>") + 10)) &&
                                        !showsPartOf(line, secret))
                                << line;
                }
}

TEST(WebJson, WritesNlohmannsOwnForms)
{
    const nlohmann::json values[] = {
        nlohmann::json::parse(R"({"a":1,"b":[1,2.5,-3,true,null,"x"],"c":{},"d":[],"e":{"f":{"g":"h"}},"n":-0.125})"),
        nlohmann::json::parse(R"(["quote \" backslash \\ tab \t nl \n cr \r bell \u0007 del )" "\x7f" R"(", "é🔥", 1e-05, 3.5, 100.0])"),
        nlohmann::json("plain"), nlohmann::json(42), nlohmann::json::array(), nlohmann::json::object()};
    for (const auto& value : values) {
        // A failed write turns into "?", which matches none of the expected forms, so it is
        // reported as an ordinary mismatch.
        EXPECT_EQ(writeJson(value).value_or("?"), value.dump());
        EXPECT_EQ(writeJson(value, 2).value_or("?"), value.dump(2));
        EXPECT_EQ(writeJson(value, 4).value_or("?"), value.dump(4));
    }
    // ordered_json keeps the order of insertion, whereas nlohmann::json sorts its keys. "z" before
    // "a" therefore shows that the writer follows the container and does not sort by itself.
    nlohmann::ordered_json ordered;
    ordered["z"] = 1;
    ordered["a"] = {{"y", 2}, {"b", 3}};
    EXPECT_EQ(writeJson(ordered, 2).value_or("?"), ordered.dump(2));
    EXPECT_EQ(writeJson(ordered).value_or("?"), R"({"z":1,"a":{"y":2,"b":3}})");
}

TEST(WebJson, RefusesWhatItCannotWriteTruly)
{
    // JSON has no form for NaN or infinity. The strings are broken UTF-8 of different sorts: a
    // lead byte with nothing after it, in a value and in a key, then an encoded surrogate, an
    // overlong slash, and a code point above U+10FFFF.
    const nlohmann::json bad[] = {
        {{"t", std::numeric_limits<double>::quiet_NaN()}}, {{"t", INFINITY}}, nlohmann::json::array({-INFINITY}),
        {{"prompt", std::string("caf\xe9")}}, {{std::string("k\xc3"), 1}}, {{"s", std::string("\xed\xa0\x80")}},
        {{"s", std::string("\xc0\xaf")}}, {{"s", std::string("\xf4\x90\x80\x80")}}};
    for (const auto& value : bad) {
        const auto written = writeJson(value);
        ASSERT_FALSE(written);
        EXPECT_EQ(describe(written.error()), "The request could not be written.");
    }
}

TEST(WebJson, ReadsJsonAndRefusesDeepNesting)
{
    // Brackets inside a string do not count as nesting, nor do they close anything.
    EXPECT_EQ(readJson(R"({"a":[1,{"b":"]]]]"}]})")->at("a").at(1).at("b"), "]]]]");
    // The limit is inclusive: 64 levels are read, and 65, on the next line, are refused.
    EXPECT_TRUE(readJson(std::string(64, '[') + std::string(64, ']')));
    EXPECT_FALSE(readJson(std::string(65, '[') + std::string(65, ']')));
    // Twenty million open brackets would exhaust the stack of a reader that goes one call deeper
    // for each of them, so the refusal has to come before that.
    EXPECT_FALSE(readJson(std::string(20'000'000, '[')));
    for (const char* text : {"", "<html></html>", "{\"a\":1} x", "{'a':1}"}) {
        const auto read = readJson(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(describe(read.error()), "The reply could not be read.");
    }
}

TEST(WebConfiguration, AcceptsOnlyHttpsBasesOrHttpOnLoopback)
{
    // A trailing slash is dropped, while the port, the path and the letter case stay as written.
    // The scheme is recognised in capitals too.
    const std::pair<const char*, const char*> good[] = {
        {"https://api.example.com", "https://api.example.com"},
        {"https://api.example.com:8443/v2/", "https://api.example.com:8443/v2"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
        {"http://localhost:1/x", "http://localhost:1/x"},
        {"http://[::1]:80", "http://[::1]:80"},
        {"HTTPS://Api.Example.com", "HTTPS://Api.Example.com"}};
    for (const auto& [text, url] : good) {
        const auto base = parseServiceBase(text);
        ASSERT_TRUE(base) << text;
        EXPECT_EQ(base->url, url);
    }
    EXPECT_TRUE(parseServiceBase("http://127.0.0.1:5000")->loopback);
    EXPECT_FALSE(parseServiceBase("https://api.example.com")->loopback);
    // Beyond the wrong schemes and plain http to other hosts, a base may not carry a user name,
    // query, fragment, space, backslash or line break, nor a broken percent escape. Ports run from
    // 1 to 65535, so 0 and 65536 fail on either side.
    for (const char* text : {"", "ftp://x", "http://example.com", "http://10.0.0.1", "https://user:pw@x.com",
                             "https://x.com?a=1", "https://x.com#f", "https://x.com/a b", "https://", "https://x.com:0",
                             "https://x.com:65536", "https://x.com:8a", "https://x.com\r\nHost: y", "file:///etc",
                             "https://x.com/%zz", "https://-x.com", "//x.com", "https://x.com\\y"})
        EXPECT_FALSE(parseServiceBase(text)) << text;
}

// The path a service hands back is logged as its first kExcerptCharacters characters, however
// long the path, and a key cut there, or by the end of the window it is looked for in, is hidden
// whole.
TEST(WebConfiguration, APathForTheLogIsCutWithNoSecretLeftAtTheCut)
{
    ASSERT_TRUE(configureSecrets());
    // One slash and kExcerptCharacters - 6 dots leave exactly five characters before the cut.
    const std::string path = "/" + std::string(kExcerptCharacters - 6, '.');
    std::string deep; // each character of the key percent-escaped 65 times
    for (const char c : kKey) {
        // Two digits and the closing zero. The unsigned cast below keeps a negative char from
        // being widened into more than two digits.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        deep += "%";
        // Each decoding pass turns the leading "%25" into "%" and so uses up one "25". After 64
        // passes 'A' stands as "%41", and the 65th gives the letter. One character takes 1 + 128 +
        // 2 = 131 characters here, so the 27 of the key take 3537.
        for (int i = 0; i < 64; ++i)
            deep += "25";
        deep += hex;
    }
    const std::string base = "https://x.example";
    EXPECT_EQ(pathForLog(base + "/" + std::string(5'000'000, 'a')), "/" + std::string(kExcerptCharacters - 1, 'a'));
    // The "%25" uses three of the five characters left, so just "<r" of the marker fits; on the
    // next line all five go to "<reda".
    EXPECT_EQ(pathForLog(base + path + "%25" + kKey + "/a.jpg"), path + "%25<r");
    EXPECT_EQ(pathForLog(base + path + deep + "/a.jpg"), path + "<reda");
}

TEST(WebConfiguration, TokensKeysAndRequestTargets)
{
    EXPECT_TRUE(isValidToken("r8_abc-DEF.123~!"));
    // A token must not be empty or contain blanks, control characters or letters beyond ASCII. A
    // line break in it could otherwise start a new header line.
    for (const char* token : {"", "a b", "a\r\nb", "a\tb", "é"})
        EXPECT_FALSE(isValidToken(token)) << token;
    EXPECT_TRUE(isValidServiceKey("AIza-Sy_0123456789"));
    // Narrower than the rule for tokens: the dot that passes there is refused here.
    for (const char* key : {"", "a.b", "a b", "a+b", "a/b"})
        EXPECT_FALSE(isValidServiceKey(key)) << key;

    const std::tuple<const char*, bool, bool> targets[] = {
        {"https://cdn.example.com/o.jpg?sig=1", false, true}, {"http://cdn.example.com/o.jpg", false, false},
        {"file:///etc/hosts", false, false},                  {"http://10.0.0.1/x.jpg", false, false},
        {"https://10.0.0.1/x.jpg", false, false},            {"https://192.168.1.2/x", false, false},
        {"https://172.20.0.1/x", false, false},              {"https://169.254.169.254/x", false, false},
        {"https://[fd00::1]/x", false, false},               {"https://127.0.0.1/x", false, false},
        {"http://127.0.0.1:9/x.jpg", true, true},            {"http://10.0.0.1/x.jpg", true, false},
        {"https://cdn.example.com/o.jpg", true, true},       {"", true, false}};
    for (const auto& [url, loopback, allowed] : targets)
        EXPECT_EQ(mayRequest(url, loopback), allowed) << url << " loopback " << loopback;
}

TEST(WebConfiguration, ReadsTheKeysAtEachCall)
{
    // Runs before anything is written, so it needs a configuration without these values to start
    // from. A missing address and a malformed one are told apart: the first is notConfigured, the
    // second reads "Invalid URL".
    EXPECT_EQ(configuredBase(kPredictionBaseUrlKey).error().kind(), ServiceError::Kind::notConfigured);
    EXPECT_FALSE(SecureAPIManager::shared().apiToken());
    // In the raw string \r\n is a JSON escape, so the reader produces a real line break and the
    // token is refused when it is looked up.
    testing::writeConfiguration(R"({"predictionService.baseUrl":"ftp://x","predictionService.token":"a\r\nb"})");
    EXPECT_EQ(describe(configuredBase(kPredictionBaseUrlKey).error()), "Invalid URL");
    EXPECT_FALSE(SecureAPIManager::shared().apiToken());
    // The same lookups now give the new values, so neither the earlier refusals nor the old file
    // may be remembered between calls.
    testing::writeConfiguration(R"({"predictionService.baseUrl":"https://p.example/","predictionService.token":"t0k"})");
    EXPECT_EQ(configuredBase(kPredictionBaseUrlKey)->url, "https://p.example");
    EXPECT_EQ(SecureAPIManager::shared().apiToken(), "t0k");
}

TEST(WebServiceError, DescribesEveryKind)
{
    // Similar texts belong to different errors: APIError::invalidURL reads "Invalid API URL", the
    // generic kInvalidURL just "Invalid URL". The number given with kHTTPError ends up in the
    // text.
    const std::pair<ServiceError, const char*> cases[] = {
        {APIError::invalidURL, "Invalid API URL"},
        {APIError::imageConversionFailed, "Failed to convert image"},
        {APIError::serverError, "Server error occurred"},
        {APIError::imageDecodingFailed, "Failed to decode transformed image"},
        {ServiceError::generic(kInvalidURL), "Invalid URL"},
        {ServiceError::generic(kInvalidResponse), "Invalid response"},
        {ServiceError::generic(kHTTPError, 503), "HTTP Error (503)"},
        {ServiceError::generic(kInvalidJSON), "Invalid JSON"},
        {ServiceError::transport(TransportError::timedOut), "The request timed out."},
        {ServiceError::transport(TransportError::unreachable), "The service could not be reached."},
        {ServiceError::transport(TransportError::connectionLost), "The connection was lost."},
        {ServiceError::transport(TransportError::secureConnectionFailed), "The secure connection failed."},
        {ServiceError::transport(TransportError::tooLarge), "The reply was too large."},
        {ServiceError::transport(TransportError::cancelled), "Cancelled."},
        {ServiceError::jsonReader(), "The reply could not be read."},
        {ServiceError::jsonWriter(), "The request could not be written."},
        {ServiceError::cancelled(), "Cancelled."},
        {ServiceError::notConfigured(), "The AI service is not configured."}};
    for (const auto& [error, text] : cases)
        EXPECT_EQ(describe(error), text);
    // A cancellation reported by the transport equals one made directly, so a caller can compare
    // with cancelled() wherever the stop was noticed.
    EXPECT_EQ(ServiceError::transport(TransportError::cancelled), ServiceError::cancelled());
    EXPECT_EQ(ServiceError(APIError::serverError).as<APIError>(), APIError::serverError);
    // Asking for a kind the error does not hold gives an empty result rather than a default value.
    EXPECT_FALSE(ServiceError::cancelled().as<APIError>());
}

} // namespace kiplo
