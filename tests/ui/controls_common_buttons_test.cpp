// The classic editors' and settings' buttons: their looks as painted, their fonts with and
// without the named faces, the editor's tab styles, and the theme's constants.
#include "platform/Bundle.h"
#include "ui/controls/CommonButton.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/theme/FilmRoll_Theme.h"
#include "ui/theme/KiploTheme.h"

#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

#include "PaintedWindow.h"

using namespace kiplo;

namespace {

// Paints the button off screen, with no window shown. Passing DrawChildren alone leaves out
// DrawWindowBackground, so whatever the button does not paint itself keeps the `ground` colour,
// and the tests can tell rounded corners and clear backgrounds from painted ones.
QImage render(QWidget& button, QColor ground = Qt::black)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares each channel on its own, so a difference of 6 in all three still passes. Alpha is
// ignored.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(CommonButtons, ThemeConstants)
{
    EXPECT_EQ(FilmRoll_Theme::red(), QColor(0xE1, 0x06, 0x12));
    EXPECT_EQ(FilmRoll_Theme::black(), QColor(0x0e, 0x0e, 0x0e));
    EXPECT_EQ(FilmRoll_Theme::gray(), QColor(0x8B, 0x8B, 0x8B));
    EXPECT_EQ(FilmRoll_Theme::surfaceLight(), QColor(0x2E, 0x2E, 0x2E));
    // The addresses are compared, not the colours: an equal copy in the second theme would fail.
    EXPECT_EQ(&FilmRoll_Theme::surfaceDark(), &KiploTheme::surfaceDark()) << "one colour, the product theme's";
    EXPECT_EQ(accentRedColor(), QColor(253, 32, 29));
}

TEST(CommonButtons, TextButtonsPaintAWhiteTitleOnTheDarkSurface)
{
    CommonButton common(QStringLiteral("Reset"));
    common.resize(100, 34);
    // The red ground differs strongly from both the dark surface and the white title, so unpainted
    // pixels cannot pass for either.
    const QImage painted = render(common, Qt::red);
    EXPECT_TRUE(near(painted.pixelColor(6, 17), FilmRoll_Theme::surfaceDark())) << "the surface inside the corners";
    EXPECT_TRUE(near(painted.pixelColor(0, 0), Qt::red)) << "the corner is rounded (radius 8)";
    int white = 0;
    // The box stays clear of the edges and corners. Requiring green as well as red above 200 keeps
    // the red ground from counting as title, since its green is 0.
    for (int x = 20; x < 80; ++x)
        for (int y = 8; y < 26; ++y)
            white += qRed(painted.pixel(x, y)) > 200 && qGreen(painted.pixel(x, y)) > 200;
    EXPECT_GT(white, 20) << "the title";
    EXPECT_EQ(common.titleColor(), QColor(Qt::white));

    // Fonts: the named face, or the system font of the size; the bold one stays bold.
    struct Case {
        StyledButton* button;
        const char* face;
        int size;
        bool bold;
    };
    CommonButton_bold bold(QStringLiteral("Bold"));
    CommonButton_NN1050 nn(QStringLiteral("NN"));
    for (const Case& c : {Case{&common, "KumbhSans-Regular", 12, false}, Case{&bold, "KumbhSans-Bold", 14, true},
                          Case{&nn, "NN1050", 14, false}}) {
        SCOPED_TRACE(c.face);
        const QFont font = c.button->titleFont();
        EXPECT_EQ(font.pixelSize(), c.size);
        // Which branch runs depends on the fonts in the bundle. Boldness is checked only for the
        // fallback; where the named face exists, its family is what counts.
        if (const auto named = Bundle::fontIfAvailable(c.face, c.size))
            EXPECT_EQ(font.family(), named->family());
        else
            EXPECT_EQ(font.bold(), c.bold) << "the system font of the size";
        EXPECT_EQ(c.button->backgroundColor(), FilmRoll_Theme::surfaceDark());
        EXPECT_EQ(c.button->cornerRadius(), 8);
    }
    // Without the bold face the fallback is the bold system font.
    EXPECT_TRUE(FilmRoll_Theme::boldFont(14).bold() || Bundle::fontIfAvailable("KumbhSans-Bold", 14));
}

TEST(CommonButtons, AnImageButtonShowsItsPictureWhiteOrOnlyItsSurface)
{
    ImageButton empty;
    empty.resize(44, 44);
    // With the 10-point insets the picture area of a 44-point button runs from 10 to 33, so all
    // three points lie where a picture would be drawn.
    const QImage bare = render(empty);
    for (QPoint at : {QPoint(22, 22), QPoint(12, 12), QPoint(32, 30)})
        EXPECT_TRUE(near(bare.pixelColor(at), FilmRoll_Theme::surfaceDark())) << at.x() << "," << at.y();
    EXPECT_EQ(empty.contentInsets(), QMarginsF(10, 10, 10, 10));

    ImageButton withImage(BundlePicture::image(QStringLiteral("Nature.png"))); // a colourful table
    withImage.resize(60, 60);
    EXPECT_EQ(withImage.pictureTint(), QColor(Qt::white));
    const QImage drawn = render(withImage);
    int white = 0, coloured = 0;
    // The loop covers exactly the 40 × 40 area that the insets leave of the 60-point button.
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            // White blended over the neutral surface gives equal red and blue at any strength, so
            // soft edges do not count as coloured. A gap over 40 would mean that the picture's own
            // colours came through.
            coloured += std::abs(c.red() - c.blue()) > 40;
        }
    EXPECT_GT(white, 10) << "the picture, white";
    EXPECT_EQ(coloured, 0) << "a template: no colour of its own";
    for (QPoint at : {QPoint(4, 30), QPoint(30, 4)})
        EXPECT_TRUE(near(drawn.pixelColor(at), FilmRoll_Theme::surfaceDark())) << "nothing inside the 10-point inset";
}

TEST(CommonButtons, TheEditorsTabButtonStartsFaintAndIsStyledByTheEditor)
{
    EditMenuButton2 tab(QStringLiteral("FILM"));
    tab.resize(60, 30);
    EXPECT_EQ(tab.borderColor, QColor::fromRgbF(1, 1, 1, 0.2f));
    EXPECT_EQ(tab.borderWidth(), 0.5);
    EXPECT_EQ(tab.cornerRadius(), 4);
    EXPECT_EQ(tab.backgroundColor().alpha(), 0) << "no background until styled";
    const QImage fresh = render(tab, Qt::black);
    // The point lies above the title and below the thin border, so only a background could change
    // it.
    EXPECT_TRUE(near(fresh.pixelColor(30, 3), Qt::black));

    tab.applySelectedStyle(true);
    EXPECT_EQ(tab.backgroundColor(), tab.selectedBgColor);
    const QImage selected = render(tab, Qt::black);
    // 0.1 * 255 is 25.5, hence 26 on black.
    EXPECT_NEAR(selected.pixelColor(30, 3).red(), 26, 4) << "white at 0.1 over black";
    tab.applySelectedStyle(false);
    // Deselecting sets an opaque black; it does not bring back the clear background the tab
    // started with.
    EXPECT_EQ(tab.backgroundColor(), QColor(Qt::black));

    EditMenuButton list(QStringLiteral("LEAK"));
    // Here the border colour is read through a method, whereas EditMenuButton2 exposes it as a
    // plain member.
    EXPECT_EQ(list.borderColor().alpha(), 0);
    EXPECT_EQ(list.borderWidth(), 0.5);
    EXPECT_EQ(list.cornerRadius(), 3);
    EXPECT_EQ(list.titleFont().pixelSize(), 12);
}

TEST(CommonButtons, AClickOnTheShownButtonReachesItsAction)
{
    QWidget window;
    auto* button = new CommonButton(QStringLiteral("Reset"), &window);
    button->setGeometry(20, 20, 100, 34);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(kiplo::testing::showWindow(&window, QSize(200, 100)));
    // (70, 37) is the middle of the button in window coordinates: 20 + 50 across and 20 + 17 down.
    kiplo::testing::click(&window, QPoint(70, 37));
    EXPECT_EQ(clicks, 1);
    // The strip starts 4 points inside the button's left and top edges, which keeps it within the
    // rounded corners, and it ends at x = 31, left of the centred title, so the mean is of the
    // surface alone.
    const auto surface = kiplo::testing::meanColor(kiplo::testing::paintedWindow(&window), QRect(24, 24, 8, 26));
    EXPECT_NEAR(surface.r, 0x17, 6) << "the dark surface on the real window";
}
