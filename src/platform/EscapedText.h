#pragma once
// Text from outside read as the readers on its way to a person read it (JSON, URL, HTML and C
// escapes decoded, again and again for escapes that stood inside escaped text), and values taken
// out of it in whatever spelling those readers turn into them. The one decoder of the log's and
// the web services' redaction.
//
// Escapes inside escaped text are decoded until nothing is left to decode (a service quoting a
// request inside its message escapes it twice, an URL in a query escapes its "%" as "%25", and
// a hostile one as often as it likes). A pass that changes the text makes it shorter or is the
// last one, so there are at most as many passes as bytes: the work grows with the text's length
// times its depth of escaping, and text from outside is cut to a bounded length first.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiplo::escapes {

// Values of fewer bytes are never hidden: they would blot out ordinary words ("1", "yes").
inline constexpr std::size_t kShortestHidden = 4;

inline constexpr std::string_view kHidden = "<redacted>";

// One character of the text as a reader decodes it: its UTF-8 bytes (a raw byte of the text is
// a piece of its own). An escaped control character reads as a blank.
struct DecodedCharacter {
    char bytes[4] = {};
    std::size_t size = 0;
};

// Reads the character at `at` into `character`: a JSON escape ("\u0041", a surrogate pair,
// "\/", "\n" …), a C escape ("\x41"), an URL percent escape ("%41", a byte) or an HTML
// character reference ("&#65;", "&#x41;", and the named ones of ASCII punctuation such as
// "&lowbar;" or "&amp;") decoded, hex digits in either case; anything else byte for byte. The
// index past what was read.
std::size_t readDecoded(std::string_view text, std::size_t at, DecodedCharacter& character);

// The whole text decoded once.
std::string decodedOnce(std::string_view text);

// The text decoded until nothing is left to decode.
std::string decodedFully(std::string_view text);

// Whether text ends where its writer ended it, or is the beginning of a longer text, cut.
enum class Ending { whole, cutShort };

// `text` with each of `values` (kShortestHidden bytes or more) replaced by `hidden` wherever it
// reads so: plain, or in any spelling the escapes above give it, decoded until nothing is left
// to decode and mixed within one spelling (some characters escaped one way, some another, some
// plain). The whole stretch of the text that spells a value goes; everything else stays as
// written. Text cut short also loses a value the cut breaks off, from where its spelling begins
// to the end: the beginning of a value at the end of the text, alone or followed by fewer bytes
// than the longest escape (what the cut may have left of one).
std::string withoutValues(std::string text, std::vector<std::string> values, std::string_view hidden = kHidden,
                          Ending ending = Ending::whole);

} // namespace kiplo::escapes
