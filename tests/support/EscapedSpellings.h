#pragma once
// A secret as a service may echo it in its message: plain, percent-escaped, JSON-escaped inside
// escaped text, as HTML character references, as C escapes, escaped twice, or each character
// another way. The spellings are the message's text (what a JSON reader gives of the reply).
// Such a spelling escaped again, any number of times, by one writer or by each in turn. And
// whether a line shows part of a secret.

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo::testing {

struct EscapedSpelling {
    const char* name;
    std::function<std::string(std::string_view)> spell;
};

namespace spelling_detail {

// `format` filled with one byte, as printf writes it.
inline std::string formatted(const char* format, unsigned char c)
{
    char out[24];
    std::snprintf(out, sizeof out, format, unsigned(c));
    return out;
}

// Every character through `escape` (or only the first).
inline std::string each(std::string_view text, const std::function<std::string(unsigned char)>& escape,
                        bool firstOnly = false)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out += firstOnly && i > 0 ? std::string(1, text[i]) : escape(static_cast<unsigned char>(text[i]));
    return out;
}

inline std::function<std::string(std::string_view)> every(const char* format, bool firstOnly = false)
{
    return [=](std::string_view text) {
        return each(text, [&](unsigned char c) { return formatted(format, c); }, firstOnly);
    };
}

} // namespace spelling_detail

inline std::vector<EscapedSpelling> escapedSpellings()
{
    using namespace spelling_detail;
    return {
        {"plain", [](std::string_view text) { return std::string(text); }},
        {"percent, every character", every("%%%02X")},
        {"percent, the first character", every("%%%02X", true)},
        {"percent, lower-case hex", every("%%%02x")},
        {"percent, escaped again", every("%%25%02X")},
        {"JSON escapes inside escaped text", every("\\u%04X")},
        {"JSON escapes in quoted escaped JSON", every("\\\\u%04x")},
        {"HTML decimal references", every("&#%u;")},
        {"HTML hex references", every("&#x%02X;")},
        {"HTML references without their ;", every("&#%u")},
        {"HTML references escaped again", every("&amp;#%u;")},
        {"HTML named references and plain letters",
         [](std::string_view text) {
             return each(text, [](unsigned char c) {
                 return c == '_' ? std::string("&lowbar;") : c == '-' ? std::string("&#x2d;") : std::string(1, char(c));
             });
         }},
        {"C escapes", every("\\x%02x")},
        {"C escape, the first character", every("\\x%02X", true)},
        {"each character another way, some plain",
         [](std::string_view text) {
             static const char* const formats[] = {"%c", "%%%02X", "\\u%04x", "&#%u;", "&#X%02x;", "\\x%02X", "%%25%02x"};
             std::string out;
             for (std::size_t i = 0; i < text.size(); ++i)
                 out += formatted(formats[i % std::size(formats)], static_cast<unsigned char>(text[i]));
             return out;
         }},
    };
}

// A writer escaping text that holds escapes already: it writes what starts an escape ("%", "&",
// "\") as an escape of its own kind and the rest as it is, so one decoding gives the text back.
enum class EscapeWriter { percent, html, json, c };

inline std::string escapedAgain(std::string_view text, EscapeWriter writer)
{
    using spelling_detail::formatted;
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '%' && c != '&' && c != '\\')
            out += c;
        else if (writer == EscapeWriter::percent)
            out += formatted("%%%02X", byte);
        else if (writer == EscapeWriter::html)
            out += c == '&' ? std::string("&amp;") : formatted("&#%u;", byte);
        else if (writer == EscapeWriter::json)
            out += formatted("\\u%04x", byte);
        else
            out += formatted("\\x%02x", byte);
    }
    return out;
}

// Writers escaping a spelling again, one after another, the list over and over.
struct EscapeLayering {
    const char* name;
    std::vector<EscapeWriter> writers;
};

inline std::vector<EscapeLayering> escapeLayerings()
{
    using enum EscapeWriter;
    return {{"percent", {percent}},
            {"HTML", {html}},
            {"JSON", {json}},
            {"C", {c}},
            {"each writer in turn", {percent, json, html, c}}};
}

// How many times a layering escapes a spelling again: past any depth a reader might stop at.
inline constexpr int kEscapingDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64};

inline std::string escapedAgain(std::string text, const EscapeLayering& layering, int times)
{
    for (int i = 0; i < times; ++i)
        text = escapedAgain(text, layering.writers[std::size_t(i) % layering.writers.size()]);
    return text;
}

// Whether `line` shows `run` characters of `secret` in a row.
inline bool showsPartOf(const std::string& line, const std::string& secret, std::size_t run)
{
    for (std::size_t at = 0; at + run <= secret.size(); ++at)
        if (line.find(secret.substr(at, run)) != std::string::npos)
            return true;
    return false;
}

} // namespace kiplo::testing
