/*
 * Runs one HTTP exchange to its end on a curl multi handle, so that a stop request can wake the
 * wait. send() configures the handle, drives it in a loop and turns the outcome into a reply or a
 * TransportError. The curl callbacks share one Transfer on its stack: receive fills the body and
 * enforces the cap, progress notes the last activity for the idle check, openSocket refuses inner
 * addresses, and failure reads the cap flag to choose the error. The deadlines kept here sit
 * behind a mutex, and send() does not read them.
 */
#include "ai/clients/web/HttpTransport.h"

#include "ai/clients/web/ServiceConfiguration.h"
#include "platform/SharedInstance.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace kiplo::web {

namespace {

using Clock = std::chrono::steady_clock;

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::int64_t cap = 0;
    bool overCap = false;
    bool allowInner = true;
    // Starts at -1 so that the first look, even at 0 bytes, counts as a change.
    curl_off_t moved = -1; // bytes down and up at the last look
    Clock::time_point lastActivity = Clock::now();
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never grows past the cap. Returning 0 for a non-empty
    // block makes curl stop with CURLE_WRITE_ERROR, and overCap tells failure() why.
    if (std::int64_t(t.body.size() + n) > t.cap) {
        t.overCap = true;
        return 0;
    }
    t.body.append(data, n);
    return n;
}

int progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto& t = *static_cast<Transfer*>(user);
    // Curl calls this also when nothing moves, so only a changed total renews the idle time.
    if (down + up != t.moved) {
        t.moved = down + up;
        t.lastActivity = Clock::now();
    }
    return 0;
}

bool innerAddress(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        return isInnerHost(text);
    }
    if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
        // An IPv6 address goes in brackets, as in a URL: loopback is tested as "[::1]".
        return isInnerHost("[" + std::string(text) + "]");
    }
    // A family that is neither IPv4 nor IPv6 counts as inner, so openSocket refuses it when inner
    // addresses are not allowed.
    return true;
}

curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    const auto& t = *static_cast<const Transfer*>(user);
    if (!t.allowInner && innerAddress(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

TransportError failure(CURLcode code, const Transfer& t)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return TransportError::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS: return TransportError::unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return TransportError::secureConnectionFailed;
    case CURLE_FILESIZE_EXCEEDED: return TransportError::tooLarge;
    // A write error is tooLarge only when receive() itself gave up at the cap.
    case CURLE_WRITE_ERROR: return t.overCap ? TransportError::tooLarge : TransportError::connectionLost;
    default: return TransportError::connectionLost;
    }
}

struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct DeadlineSetting {
    std::mutex mutex;
    Deadlines value;
};

DeadlineSetting& deadlineSetting()
{
    static SharedInstance<DeadlineSetting> instance;
    return instance.get();
}

} // namespace

Deadlines deadlines()
{
    auto& setting = deadlineSetting();
    std::lock_guard lock(setting.mutex);
    // The copy is made while the lock is still held, so a reader never sees one deadline old and
    // the other new.
    return setting.value;
}

void setDeadlines(Deadlines value)
{
    auto& setting = deadlineSetting();
    std::lock_guard lock(setting.mutex);
    setting.value = value;
}

Expected<HttpReply, TransportError> HttpTransport::send(const HttpRequest& request, std::stop_token stop) const
{
    if (stop.stop_requested())
        return unexpected(TransportError::cancelled);
    initialiseOnce();
    // The easy handle is declared first, so the multi handle is destroyed before it on every
    // return.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return unexpected(TransportError::unreachable);
    CURL* e = easy.get();

    Transfer transfer;
    transfer.cap = options_.replyCap;
    transfer.allowInner = request.allowInnerAddresses;
    // Seconds to whole milliseconds: 60 gives 60000. It bounds the connect phase in curl and the
    // quiet time in the loop.
    const long idleMs = long(options_.idleTimeout * 1000);

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time-outs, which would disturb other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, idleMs);
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Ends a reply early when its announced length is over the cap; receive() still counts what
    // arrives, for replies that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options_.replyCap));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &transfer);
    if (request.followRedirects) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }

    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
        // The size is given because a string_view need not end in a zero byte and may hold some
        // inside.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers)
        list = curl_slist_append(list, (name + ": " + value).c_str());
    list = curl_slist_append(list, "Expect:"); // no wait for a go-ahead before the body
    // Curl keeps the pointer and not a copy of the list, so the list must live until the transfer
    // is over.
    std::unique_ptr<curl_slist, ListDeleter> headers(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    curl_multi_add_handle(multi.get(), e);
    // After the multi handle, so it is gone (and a running wake-up finished) before the handle.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    const auto idle = std::chrono::milliseconds(idleMs);
    const auto started = Clock::now();
    const auto end = started + std::chrono::milliseconds(long(options_.deadline * 1000));
    transfer.lastActivity = started;
    std::optional<TransportError> ended;
    int running = 1;
    while (running > 0) {
        // Completion is looked at before the stop token and the clocks, so an exchange that has
        // just finished counts as finished even if a stop or time-out arrives with it.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            ended = TransportError::connectionLost;
            break;
        }
        if (running == 0)
            break;
        if (stop.stop_requested()) {
            ended = TransportError::cancelled;
            break;
        }
        const auto now = Clock::now();
        const auto quiet = now - transfer.lastActivity;
        // Two limits: with an idle time of 60 s and a deadline of 300 s, a byte every 30 s keeps
        // the first from firing, but the second still ends the exchange at 300 s.
        if (quiet >= idle || now >= end) {
            ended = TransportError::timedOut;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(idle - quiet, end - now)).count();
        // Sleeps until the nearer limit, but for 1 to 200 ms: 50 ms left waits 50, 40 s left waits
        // 200. The lower bound avoids spinning when less than a millisecond remains.
        curl_multi_poll(multi.get(), nullptr, 0, int(std::clamp<long long>(left, 1, 200)), nullptr);
    }
    if (!ended) {
        int queued = 0;
        CURLcode code = CURLE_OK;
        // Read before the handle is removed below, since removal invalidates its messages.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE)
                code = message->data.result;
        if (code != CURLE_OK)
            ended = failure(code, transfer);
    }
    curl_multi_remove_handle(multi.get(), e);
    if (ended)
        return unexpected(*ended);

    // An error status such as 404 is still a reply here, not a TransportError; judging it is left
    // to the caller.
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    return HttpReply{int(status), std::move(transfer.body)};
}

} // namespace kiplo::web
