/*
 * Runs one photo through the prediction service and blocks until the result is in or a step fails.
 * transformImage turns the photo into JPEG bytes, createPrediction posts them inside a JSON body,
 * waitForCompletion polls with the returned id, and fetchResultImage downloads the output named in
 * the last status reply. baseURL, buildInput, getPrediction and fetchResultImage are virtual, so a
 * subclass can address another model without touching that sequence. Create and status calls pass
 * through request(), which adds the token and checks the address, while fetchOutput sends its
 * download without the token. Failures come back as ServiceError values inside Expected.
 */
#include "ai/clients/ReplicateAPI.h"

#include "ai/clients/ImageResizer.h"
#include "ai/clients/SecureAPIManager.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/HttpTransport.h"
#include "ai/clients/web/JsonText.h"
#include "ai/clients/web/LargeText.h"
#include "ai/clients/web/LogExcerpt.h"
#include "ai/clients/web/ServiceConfiguration.h"
#include "ai/clients/web/Sleeper.h"
#include "gpu/PhotoReader.h"
#include "platform/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <random>

namespace kiplo {

namespace {

constexpr const char* kVersion = "2f311ad6069d6cb2ec28d46bb0d1da5148a983b56f4f2643d2d775d39d11e44b";
constexpr const char* kTag = "[API]";
// With the interval below, the sleeps alone add up to 180 seconds before the wait is given up; the
// time of the requests comes on top.
constexpr int kMostPolls = 60;
constexpr double kPollInterval = 3;

using web::ServiceError;

// What a request needs from the configuration; access() fills it only when both parts are usable.
struct Access {
    web::ServiceBase base;
    std::string token;
};

// The configured base and token: not configured without either (or with a token that is not
// one), "Invalid URL" for a base that is not one.
Expected<Access, ServiceError> access()
{
    auto base = web::configuredBase(web::kPredictionBaseUrlKey);
    auto token = SecureAPIManager::shared().apiToken();
    // A missing token is reported ahead of a malformed base, so with both problems the caller
    // hears "not configured". The base's own error is returned only once a token is there.
    if (!token || (!base && base.error().kind() == ServiceError::Kind::notConfigured))
        return unexpected(ServiceError::notConfigured());
    if (!base)
        return unexpected(base.error());
    return Access{*base, std::move(*token)};
}

// Prediction ids are made of letters, digits, "-" and "_"; anything else would change the URL.
bool validId(const std::string& id) { return web::isValidServiceKey(id); }

std::string line(const char* marker, const char* tag, const std::string& text)
{
    return std::string(marker) + " " + tag + " " + text;
}

// The first 16 bytes in hex, after the secrets a reply may begin with are hidden (one that
// starts among those 16 bytes goes whole, in any spelling).
std::string firstBytesHex(std::string_view data)
{
    // The result can be longer than 16 bytes when a hidden secret began among them, so the loop
    // below sets its own bound.
    const std::string start = web::firstCharactersWithoutSecrets(data, 16);
    std::string out;
    for (std::size_t i = 0; i < std::min<std::size_t>(16, start.size()); ++i) {
        char hex[4];
        // Where char is signed, a byte such as 0xFF would widen to a negative int without the cast
        // and print as eight digits, cut to three by the buffer.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(start[i]));
        if (!out.empty())
            out += ' ';
        out += hex;
    }
    return out;
}

std::string excerptOf(const nlohmann::json& value)
{
    // A value that cannot be written gives a fixed text instead, so a log line cannot make the
    // surrounding call fail.
    auto text = web::writeJson(value);
    return text ? web::logExcerpt(*text) : std::string("(unwritable)");
}

} // namespace

std::string label(ReplicateSpeedMode mode)
{
    // The switch runs on the number because an enum with a fixed underlying type may hold any
    // value from 0 to 255. The texts are sent to the service as "speed_mode", so their spelling
    // and emoji are part of the request.
    switch (static_cast<std::uint8_t>(mode)) {
    case 0: return "Base (default)";
    case 1: return "Lightly Juiced 🍊 (more consistent)";
    case 2: return "Juiced 🔥 (default)";
    case 3: return "Extra Juiced 🔥 (more speed)";
    case 4: return "Blink of an Eye 🤯 (fastest)";
    default: return "Real Time";
    }
}

ReplicateAPI::ReplicateAPI(Options options) : options_(std::move(options))
{
    // From here on the sleeper is set, and waitForCompletion uses it without a null test.
    if (!options_.sleeper)
        options_.sleeper = web::systemSleeper();
}

ReplicateAPI::~ReplicateAPI() = default;

std::string ReplicateAPI::apiBase()
{
    auto base = web::configuredBase(web::kPredictionBaseUrlKey);
    // The reason for an unusable base is dropped here; request() asks access() again and returns
    // the real error before any URL built on "" is used.
    return base ? base->url : std::string();
}

std::string ReplicateAPI::baseURL() const { return apiBase() + "/v1/predictions"; }

// requestBody calls this with a few random bytes in place of the photo and later swaps their
// Base64 for the real one. An override should therefore put the Base64 of imageBytes into the body
// once and unchanged; any other form still works but takes the slower way.
nlohmann::json ReplicateAPI::buildInput(const std::string& prompt, ReplicateSpeedMode speedMode,
                                        std::optional<std::string_view> imageBytes) const
{
    nlohmann::json input = {
        {"seed", -1},
        {"prompt", prompt},
        {"speed_mode", label(speedMode)},
        {"output_format", "jpg"},
        {"output_quality", 100},
        {"guidance", 3.5},
        {"num_inference_steps", 30},
        {"aspect_ratio", "match_input_image"},
    };
    if (imageBytes)
        input["img_cond_path"] = web::jpegDataUrl(*imageBytes);
    // Members assigned, not listed: a braced list would copy the image's megabytes.
    nlohmann::json body = nlohmann::json::object();
    body["version"] = kVersion;
    body["input"] = std::move(input);
    return body;
}

Expected<std::string, ServiceError> ReplicateAPI::requestBody(const std::string& prompt, ReplicateSpeedMode speedMode,
                                                              std::optional<std::string_view> imageBytes) const
{
    if (!imageBytes)
        return web::writeJson(buildInput(prompt, speedMode, std::nullopt));
    // The photo's Base64 is written straight into the body, once: the body is written around a
    // stand-in of random bytes, whose Base64 is then replaced. (Written the plain way, the data
    // URL and the body would each take tens of megabytes of fresh memory for an 8000 × 6000
    // photo.)
    std::random_device random;
    // 24 bytes are a multiple of three, so their Base64 is 32 characters with no "=" at the end.
    // Being random, it will practically never turn up in the prompt as well.
    std::string standIn(24, '\0');
    for (char& c : standIn)
        c = char(random());
    const std::string standInText = web::base64Encode(standIn);
    auto text = web::writeJson(buildInput(prompt, speedMode, standIn));
    if (!text)
        return text;
    // The search depends on the JSON writer leaving the Base64 characters as they are. If it
    // escaped one, nothing would be found and the body would be written the plain way.
    const std::size_t at = text->find(standInText);
    // Found nowhere or found twice, the place for the photo is not certain, so the whole body is
    // built again with the real bytes.
    if (at == std::string::npos || text->find(standInText, at + 1) != std::string::npos)
        return web::writeJson(buildInput(prompt, speedMode, imageBytes)); // a body of another form
    std::string body;
    // The final length is known beforehand: a photo of 3,000,000 bytes has 4,000,000 characters of
    // Base64, which take the place of the 32. Reserving them at once keeps the string from growing
    // and copying itself on the way.
    web::reserveText(body, text->size() - standInText.size() + web::base64Length(imageBytes->size()));
    body.append(*text, 0, at);
    web::appendBase64(body, *imageBytes);
    body.append(*text, at + standInText.size());
    return body;
}

gpu::PlatformImage ReplicateAPI::resizeImage(const gpu::PlatformImage& image, double limit) const
{
    return web::shrinkToLimit(image, limit);
}

// Each step starts only when the one before it has succeeded. The virtual methods are reached
// through createPrediction and waitForCompletion, so this sequence serves the subclasses too.
ReplicateAPI::ImageResult ReplicateAPI::transformImage(const gpu::PlatformImage& photo, const std::string& prompt,
                                                       ReplicateSpeedMode speedMode, int maxSize, std::stop_token stop)
{
    log(line("🚀", kTag, "Starting image transformation"));
    // Nothing is encoded for a service that cannot be asked.
    if (auto ready = access(); !ready) {
        log(line("❌", kTag, web::describe(ready.error())));
        return unexpected(ready.error());
    }
    gpu::PlatformImage image = photo;
    // With 0 the photo goes on to the encoder at its own size and no size line is logged.
    if (maxSize != 0) {
        image = resizeImage(photo, maxSize < 0 ? 1024 : maxSize);
        const QSize size = image.pixelSize();
        log(line("📐", kTag, "Image size: " + std::to_string(size.width()) + "x" + std::to_string(size.height())));
    }
    const QByteArray jpeg = image.jpegData(0.99);
    if (jpeg.isEmpty()) {
        log(line("❌", kTag, "Failed to convert image to JPEG"));
        return unexpected(APIError::imageConversionFailed);
    }
    log(line("📦", kTag, "JPEG size: " + std::to_string(jpeg.size() / 1024) + " KB"));

    // The view points into jpeg, which has to stay alive and unchanged until the call returns.
    auto created = createPrediction(prompt, speedMode, std::string_view(jpeg.constData(), std::size_t(jpeg.size())), stop);
    if (!created) {
        log(line("❌", kTag, "Create failed: " + web::describe(created.error())));
        return unexpected(created.error());
    }
    log(line("📨", kTag, "Create reply: " + excerptOf(*created)));
    // request() lets only JSON objects through, so a member can be looked up at once. An id that
    // is a number is refused like a missing one.
    const auto id = created->find("id");
    if (id == created->end() || !id->is_string()) {
        log(line("❌", kTag, "No prediction id in the reply"));
        return unexpected(APIError::serverError);
    }
    const std::string predictionId = id->get<std::string>();
    log(line("🆔", kTag, "Prediction id: " + web::logExcerpt(predictionId, 100)));
    auto result = waitForCompletion(predictionId, stop);
    if (!result)
        log(line("❌", kTag, web::describe(result.error())));
    return result;
}

// Sleeps before each poll, the first included, so even a quick prediction takes one interval. Only
// "succeeded" and "failed" end the wait by their text; any other status counts as still running
// until the polls are used up.
ReplicateAPI::ImageResult ReplicateAPI::waitForCompletion(const std::string& id, std::stop_token stop)
{
    for (int attempt = 1; attempt <= kMostPolls; ++attempt) {
        // A false from the sleeper means that the wait was cut short, and it is passed on as a
        // cancellation.
        if (!options_.sleeper->sleep(kPollInterval, stop))
            return unexpected(ServiceError::cancelled());
        log(line("🔄", kTag, "Poll " + std::to_string(attempt) + "/" + std::to_string(kMostPolls)));
        auto reply = getPrediction(id, stop);
        // One failed status request ends the whole wait; it is not tried again at the next poll.
        if (!reply)
            return unexpected(reply.error());
        const auto status = reply->find("status");
        if (status == reply->end() || !status->is_string()) {
            log(line("❌", kTag, "No status in the reply"));
            return unexpected(APIError::serverError);
        }
        const std::string text = status->get<std::string>();
        log(line("📊", kTag, "Status: " + web::logExcerpt(text, 100)));
        // Called on the thread that waits, before the status is acted on, so the listener also
        // sees the final one and a slow listener delays the next step.
        if (options_.onStatus)
            options_.onStatus(attempt, text);
        // The reply that reports success also carries the output, so no further status request is
        // made.
        if (text == "succeeded")
            return fetchResultImage(*reply, stop);
        if (text == "failed") {
            // The service's explanation goes to the log alone; the caller gets the same
            // serverError as for a reply without a status or for running out of polls.
            if (const auto error = reply->find("error"); error != reply->end() && error->is_string())
                log(line("❌", kTag, "Prediction failed: " + web::logExcerpt(error->get<std::string>())));
            return unexpected(APIError::serverError);
        }
    }
    log(line("⏰", kTag, "No result after " + std::to_string(kMostPolls) + " polls"));
    return unexpected(APIError::serverError);
}

ReplicateAPI::ImageResult ReplicateAPI::fetchResultImage(const nlohmann::json& reply, std::stop_token stop)
{
    // The tag is used in the log lines; false means that an output given as an object is not
    // accepted for this model.
    return fetchOutput(reply, kTag, false, stop);
}

ReplicateAPI::Reply ReplicateAPI::createPrediction(const std::string& prompt, ReplicateSpeedMode speedMode,
                                                   std::optional<std::string_view> imageBytes, std::stop_token stop)
{
    // Checked before the body is built, so that no photo is encoded in vain. request() reads the
    // configuration again for the call itself.
    if (auto ready = access(); !ready)
        return unexpected(ready.error());
    auto body = requestBody(prompt, speedMode, imageBytes);
    if (!body)
        return unexpected(body.error());
    // The true marks a create call, for which request() accepts 201 as well as 200.
    return request("POST", baseURL(), *body, true, stop);
}

ReplicateAPI::Reply ReplicateAPI::getPrediction(const std::string& id, std::stop_token stop)
{
    // Without a tag statusRequest writes no lines of its own; waitForCompletion still logs each
    // poll.
    return statusRequest(id, nullptr, stop);
}

ReplicateAPI::Reply ReplicateAPI::statusRequest(const std::string& id, const char* tag, std::stop_token stop) const
{
    // The id comes from a reply and goes into the path, where a "/" or "?" in it would address
    // something else.
    if (!validId(id))
        return unexpected(ServiceError::generic(web::kInvalidURL));
    const std::string url = apiBase() + "/v1/predictions/" + id;
    if (tag)
        log(line("🔍", tag, "Status URL: " + web::pathForLog(url)));
    auto reply = request("GET", url, std::nullopt, false, stop);
    // Only errors of the generic kind, such as an unexpected HTTP status, get a line here; other
    // kinds are handed on without one.
    if (tag && !reply && reply.error().kind() == ServiceError::Kind::generic)
        log(line("❌", tag, "Status request failed: " + web::describe(reply.error())));
    return reply;
}

ReplicateAPI::Reply ReplicateAPI::request(const std::string& method, const std::string& url,
                                          std::optional<std::string_view> body, bool created,
                                          std::stop_token stop) const
{
    // Read once for this request, so the base tested below and the token sent belong together. The
    // test compares the start of the URL with the base plus a "/"; without that slash, a host
    // whose name merely begins with the base's would match too.
    auto ready = access();
    if (!ready)
        return unexpected(ready.error());
    // The token goes to the configured service alone.
    if (!web::parseHttpUrl(url) || url.rfind(ready->base.url + "/", 0) != 0)
        return unexpected(ServiceError::generic(web::kInvalidURL));
    web::HttpRequest http;
    http.method = method;
    http.url = url;
    http.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + ready->token}};
    http.body = body;
    const web::HttpTransport transport(
        {.idleTimeout = options_.timeout, .deadline = web::deadlines().request, .replyCap = options_.replyCap});
    auto reply = transport.send(http, stop);
    if (!reply)
        return unexpected(ServiceError::transport(reply.error()));
    const int status = reply->status;
    // Tested ahead of the next check, which would otherwise report this as an HTTP error with
    // status 0.
    if (status == 0)
        return unexpected(ServiceError::generic(web::kInvalidResponse));
    // A 201 is a success for a create call only; a status request answered with 201 fails.
    if (status != 200 && !(created && status == 201))
        return unexpected(ServiceError::generic(web::kHTTPError, status));
    auto json = web::readJson(reply->body);
    if (!json)
        return unexpected(json.error());
    // Valid JSON can also be a list or a bare number. Refusing those here lets the callers look up
    // members directly.
    if (!json->is_object())
        return unexpected(ServiceError::generic(web::kInvalidJSON));
    return std::move(*json);
}

// Takes the URL out of the reply, checks it, downloads it and decodes the bytes. Each failure
// returns at once, so the lines logged show how far it came.
ReplicateAPI::ImageResult ReplicateAPI::fetchOutput(const nlohmann::json& reply, const char* tag, bool urlObject,
                                                    std::stop_token stop) const
{
    log(line("📋", tag, "Final reply: " + excerptOf(reply)));
    std::optional<std::string> url;
    const auto output = reply.find("output");
    if (output != reply.end()) {
        if (output->is_string()) {
            url = output->get<std::string>();
        } else if (output->is_array() && !output->empty() &&
                   std::all_of(output->begin(), output->end(), [](const auto& v) { return v.is_string(); })) {
            // A list counts only when all its entries are texts: ["a", "b"] gives "a", while ["a",
            // 5] gives no URL at all.
            url = output->front().get<std::string>();
        } else if (urlObject && output->is_object()) {
            if (const auto u = output->find("url"); u != output->end() && u->is_string())
                url = u->get<std::string>();
        }
    }
    if (!url) {
        // The log line also carries the reply's own "status" and "error" texts, since these may
        // explain why there is no output.
        std::string detail = "output " + (output == reply.end() ? std::string("missing") : excerptOf(*output));
        for (const char* key : {"status", "error"})
            if (const auto v = reply.find(key); v != reply.end() && v->is_string())
                detail += std::string(", ") + key + " " + web::logExcerpt(v->get<std::string>(), 200);
        log(line("❌", tag, "Output URL not found: " + detail));
        return unexpected(APIError::imageDecodingFailed);
    }
    if (url->empty()) {
        log(line("❌", tag, "Output URL is empty"));
        return unexpected(APIError::imageDecodingFailed);
    }
    // True only when the configured base is itself a loopback one. It loosens both the URL check
    // here and the address rule of the download below, so a service on this machine can hand out
    // an output that lies there too.
    const auto base = web::configuredBase(web::kPredictionBaseUrlKey);
    const bool loopback = base && base->loopback;
    if (!web::mayRequest(*url, loopback)) {
        log(line("❌", tag, "Output URL refused (https only)"));
        return unexpected(APIError::imageDecodingFailed);
    }
    log(line("🔗", tag, "Output: " + web::pathForLog(*url)));

    // No headers are set, so the token stays out of this request, whose host is named by the reply
    // and may redirect to another.
    web::HttpRequest http;
    http.url = *url;
    http.followRedirects = true;
    http.allowInnerAddresses = loopback;
    const web::HttpTransport transport(
        {.idleTimeout = options_.timeout, .deadline = web::deadlines().download, .replyCap = options_.replyCap});
    auto download = transport.send(http, stop);
    if (!download) {
        log(line("❌", tag, "Download failed: " + web::describe(download.error())));
        return unexpected(ServiceError::transport(download.error()));
    }
    const std::string& data = download->body;
    log(line("📥", tag,
             "Download status " + std::to_string(download->status) + ", " + std::to_string(data.size() / 1024) + " KB"));
    // The status was logged just above, so this return adds no line.
    if (download->status != 200)
        return unexpected(APIError::serverError);
    if (data.empty()) {
        log(line("❌", tag, "Downloaded no data"));
        return unexpected(APIError::imageDecodingFailed);
    }
    // fromRawData borrows the bytes without copying them, so download must stay alive while the
    // photo is decoded.
    auto image = gpu::decodePhoto(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
    if (!image) {
        // The first bytes show what came instead of a picture: a web page starting with "<html"
        // reads 3C 68 74 6D 6C.
        log(line("❌", tag,
                 "Not an image: " + std::to_string(data.size()) + " bytes, first bytes " + firstBytesHex(data)));
        return unexpected(APIError::imageDecodingFailed);
    }
    const QSize size = image->pixelSize();
    log(line("✅", tag, "Image " + std::to_string(size.width()) + "x" + std::to_string(size.height())));
    return std::move(*image);
}

} // namespace kiplo
