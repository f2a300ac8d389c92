/*
 * Sends a photo and an instruction to the image model and turns the reply back into a photo.
 * generateImage() checks the configuration, encodes the photo, writes the JSON request and sends
 * it; handleResponse() takes the body and status from there. The reply is read as a list of
 * responses or, if that yields no parts, cut into separate objects by splitJsonObjects(). The
 * collected parts are then searched for an image, first as inline data and then as Base64 in a
 * text part. Failures come back as error values, and what is logged of bodies is shortened first.
 */
#include "ai/clients/GeminiImageApi.h"

#include "ai/clients/GeminiRecords.h"
#include "ai/clients/web/Base64.h"
#include "ai/clients/web/HttpTransport.h"
#include "ai/clients/web/JsonText.h"
#include "ai/clients/web/LargeText.h"
#include "ai/clients/web/LogExcerpt.h"
#include "ai/clients/web/ServiceConfiguration.h"
#include "gpu/PhotoReader.h"
#include "platform/Configuration.h"
#include "platform/Log.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace kiplo::GeminiImageApi {

namespace {

using web::ServiceError;

constexpr std::string_view kWhite = " \t\n\r\v\f";

std::string_view trimmed(std::string_view text)
{
    // Text made only of white space gives an empty view. Past that check the search from the end
    // must succeed: for " {} " the first hit is 1 and the last is 2, so the length is 2 - 1 + 1 =
    // 2.
    const std::size_t first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}


// The photo of Base64 text: strict Base64, then a photo through the one decoding road.
std::optional<gpu::PlatformImage> imageOf(std::string_view base64, bool logFailures)
{
    const auto bytes = web::base64Decode(base64);
    if (!bytes) {
        // The caller turns logging off when it merely tries a text part, where failing to decode
        // is an ordinary result.
        if (logFailures) {
            log("❌ [GeminiAPI] Failed to decode base64 string");
            log("   " + web::logExcerpt(base64, 100));
        }
        return std::nullopt;
    }
    // fromRawData() does not copy, so bytes must outlive the decoding; it lives until the function
    // returns.
    auto image = gpu::decodePhoto(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())));
    if (!image) {
        if (logFailures)
            log("❌ [GeminiAPI] Failed to create UIImage from decoded data");
        return std::nullopt;
    }
    log("✅ [GeminiAPI] Decoded image: " + std::to_string(bytes->size() / 1024) + " KB, " +
        std::to_string(image->pixelSize().width()) + "x" + std::to_string(image->pixelSize().height()));
    return std::move(*image);
}

// Moves the parts out in reply order, so the response must not be read for its parts afterwards.
// Candidates without parts add nothing.
void append(std::vector<GeminiPart>& parts, GeminiResponse& response)
{
    for (GeminiCandidate& candidate : response.candidates)
        if (candidate.content.parts)
            for (GeminiPart& part : *candidate.content.parts)
                parts.push_back(std::move(part));
}

} // namespace

// For example, 0.456 becomes 45.6, rounds to 46 and returns as 0.46. Values that are not finite
// stay so, and the JSON writer then refuses them.
double roundedToHundredths(double value) { return std::round(value * 100) / 100; }

// Cuts a run of JSON objects into views of the given text, which must therefore outlive the
// result. It tracks only nesting and strings and does not validate; the caller parses each piece.
// In {"a":1},{"b":2} the first piece ends at index 6, and the next starts at 7 with the comma,
// which is then stripped. An unfinished object at the end is not returned.
std::vector<std::string_view> splitJsonObjects(std::string_view text)
{
    std::vector<std::string_view> objects;
    std::size_t start = 0;
    long braces = 0, brackets = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The character after a backslash is skipped whatever it is, so an escaped quote does not
        // end the string.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            continue;
        }
        if (c == '"') {
            inString = !inString;
            continue;
        }
        // Braces and brackets inside a string must not count towards the nesting.
        if (inString) {
            // Straight to the next quote when no backslash comes before it (image data).
            const void* quote = std::memchr(text.data() + i + 1, '"', text.size() - i - 1);
            const std::size_t q = quote ? std::size_t(static_cast<const char*>(quote) - text.data()) : text.size();
            // With no backslash on the way, i moves to just before the quote and the loop's
            // increment lands on it, so the quote still closes the string: a quote at 5000 sets i
            // to 4999. If there is a backslash, the scan goes on one character at a time.
            if (!std::memchr(text.data() + i + 1, '\\', q - i - 1))
                i = q - 1;
            continue;
        }
        if (c == '{') {
            ++braces;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '}') {
            --braces;
            // Both counts must be zero, so the end of an object nested in another object or in a
            // list does not cut a piece.
            if (braces == 0 && brackets == 0) {
                std::string_view current = trimmed(text.substr(start, i + 1 - start));
                if (!current.empty() && (current.front() == ',' || current.front() == '['))
                    current.remove_prefix(1);
                if (!current.empty() && (current.back() == ',' || current.back() == ']'))
                    current.remove_suffix(1);
                current = trimmed(current);
                if (!current.empty() && current.front() == '{' && current.back() == '}')
                    objects.push_back(current);
                // The next piece starts right after this brace, so a separator between two objects
                // arrives at the front of the later one.
                start = i + 1;
                braces = brackets = 0;
                inString = false;
            }
        }
    }
    return objects;
}

// Makes a copy of the request fit for the log by replacing long data values with a placeholder.
// The key is matched as text with exactly one space after the colon, so a change in the JSON
// writer's layout needs the same change here.
std::string redactedRequest(std::string_view body)
{
    static constexpr std::string_view key = "\"data\": \"";
    static constexpr std::size_t kShortest = 100;
    std::string out;
    // The reservation is capped at 1048576 bytes, since the image data that makes a body large is
    // not copied.
    web::reserveText(out, std::min<std::size_t>(body.size(), 1 << 20));
    std::size_t from = 0;
    for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, from)) {
        const std::size_t valueStart = at + key.size();
        const std::size_t quote = body.find('"', valueStart);
        if (quote == std::string_view::npos)
            break;
        // A value of 100 bytes or more is replaced, while one of 99 is copied as it is. Both
        // branches resume at the closing quote, which is copied with the following stretch.
        if (quote - valueStart >= kShortest) {
            out.append(body.substr(from, valueStart - from));
            out += web::kImageDataPlaceholder;
            from = quote;
        } else {
            out.append(body.substr(from, quote - from));
            from = quote;
        }
    }
    out.append(body.substr(from));
    return out;
}

// Turns a finished exchange into an image or an error. The send time serves only the duration in
// the log.
ImageResult handleResponse(const std::string& body, int status, std::chrono::steady_clock::time_point sentAt)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count();
    log("⏱️ [GeminiAPI] Response received in " + toFixed(seconds, 2) + " s");
    if (status == 0) {
        log("❌ [GeminiAPI] Invalid response type");
        return unexpected(GeminiError::invalidResponse());
    }
    if (status != 200) {
        log("❌ [GeminiAPI] Error status code: " + std::to_string(status));
        if (web::isValidUtf8(body))
            log("❌ [GeminiAPI] Error response: " + web::logExcerpt(body));
        auto json = web::readJson(body);
        // A body that is not JSON, or not in the service's error form, gives invalidResponse; only
        // a readable error record passes its message on.
        if (!json)
            return unexpected(GeminiError::invalidResponse());
        auto error = readGeminiErrorResponse(*json);
        if (!error)
            return unexpected(GeminiError::invalidResponse());
        // Filtered before use, so the log and the caller both get the reduced message.
        std::string message = web::firstCharactersWithoutSecrets(error->error.message);
        log("❌ [GeminiAPI] API Error: " + web::logExcerpt(message));
        return unexpected(GeminiError::apiError(std::move(message)));
    }

    // A body that is not valid UTF-8 is treated as empty text, so the steps below find no parts
    // and the result is noImageGenerated.
    const std::string_view text = web::isValidUtf8(body) ? std::string_view(body) : std::string_view();
    log("📥 [GeminiAPI] Response length: " + std::to_string(web::characterCount(text)) + " characters");
    log("📄 [GeminiAPI] Response: " + web::logExcerpt(text) + "...");

    std::vector<GeminiPart> parts;
    if (const std::string_view t = trimmed(text); !t.empty() && t.front() == '[') {
        log("📋 [GeminiAPI] The reply is a list");
        auto json = web::readJson(text);
        if (!json) {
            log("⚠️ [GeminiAPI] Failed to parse as array: the text is not JSON");
            log("   Data corrupted: the text is not JSON");
        } else if (auto responses = readGeminiResponses(*json); !responses) {
            log("⚠️ [GeminiAPI] Failed to parse as array: " + describe(responses.error()));
            log("   " + describe(responses.error()));
        } else {
            log("📋 [GeminiAPI] " + std::to_string(responses->size()) + " responses");
            for (GeminiResponse& response : *responses)
                append(parts, response);
        }
    }
    // Reached for a reply that is not a list, a single object included, and for a list that could
    // not be read or held no parts.
    if (parts.empty()) {
        const auto objects = splitJsonObjects(text);
        log("🔍 [GeminiAPI] Found " + std::to_string(objects.size()) + " JSON objects");
        for (std::size_t i = 0; i < objects.size(); ++i) {
            auto json = web::readJson(objects[i]);
            if (!json) {
                log("⚠️ [GeminiAPI] Failed to parse JSON object " + std::to_string(i + 1) + ": the text is not JSON");
                // A piece that cannot be read is skipped, so the remaining objects still
                // contribute their parts.
                continue;
            }
            auto response = readGeminiResponse(*json);
            if (!response) {
                log("⚠️ [GeminiAPI] Failed to parse JSON object " + std::to_string(i + 1) + ": " +
                    describe(response.error()));
                continue;
            }
            append(parts, *response);
        }
    }

    log("🧩 [GeminiAPI] Collected " + std::to_string(parts.size()) + " parts");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string line = "   Part " + std::to_string(i) + ":";
        if (parts[i].text)
            line += " text \"" + web::logExcerpt(*parts[i].text, 100) + "\"";
        if (parts[i].inlineData)
            line += " inline " + web::logExcerpt(parts[i].inlineData->mimeType, 100) + ", " +
                    std::to_string(parts[i].inlineData->data.size()) + " Base64 characters";
        log(line);
    }

    for (const GeminiPart& part : parts)
        if (part.inlineData) {
            log("🖼️ [GeminiAPI] Inline data: " + web::logExcerpt(part.inlineData->mimeType, 100) + ", " +
                std::to_string(part.inlineData->data.size()) + " characters");
            // Only the first inline part is tried. If it does not decode, the search goes on to
            // the text parts instead of the next inline one.
            if (auto image = imageOf(part.inlineData->data, true))
                return std::move(*image);
            break;
        }
    for (const GeminiPart& part : parts)
        if (part.text) {
            // The first text part may itself be Base64 of an image. It is trimmed because the
            // decoding is strict, and ordinary prose fails without a log line.
            if (auto image = imageOf(trimmed(*part.text), false))
                return std::move(*image);
            break;
        }
    log("❌ [GeminiAPI] No image data found in response");
    return unexpected(GeminiError::noImageGenerated());
}

// The base address and the key are checked before the photo is encoded, so a missing setting fails
// without that work.
ImageResult generateImage(const std::string& instruction, const gpu::PlatformImage& photo, double jpegQuality,
                          double temperature, double topP, std::stop_token stop)
{
    const std::string path = std::string("/v1beta/models/") + kModel + ":generateContent";
    const auto base = web::configuredBase(web::kGenerativeBaseUrlKey);
    log("🌐 [GeminiAPI] Request path: " + path);
    if (!base) {
        log("❌ [GeminiAPI] Invalid URL: " + path + " (the service's base is " +
            (base.error().kind() == ServiceError::Kind::notConfigured ? "not configured)" : "not an https address)"));
        return unexpected(GeminiError::invalidURL());
    }
    const auto key = Configuration::value(web::kGenerativeKeyKey);
    if (!key || !web::isValidServiceKey(*key)) {
        log("❌ [GeminiAPI] The service key is not configured");
        return unexpected(ServiceError::notConfigured());
    }

    const QByteArray jpeg = photo.jpegData(jpegQuality);
    // An empty array is how a failed encoding shows itself; sending it would make a request
    // without a picture.
    if (jpeg.isEmpty()) {
        log("❌ [GeminiAPI] Failed to convert UIImage to JPEG data");
        return unexpected(GeminiError::invalidData());
    }
    std::string base64;
    web::appendBase64(base64, std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
    log("📦 [GeminiAPI] JPEG size: " + std::to_string(jpeg.size() / 1024) + " KB, Base64 length: " +
        std::to_string(base64.size()));

    GeminiRequest request;
    GeminiContent content;
    content.role = "user";
    // The order is fixed: the instruction is the first part and the photo the second, both in a
    // single user turn.
    content.parts = std::vector<GeminiPart>(2);
    (*content.parts)[0].text = instruction;
    (*content.parts)[1].inlineData = GeminiInlineData{"image/jpeg", std::move(base64)};
    request.contents.push_back(std::move(content));
    GenerationConfig config;
    config.temperature = roundedToHundredths(temperature);
    config.topP = roundedToHundredths(topP);
    // Both kinds are requested, and handleResponse() looks through both for the image.
    config.responseModalities = std::vector<std::string>{"IMAGE", "TEXT"};
    request.generationConfig = config;

    // The request is moved into the JSON, which spares a copy of the Base64 text; it must not be
    // used after this.
    auto body = web::writeJson(toJson(std::move(request)), 2);
    if (!body) {
        log("❌ [GeminiAPI] The request could not be written (a number that is not finite, or text that is not UTF-8)");
        return unexpected(body.error());
    }
    log("📤 [GeminiAPI] Request JSON structure:");
    // Redacted before the cut to 1000 characters; otherwise the image data could fill the excerpt
    // and hide the rest of the structure.
    log(std::string(web::firstCharacters(redactedRequest(*body), 1000)));

    web::HttpRequest http;
    http.method = "POST";
    http.url = base->url + path;
    // The key travels in a header, so the path logged above does not contain it.
    http.headers = {{"x-goog-api-key", *key}, {"Content-Type", "application/json"}};
    http.body = *body;
    // Taken after the encoding and writing, so the logged duration covers the exchange alone.
    const auto sentAt = std::chrono::steady_clock::now();
    auto reply = web::HttpTransport({.deadline = web::deadlines().request}).send(http, stop);
    // No reply at all is a transport error; a reply with an error status still goes to
    // handleResponse().
    if (!reply) {
        log("❌ [GeminiAPI] " + web::describe(reply.error()));
        return unexpected(ServiceError::transport(reply.error()));
    }
    return handleResponse(reply->body, reply->status, sentAt);
}

} // namespace kiplo::GeminiImageApi
