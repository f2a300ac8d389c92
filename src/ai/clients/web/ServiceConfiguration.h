#pragma once
// The configuration keys of the two web services and the checks of what they hold. Values are
// read at each call (platform/Configuration.h: KIPLO_PREDICTIONSERVICE_BASEURL …, or the
// configuration file) and never logged.

#include "ai/clients/web/ServiceError.h"
#include "platform/EscapedText.h"
#include "platform/Expected.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kiplo::web {

inline constexpr const char* kPredictionBaseUrlKey = "predictionService.baseUrl";
inline constexpr const char* kPredictionTokenKey = "predictionService.token";
inline constexpr const char* kGenerativeBaseUrlKey = "generativeImageService.baseUrl";
inline constexpr const char* kGenerativeKeyKey = "generativeImageService.key";

// An URL taken apart: scheme in lower case, host as written (brackets kept for IPv6), port
// (0 when none), path ("" or starting with "/"), and whether a query or fragment followed.
struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
    bool hasQueryOrFragment = false;
};
// An http or https URL without user info; none for anything else (blanks, controls, other
// characters outside the URL alphabet, a bad port).
std::optional<UrlParts> parseHttpUrl(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(std::string_view host);
// Loopback, the private ranges, link-local and unspecified addresses written as IP literals.
bool isInnerHost(std::string_view host);

// A service base: "https://host[:port][/path]", or "http://" on a loopback host; no user info,
// query or fragment. Trailing "/" are dropped.
struct ServiceBase {
    std::string url;
    bool loopback = false;
};
std::optional<ServiceBase> parseServiceBase(std::string_view text);

// Whether a client may request `url` (an output it was handed): https to a host that is no inner
// address; while its own base is on loopback, also http or https to a loopback host.
bool mayRequest(std::string_view url, bool baseIsLoopback);

// A token: non-empty visible ASCII without blanks.
bool isValidToken(std::string_view token);
// A service key: non-empty, of letters, digits, "-" and "_".
bool isValidServiceKey(std::string_view key);

// The configured base under `key`: not configured when absent, "Invalid URL" when not a base.
Expected<ServiceBase, ServiceError> configuredBase(const char* key);

// `text` with the configured token and key, and each of `alsoHidden` (a key a client was handed),
// replaced by "<redacted>" wherever they read so, plain or escaped in any way a reader decodes
// (escapes::withoutValues, to which `ending` goes; values under 4 bytes are left alone). The rest
// of the text stays as written. A service's message goes through firstCharactersWithoutSecrets
// (LogExcerpt.h), which cuts it first: what a service repeats of a secret never reaches an
// error's description, the log or a screen.
std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> alsoHidden = {},
                           escapes::Ending ending = escapes::Ending::whole);

// The path of an URL for the log, its first kExcerptCharacters characters (never its host, query
// or any deployment value, the token and key hidden in any spelling); "" when it is no URL.
std::string pathForLog(std::string_view url);

} // namespace kiplo::web
