// Values taken out of text in whatever spelling a reader decodes into them, the rest of the text
// left as written; and the decoding itself.
#include "EscapedSpellings.h"

#include "platform/EscapedText.h"

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

const std::string kKey = "AIzaSy-k3y_Rq7mW2xLp0Vn9Tb";
const std::string kToken = "r8_t0k/en+Zq9876=Xy&Wv%41";

} // namespace

TEST(EscapedText, DecodesEachEscapeOnce)
{
    struct Case {
        const char* text;
        const char* decoded;
    };
    const Case cases[] = {
        {"%41%4a%4A", "AJJ"},
        {"%2541", "%41"},
        {"\\u0041\\u00e9 \\ud83d\\ude00", "Aé 😀"},
        {"\\\\u0041", "\\u0041"},
        {"\\x41\\x4a", "AJ"},
        {"&#65;&#x41;&#X4a;&#0065;", "AAJA"},
        {"&#65&#66 &#x43", "AB C"},
        {"&lowbar;&amp;&lt;&sol;&quest;", "_&</?"},
        {"&amp;#65;", "&#65;"},
        {"\\n\\t%0A&#10;\\x00", "     "},
        {"&#0;&#xD800;&#x110000;&#99999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        // Code points at the ends of each UTF-8 length; surrogates that make no pair read U+FFFD.
        {"\\u007f\\u0080 \\u07ff\\u0800 \\uffff\\ue000", " \xC2\x80 \xDF\xBF\xE0\xA0\x80 \xEF\xBF\xBF\xEE\x80\x80"},
        {"\\ud800\\udc00 \\udbff\\udfff", "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
        {"\\udc00\\udc00 \\ud800\\ue000", "\uFFFD\uFFFD \uFFFD\xEE\x80\x80"},
        {"%00%7F%80 a\\/", "  \x80 a/"},
        // Not escapes: left as written.
        {"100% %zz %4 &unknown; &lowbar &#; &#x; a & b \\xZZ \\q \\u12 %", "100% %zz %4 &unknown; &lowbar &#; &#x; a & b \\xZZ \\q \\u12 %"},
        {"&LOWBAR; &Amp;", "&LOWBAR; &Amp;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapes::decodedOnce(c.text), c.decoded) << c.text;
}

// Text escaped again and again, by one writer or by each in turn, reads plain once decoded fully,
// however deep; a pass that leaves the text no shorter is the last (a reference to no character
// reads U+FFFD, which starts no escape), and what is no escape stays as written.
TEST(EscapedText, DecodesFullyHoweverManyTimesTextWasEscapedAgain)
{
    const std::string escaped = "caf\\u00e9 100%25 &lt;b&gt; \\x41 &#0;";
    const std::string plain = "café 100% <b> A \uFFFD";
    EXPECT_EQ(escapes::decodedFully(escaped), plain);
    for (const kt::EscapeLayering& layering : kt::escapeLayerings())
        for (const int times : kt::kEscapingDepths) {
            const std::string again = kt::escapedAgain(escaped, layering, times);
            EXPECT_EQ(escapes::decodedFully(again), plain) << layering.name << " " << times << " times: " << again;
        }
    EXPECT_EQ(escapes::decodedFully("100% %zz &#; \\q"), "100% %zz &#; \\q");
}

TEST(EscapedText, AValueGoesInEverySpellingWithItsWholeStretch)
{
    for (const kt::EscapedSpelling& spelling : kt::escapedSpellings())
        for (const std::string& value : {kKey, kToken}) {
            const std::string spelt = spelling.spell(value);
            SCOPED_TRACE(std::string(spelling.name) + ": " + spelt);
            struct Case {
                std::string text;
                std::string expected;
            };
            const Case cases[] = {
                {"API key not valid: " + spelt + ". Pass a valid key.", "API key not valid: <redacted>. Pass a valid key."},
                {spelt, "<redacted>"},
                {"\"" + spelt + "\"" + spelt, "\"<redacted>\"<redacted>"},
                {"caf\\u00e9 100%25 &amp; " + spelt + "&#33;", "caf\\u00e9 100%25 &amp; <redacted>&#33;"},
            };
            for (const Case& c : cases)
                EXPECT_EQ(escapes::withoutValues(c.text, {kKey, kToken}), c.expected);
        }
}

TEST(EscapedText, TextWithoutAValueStaysAsWritten)
{
    // Escapes, near misses (another case, a character short, one changed) and short values.
    const std::string near[] = {
        "API key not valid. Please pass a valid API key.",
        "caf\\u00e9 \\ud83d\\ude00 100%25 &amp; &#65;&#x42; \\x43 %zz &bogus; \\",
        "aizasy-k3y_rq7mw2xlp0vn9tb",
        "%41IzaSy-k3y_Rq7mW2xLp0Vn9T",
        "AIzaSy-k3y_Rq7mW2xLp0Vn9T&#66;",
        "&#x41;IzaSy-k3y-Rq7mW2xLp0Vn9Tb",
    };
    for (const std::string& text : near)
        EXPECT_EQ(escapes::withoutValues(text, {kKey, "", "A", "%41", "Iza"}), text) << text;
}

TEST(EscapedText, ValuesGoLongestFirstAndShortOnesStay)
{
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* expected;
    };
    const Case cases[] = {
        {"x abcd-1234 y abcd", {"abcd", "abcd-1234"}, "x <redacted> y <redacted>"},
        {"x %61bcd-12&#51;4 y ab%63d", {"abcd", "abcd-1234"}, "x <redacted> y <redacted>"},
        {"abcd-1234abcd-1234", {"abcd-1234"}, "<redacted><redacted>"},
        {"abcabcabc", {"abcabc"}, "<redacted>"}, // overlapping: no part of either is left
        {"x aaaaa", {"aaaa"}, "x <redacted>"},
        {"a yes %61bc abc", {"a", "yes", "abc", ""}, "a yes %61bc abc"},
        {"tok ab%41cd&x and abAcd&x", {"ab%41cd&x"}, "tok <redacted> and <redacted>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapes::withoutValues(c.text, c.values), c.expected) << c.text;
}

// A value escaped again and again over each spelling of it, by one writer or by each in turn:
// it goes whole however deep, and the text around it stays.
TEST(EscapedText, AValueGoesHoweverManyTimesItWasEscapedAgain)
{
    for (const kt::EscapedSpelling& spelling : kt::escapedSpellings())
        for (const kt::EscapeLayering& layering : kt::escapeLayerings())
            for (const int times : kt::kEscapingDepths)
                for (const std::string& value : {kKey, kToken}) {
                    const std::string spelt = kt::escapedAgain(spelling.spell(value), layering, times);
                    EXPECT_EQ(escapes::withoutValues("key " + spelt + " (100%25)", {kKey, kToken}), "key <redacted> (100%25)")
                        << spelling.name << ", " << layering.name << " " << times << " times: " << spelt;
                }
}

// Text cut short: a value the cut breaks off goes from where it begins, whatever spelling and
// escape the cut went through; the same text whole keeps it, as it holds no value.
TEST(EscapedText, TextCutShortLosesTheValueTheCutBreaksOff)
{
    const std::string brokenOff[] = {
        "AIzaSy-k3y_Rq7mW2xLp0Vn9T",
        "A",
        "%41%49%7A%61",
        "AIzaSy-k3y%5",
        "AIzaSy-k3y%",
        "%2525252541IzaSy-k3y%25252",
        "AIzaSy-k3y&lowb",
        "AIzaSy-k3y&amp;amp;lowba",
        "AIzaSy-k3y_Rq7\\u00",
        "AIzaSy-k3y_Rq7\\\\\\\\u006",
        "AIzaSy-k3y_Rq7&#10", // "&#109;" ("m") cut, reading as a line break
        "AIzaSy\\ud83d\\ude0",
        "AIzaSy&DiacriticalGrave", // what the longest escape leaves
    };
    for (const std::string& tail : brokenOff) {
        const std::string text = "API key not valid: " + tail;
        EXPECT_EQ(escapes::withoutValues(text, {kKey}, escapes::kHidden, escapes::Ending::cutShort),
                  "API key not valid: <redacted>")
            << text;
        EXPECT_EQ(escapes::withoutValues(text, {kKey}), text);
    }
    // A value whole before the cut goes alone; the beginning of one followed by more than an
    // escape leaves stays.
    const std::pair<std::string, std::string> cases[] = {
        {"key %41IzaSy-k3y_Rq7mW2xLp0Vn9Tb, a", "key <redacted>, a"},
        {"key AIzaSy-k3y_Rq7mW2xLp0Vn9Tb", "key <redacted>"},
        {"AIzaSy-k3y_R", "<redacted>"},
        {"AIzaSy-k3y_Rq7 and the rest of it", "AIzaSy-k3y_Rq7 and the rest of it"},
        {"AIzaSy&DiacriticalGravee", "AIzaSy&DiacriticalGravee"},
        {"key AIzaSy-k3y-Rq7mW2xLp0Vn9Tb, a", "key AIzaSy-k3y-Rq7mW2xLp0Vn9Tb, a"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(escapes::withoutValues(text, {kKey}, escapes::kHidden, escapes::Ending::cutShort), expected) << text;
}
