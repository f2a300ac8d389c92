/*
 * Splits URLs by hand and decides which ones the web-service clients may use. parseHttpUrl is the
 * base of the rest: parseServiceBase puts a configured base through it, mayRequest a URL that a
 * client wants to fetch, and pathForLog takes the path from it. The host tests work on the host's
 * text and look no name up. configuredBase and withoutSecrets read the configuration at each call,
 * so the functions keep no state between calls.
 */
#include "ai/clients/web/ServiceConfiguration.h"

#include "ai/clients/web/LogExcerpt.h"
#include "platform/Configuration.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

namespace kiplo::web {

namespace {

// The cast is needed because std::isalnum is undefined for negative values other than EOF, which
// bytes above 0x7F become where char is signed.
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Characters of a path segment (RFC 3986 pchar without "%", which is checked apart) and "/".
bool isPathCharacter(char c)
{
    static constexpr std::string_view extra = "-._~!$&'()*+,;=:@/";
    return isAlnum(c) || extra.find(c) != std::string_view::npos;
}

bool validPath(std::string_view path)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%') {
            // Both digits must lie inside the path, so "/a%2" fails on the bound before path[i +
            // 2] is read. In "/a%2Fb" the "%" is at 2, the step below moves to 4 and the loop goes
            // on at "b".
            if (i + 2 >= path.size() || !isHex(path[i + 1]) || !isHex(path[i + 2]))
                return false;
            i += 2;
        } else if (!isPathCharacter(path[i])) {
            return false;
        }
    }
    return true;
}

// `rest` still starts with its "?" or "#", or is empty. A "%" passes here without a look at the
// digits after it.
bool validQuery(std::string_view rest)
{
    for (char c : rest)
        if (c != '?' && c != '#' && c != '[' && c != ']' && c != '%' && !isPathCharacter(c))
            return false;
    return true;
}

bool validHost(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') {
        // The shortest literal accepted is "[::]", four characters. Inside the brackets this
        // checks the alphabet and asks for a colon; it does not parse the address.
        if (host.size() < 4 || host.back() != ']')
            return false;
        const std::string_view inner = host.substr(1, host.size() - 2);
        return std::all_of(inner.begin(), inner.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; }) &&
               inner.find(':') != std::string_view::npos;
    }
    if (host.front() == '.' || host.front() == '-')
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return isAlnum(c) || c == '.' || c == '-'; });
}

// The four numbers of a dotted IPv4 literal.
std::optional<std::array<int, 4>> ipv4(std::string_view host)
{
    std::array<int, 4> parts{};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The last number runs to the end of the host, so "1.2.3.4.5" leaves "4.5" for it;
        // from_chars stops at the dot and the ptr check below refuses it. An empty part, as in
        // "1..2.3", gives end == at.
        const std::size_t end = i < 3 ? host.find('.', at) : host.size();
        if (end == std::string_view::npos || end == at || end - at > 3)
            return std::nullopt;
        int v = 0;
        const auto [ptr, ec] = std::from_chars(host.data() + at, host.data() + end, v);
        if (ec != std::errc() || ptr != host.data() + end || v > 255)
            return std::nullopt;
        parts[std::size_t(i)] = v;
        at = end + 1;
    }
    return parts;
}

} // namespace

std::optional<UrlParts> parseHttpUrl(std::string_view text)
{
    UrlParts url;
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    url.scheme = lower(text.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https")
        return std::nullopt;
    std::string_view rest = text.substr(colon + 3);
    // find_first_of gives npos when nothing follows the authority, and std::min turns that into
    // the full length.
    const std::size_t authorityEnd = std::min(rest.size(), rest.find_first_of("/?#"));
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    const std::size_t portColon = authority.rfind(':');
    // A last colon with a "]" after it belongs to an IPv6 address, not to a port. "[::1]"
    // therefore stays whole, while "[::1]:8080" splits into "[::1]" and 8080.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        host = authority.substr(0, portColon);
        const std::string_view port = authority.substr(portColon + 1);
        int value = 0;
        const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars may stop early without an error, so ptr must have reached the end: "80a" is
        // refused. A colon with no digits after it is refused too, and port 0 stays free to mean
        // that none was given.
        if (port.empty() || port.size() > 5 || ec != std::errc() || ptr != port.data() + port.size() || value < 1 ||
            value > 65535)
            return std::nullopt;
        url.port = value;
    }
    if (!validHost(host))
        return std::nullopt;
    url.host = std::string(host);
    rest = rest.substr(authorityEnd);
    const std::size_t queryStart = std::min(rest.size(), rest.find_first_of("?#"));
    const std::string_view path = rest.substr(0, queryStart);
    if (!validPath(path) || !validQuery(rest.substr(queryStart)))
        return std::nullopt;
    url.path = std::string(path);
    url.hasQueryOrFragment = queryStart < rest.size();
    return url;
}

bool isLoopbackHost(std::string_view host)
{
    const std::string h = lower(host);
    if (h == "localhost" || h == "[::1]")
        return true;
    const auto v4 = ipv4(h);
    return v4 && (*v4)[0] == 127;
}

bool isInnerHost(std::string_view host)
{
    if (isLoopbackHost(host))
        return true;
    const std::string h = lower(host);
    if (h.size() > 2 && h.front() == '[') {
        // The ranges are matched as text prefixes: fc00::/7 covers "fc" and "fd", and fe80::/10
        // covers "fe8" to "feb".
        const std::string inner = h.substr(1, h.size() - 2);
        // Unspecified, unique-local (fc00::/7), link-local (fe80::/10) and IPv4-mapped addresses.
        return inner == "::" || inner.rfind("fc", 0) == 0 || inner.rfind("fd", 0) == 0 || inner.rfind("fe8", 0) == 0 ||
               inner.rfind("fe9", 0) == 0 || inner.rfind("fea", 0) == 0 || inner.rfind("feb", 0) == 0 ||
               inner.rfind("::ffff:", 0) == 0;
    }
    const auto v4 = ipv4(h);
    if (!v4)
        return false;
    const auto [a, b, c, d] = *v4;
    (void)c, (void)d;
    return a == 0 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254) ||
           (a == 100 && b >= 64 && b <= 127);
}

std::optional<ServiceBase> parseServiceBase(std::string_view text)
{
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    const auto url = parseHttpUrl(text);
    if (!url || url->hasQueryOrFragment)
        return std::nullopt;
    const bool loopback = isLoopbackHost(url->host);
    if (url->scheme != "https" && !loopback)
        return std::nullopt;
    return ServiceBase{std::string(text), loopback};
}

bool mayRequest(std::string_view text, bool baseIsLoopback)
{
    const auto url = parseHttpUrl(text);
    if (!url)
        return false;
    // This must come before the test below, since isInnerHost counts loopback hosts as inner and
    // would refuse them.
    if (baseIsLoopback && isLoopbackHost(url->host))
        return true;
    return url->scheme == "https" && !isInnerHost(url->host);
}

bool isValidToken(std::string_view token)
{
    // Bytes from 0x80 up fail either way: where char is signed they are negative and fail the
    // first comparison, where it is unsigned they fail the second.
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

bool isValidServiceKey(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return isAlnum(c) || c == '-' || c == '_'; });
}

Expected<ServiceBase, ServiceError> configuredBase(const char* key)
{
    const auto text = Configuration::value(key);
    if (!text)
        return unexpected(ServiceError::notConfigured());
    auto base = parseServiceBase(*text);
    if (!base)
        return unexpected(ServiceError::generic(kInvalidURL));
    return *base;
}

std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> alsoHidden, escapes::Ending ending)
{
    // The values are copied into owned strings, so configured secrets and the caller's views go to
    // withoutValues as one list. A key without a configured value adds nothing.
    std::vector<std::string> secrets;
    for (const char* key : {kPredictionTokenKey, kGenerativeKeyKey})
        if (auto value = Configuration::value(key))
            secrets.push_back(std::move(*value));
    secrets.insert(secrets.end(), alsoHidden.begin(), alsoHidden.end());
    return escapes::withoutValues(std::move(text), std::move(secrets), escapes::kHidden, ending);
}

std::string pathForLog(std::string_view text)
{
    const auto url = parseHttpUrl(text);
    // An empty path is logged as "/", which keeps a URL without a path apart from text that is no
    // URL.
    return url ? (url->path.empty() ? "/" : firstCharactersWithoutSecrets(url->path)) : std::string();
}

} // namespace kiplo::web
