/*
 * Builds the service errors that need more than a kind and turns errors into the text shown to the
 * user. The ServiceError overload of describe is the entry point: it switches on the kind and
 * passes client errors and transport failures on to the overload for their type. The kind tells
 * which stored value counts; the others keep their defaults, so the defaulted comparison treats
 * two errors built alike as equal.
 */
#include "ai/clients/web/ServiceError.h"

namespace kiplo {

std::string describe(APIError error)
{
    switch (error) {
    case APIError::invalidURL: return "Invalid API URL";
    case APIError::imageConversionFailed: return "Failed to convert image";
    case APIError::serverError: return "Server error occurred";
    case APIError::imageDecodingFailed: return "Failed to decode transformed image";
    }
    // The switch has no default, so compilers can warn about an enumerator without a case. This
    // return serves a value outside the enumeration.
    return "Server error occurred";
}

std::string GeminiImageApi::describe(const GeminiError& error)
{
    switch (error.kind) {
    case GeminiError::Kind::apiError: return "API Error: " + error.message;
    case GeminiError::Kind::invalidURL: return "Invalid URL";
    case GeminiError::Kind::invalidData: return "Invalid data";
    case GeminiError::Kind::invalidResponse: return "Invalid response from server";
    case GeminiError::Kind::noImageGenerated: return "No image was generated";
    }
    return "Invalid response from server";
}

std::string describe(const GenerativeAPIError& error)
{
    switch (error.kind) {
    // The service's message is returned bare, while GeminiError puts "API Error: " before it. An
    // empty message gives an empty text.
    case GenerativeAPIError::Kind::apiError: return error.message;
    case GenerativeAPIError::Kind::invalidURL: return "Invalid URL configuration";
    case GenerativeAPIError::Kind::invalidImage: return "Failed to process image";
    case GenerativeAPIError::Kind::noResponse: return "No response from server";
    }
    return "No response from server";
}

} // namespace kiplo

namespace kiplo::web {

std::string describe(TransportError error)
{
    switch (error) {
    case TransportError::timedOut: return "The request timed out.";
    case TransportError::unreachable: return "The service could not be reached.";
    case TransportError::connectionLost: return "The connection was lost.";
    case TransportError::secureConnectionFailed: return "The secure connection failed.";
    case TransportError::tooLarge: return "The reply was too large.";
    case TransportError::cancelled: return "Cancelled.";
    }
    return "The connection was lost.";
}

ServiceError ServiceError::generic(std::string domain, int code)
{
    ServiceError e(Kind::generic);
    e.generic_ = {std::move(domain), code};
    return e;
}

ServiceError ServiceError::transport(TransportError error)
{
    // Cancellation has a kind of its own, so an error made here equals ServiceError::cancelled()
    // and callers need to test one kind.
    if (error == TransportError::cancelled)
        return cancelled();
    ServiceError e(Kind::transport);
    e.transport_ = error;
    return e;
}

std::string describe(const ServiceError& error)
{
    switch (error.kind()) {
    case ServiceError::Kind::client:
        // The using declarations hide this namespace's overloads inside the lambda. Client errors
        // convert implicitly to ServiceError, so this keeps the present function out of the choice
        // and the held type picks its own describe.
        return std::visit(
            [](const auto& e) {
                using GeminiImageApi::describe;
                using kiplo::describe;
                return describe(e);
            },
            error.client());
    case ServiceError::Kind::generic: {
        const GenericError& g = error.genericError();
        // Code 0 means that there is none: "HTTP Error" with 503 reads "HTTP Error (503)",
        // "Invalid URL" with 0 stays as it is.
        return g.code != 0 ? g.domain + " (" + std::to_string(g.code) + ")" : g.domain;
    }
    case ServiceError::Kind::transport: return describe(error.transportError());
    case ServiceError::Kind::jsonReader: return "The reply could not be read.";
    case ServiceError::Kind::jsonWriter: return "The request could not be written.";
    case ServiceError::Kind::cancelled: return describe(TransportError::cancelled);
    case ServiceError::Kind::notConfigured: return "The AI service is not configured.";
    }
    return {};
}

} // namespace kiplo::web
