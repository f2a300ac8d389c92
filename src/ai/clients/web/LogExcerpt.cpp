#include "ai/clients/web/LogExcerpt.h"

#include "ai/clients/web/ServiceConfiguration.h"
#include "platform/Configuration.h"
#include "platform/EscapedText.h"
#include "platform/Log.h"

#include <QString>

#include <algorithm>

namespace kiplo::web {

namespace {

constexpr std::size_t kShortestRun = 100;

bool isBase64Character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// A byte that does not continue a UTF-8 sequence starts a character.
bool startsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

bool isBase64(const escapes::DecodedCharacter& piece)
{
    return piece.size == 1 && isBase64Character(static_cast<unsigned char>(piece.bytes[0]));
}
bool startsCharacter(const escapes::DecodedCharacter& piece)
{
    return piece.size > 0 && startsCharacter(static_cast<unsigned char>(piece.bytes[0]));
}

// The characters past the limit an excerpt takes before it hides secrets: a secret that
// straddles the limit is then hidden whole, not left with its first part shown. A character
// escaped inside escaped text still takes several characters after the first decoding
// ("\\u0041" reads "\u0041", "&amp;amp;#x41;" reads "&amp;#x41;"): room for 16 for each.
std::size_t secretsMargin(std::initializer_list<std::string_view> alsoHidden)
{
    constexpr std::size_t kWidestSpelling = 16;
    std::size_t longest = 0;
    for (const std::string& value : Configuration::knownValues())
        longest = std::max(longest, value.size());
    for (std::string_view value : alsoHidden)
        longest = std::max(longest, value.size());
    return longest * kWidestSpelling;
}

// The bytes of a UTF-8 character at most: text that is no UTF-8 (a raw byte that continues no
// character is counted as none) is bounded by its bytes as well.
constexpr std::size_t kLongestCharacter = 4;

} // namespace

std::string_view firstCharacters(std::string_view text, std::size_t characters)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (startsCharacter(static_cast<unsigned char>(text[i])) && count++ == characters)
            return text.substr(0, i);
    return text;
}

std::string logExcerpt(std::string_view text, std::size_t characters, std::initializer_list<std::string_view> alsoHidden)
{
    const std::size_t limit = characters + secretsMargin(alsoHidden);
    std::string out;
    out.reserve(std::min(text.size(), limit * 2));
    std::size_t written = 0; // characters in `out`
    const std::string_view placeholder(kImageDataPlaceholder);
    escapes::DecodedCharacter piece;
    std::size_t i = 0;
    while (i < text.size() && written < limit && out.size() < limit * kLongestCharacter) {
        std::size_t next = escapes::readDecoded(text, i, piece);
        if (isBase64(piece)) {
            // A run of Base64 characters, read whole: its first characters are kept while it
            // may still be short. One right after what starts an escape is what is left of
            // escapes inside escaped text ("%2525…", "\x5cx5c…"), not image data: it stays.
            const bool escaped = !out.empty() && std::string_view("%&\\").find(out.back()) != std::string_view::npos;
            const std::size_t kept = escaped ? limit - written : kShortestRun;
            std::string run;
            std::size_t length = 0;
            while (isBase64(piece)) {
                if (run.size() < kept)
                    run += piece.bytes[0];
                ++length;
                i = next;
                if (i >= text.size())
                    break;
                next = escapes::readDecoded(text, i, piece);
            }
            if (length >= kShortestRun && !escaped) {
                out += placeholder;
                written += placeholder.size();
            } else {
                const std::size_t take = std::min(run.size(), limit - written);
                out.append(run, 0, take);
                written += take;
            }
            continue;
        }
        out.append(piece.bytes, piece.size);
        if (startsCharacter(piece))
            ++written;
        i = next;
    }
    // The rest of the last character's bytes.
    for (std::size_t rest = 1; rest < kLongestCharacter && i < text.size() &&
                               !startsCharacter(static_cast<unsigned char>(text[i]));
         ++rest)
        out += text[i++];
    const auto ending = i < text.size() || written >= limit ? escapes::Ending::cutShort : escapes::Ending::whole;
    // Escapes inside escaped text, until none is left (the excerpt is short: each pass is cheap).
    out = escapes::decodedFully(out);
    // Secrets are looked for in the decoded text, where any spelling of them reads the same.
    const std::string hidden = withoutSecrets(std::move(out), alsoHidden, ending);
    const std::string redacted = redactedForLog(QString::fromUtf8(hidden.data(), qsizetype(hidden.size()))).toStdString();
    return std::string(firstCharacters(redacted, characters));
}

std::string firstCharactersWithoutSecrets(std::string_view text, std::size_t characters,
                                          std::initializer_list<std::string_view> alsoHidden)
{
    const std::size_t limit = characters + secretsMargin(alsoHidden);
    const std::string_view window = firstCharacters(text.substr(0, limit * kLongestCharacter), limit);
    const auto ending = window.size() < text.size() ? escapes::Ending::cutShort : escapes::Ending::whole;
    return std::string(firstCharacters(withoutSecrets(std::string(window), alsoHidden, ending), characters));
}

} // namespace kiplo::web
