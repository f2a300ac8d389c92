#include "ai/clients/web/LogExcerpt.h"

#include "platform/Log.h"

#include <QString>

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

} // namespace

std::string_view firstCharacters(std::string_view text, std::size_t characters)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (startsCharacter(static_cast<unsigned char>(text[i])) && count++ == characters)
            return text.substr(0, i);
    return text;
}

std::string logExcerpt(std::string_view text, std::size_t characters)
{
    std::string out;
    out.reserve(std::min(text.size(), characters * 2));
    std::size_t written = 0; // characters in `out`
    const std::string_view placeholder(kImageDataPlaceholder);
    std::size_t i = 0;
    while (i < text.size() && written < characters) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isBase64Character(c)) {
            std::size_t end = i;
            while (end < text.size() && isBase64Character(static_cast<unsigned char>(text[end])))
                ++end;
            if (end - i >= kShortestRun) {
                out += placeholder;
                written += placeholder.size();
            } else {
                const std::size_t take = std::min(end - i, characters - written);
                out.append(text.substr(i, take));
                written += take;
            }
            i = end;
            continue;
        }
        out += char(c);
        if (startsCharacter(c))
            ++written;
        ++i;
    }
    // The rest of the last character's bytes.
    while (i < text.size() && !startsCharacter(static_cast<unsigned char>(text[i])))
        out += text[i++];
    const std::string redacted = redactedForLog(QString::fromUtf8(out.data(), qsizetype(out.size()))).toStdString();
    return std::string(firstCharacters(redacted, characters));
}

} // namespace kiplo::web
