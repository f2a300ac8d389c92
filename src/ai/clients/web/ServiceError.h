#pragma once
// What a call of a web-service client can fail with: the client's own error, the generic error
// (a domain text and a code), the transport's failure, the JSON reader's or writer's error, a
// cancellation, or a service without configuration. `describe` gives the text the screens show.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kiplo {

// The prediction-service clients' own error (ReplicateAPI and its model clients).
enum class APIError { invalidURL, imageConversionFailed, serverError, imageDecodingFailed };
std::string describe(APIError error);

namespace GeminiImageApi {

// The typed generative-image client's error.
struct GeminiError {
    enum class Kind { apiError, invalidURL, invalidData, invalidResponse, noImageGenerated };
    Kind kind = Kind::invalidResponse;
    std::string message; // the service's message (apiError)

    static GeminiError apiError(std::string message) { return {Kind::apiError, std::move(message)}; }
    static GeminiError invalidURL() { return {Kind::invalidURL, {}}; }
    static GeminiError invalidData() { return {Kind::invalidData, {}}; }
    static GeminiError invalidResponse() { return {Kind::invalidResponse, {}}; }
    static GeminiError noImageGenerated() { return {Kind::noImageGenerated, {}}; }
    bool operator==(const GeminiError&) const = default;
};
std::string describe(const GeminiError& error);

} // namespace GeminiImageApi

// The single-request generative clients' error (SimpleBananaAPIService::APIError and
// BestPhotoAPIService::APIError: the same cases and texts).
struct GenerativeAPIError {
    enum class Kind { apiError, invalidURL, invalidImage, noResponse };
    Kind kind = Kind::noResponse;
    std::string message; // the service's message (apiError)

    static GenerativeAPIError apiError(std::string message) { return {Kind::apiError, std::move(message)}; }
    static GenerativeAPIError invalidURL() { return {Kind::invalidURL, {}}; }
    static GenerativeAPIError invalidImage() { return {Kind::invalidImage, {}}; }
    static GenerativeAPIError noResponse() { return {Kind::noResponse, {}}; }
    bool operator==(const GenerativeAPIError&) const = default;
};
std::string describe(const GenerativeAPIError& error);

} // namespace kiplo

namespace kiplo::web {

// Transport failures, told in fixed texts (the library's own messages name hosts).
enum class TransportError { timedOut, unreachable, connectionLost, secureConnectionFailed, tooLarge, cancelled };
std::string describe(TransportError error);

// The platform's generic error: a short domain text and a code ("HTTP Error", 503).
struct GenericError {
    std::string domain;
    int code = 0;
    bool operator==(const GenericError&) const = default;
};

// The generic error domains the clients use.
inline constexpr const char* kInvalidURL = "Invalid URL";
inline constexpr const char* kInvalidResponse = "Invalid response";
inline constexpr const char* kHTTPError = "HTTP Error";
inline constexpr const char* kInvalidJSON = "Invalid JSON";

class ServiceError {
public:
    enum class Kind { client, generic, transport, jsonReader, jsonWriter, cancelled, notConfigured };
    // The clients' own errors.
    using Client = std::variant<APIError, GeminiImageApi::GeminiError, GenerativeAPIError>;

    ServiceError(APIError error) : kind_(Kind::client), client_(error) {}
    ServiceError(GeminiImageApi::GeminiError error) : kind_(Kind::client), client_(std::move(error)) {}
    ServiceError(GenerativeAPIError error) : kind_(Kind::client), client_(std::move(error)) {}
    static ServiceError generic(std::string domain, int code = 0);
    // A cancelled transfer is the cancellation.
    static ServiceError transport(TransportError error);
    static ServiceError jsonReader() { return ServiceError(Kind::jsonReader); }
    static ServiceError jsonWriter() { return ServiceError(Kind::jsonWriter); }
    static ServiceError cancelled() { return ServiceError(Kind::cancelled); }
    static ServiceError notConfigured() { return ServiceError(Kind::notConfigured); }

    Kind kind() const { return kind_; }
    // The client error of type E, when this is one.
    template <class E>
    std::optional<E> as() const
    {
        if (kind_ != Kind::client)
            return std::nullopt;
        if (const E* e = std::get_if<E>(&client_))
            return *e;
        return std::nullopt;
    }
    const Client& client() const { return client_; }
    const GenericError& genericError() const { return generic_; }
    TransportError transportError() const { return transport_; }

    bool operator==(const ServiceError&) const = default;

private:
    explicit ServiceError(Kind kind) : kind_(kind) {}
    Kind kind_;
    Client client_{};
    GenericError generic_;
    TransportError transport_ = TransportError::unreachable;
};

std::string describe(const ServiceError& error);

} // namespace kiplo::web
