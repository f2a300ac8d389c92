// The menu button as the window shows it: the selected look (the theme's red, a white title) and
// the plain one (a grey title), switched back and forth, and a click through the window.
#include "ui/controls/MenuButton.h"

#include "ui/theme/KiploTheme.h"

#include <QImage>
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

// The brightest pixel of the button's middle band: its title's colour.
QColor titleInk(const QImage& image, QRect button)
{
    QColor best;
    int most = -1;
    const QRect band = button.adjusted(8, button.height() / 4, -8, -button.height() / 4);
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() > most) {
                most = c.lightness();
                best = c;
            }
        }
    return best;
}

} // namespace

TEST(MenuButton, SelectedAndPlainLooksAsPaintedAndAClickReportsOnce)
{
    QWidget window;
    window.setStyleSheet("background: black;");
    auto* layout = new QVBoxLayout(&window);
    auto* button = new MenuButton("MMMMMMMM", &window);
    button->setFixedSize(160, 36);
    layout->addWidget(button);
    ASSERT_TRUE(kiplo::testing::showWindow(&window, QSize(200, 80)));
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });

    struct Case {
        bool selected;
        QColor fill;
        QColor title;
    };
    for (const Case c : {Case{true, KiploTheme::red(), Qt::white}, Case{false, MenuButton::plainBackground(), MenuButton::greyTitle()},
                         Case{true, KiploTheme::red(), Qt::white}}) {
        SCOPED_TRACE(c.selected);
        button->applySelectedStyle(c.selected);
        EXPECT_EQ(button->isSelectedStyle(), c.selected);
        const QImage shot = kiplo::testing::paintedWindow(&window);
        const QRect frame = button->geometry();
        // A corner strip of fill beside the title.
        const auto fill = meanColor(shot, QRect(frame.left() + 4, frame.top() + 8, 4, frame.height() - 16));
        EXPECT_TRUE(near(QColor(int(fill.r), int(fill.g), int(fill.b)), c.fill))
            << fill.r << "," << fill.g << "," << fill.b;
        EXPECT_TRUE(near(titleInk(shot, frame), c.title, 40)) << titleInk(shot, frame).name().toStdString();
    }
    EXPECT_EQ(button->borderWidth(), 1) << "a clear border one point wide";
    EXPECT_EQ(button->borderColor().alpha(), 0);

    kiplo::testing::click(&window, button->geometry().center());
    EXPECT_EQ(clicks, 1);
}
