/*
 * Sends one prompt and one photo to a generative model and returns the first inline image of the
 * reply. Both client classes only hold a key, a base and a model, and pass them with their own
 * temperature and log tag to sendGenerativeRequest, which checks its input, builds the body, sends
 * it and sorts the outcome into an image or an error. The reply is searched as loose JSON by
 * extractImageBase64 and findInlineImageData, not through typed records. The shared client is
 * replaced under a lock when the configuration changes, and the clients themselves are immutable.
 */
#include "ai/clients/GenerativeClients.h"

#include "ai/clients/web/Base64.h"
#include "ai/clients/web/HttpTransport.h"
#include "ai/clients/web/JsonText.h"
#include "ai/clients/web/LogExcerpt.h"
#include "ai/clients/web/ServiceConfiguration.h"
#include "gpu/PhotoReader.h"
#include "platform/Configuration.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

namespace kiplo {

namespace {

// Used by fromConfiguration() of both clients, so a change here affects background removal as well
// as portraits.
constexpr const char* kProfileModel = "gemini-2.5-flash-image-preview";

using nlohmann::json;

bool arrayOfObjects(const json& value)
{
    // An empty array passes, because all_of is true for no elements; callers that need an element
    // test for that themselves.
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_object(); });
}

std::string modelsBase()
{
    // Without a usable configured base the result is an empty string, not the bare
    // "/v1beta/models" suffix.
    const auto base = web::configuredBase(web::kGenerativeBaseUrlKey);
    return base ? base->url + "/v1beta/models" : std::string();
}

std::string configuredKey() { return Configuration::valueOr(web::kGenerativeKeyKey, ""); }

} // namespace

std::optional<std::string> findInlineImageData(const json& object)
{
    const auto candidates = object.find("candidates");
    // The empty() test must come before front(), which is undefined on an empty array.
    if (candidates == object.end() || !arrayOfObjects(*candidates) || candidates->empty())
        return std::nullopt;
    const json& first = candidates->front();
    const auto content = first.find("content");
    if (content == first.end() || !content->is_object())
        return std::nullopt;
    const auto parts = content->find("parts");
    // One part that is not an object rejects the whole list, whereas an object part without usable
    // inline data is merely passed over below.
    if (parts == content->end() || !arrayOfObjects(*parts))
        return std::nullopt;
    // A reply whose parts are a text and then an image gives the image, since the text part has no
    // "inlineData". Only the first candidate is searched.
    for (const json& part : *parts) {
        const auto inlineData = part.find("inlineData");
        if (inlineData == part.end() || !inlineData->is_object())
            continue;
        const auto data = inlineData->find("data");
        if (data != inlineData->end() && data->is_string())
            return data->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> extractImageBase64(const std::string& text)
{
    auto value = web::readJson(text);
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return findInlineImageData(*value);
    // Elements are tried in order until one yields data, so a list whose first object holds only
    // text can still give the image from the second. An empty list yields none.
    if (arrayOfObjects(*value))
        for (const json& element : *value)
            if (auto data = findInlineImageData(element))
                return data;
    return std::nullopt;
}

Expected<gpu::PlatformImage, web::ServiceError> web::sendGenerativeRequest(
    const std::string& apiKey, const std::string& baseUrl, const std::string& model, const std::string& prompt,
    const gpu::PlatformImage& image, double temperature, const char* tag, std::stop_token stop)
{
    const std::string tagText(tag);
    // Joined as it is: a base ending in "/" gives "//".
    const std::string url = baseUrl + "/" + model + ":generateContent";
    const auto checked = parseServiceBase(url);
    // The address must also come back from the parser unchanged: one that the parser would rewrite
    // is refused, so the string checked is exactly the string sent.
    if (!checked || checked->url != url) {
        log("❌ " + tagText + " Invalid URL configuration");
        return unexpected(GenerativeAPIError::invalidURL());
    }
    // The address, the key and the JPEG are checked in this order before anything is sent, so each
    // of these failures returns without network traffic.
    if (!isValidServiceKey(apiKey)) {
        log("❌ " + tagText + " The service key is not configured");
        return unexpected(ServiceError::notConfigured());
    }
    const QByteArray jpeg = image.jpegData(0.8);
    if (jpeg.isEmpty()) {
        log("❌ " + tagText + " Failed to convert the image to JPEG");
        return unexpected(GenerativeAPIError::invalidImage());
    }
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    nlohmann::ordered_json textPart = nlohmann::ordered_json::object();
    textPart["text"] = prompt;
    nlohmann::ordered_json imagePart = nlohmann::ordered_json::object();
    // Indexing a key that does not exist yet creates it, and the null it starts as turns into an
    // object on the second index.
    imagePart["inlineData"]["mimeType"] = "image/jpeg";
    imagePart["inlineData"]["data"] = base64Encode(std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["role"] = "user";
    content["parts"] = nlohmann::ordered_json::array();
    content["parts"].push_back(std::move(textPart));
    content["parts"].push_back(std::move(imagePart));
    body["contents"] = nlohmann::ordered_json::array();
    body["contents"].push_back(std::move(content));
    body["generationConfig"]["temperature"] = temperature;
    body["generationConfig"]["topP"] = 0.95;
    // The braces make a one-element array, ["IMAGE"]; a plain string assignment would write a bare
    // string instead.
    body["generationConfig"]["responseModalities"] = {"IMAGE"};
    auto text = writeJson(body);
    if (!text)
        return unexpected(text.error());

    HttpRequest http;
    http.method = "POST";
    http.url = url;
    http.headers = {{"x-goog-api-key", apiKey}, {"Content-Type", "application/json"}};
    http.body = *text;
    // The log line gets the output of pathForLog and the JPEG size, but neither the prompt nor the
    // key.
    log("📤 " + tagText + " Request to " + pathForLog(url) + ", JPEG " + std::to_string(jpeg.size() / 1024) + " KB");
    auto reply = HttpTransport({.deadline = web::deadlines().request}).send(http, stop);
    // Covers a request that brought back no reply at all; a reply with an error status goes on to
    // the status tests below.
    if (!reply) {
        log("❌ " + tagText + " " + describe(reply.error()));
        return unexpected(ServiceError::transport(reply.error()));
    }
    log("📥 " + tagText + " Status " + std::to_string(reply->status) + ", " + std::to_string(reply->body.size() / 1024) +
        " KB");
    if (reply->status == 200) {
        // A body that is not valid UTF-8 is treated as empty text and so ends as a reply without
        // an image.
        const std::string& replyText = isValidUtf8(reply->body) ? reply->body : std::string();
        if (const auto data = extractImageBase64(replyText))
            if (const auto bytes = base64Decode(*data))
                if (auto decoded = gpu::decodePhoto(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size()))))
                    return std::move(*decoded);
        // A failure at any of the three steps above, finding the data, decoding the Base64 or
        // decoding the picture, ends here with the same error. The key is passed along so that it
        // is kept out of the excerpt.
        log("❌ " + tagText + " No image in the reply: " + logExcerpt(replyText, kExcerptCharacters, {apiKey}));
        return unexpected(GenerativeAPIError::noResponse());
    }
    // Every status other than 200 is handled as an error, including other 2xx codes. A body that
    // is not a JSON object, or has no "error"."message" text, falls through to the general error
    // at the end.
    if (auto error = readJson(reply->body); error && error->is_object()) {
        const auto e = error->find("error");
        if (e != error->end() && e->is_object())
            if (const auto found = e->find("message"); found != e->end() && found->is_string()) {
                // This text leaves the function inside the error, so it is shortened and stripped
                // of the key before it is returned, not only before it is logged.
                const std::string message =
                    firstCharactersWithoutSecrets(found->get_ref<const std::string&>(), kExcerptCharacters, {apiKey});
                log("❌ " + tagText + " " + logExcerpt(message, kExcerptCharacters, {apiKey}));
                return unexpected(GenerativeAPIError::apiError(message));
            }
    }
    log("❌ " + tagText + " Error reply: " + logExcerpt(reply->body, kExcerptCharacters, {apiKey}));
    return unexpected(GenerativeAPIError::noResponse());
}

SimpleBananaAPIService::SimpleBananaAPIService(std::string key, std::string base, std::string name)
    : apiKey(std::move(key)), baseUrl(std::move(base)), model(std::move(name))
{
}

SimpleBananaAPIService SimpleBananaAPIService::fromConfiguration()
{
    return SimpleBananaAPIService(configuredKey(), modelsBase(), kProfileModel);
}

std::shared_ptr<const SimpleBananaAPIService> SimpleBananaAPIService::shared()
{
    // The mutex guards current; the client it points to is const and needs no lock to be used.
    struct Holder {
        std::mutex mutex;
        std::shared_ptr<const SimpleBananaAPIService> current;
    };
    static SharedInstance<Holder> instance;
    // The settings are read at each call: the instance is made anew only when they changed.
    SimpleBananaAPIService configured = fromConfiguration();
    const auto holder = instance.pin();
    // The comparison and the replacement share one lock, so threads that notice the same changed
    // setting together create one new client and all get it.
    std::lock_guard lock(holder->mutex);
    const auto& held = holder->current;
    if (!held || held->apiKey != configured.apiKey || held->baseUrl != configured.baseUrl || held->model != configured.model)
        holder->current = std::make_shared<const SimpleBananaAPIService>(std::move(configured));
    // Returns a copy of the pointer, so a caller still holding the previous client keeps it alive
    // and finishes its request with the old settings.
    return holder->current;
}

std::shared_ptr<SimpleBananaPromptBuilder> SimpleBananaPromptBuilder::shared()
{
    static SharedInstance<SimpleBananaPromptBuilder> instance;
    return instance.pin();
}

SimpleBananaAPIService::ImageResult SimpleBananaAPIService::generateImage(const std::string& prompt,
                                                                          const gpu::PlatformImage& image,
                                                                          std::stop_token stop) const
{
    return web::sendGenerativeRequest(apiKey, baseUrl, model, prompt, image, 0.7, "[SimpleBananaAPI]", stop);
}

// The adjacent literals form one string, and the line feeds inside them are part of what is sent.
const std::string BestPhotoAPIService::kRemovePeoplePrompt =
    "Remove all people from the background of this photo while keeping the main subject(s) in the foreground intact.\n"
    "Replace the removed people with appropriate background that matches the surrounding environment.\n"
    "Maintain the natural lighting and color tone of the original image.\n"
    "Make the result look realistic and seamless.\n"
    "Keep the image quality high and preserve all details of the main subject(s).";

BestPhotoAPIService::BestPhotoAPIService(std::string key, std::string base, std::string name)
    : apiKey(std::move(key)), baseUrl(std::move(base)), model(std::move(name))
{
}

BestPhotoAPIService BestPhotoAPIService::fromConfiguration()
{
    // Builds a new client from the current settings at each call; unlike the portrait client, this
    // one has no shared instance.
    return BestPhotoAPIService(configuredKey(), modelsBase(), kProfileModel);
}

BestPhotoAPIService::ImageResult BestPhotoAPIService::removePeople(const gpu::PlatformImage& image,
                                                                   std::stop_token stop) const
{
    // Differs from the portrait request only in the fixed prompt, the lower temperature and the
    // log tag; errors and reply handling are the same.
    return web::sendGenerativeRequest(apiKey, baseUrl, model, kRemovePeoplePrompt, image, 0.4, "[BestPhotoAPI]", stop);
}

} // namespace kiplo
