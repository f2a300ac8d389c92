// Hex colours in their three forms, the theme palettes and fonts.
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "ui/theme/FilmRoll_Theme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace kiplo;

namespace {

enum class Form { hex, hexValue, hexString };

struct HexCase {
    const char* text;
    Form form;
    double alpha;
    int r, g, b;
    double a;
};

QColor parse(const HexCase& c)
{
    switch (c.form) {
    case Form::hex: return colorHex(c.text, c.alpha);
    case Form::hexValue: return colorHexValue(c.text, c.alpha);
    case Form::hexString: return colorHexString(c.text, c.alpha);
    }
    return {};
}

const char* formName(Form f)
{
    return f == Form::hex ? "hex" : f == Form::hexValue ? "hexValue" : "hexString";
}

} // namespace

TEST(HexColor, ParsesEveryFormWithItsAlphaRule)
{
    const HexCase cases[] = {
        // six digits, with and without "#"
        {"E20912", Form::hex, 1.0, 226, 9, 18, 1.0},
        {"#E20912", Form::hex, 1.0, 226, 9, 18, 1.0},
        {"#242424", Form::hex, 1.0, 36, 36, 36, 1.0},
        // blanks and a line break around the text are trimmed
        {"  #F3C11B\n", Form::hex, 0.5, 243, 193, 27, 0.5},
        {"\t 212121 \r\n", Form::hexString, 0.25, 33, 33, 33, 0.25},
        // eight digits read AARRGGBB in the first form only
        {"FF00FF00", Form::hex, 0.3, 0, 255, 0, 1.0},
        {"80FF0000", Form::hex, 1.0, 255, 0, 0, 128.0 / 255.0},
        {"#80FF0000", Form::hex, 1.0, 255, 0, 0, 128.0 / 255.0},
        {"FF00FF00", Form::hexValue, 0.4, 0, 255, 0, 0.4},
        {"FF00FF00", Form::hexString, 0.4, 0, 255, 0, 0.4},
        // seven characters after "#" already take the alpha from bits 24-31
        {"1234567", Form::hex, 1.0, 0x23, 0x45, 0x67, 1.0 / 255.0},
        // three digits are a plain number, not a shorthand
        {"FFF", Form::hex, 1.0, 0, 0x0F, 0xFF, 1.0},
        {"#abc", Form::hexString, 1.0, 0, 0x0A, 0xBC, 1.0},
        // scanning stops at the first non-hex character
        {"12G456", Form::hex, 1.0, 0, 0, 0x12, 1.0},
        // only one "#" is skipped: seven characters remain, so the alpha comes from the value
        {"##E20912", Form::hex, 0.7, 0, 0, 0, 0.0},
        {"##E20912", Form::hexString, 0.7, 0, 0, 0, 0.7},
        // no digits: black with the given alpha
        {"", Form::hex, 0.6, 0, 0, 0, 0.6},
        {"#", Form::hexValue, 0.6, 0, 0, 0, 0.6},
        {"xyz", Form::hexString, 1.0, 0, 0, 0, 1.0},
        {"   ", Form::hex, 1.0, 0, 0, 0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(formName(c.form)) + " '" + c.text + "'");
        const QColor col = parse(c);
        EXPECT_EQ(col.red(), c.r);
        EXPECT_EQ(col.green(), c.g);
        EXPECT_EQ(col.blue(), c.b);
        EXPECT_NEAR(col.alphaF(), c.a, 1e-4);
    }
}

TEST(HexColor, ComponentsAreTheChannelFractions)
{
    const auto c = rgbaComponents(colorHex("#80FF4000"));
    EXPECT_NEAR(c[0], 1.0f, 1e-5);
    EXPECT_NEAR(c[1], 64.0f / 255.0f, 1e-4);
    EXPECT_NEAR(c[2], 0.0f, 1e-5);
    EXPECT_NEAR(c[3], 128.0f / 255.0f, 1e-4);
}

TEST(KiploTheme, PalettesAgreeAndHoldTheirColours)
{
    struct Entry {
        const QColor& theme;
        const QColor& view;
        QRgb rgb;
    };
    const Entry entries[] = {
        {KiploTheme::red(), KiploViewTheme::red(), 0xE20912},
        {KiploTheme::amber(), KiploViewTheme::amber(), 0xF3AD3D},
        {KiploTheme::brick(), KiploViewTheme::brick(), 0xAF3026},
        {KiploTheme::yellow(), KiploViewTheme::yellow(), 0xF3C11B},
        {KiploTheme::surface(), KiploViewTheme::surface(), 0x212121},
        {KiploTheme::surfaceDark(), KiploViewTheme::surfaceDark(), 0x171717},
    };
    for (const auto& e : entries) {
        EXPECT_EQ(e.theme.rgb() & 0xFFFFFF, e.rgb);
        EXPECT_EQ(e.theme, e.view);
        EXPECT_EQ(e.theme.alpha(), 255);
    }
    EXPECT_EQ(KiploUITheme::red(), KiploTheme::red());
}

TEST(KiploTheme, ColoursAreMadeOnceAcrossThreads)
{
    std::vector<const QColor*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = &KiploUITheme::red(); });
    for (auto& t : threads)
        t.join();
    for (const QColor* c : seen)
        EXPECT_EQ(c, seen[0]);
}

TEST(KiploTheme, FontsHaveTheAskedSizeInInterfacePoints)
{
    EXPECT_EQ(KiploViewTheme::font(14), Bundle::font("NN1050", 14));
    EXPECT_GT(QFontMetricsF(KiploViewTheme::font(14)).height(), QFontMetricsF(KiploViewTheme::font(11)).height());
    const QFont typewriter = KiploViewTheme::typewriterFont(11);
    const QFont interface = KiploViewTheme::font(11);
    EXPECT_EQ(typewriter.pixelSize(), interface.pixelSize());
    EXPECT_EQ(typewriter.pointSizeF(), interface.pointSizeF());
}

// The film-roll faces by name, at the asked size; a face the bundle lacks falls back to the
// system font of that size (bold only for the bold face).
TEST(FilmRollTheme, FacesByNameWithTheSystemFontInPlaceOfAMissingOne)
{
    struct Case {
        const char* face;
        QFont (*font)(double);
        bool fallbackBold;
    };
    const Case cases[] = {
        {"KumbhSans-Light", &FilmRoll_Theme::lightFont, false},
        {"KumbhSans-Regular", &FilmRoll_Theme::regularFont, false},
        {"KumbhSans-Bold", &FilmRoll_Theme::boldFont, true},
        {"KumbhSans-Thin", &FilmRoll_Theme::thinFont, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        for (double size : {11.0, 17.0}) {
            const QFont font = c.font(size);
            if (const auto named = Bundle::fontIfAvailable(c.face, size)) {
                EXPECT_EQ(font, *named);
            } else {
                EXPECT_EQ(font.family(), Bundle::font(QString(), size).family());
                EXPECT_EQ(font.bold(), c.fallbackBold);
            }
            EXPECT_EQ(font.pixelSize(), int(size));
        }
    }
}
