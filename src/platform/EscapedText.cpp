#include "platform/EscapedText.h"

#include <algorithm>
#include <cctype>

namespace kiplo::escapes {

namespace {

int hexValue(char c)
{
    static constexpr std::string_view digits = "0123456789abcdef";
    const auto at = digits.find(char(std::tolower(static_cast<unsigned char>(c))));
    return at == std::string_view::npos ? -1 : int(at);
}

// The `count` hex digits at `from` as a number, or -1.
long hexNumber(std::string_view text, std::size_t from, std::size_t count)
{
    if (from + count > text.size())
        return -1;
    long value = 0;
    for (std::size_t k = from; k < from + count; ++k) {
        const int digit = hexValue(text[k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The four hex digits after "\u" at `at` (the backslash), or -1.
long unicodeEscape(std::string_view text, std::size_t at)
{
    if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    return hexNumber(text, at + 2, 4);
}

void add(DecodedCharacter& character, unsigned char byte) { character.bytes[character.size++] = char(byte); }

void addCodePoint(DecodedCharacter& character, char32_t cp)
{
    // Control characters would break the line; what is no character reads as U+FFFD.
    if (cp < 0x20 || cp == 0x7F)
        cp = U' ';
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = U'\uFFFD';
    if (cp < 0x80) {
        add(character, cp);
    } else if (cp < 0x800) {
        add(character, 0xC0 | (cp >> 6));
        add(character, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        add(character, 0xE0 | (cp >> 12));
        add(character, 0x80 | ((cp >> 6) & 0x3F));
        add(character, 0x80 | (cp & 0x3F));
    } else {
        add(character, 0xF0 | (cp >> 18));
        add(character, 0x80 | ((cp >> 12) & 0x3F));
        add(character, 0x80 | ((cp >> 6) & 0x3F));
        add(character, 0x80 | (cp & 0x3F));
    }
}

// The named references of the ASCII characters that have one: the punctuation a token may hold.
struct NamedReference {
    std::string_view name;
    char character;
};
constexpr NamedReference kNamedReferences[] = {
    {"excl", '!'},    {"quot", '"'},     {"QUOT", '"'},    {"num", '#'},         {"dollar", '$'},
    {"percnt", '%'},  {"amp", '&'},      {"AMP", '&'},     {"apos", '\''},       {"lpar", '('},
    {"rpar", ')'},    {"ast", '*'},      {"midast", '*'},  {"plus", '+'},        {"comma", ','},
    {"period", '.'},  {"sol", '/'},      {"colon", ':'},   {"semi", ';'},        {"lt", '<'},
    {"LT", '<'},      {"equals", '='},   {"gt", '>'},      {"GT", '>'},          {"quest", '?'},
    {"commat", '@'},  {"lsqb", '['},     {"lbrack", '['},  {"bsol", '\\'},       {"rsqb", ']'},
    {"rbrack", ']'},  {"Hat", '^'},      {"lowbar", '_'},  {"UnderBar", '_'},    {"grave", '`'},
    {"lcub", '{'},    {"lbrace", '{'},   {"verbar", '|'},  {"vert", '|'},        {"VerticalLine", '|'},
    {"rcub", '}'},    {"rbrace", '}'},   {"DiacriticalGrave", '`'},
};

// An HTML character reference at `at` (the "&"): "&#65;", "&#x41;" (the ";" may be left out, as
// browsers allow) or "&name;". The index past it, or 0 when there is none.
std::size_t readReference(std::string_view text, std::size_t at, DecodedCharacter& character)
{
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const std::size_t first = i;
        char32_t value = 0;
        for (; i < text.size(); ++i) {
            const bool decimal = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
            const int digit = hex ? hexValue(text[i]) : decimal ? text[i] - '0' : -1;
            if (digit < 0)
                break;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        }
        if (i == first)
            return 0;
        if (i < text.size() && text[i] == ';')
            ++i;
        addCodePoint(character, value == 0 ? U'\uFFFD' : value);
        return i;
    }
    // The longest name is 16 letters: no further look for the ";".
    const std::size_t semicolon = text.substr(i, 17).find(';');
    if (semicolon == std::string_view::npos)
        return 0;
    const std::string_view name = text.substr(i, semicolon);
    for (const NamedReference& reference : kNamedReferences)
        if (reference.name == name) {
            add(character, static_cast<unsigned char>(reference.character));
            return i + semicolon + 1;
        }
    return 0;
}

// A found spelling of a value: the stretch of the original text it takes.
struct Stretch {
    std::size_t begin, end;
};

// Every occurrence of each value in `layer`, as stretches of the original text: `origin` holds,
// for each byte of the layer, where the character it belongs to begins in the original text,
// and one more entry, the original's length (none: the layer is the original).
void find(std::string_view layer, const std::vector<std::size_t>* origin, const std::vector<std::string>& values,
          std::vector<Stretch>& found)
{
    for (const std::string& value : values)
        for (std::size_t at = layer.find(value); at != std::string_view::npos; at = layer.find(value, at + 1)) {
            std::size_t end = at + value.size();
            if (origin) {
                // Up to the first character after the last one matched.
                const std::vector<std::size_t>& o = *origin;
                while (o[end] == o[end - 1])
                    ++end;
                found.push_back({o[at], o[end]});
            } else {
                found.push_back({at, end});
            }
        }
}

// The longest escape: a named reference with its "&" and ";". A cut through one leaves fewer
// bytes of it undecoded.
constexpr std::size_t kLongestEscape = [] {
    std::size_t longest = 0;
    for (const NamedReference& reference : kNamedReferences)
        longest = std::max(longest, reference.name.size() + 2);
    return longest;
}();
static_assert(kLongestEscape >= std::string_view("\\ud83d\\ude00").size(), "a surrogate pair is no longer");

// In text cut short: each value the cut breaks off in `layer` (as find() takes it), from where
// it begins to the end of the original text of `size` bytes. It shows at the layer's end as the
// value's beginning, alone or followed by what is left of the escape the cut went through, which
// is fewer bytes than the longest escape (whatever they read: "&#10" of "&#109;" reads a blank).
void findBrokenOff(std::string_view layer, const std::vector<std::size_t>* origin, std::size_t size,
                   const std::vector<std::string>& values, std::vector<Stretch>& found)
{
    for (const std::string& value : values) {
        const std::size_t reach = value.size() + kLongestEscape;
        for (std::size_t at = layer.size() > reach ? layer.size() - reach : 0; at < layer.size(); ++at) {
            const std::string_view rest = layer.substr(at);
            const std::size_t matched =
                std::size_t(std::mismatch(value.begin(), value.end(), rest.begin(), rest.end()).first - value.begin());
            if (matched > 0 && matched < value.size() && rest.size() - matched < kLongestEscape) {
                found.push_back({origin ? (*origin)[at] : at, size});
                break;
            }
        }
    }
}

} // namespace

std::size_t readDecoded(std::string_view text, std::size_t at, DecodedCharacter& character)
{
    character.size = 0;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '%') {
        if (const long byte = hexNumber(text, at + 1, 2); byte >= 0) {
            add(character, byte < 0x20 || byte == 0x7F ? ' ' : static_cast<unsigned char>(byte));
            return at + 3;
        }
    }
    if (c == '&')
        if (const std::size_t past = readReference(text, at, character))
            return past;
    if (c == '\\' && at + 1 < text.size()) {
        if (const long unit = unicodeEscape(text, at); unit >= 0) {
            if (unit >= 0xD800 && unit <= 0xDBFF)
                if (const long next = unicodeEscape(text, at + 6); next >= 0xDC00 && next <= 0xDFFF) {
                    addCodePoint(character, char32_t(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                    return at + 12;
                }
            addCodePoint(character, char32_t(unit));
            return at + 6;
        }
        switch (text[at + 1]) {
        case '"':
        case '\\':
        case '/': add(character, static_cast<unsigned char>(text[at + 1])); return at + 2;
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': add(character, ' '); return at + 2;
        case 'x':
            if (const long value = hexNumber(text, at + 2, 2); value >= 0) {
                addCodePoint(character, char32_t(value));
                return at + 4;
            }
            break;
        default: break;
        }
    }
    add(character, c);
    return at + 1;
}

std::string decodedOnce(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    DecodedCharacter character;
    for (std::size_t i = 0; i < text.size();) {
        i = readDecoded(text, i, character);
        out.append(character.bytes, character.size);
    }
    return out;
}

std::string decodedFully(std::string_view text)
{
    std::string out(text);
    // A pass that leaves the text no shorter is the last: it decoded nothing, or only references
    // to no character ("&#0"), whose U+FFFD starts no escape.
    for (bool shorter = true; shorter;) {
        std::string again = decodedOnce(out);
        shorter = again.size() < out.size();
        out = std::move(again);
    }
    return out;
}

std::string withoutValues(std::string text, std::vector<std::string> values, std::string_view hidden, Ending ending)
{
    // Each value also as it reads decoded: one with escapes of its own reads so in decoded text.
    std::vector<std::string> wanted;
    for (std::string& value : values) {
        if (value.size() < kShortestHidden)
            continue;
        for (std::string decoded = value, again;; decoded = std::move(again)) {
            again = decodedOnce(decoded);
            if (again == decoded)
                break;
            if (again.size() >= kShortestHidden)
                wanted.push_back(again);
            if (again.size() == decoded.size())
                break;
        }
        wanted.push_back(std::move(value));
    }
    if (wanted.empty())
        return text;

    std::vector<Stretch> found;
    const auto look = [&](std::string_view layer, const std::vector<std::size_t>* origin) {
        find(layer, origin, wanted, found);
        if (ending == Ending::cutShort)
            findBrokenOff(layer, origin, text.size(), wanted, found);
    };
    look(text, nullptr);
    // Each decoded layer, its characters traced back to the original text, until nothing is left
    // to decode (as in decodedFully); none when nothing in the text can start an escape.
    if (text.find_first_of("%&\\") != std::string::npos) {
        std::string layer;
        std::vector<std::size_t> origin;
        DecodedCharacter character;
        for (bool first = true, shorter = true; shorter; first = false) {
            const std::string_view from = first ? std::string_view(text) : std::string_view(layer);
            std::string next;
            std::vector<std::size_t> nextOrigin;
            next.reserve(from.size());
            nextOrigin.reserve(from.size() + 1);
            for (std::size_t i = 0; i < from.size();) {
                const std::size_t past = readDecoded(from, i, character);
                next.append(character.bytes, character.size);
                nextOrigin.insert(nextOrigin.end(), character.size, first ? i : origin[i]);
                i = past;
            }
            if (next == from)
                break;
            shorter = next.size() < from.size();
            nextOrigin.push_back(text.size());
            look(next, &nextOrigin);
            layer = std::move(next);
            origin = std::move(nextOrigin);
        }
    }
    if (found.empty())
        return text;

    // Stretches that overlap go as one; ones that only touch stay apart.
    std::sort(found.begin(), found.end(), [](const Stretch& a, const Stretch& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size());
    std::size_t written = 0;
    for (std::size_t k = 0; k < found.size();) {
        Stretch stretch = found[k++];
        while (k < found.size() && found[k].begin < stretch.end)
            stretch.end = std::max(stretch.end, found[k++].end);
        out.append(text, written, stretch.begin - written);
        out += hidden;
        written = stretch.end;
    }
    out.append(text, written);
    return out;
}

} // namespace kiplo::escapes
