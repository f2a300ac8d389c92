#include "ai/clients/web/LogExcerpt.h"

#include "ai/clients/web/ServiceConfiguration.h"
#include "platform/Configuration.h"
#include "platform/Log.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace kiplo::web {

namespace {

constexpr std::size_t kShortestRun = 100;
// How many times escapes inside escaped text are decoded again (a service quoting a request
// inside its message escapes it twice).
constexpr int kDecodingDepth = 4;

bool isBase64Character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// A byte that does not continue a UTF-8 sequence starts a character.
bool startsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

int hexValue(char c)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    const auto at = digits.find(char(std::tolower(static_cast<unsigned char>(c))));
    return at == std::string_view::npos ? -1 : int(at);
}

// The four hex digits after "\u" at `at` (the backslash), or -1.
long unicodeEscape(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long value = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hexValue(text[k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// One character of the text as a JSON or URL reader decodes it: its UTF-8 bytes (a raw byte
// of the text is one piece of its own).
struct Piece {
    char bytes[4] = {};
    std::size_t size = 0;

    void add(unsigned char c) { bytes[size++] = char(c); }
    void codePoint(char32_t cp)
    {
        // Control characters would break the line.
        if (cp < 0x20 || cp == 0x7F)
            cp = U' ';
        if (cp < 0x80) {
            add(cp);
        } else if (cp < 0x800) {
            add(0xC0 | (cp >> 6));
            add(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            add(0xE0 | (cp >> 12));
            add(0x80 | ((cp >> 6) & 0x3F));
            add(0x80 | (cp & 0x3F));
        } else {
            add(0xF0 | (cp >> 18));
            add(0x80 | ((cp >> 12) & 0x3F));
            add(0x80 | ((cp >> 6) & 0x3F));
            add(0x80 | (cp & 0x3F));
        }
    }
    bool isBase64() const { return size == 1 && isBase64Character(static_cast<unsigned char>(bytes[0])); }
    bool startsCharacter() const { return size > 0 && web::startsCharacter(static_cast<unsigned char>(bytes[0])); }
};

// Reads the character at `i` into `piece`, decoding a JSON escape ("\u0041", a surrogate pair,
// "\/", "\n" …) or a URL's percent escape ("%41"); anything else is taken byte for byte. The
// index past what was read.
std::size_t readDecoded(std::string_view text, std::size_t i, Piece& piece)
{
    piece.size = 0;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size()) {
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high >= 0 && low >= 0) {
            const auto byte = static_cast<unsigned char>(high * 16 + low);
            piece.add(byte < 0x20 || byte == 0x7F ? ' ' : byte);
            return i + 3;
        }
    }
    if (c == '\\' && i + 1 < text.size()) {
        if (const long unit = unicodeEscape(text, i); unit >= 0) {
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (const long next = unicodeEscape(text, i + 6); next >= 0xDC00 && next <= 0xDFFF) {
                    piece.codePoint(char32_t(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                    return i + 12;
                }
                piece.codePoint(U'\uFFFD');
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                piece.codePoint(U'\uFFFD');
            } else {
                piece.codePoint(char32_t(unit));
            }
            return i + 6;
        }
        switch (text[i + 1]) {
        case '"':
        case '\\':
        case '/': piece.add(static_cast<unsigned char>(text[i + 1])); return i + 2;
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': piece.add(' '); return i + 2;
        default: break;
        }
    }
    piece.add(c);
    return i + 1;
}

// The whole text decoded once more (for escapes that stood inside escaped text).
std::string decodedAgain(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    Piece piece;
    for (std::size_t i = 0; i < text.size();) {
        i = readDecoded(text, i, piece);
        out.append(piece.bytes, piece.size);
    }
    return out;
}

// The characters past the limit an excerpt takes before it hides secrets: a secret that
// straddles the limit is then hidden whole, not left with its first part shown.
std::size_t secretsMargin(std::initializer_list<std::string_view> alsoHidden)
{
    std::size_t longest = 0;
    for (const std::string& value : Configuration::knownValues())
        longest = std::max(longest, value.size());
    for (std::string_view value : alsoHidden)
        longest = std::max(longest, value.size());
    return longest;
}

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
    Piece piece;
    std::size_t i = 0;
    while (i < text.size() && written < limit) {
        std::size_t next = readDecoded(text, i, piece);
        if (piece.isBase64()) {
            // A run of Base64 characters, read whole: its first characters are kept while it
            // may still be short.
            std::string run;
            std::size_t length = 0;
            while (piece.isBase64()) {
                if (run.size() < kShortestRun)
                    run += piece.bytes[0];
                ++length;
                i = next;
                if (i >= text.size())
                    break;
                next = readDecoded(text, i, piece);
            }
            if (length >= kShortestRun) {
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
        if (piece.startsCharacter())
            ++written;
        i = next;
    }
    // The rest of the last character's bytes.
    while (i < text.size() && !startsCharacter(static_cast<unsigned char>(text[i])))
        out += text[i++];
    // Escapes inside escaped text, until none is left (the excerpt is short: each pass is cheap).
    for (int depth = 1; depth < kDecodingDepth; ++depth) {
        std::string again = decodedAgain(out);
        if (again == out)
            break;
        out = std::move(again);
    }
    // Secrets are looked for in the decoded text, where any spelling of them reads the same.
    const std::string hidden = withoutSecrets(std::move(out), alsoHidden);
    const std::string redacted = redactedForLog(QString::fromUtf8(hidden.data(), qsizetype(hidden.size()))).toStdString();
    return std::string(firstCharacters(redacted, characters));
}

} // namespace kiplo::web
