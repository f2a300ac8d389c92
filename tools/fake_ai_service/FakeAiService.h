#pragma once
// A local stand-in for both outside image services, on 127.0.0.1 (any free port): tests and
// kiplo-lab point the configuration at it and the clients and screens work offline. Not part of
// the application.
//
// Prediction side: a create (POST /v1/predictions or /v1/models/<owner>/<name>/predictions)
// answers 201 {"id":"p<n>","status":"starting","input":<echo>} (401 without a Bearer token, 400
// for a body that is not JSON); GET /v1/predictions/p<n> answers "starting", "processing", then
// "succeeded" with "output" http://127.0.0.1:<port>/files/p<n>.jpg ({"url":…} for the editing
// model); the file is the uploaded photo in negative (twice the size for the upscaling model).
// Generative side: POST /v1beta/models/<model>:generateContent answers 403 without the
// "x-goog-api-key" header, else 200 with the uploaded photo in negative as inline PNG data, in
// the reply shape chosen.
//
// Modes: "ok"; "failed" (the prediction ends "failed", "error" "Fake failure"); "no-image" (no
// output, or a text part only); "http:CODE" (every call answers CODE). Reply shapes of the
// generative side: "object", "list" (the object in a list), "stream" (a text-only object and the
// image object joined by ",\r\n"), "text" (the image as a Base64 text part).
//
//     fake::FakeAiService fake;
//     fake.start();
//     fake.writeConfigurationFile();                  // both services here, in the test's home
//     fake.script({.status = 503, .body = "{}"}, "/v1/predictions/p1");
//     ... fake.requests() ...

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kiplo::fake {

// One reply given instead of the service's own.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers; // e.g. {"Location", "…"}
    double delay = 0;  // seconds before the answer starts
    bool hold = false; // wait for release() (or the fake stopping) first
    bool cut = false;  // announce the whole body, send half of it, close the connection
    // Above 0: the headers at once, then the body one byte every `trickle` seconds, with no
    // length (chunked); the rest is dropped when the client goes or the fake stops.
    double trickle = 0;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names as sent
    std::string body;
    // The first value of a header, by name in any case; "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

class FakeAiService {
public:
    struct Options {
        int port = 0;                 // 0: any free port
        std::string mode = "ok";      // ok, failed, no-image, http:CODE
        std::string reply = "object"; // object, list, stream, text
    };

    // What the configuration written by the helpers below holds.
    static constexpr const char* kToken = "fake-prediction-token-0123456789abcdefgh";
    static constexpr const char* kKey = "fake-generative-key-0123456789_abcdefghi";

    FakeAiService();
    explicit FakeAiService(Options options);
    ~FakeAiService();
    FakeAiService(const FakeAiService&) = delete;
    FakeAiService& operator=(const FakeAiService&) = delete;

    // Starts listening; false when it cannot (the port taken). Safe to call once.
    bool start();
    // Releases held answers and stops; the destructor does too.
    void stop();
    int port() const;
    // "http://127.0.0.1:<port>"
    std::string url() const;

    static bool validMode(const std::string& mode);
    static bool validReply(const std::string& reply);
    void setMode(const std::string& mode);
    void setReply(const std::string& reply);

    // The next request to `path` (the exact path; "" any path) gets `answer`; answers for one
    // path are given in the order scripted.
    void script(Answer answer, const std::string& path = {});
    // Drops the answers not given yet.
    void clearScript();
    // Lets every answer held so far go.
    void release();

    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until at least `count` requests have come in; whether they did within `seconds`.
    bool waitForRequests(std::size_t count, double seconds) const;
    // Also sets replyMakingSeconds() back to 0.
    void clearRequests();
    // The time the stand-in spent making its own replies (decoding, scaling, encoding the images)
    // since the last clearRequests(): in a process that also runs the client, that time is the
    // stand-in's, not the client's.
    double replyMakingSeconds() const;

    // Called on the server's threads after each reply is decided (the lab prints it). Set it
    // before start().
    std::function<void(const ReceivedRequest& request, int status)> onRequest;

    // The four configuration values that point both services here.
    std::vector<std::pair<std::string, std::string>> configuration(const std::string& token = kToken,
                                                                    const std::string& key = kKey) const;
    // Writes them as <documents>/configuration.json (a test's home) and reloads the configuration.
    void writeConfigurationFile(const std::string& token = kToken, const std::string& key = kKey) const;
    // Sets them as KIPLO_… environment variables of this process (kiplo-lab).
    void exportToEnvironment(const std::string& token = kToken, const std::string& key = kKey) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::fake
