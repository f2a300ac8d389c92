#pragma once
// One HTTP exchange on libcurl, one handle per call: an idle time-out (connecting, then no byte
// moving either way), a deadline for the whole exchange (a reply that trickles a byte now and then
// ends there too), a cap on the reply, verified TLS, http and https only, no proxy for loopback,
// and a stop token that ends the call at once. Failures come back as fixed texts
// (TransportError), never the library's message.

#include "ai/clients/web/ServiceError.h"
#include "platform/Expected.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiplo::web {

inline constexpr double kIdleTimeout = 60;
// The longest a whole exchange may take, sending included: the services' request time-out for
// their requests, and for a download (which has none of its own) room for a reply at the cap
// on a slow line.
inline constexpr double kRequestDeadline = 60;
inline constexpr double kDownloadDeadline = 300;
inline constexpr std::int64_t kReplyCap = 64LL * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as it is, never copied: it must live until send() returns.
    std::optional<std::string_view> body;
    // Downloads follow at most 5 redirects, to https only; other requests follow none (a 3xx is
    // their reply).
    bool followRedirects = false;
    // False: connections to loopback, private or link-local addresses are refused (checked on
    // the address connected to, after every redirect).
    bool allowInnerAddresses = true;
};

struct HttpReply {
    int status = 0; // 0: the reply had no HTTP status line
    std::string body;
};

struct TransportOptions {
    double idleTimeout = kIdleTimeout;
    double deadline = kRequestDeadline;
    std::int64_t replyCap = kReplyCap;
};

// The deadlines the clients give their exchanges: kRequestDeadline and kDownloadDeadline unless
// a test has set shorter ones (dropped with the shared instances).
struct Deadlines {
    double request = kRequestDeadline;
    double download = kDownloadDeadline;
};
Deadlines deadlines();
void setDeadlines(Deadlines deadlines);

class HttpTransport {
public:
    explicit HttpTransport(TransportOptions options = {}) : options_(options) {}
    Expected<HttpReply, TransportError> send(const HttpRequest& request, std::stop_token stop = {}) const;

private:
    TransportOptions options_;
};

} // namespace kiplo::web
