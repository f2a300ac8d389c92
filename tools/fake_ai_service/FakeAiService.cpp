#include "FakeAiService.h"

#include "ai/clients/web/Base64.h"
#include "ai/clients/web/ServiceConfiguration.h"
#include "platform/Configuration.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace kiplo::fake {

namespace {

using nlohmann::json;

// HTTP header names ignore case. The sizes are compared first, which also keeps std::equal from
// reading past the end of b.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Chosen from the request path in create(). It decides whether file() doubles the picture and in
// which form poll() gives the output URL.
enum class Model { base, upscale, edit };

// What is kept of a prediction between the request that creates it, its polls and the download of
// its file.
struct Prediction {
    Model model = Model::base;
    std::string upload; // the photo's bytes, empty without one
    int polls = 0;
};

// The photo of a data URL ("data:image/jpeg;base64,…"); empty for anything else.
std::string fromDataUrl(const json& value)
{
    if (!value.is_string())
        return {};
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t comma = text.find(',');
    // rfind from position 0 tests for a prefix. A text without a comma has no payload to cut out.
    if (text.rfind("data:", 0) != 0 || comma == std::string::npos)
        return {};
    // Broken Base64 ends up as an empty string, so callers have one case to handle for "no photo".
    return web::base64Decode(std::string_view(text).substr(comma + 1)).value_or(std::string());
}

// The photo in negative, `factor` times its size, encoded as `format`; empty when the bytes
// are no photo.
std::string negative(const std::string& bytes, int factor, const char* format)
{
    // fromRawData() does not copy, which is enough here: the bytes are decoded before this call
    // returns.
    QImage image = QImage::fromData(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    if (image.isNull())
        return {};
    // One 32-bit layout without alpha, whatever the photo came in, so that the inversion acts on
    // the colour channels: red (255, 0, 0) becomes (0, 255, 255).
    image = image.convertToFormat(QImage::Format_RGB32);
    image.invertPixels();
    if (factor != 1)
        image = image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(92);
    if (!writer.write(image))
        return {};
    return out.toStdString();
}

// The status in a mode such as "http:503": the number starts at character 5. Text that is no
// number reads as 0 and, like 99 or 600, falls outside 100 to 599 and gives nothing. validMode()
// relies on this.
std::optional<int> httpCode(const std::string& mode)
{
    if (mode.rfind("http:", 0) != 0)
        return std::nullopt;
    const int code = std::atoi(mode.c_str() + 5);
    return code >= 100 && code <= 599 ? std::optional<int>(code) : std::nullopt;
}

json generativeError(int code, const std::string& message)
{
    return {{"error", {{"code", code}, {"message", message}, {"status", "FAKE"}}}};
}

json candidateReply(json parts)
{
    return {{"candidates",
             json::array({{{"content", {{"role", "model"}, {"parts", std::move(parts)}}}, {"finishReason", "done"}, {"index", 0}}})}};
}

} // namespace

// The first match in the container's order. An absent header and one with an empty value both give
// an empty string; hasHeader() tells them apart.
std::string ReceivedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return {};
}

bool ReceivedRequest::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

// The mutex guards mode, reply, scripted, received, predictions, created, releases and stopping
// once the server runs. The port and onRequest are set before the listening thread starts, and
// handlers read them without the lock.
struct FakeAiService::Impl {
    Options options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    bool started = false;
    // Lets start() give up waiting when the listening loop returns before it was ever seen
    // running.
    std::atomic<bool> listenEnded{false};

    mutable std::mutex mutex;
    // Shared by all kinds of waiters, so it is signalled with notify_all and each wait checks its
    // own condition.
    mutable std::condition_variable changed;
    std::atomic<std::int64_t> makingNs{0}; // time spent making the replies of serve()
    std::string mode;
    std::string reply;
    std::vector<std::pair<std::string, Answer>> scripted; // path ("" any) and answer, in order
    std::vector<ReceivedRequest> received;
    std::map<std::string, Prediction> predictions;
    // Source of the ids p1, p2 and so on. clearRequests() does not reset it, so an id is not used
    // twice.
    int created = 0;
    // A count rather than a flag: a held answer remembers the value at its arrival and waits for a
    // different one. One release thus frees all answers held so far, while later ones wait for the
    // next.
    std::uint64_t releases = 0;
    bool stopping = false;
    std::function<void(const ReceivedRequest&, int)> onRequest;

    // Call with the mutex held. Takes out the first entry whose path fits, so each answer serves
    // once. With "/a" and then "" in the queue, a request for "/b" gets the second and leaves the
    // first for "/a".
    std::optional<Answer> scriptedFor(const std::string& path)
    {
        for (auto it = scripted.begin(); it != scripted.end(); ++it)
            if (it->first.empty() || it->first == path) {
                // Moved out first, because erase() destroys the entry.
                Answer answer = std::move(it->second);
                scripted.erase(it);
                return answer;
            }
        return std::nullopt;
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        ReceivedRequest record{req.method, req.path, {}, req.body};
        // The server library adds these four entries itself; the client did not send them.
        for (const auto& [name, value] : req.headers)
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
                record.headers.emplace(name, value);
        std::optional<Answer> answer;
        std::string currentMode, currentReply;
        std::uint64_t ticket = 0;
        {
            // Recording the request and reading the release count belong under one lock. A caller
            // that sees the request through waitForRequests() and then calls release() is sure to
            // free it; with a ticket read later, that release could already be counted and the
            // answer would go on waiting.
            std::lock_guard lock(mutex);
            received.push_back(record);
            answer = scriptedFor(req.path);
            currentMode = mode;
            currentReply = reply;
            ticket = releases;
        }
        changed.notify_all();
        if (answer)
            give(*answer, ticket, res);
        else {
            // Only built-in replies are timed, so scripted delays and holds stay out of
            // replyMakingSeconds().
            const auto start = std::chrono::steady_clock::now();
            serve(record, currentMode, currentReply, res);
            makingNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                            .count();
        }
        // Runs on the server's thread once the response is set up but before it is sent. The mutex
        // is free here, so the callback may call setMode() or script().
        if (onRequest)
            onRequest(record, res.status);
    }

    // Sends a scripted answer: first the delay, then the hold, then the body in one of three ways.
    // A trickle takes precedence over a cut.
    void give(const Answer& answer, std::uint64_t ticket, httplib::Response& res)
    {
        {
            std::unique_lock lock(mutex);
            // The condition looks at stopping alone, so a new request or a release wakes this wait
            // without shortening the delay.
            if (answer.delay > 0)
                changed.wait_for(lock, std::chrono::duration<double>(answer.delay), [&] { return stopping; });
            if (answer.hold)
                changed.wait(lock, [&] { return stopping || releases != ticket; });
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name, value);
        if (answer.trickle > 0) {
            // The provider runs after handle() has returned and its answer is gone, so the body is
            // kept alive by a shared pointer.
            auto body = std::make_shared<std::string>(answer.body);
            const auto interval = std::chrono::duration<double>(answer.trickle);
            res.set_chunked_content_provider(answer.contentType,
                                             [this, body, interval](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= body->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 // Waits on the condition variable instead of
                                                 // sleeping, so that stop() can break off a slow body
                                                 // at once. Each round sends one byte: 20 bytes at
                                                 // 0.1 s take about two seconds.
                                                 std::unique_lock lock(mutex);
                                                 if (changed.wait_for(lock, interval, [&] { return stopping; }))
                                                     return false;
                                                 // Released before the write, or a slow client would
                                                 // hold up the other handlers.
                                                 lock.unlock();
                                                 return sink.is_writable() && sink.write(body->data() + offset, 1);
                                             });
        } else if (answer.cut) {
            auto body = std::make_shared<std::string>(answer.body);
            // Announces the full length but sends half of it and then gives up: for 1000 bytes the
            // client is promised 1000 and gets 500 before the connection breaks.
            res.set_content_provider(body->size(), answer.contentType,
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             sink.write(body->data(), body->size() / 2);
                                         return false;
                                     });
        } else {
            res.set_content(answer.body, answer.contentType);
        }
    }

    void serve(const ReceivedRequest& req, const std::string& currentMode, const std::string& currentReply,
               httplib::Response& res)
    {
        const bool generative = req.path.rfind("/v1beta/models/", 0) == 0;
        // A failure mode comes before everything else, so even an unknown path or a request
        // without a key gets this status. The path only decides the shape of the error body.
        if (const auto code = httpCode(currentMode)) {
            const std::string message = "Fake failure " + std::to_string(*code);
            const json body = generative ? generativeError(*code, message) : json{{"detail", message}};
            res.status = *code;
            res.set_content(body.dump(), "application/json");
            return;
        }
        if (generative && req.method == "POST")
            return generate(req, currentMode, currentReply, res);
        // The suffix "/predictions" is 12 characters long, so "/v1/models/a/b/predictions" passes
        // and "/v1/models/a/b" does not.
        if (req.method == "POST" && (req.path == "/v1/predictions" ||
                                     (req.path.rfind("/v1/models/", 0) == 0 && req.path.size() > 12 &&
                                      req.path.substr(req.path.size() - 12) == "/predictions")))
            return create(req, res);
        if (req.method == "GET" && req.path.rfind("/v1/predictions/", 0) == 0)
            return poll(req, currentMode, res);
        if (req.method == "GET" && req.path.rfind("/files/", 0) == 0)
            return file(req, res);
        res.status = 404;
        res.set_content(json{{"detail", "Not found"}}.dump(), "application/json");
    }

    // "Bearer " takes 7 characters; anything longer has at least one character of token. Its value
    // is not compared with anything.
    static bool hasBearer(const ReceivedRequest& req)
    {
        const std::string value = req.header("Authorization");
        return value.size() > 7 && value.rfind("Bearer ", 0) == 0;
    }

    void create(const ReceivedRequest& req, httplib::Response& res)
    {
        if (!hasBearer(req)) {
            res.status = 401;
            res.set_content(json{{"detail", "Fake: no token"}}.dump(), "application/json");
            return;
        }
        // With false as the third argument a syntax error throws nothing and yields a discarded
        // value, which is checked next.
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            res.status = 400;
            res.set_content(json{{"detail", "Fake: the body is not JSON"}}.dump(), "application/json");
            return;
        }
        Prediction prediction;
        // The exact path means the base model, and a path that names neither of the first two
        // counts as an edit.
        prediction.model = req.path == "/v1/predictions"                            ? Model::base
                           : req.path.find("/recraft-crisp-upscale/") != std::string::npos ? Model::upscale
                                                                                            : Model::edit;
        const json input = body.contains("input") ? body["input"] : json();
        // The photo's member differs between models, so all three are tried. If several are
        // present, the last in this list wins.
        if (input.is_object())
            for (const char* member : {"img_cond_path", "image", "input_image"})
                if (input.contains(member))
                    prediction.upload = fromDataUrl(input[member]);
        std::string id;
        {
            std::lock_guard lock(mutex);
            // Numbered and stored under one lock, so that two creations at once cannot get the
            // same id.
            id = "p" + std::to_string(++created);
            predictions[id] = std::move(prediction);
        }
        res.status = 201;
        res.set_content(json{{"id", id}, {"status", "starting"}, {"input", input}}.dump(), "application/json");
    }

    // Moves a prediction on by counting its polls: the first says starting, the second processing,
    // and from the third on it has its final status. The mode is the one at the time of the poll,
    // so it can still be changed after the creation.
    void poll(const ReceivedRequest& req, const std::string& currentMode, httplib::Response& res)
    {
        if (!hasBearer(req)) {
            res.status = 401;
            res.set_content(json{{"detail", "Fake: no token"}}.dump(), "application/json");
            return;
        }
        const std::string id = req.path.substr(std::string("/v1/predictions/").size());
        int polls = 0;
        Model model = Model::base;
        {
            std::lock_guard lock(mutex);
            const auto it = predictions.find(id);
            if (it == predictions.end()) {
                res.status = 404;
                res.set_content(json{{"detail", "Not found"}}.dump(), "application/json");
                return;
            }
            // Counted and copied under the lock; the reply is then built without it.
            polls = ++it->second.polls;
            model = it->second.model;
        }
        json reply = {{"id", id}};
        if (polls == 1) {
            reply["status"] = "starting";
        } else if (polls == 2) {
            reply["status"] = "processing";
        } else if (currentMode == "failed") {
            reply["status"] = "failed";
            reply["error"] = "Fake failure";
        } else {
            reply["status"] = "succeeded";
            // In this mode the prediction succeeds but has no output member.
            if (currentMode != "no-image") {
                const std::string output = "http://127.0.0.1:" + std::to_string(port) + "/files/" + id + ".jpg";
                // An edit gives its output as an object with a url, the other models as a plain
                // string.
                reply["output"] = model == Model::edit ? json{{"url", output}} : json(output);
            }
        }
        res.status = 200;
        res.set_content(reply.dump(), "application/json");
    }

    void file(const ReceivedRequest& req, httplib::Response& res)
    {
        std::string name = req.path.substr(std::string("/files/").size());
        // Turns "p3.jpg" back into the id "p3".
        if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
            name.resize(name.size() - 4);
        // An unknown id leaves this empty. No bytes make no picture, so it ends in the same 404 as
        // an upload that is no photo.
        Prediction prediction;
        {
            std::lock_guard lock(mutex);
            const auto it = predictions.find(name);
            if (it != predictions.end())
                prediction = it->second;
        }
        const std::string image = negative(prediction.upload, prediction.model == Model::upscale ? 2 : 1, "jpeg");
        if (image.empty()) {
            res.status = 404;
            res.set_content(json{{"detail", "Not found"}}.dump(), "application/json");
            return;
        }
        res.status = 200;
        res.set_content(image, "image/jpeg");
    }

    // Answers in one go: the key must be present, though its value is not checked, and the last
    // inlineData part of the request is taken as the photo.
    void generate(const ReceivedRequest& req, const std::string& currentMode, const std::string& currentReply,
                  httplib::Response& res)
    {
        if (!req.hasHeader("x-goog-api-key")) {
            res.status = 403;
            res.set_content(generativeError(403, "Fake: no key").dump(), "application/json");
            return;
        }
        const json body = json::parse(req.body, nullptr, false);
        std::string upload;
        if (!body.is_discarded() && body.is_object() && body.contains("contents") && body["contents"].is_array())
            for (const json& content : body["contents"])
                if (content.is_object() && content.contains("parts") && content["parts"].is_array())
                    for (const json& part : content["parts"])
                        if (part.is_object() && part.contains("inlineData") && part["inlineData"].is_object() &&
                            part["inlineData"].contains("data") && part["inlineData"]["data"].is_string())
                            upload = web::base64Decode(part["inlineData"]["data"].get<std::string>()).value_or("");
        const std::string image = negative(upload, 1, "png");
        // Comes before the mode is looked at, so "no-image" too needs a readable photo in the
        // request.
        if (image.empty()) {
            res.status = 400;
            res.set_content(generativeError(400, "Fake: no image in the request").dump(), "application/json");
            return;
        }
        const std::string data = web::base64Encode(image);
        std::string text;
        if (currentMode == "no-image") {
            text = candidateReply(json::array({{{"text", "fake: no image"}}})).dump();
        } else if (currentReply == "text") {
            // Here the picture's Base64 stands in a text part instead of an inlineData part.
            text = candidateReply(json::array({{{"text", data}}})).dump();
        } else {
            const json object = candidateReply(
                json::array({{{"text", "fake"}}, {{"inlineData", {{"mimeType", "image/png"}, {"data", data}}}}}));
            // "list" wraps the whole reply in an array of one. "stream" sends two objects with a
            // comma and line break between them and no brackets around, so the text as a whole is
            // not one JSON document.
            if (currentReply == "list")
                text = json::array({object}).dump();
            else if (currentReply == "stream")
                text = candidateReply(json::array({{{"text", "fake"}}})).dump() + ",\r\n" +
                       candidateReply(json::array({{{"inlineData", {{"mimeType", "image/png"}, {"data", data}}}}})).dump();
            else
                text = object.dump();
        }
        res.status = 200;
        // The service's own type, with its charset: the server library compresses only a bare
        // "application/json", and a reply of Base64 pictures gains nothing from that but time.
        res.set_content(text, "application/json; charset=UTF-8");
    }
};

FakeAiService::FakeAiService() : FakeAiService(Options{}) {}

FakeAiService::FakeAiService(Options options) : d_(std::make_unique<Impl>())
{
    d_->options = options;
    d_->mode = options.mode;
    d_->reply = options.reply;
}

// The listening thread must be joined before Impl goes away: destroying a joinable std::thread
// ends the program.
FakeAiService::~FakeAiService() { stop(); }

bool FakeAiService::start()
{
    // A repeated call binds nothing again and reports whether the first one got a port.
    if (d_->started)
        return d_->port > 0;
    d_->started = true;
    d_->onRequest = onRequest;
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { d_->handle(req, res); };
    // One pattern catches all paths, so unknown ones are recorded too and get their 404 from
    // serve().
    for (const char* pattern : {".*"}) {
        d_->server.Get(pattern, handler);
        d_->server.Post(pattern, handler);
        d_->server.Put(pattern, handler);
        d_->server.Delete(pattern, handler);
    }
    d_->server.set_read_timeout(30, 0);
    d_->server.set_write_timeout(30, 0);
    // A fixed port if one was asked for, otherwise any free one. A failure is kept as a value
    // below 1, which port() shows as 0.
    if (d_->options.port > 0)
        d_->port = d_->server.bind_to_port("127.0.0.1", d_->options.port) ? d_->options.port : -1;
    else
        d_->port = d_->server.bind_to_any_port("127.0.0.1");
    if (d_->port <= 0)
        return false;
    // Listening blocks until the server stops, hence the thread of its own. The port is bound
    // beforehand, so it is known before the first request can arrive.
    d_->thread = std::thread([this] {
        d_->server.listen_after_bind();
        d_->listenEnded = true;
    });
    // stop() does nothing to a server whose loop has not begun: wait for it.
    while (!d_->server.is_running() && !d_->listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return d_->server.is_running();
}

void FakeAiService::stop()
{
    {
        // Waiting handlers have to be woken before the join: the server waits for its running
        // handlers when it ends, and a held answer would keep it waiting for good.
        std::lock_guard lock(d_->mutex);
        d_->stopping = true;
    }
    d_->changed.notify_all();
    // False when start() was not called or failed to bind, and after an earlier stop().
    if (d_->thread.joinable()) {
        d_->server.stop();
        d_->thread.join();
    }
}

int FakeAiService::port() const { return std::max(0, d_->port); }

std::string FakeAiService::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

bool FakeAiService::validMode(const std::string& mode)
{
    return mode == "ok" || mode == "failed" || mode == "no-image" || httpCode(mode).has_value();
}

bool FakeAiService::validReply(const std::string& reply)
{
    return reply == "object" || reply == "list" || reply == "stream" || reply == "text";
}

void FakeAiService::setMode(const std::string& mode)
{
    std::lock_guard lock(d_->mutex);
    d_->mode = mode;
}

void FakeAiService::setReply(const std::string& reply)
{
    std::lock_guard lock(d_->mutex);
    d_->reply = reply;
}

void FakeAiService::script(Answer answer, const std::string& path)
{
    std::lock_guard lock(d_->mutex);
    d_->scripted.emplace_back(path, std::move(answer));
}

void FakeAiService::clearScript()
{
    std::lock_guard lock(d_->mutex);
    d_->scripted.clear();
}

void FakeAiService::release()
{
    {
        std::lock_guard lock(d_->mutex);
        // Changed under the lock, so that a handler between checking its condition and falling
        // asleep cannot miss it.
        ++d_->releases;
    }
    d_->changed.notify_all();
}

std::vector<ReceivedRequest> FakeAiService::requests() const
{
    std::lock_guard lock(d_->mutex);
    return d_->received;
}

std::size_t FakeAiService::requestCount() const
{
    std::lock_guard lock(d_->mutex);
    return d_->received.size();
}

// Counts from the last clearRequests() and returns true at once if enough are there, false when
// the time runs out. A request counts on arrival, so its answer may still be on the way.
bool FakeAiService::waitForRequests(std::size_t count, double seconds) const
{
    std::unique_lock lock(d_->mutex);
    return d_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return d_->received.size() >= count; });
}

double FakeAiService::replyMakingSeconds() const { return double(d_->makingNs.load()) / 1e9; }

// Forgets the recorded requests and the time spent, but keeps the mode, the script and the
// predictions.
void FakeAiService::clearRequests()
{
    std::lock_guard lock(d_->mutex);
    d_->received.clear();
    d_->makingNs = 0;
}

// Both services get this server's address. Call it after start(), because until then the URL has
// port 0.
std::vector<std::pair<std::string, std::string>> FakeAiService::configuration(const std::string& token,
                                                                               const std::string& key) const
{
    return {{web::kPredictionBaseUrlKey, url()},
            {web::kPredictionTokenKey, token},
            {web::kGenerativeBaseUrlKey, url()},
            {web::kGenerativeKeyKey, key}};
}

// Replaces the whole file, so settings other than these four are gone from it afterwards.
void FakeAiService::writeConfigurationFile(const std::string& token, const std::string& key) const
{
    json values = json::object();
    for (const auto& [name, value] : configuration(token, key))
        values[name] = value;
    QFile f(Configuration::filePath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::fromStdString(values.dump()));
    // Closing writes out what is still buffered; a reload before that could read an incomplete
    // file.
    f.close();
    Configuration::reload();
}

// Sets the variables in this process, from which programs started later inherit them by default.
void FakeAiService::exportToEnvironment(const std::string& token, const std::string& key) const
{
    for (const auto& [name, value] : configuration(token, key))
        qputenv(Configuration::environmentName(name).c_str(), QByteArray::fromStdString(value));
}

} // namespace kiplo::fake
