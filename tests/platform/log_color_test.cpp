#include "TestSupport.h"

#include "platform/Color.h"
#include "platform/Log.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

TEST(Log, LinesArePassedOnExactlyAsGiven)
{
    kt::LogCapture capture;
    log("🎬 [AppDelegate] applicationDidBecomeActive - Camera 권한: 3");
    log(QString::fromUtf8("AVAudioSession 설정 실패: ✅"));
    print("init volume :", 1.0f);
    print("a", 2, true, std::string("b"));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"🎬 [AppDelegate] applicationDidBecomeActive - Camera 권한: 3",
                                                         "AVAudioSession 설정 실패: ✅", "init volume : 1.0",
                                                         "a 2 true b"}));
}

TEST(Log, NumbersPrintInTheShortestRoundTripForm)
{
    const std::pair<double, const char*> doubles[] = {{1.0, "1.0"}, {0.5, "0.5"}, {0.1, "0.1"}, {-2.0, "-2.0"},
                                                      {1e-05, "1e-05"}, {123456789.0, "123456789.0"}};
    for (auto& [v, text] : doubles)
        EXPECT_EQ(toText(v), text);
    EXPECT_EQ(toText(0.1f), "0.1"); // float precision, not 0.10000000149011612
    EXPECT_EQ(toText(0.7f), "0.7");
    EXPECT_EQ(toText(NAN), "nan");
    EXPECT_EQ(toText(42), "42");
}

namespace {
void expectColor(const Rgba& c, int r, int g, int b, double a, const char* what)
{
    EXPECT_EQ(std::lround(c.r * 255), r) << what;
    EXPECT_EQ(std::lround(c.g * 255), g) << what;
    EXPECT_EQ(std::lround(c.b * 255), b) << what;
    EXPECT_NEAR(c.a, a, 1e-9) << what;
}
} // namespace

TEST(Color, HexFormsOfTheInterfaceCode)
{
    struct Case {
        const char* text;
        HexMode mode;
        double alpha;
        int r, g, b;
        double a;
    };
    const Case cases[] = {
        // alpha from the argument unless the long form gives it
        {"E20912", HexMode::AlphaFromLongForm, 1.0, 0xE2, 0x09, 0x12, 1.0},
        {"#E20912", HexMode::AlphaFromLongForm, 1.0, 0xE2, 0x09, 0x12, 1.0},
        {"  #F3C11B\n", HexMode::AlphaFromLongForm, 0.5, 0xF3, 0xC1, 0x1B, 0.5},
        {"80FF0000", HexMode::AlphaFromLongForm, 1.0, 255, 0, 0, 128 / 255.0},
        {"FF00FF00", HexMode::AlphaFromLongForm, 0.3, 0, 255, 0, 1.0},
        {"#242424", HexMode::AlphaFromLongForm, 1.0, 0x24, 0x24, 0x24, 1.0},
        {"no hex", HexMode::AlphaFromLongForm, 0.4, 0, 0, 0, 0.4},
        {"12zz", HexMode::AlphaFromLongForm, 1.0, 0, 0, 0x12, 1.0},
        // 32-bit scan, alpha always from the argument
        {"FF00FF00", HexMode::Hex32, 0.6, 0, 255, 0, 0.6},
        {"#E20912", HexMode::Hex32, 1.0, 0xE2, 0x09, 0x12, 1.0},
        {"1FFFFFFFFF", HexMode::Hex32, 1.0, 255, 255, 255, 1.0}, // saturates
        // 64-bit scan, alpha always from the argument
        {"80FF0000", HexMode::Hex64, 0.25, 255, 0, 0, 0.25},
        {"#E20912", HexMode::Hex64, 1.0, 0xE2, 0x09, 0x12, 1.0},
        // by length of the alphanumeric-trimmed text
        {"242424", HexMode::ByLength, 1.0, 0x24, 0x24, 0x24, 1.0},
        {"  #242424  ", HexMode::ByLength, 1.0, 0x24, 0x24, 0x24, 1.0},
        {"FFF", HexMode::ByLength, 1.0, 255, 255, 255, 1.0},
        {"F0A", HexMode::ByLength, 1.0, 255, 0, 170, 1.0},
        {"80FF0000", HexMode::ByLength, 1.0, 255, 0, 0, 128 / 255.0},
        {"12345", HexMode::ByLength, 1.0, 0, 0, 0, 1.0},
        {"", HexMode::ByLength, 1.0, 0, 0, 0, 1.0},
        {"zzzzzz", HexMode::ByLength, 1.0, 0, 0, 0, 1.0},
        {"#24 2424", HexMode::ByLength, 1.0, 0, 0, 0, 1.0},
    };
    for (auto& c : cases)
        expectColor(colorFromHex(c.text, c.mode, c.alpha), c.r, c.g, c.b, c.a, c.text);
}

TEST(Color, ConvertsToQColor)
{
    const QColor q = toQColor(colorFromHex("80FF0000", HexMode::AlphaFromLongForm));
    EXPECT_EQ(q.red(), 255);
    EXPECT_EQ(q.alpha(), 128);
}
