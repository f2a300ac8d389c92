// The menu buttons as the window shows them: MenuButton new (outlined, no fill, white title),
// selected (the theme's red, a white title) and unselected (the dark surface, a light grey title
// and a dark grey outline), switched back and forth; MenuButton_nn's outline keeping the title
// colour its creator gave; a click through the window.
#include "ui/controls/MenuButton.h"

#include "platform/Bundle.h"
#include "ui/theme/KiploTheme.h"

#include <QImage>
#include <optional>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "PaintedWindow.h"

using namespace kiplo;
using kiplo::testing::meanColor;

namespace {

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor mean(const QImage& image, QRect rect)
{
    const auto m = meanColor(image, rect);
    return QColor(int(m.r), int(m.g), int(m.b));
}

// The pixel of the button's middle band farthest from its fill: its title's colour.
QColor titleInk(const QImage& image, QRect button, QColor fill)
{
    QColor best;
    int most = -1;
    const QRect band = button.adjusted(8, button.height() / 4, -8, -button.height() / 4);
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue());
            if (d > most) {
                most = d;
                best = c;
            }
        }
    return best;
}

struct Shown {
    QWidget window;
    Shown() { window.setStyleSheet("background: black;"); }
};

} // namespace

TEST(MenuButton, BaseSelectedAndUnselectedLooksAsPaintedAndAClickReportsOnce)
{
    Shown shown;
    auto* layout = new QVBoxLayout(&shown.window);
    auto* button = new MenuButton("MMMMMMMM", &shown.window);
    button->setFixedSize(160, 36);
    layout->addWidget(button);
    ASSERT_TRUE(kiplo::testing::showWindow(&shown.window, QSize(200, 80)));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(button->font(), Bundle::font("NN1050", 15));

    struct Case {
        const char* step;
        std::optional<bool> selected; // none: as made
        QColor fill;                  // as painted (black where there is none)
        QColor title;
        QColor border;
    };
    // No outline drawn: the fill's antialiased edge, half covering the top row of pixels.
    const QColor red = KiploTheme::red();
    const QColor halfRed(red.red() / 2, red.green() / 2, red.blue() / 2);
    const Case cases[] = {
        {"new", std::nullopt, Qt::black, Qt::white, Qt::white},
        {"selected", true, red, Qt::white, halfRed},
        {"unselected", false, KiploTheme::surface(), QColor(203, 202, 205), QColor(77, 77, 77)},
        {"selected again", true, red, Qt::white, halfRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (c.selected)
            button->applySelectedStyle(*c.selected);
        EXPECT_EQ(button->isSelectedStyle(), c.selected.value_or(false));
        EXPECT_EQ(button->cornerRadius(), 6);
        EXPECT_EQ(button->borderWidth(), 1);
        const QImage shot = kiplo::testing::paintedWindow(&shown.window);
        const QRect frame = button->geometry();
        // A strip of fill beside the title, and the outline along the top edge's middle.
        const QColor fill = mean(shot, QRect(frame.left() + 4, frame.top() + 8, 4, frame.height() - 16));
        EXPECT_TRUE(near(fill, c.fill)) << fill.name().toStdString();
        EXPECT_TRUE(near(titleInk(shot, frame, c.fill), c.title, 40)) << titleInk(shot, frame, c.fill).name().toStdString();
        const QColor edge = mean(shot, QRect(frame.left() + 20, frame.top(), frame.width() - 40, 1));
        EXPECT_TRUE(near(edge, c.border, 20)) << edge.name().toStdString();
    }
    EXPECT_EQ(button->borderColor().alpha(), 0) << "a clear outline when selected";

    kiplo::testing::click(&shown.window, button->geometry().center());
    EXPECT_EQ(clicks, 1);
}

TEST(MenuButton, TheNnButtonIsOutlinedAndKeepsItsCreatorsTitleColour)
{
    Shown shown;
    auto* button = new MenuButton_nn("MMMMMMMM", &shown.window);
    button->setTitleColor(QColor(0, 200, 0));
    button->setGeometry(20, 20, 160, 36);
    ASSERT_TRUE(kiplo::testing::showWindow(&shown.window, QSize(200, 80)));
    EXPECT_EQ(button->cornerRadius(), 2);
    EXPECT_EQ(button->borderWidth(), 1);
    EXPECT_EQ(button->borderColor(), QColor(Qt::white));
    EXPECT_EQ(button->font(), Bundle::font("NN1050", 14));
    button->applyBaseStyle();
    EXPECT_EQ(button->titleColor(), QColor(0, 200, 0)) << "the base look leaves the title colour alone";
    const QImage shot = kiplo::testing::paintedWindow(&shown.window);
    EXPECT_TRUE(near(titleInk(shot, button->geometry(), Qt::black), QColor(0, 200, 0), 40));
}
