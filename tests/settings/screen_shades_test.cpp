// The settings screen's shades as painted: each fill, symbol and text at its white opacity over
// what lies beneath it, each symbol centred where its row puts it, and a pressed button's fill.
#include "settings/screen/KiploSettingsView.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "core/settings/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "settings/screen/SettingRows.h"
#include "settings/screen/SettingsPages.h"
#include "settings/screen/SettingsStyle.h"
#include "settings_test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// Paints the settings screen into an image and compares the luma found in chosen rectangles with
// what white at a given opacity gives over a known ground. Shown builds the window, presents the
// settings and runs the fade to its end; each test then takes one or more pictures and measures
// them. Flat fills are compared by mean colour, while symbols and texts go as a table of Case
// entries through check, which relies on inkIn for the peak and the centre. Tests of the general
// page write the selected index before building Shown, so that the screen is presented with it in
// place.
double luma(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

// The brightest pixel of `rect` and the box of the pixels at least half as far above `ground`.
struct Ink {
    double brightest = 0;
    QRect box;
};

// Works in two passes, because the threshold for the box depends on the peak. With a ground of
// 7.65 and a peak of 180.8 the threshold is about 94.2, so the faint antialiased edges of a glyph
// stay out of the box and do not pull its centre.
Ink inkIn(const QImage& image, QRect rect, double ground)
{
    Ink ink;
    // Clipping keeps pixel() within the image. If nothing is left, both loops are skipped and the
    // result is a peak of 0 with a null box.
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink.brightest = std::max(ink.brightest, luma(image.pixel(x, y)));
    // With no ink in the rectangle the peak equals the ground and the box grows to the whole
    // rectangle, so the centre means something only together with the check of the peak.
    const double half = ground + (ink.brightest - ground) / 2;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (luma(image.pixel(x, y)) >= half)
                ink.box |= QRect(x, y, 1, 1);
    return ink;
}

// The first column of `rect` holding a pixel brighter than `ground` by 20.
std::optional<int> firstInkColumn(const QImage& image, QRect rect, double ground)
{
    // Columns form the outer loop, so the first hit is the leftmost ink whatever its height. The
    // rectangle is not clipped here as in inkIn, so callers must pass one that lies inside the
    // image.
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (luma(image.pixel(x, y)) > ground + 20)
                return x;
    return std::nullopt;
}

// White at `opacity` over a ground of luma `ground`.
double over(double opacity, double ground) { return 255 * opacity + (1 - opacity) * ground; }

// A row's fill is white at 0.03 over black, which gives a luma of 7.65.
constexpr double kRowGround = 255 * 0.03;

// mapTo needs `window` to be an ancestor of `w`; `r` is in the coordinates of `w`.
QRect inWindow(QWidget* w, QRect r, QWidget* window) { return r.translated(w->mapTo(window, QPoint())); }

// The view pointer is null unless every step succeeded, so a test asserts `ok` before it uses the
// view.
struct Shown {
    Shown()
    {
        // The manual scheduler has to be in place before present(), so that the fade runs on the
        // test's clock and not in real time.
        kt::useManualScheduler();
        settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
        window.setRootScreen(new QWidget);
        // The && keeps the settings from being presented when the window could not be shown.
        ok = kt::showWindow(&window, QSize(MainWindow::landscapeWidth, MainWindow::landscapeHeight)) &&
             KiploSettingsViewHostController::present();
        kt::advance(KiploSettingsViewHostController::kFadeSeconds);
        // At any opacity below 1 the fade would dim every shade measured later. presented() is
        // dereferenced only when the steps before it succeeded.
        ok = ok && KiploSettingsViewHostController::presented()->fadeOpacity() == 1.0;
        view = ok ? KiploSettingsViewHostController::presented()->rootView() : nullptr;
    }
    QImage painted() { return kt::paintedWindow(&window); }
    MainWindow window;
    KiploSettingsView* view = nullptr;
    bool ok = false;
};

// The rectangle and centre are functions evaluated inside check. The tests' lambdas capture locals
// by reference, so a Case must not outlive the test body that made it.
struct Case {
    const char* name;
    std::function<QRect()> rect; // window coordinates
    double ground;
    double opacity;
    // Where the ink's centre belongs (window coordinates), when it is a symbol.
    std::function<QPointF()> centre = {};
};

void check(const QImage& painted, const Case& c)
{
    SCOPED_TRACE(c.name);
    const Ink ink = inkIn(painted, c.rect(), c.ground);
    // The margin is 4 levels of 255: white at 0.7 over a row should peak near 180.8, so 176.8 to
    // 184.8 passes.
    EXPECT_NEAR(ink.brightest, over(c.opacity, c.ground), 4);
    if (c.centre) {
        // Going through QRectF keeps half pixels, which QRect::center() would round away.
        const QPointF want = c.centre();
        EXPECT_NEAR(QRectF(ink.box).center().x(), want.x(), 1.5);
        EXPECT_NEAR(QRectF(ink.box).center().y(), want.y(), 1.5);
    }
}

} // namespace

TEST(SettingsShadesTest, TheSideColumnsCellsButtonsAndSeparators)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    QWidget* w = &shown.window;
    SettingMenuCell* selected = shown.view->menuCell(SettingMenuType::camera);
    SettingMenuCell* other = shown.view->menuCell(SettingMenuType::general);
    QAbstractButton* aperture = shown.view->apertureButton();
    QAbstractButton* close = shown.view->closeButton();
    // One picture serves all the checks below, so nothing may change the layout or the selection
    // after it is taken.
    const QImage painted = shown.painted();

    // Fills, away from the symbols (a corner of each 48-point box).
    const QRect corner(38, 4, 6, 6);
    EXPECT_NEAR(kt::meanColor(painted, inWindow(selected, corner, w)).luma(), 255 * 0.08, 1) << "selected cell";
    // The window beneath is black, so a cell without a fill has a mean luma near 0.
    EXPECT_LT(kt::meanColor(painted, inWindow(other, corner, w)).luma(), 1) << "a cell not selected is clear";
    EXPECT_NEAR(kt::meanColor(painted, inWindow(aperture, corner, w)).luma(), 255 * 0.06, 1) << "icon button";
    // Looking only at direct children leaves out any divider nested deeper, for example within a
    // page.
    const auto separators = shown.view->findChildren<settings_style::Divider*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(separators.size(), 2);
    for (QWidget* separator : separators)
        EXPECT_NEAR(kt::meanColor(painted, inWindow(separator, separator->rect(), w)).luma(), 255 * 0.08, 1)
            << "separator";

    // Trimming 8 points from each side of a 48-point box leaves the middle 32, clear of the box's
    // edges but sharing its centre.
    const auto symbol = [w](QWidget* b) { return inWindow(b, b->rect().adjusted(8, 8, -8, -8), w); };
    const auto middle = [w](QWidget* b) { return QRectF(inWindow(b, b->rect(), w)).center(); };
    // The ground is the fill measured above, not the window's black. For the close button the peak
    // should be 216.75 + 0.15 * 15.3, about 219.
    const Case cases[] = {
        {"selected cell's symbol", [&] { return symbol(selected); }, 255 * 0.08, 0.95,
         [&] { return middle(selected); }},
        {"other cell's symbol", [&] { return symbol(other); }, 0, 0.65, [&] { return middle(other); }},
        {"aperture", [&] { return symbol(aperture); }, 255 * 0.06, 0.85, [&] { return middle(aperture); }},
        {"close", [&] { return symbol(close); }, 255 * 0.06, 0.85, [&] { return middle(close); }},
    };
    for (const Case& c : cases)
        check(painted, c);
}

TEST(SettingsShadesTest, TheCameraPagesRows)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    QWidget* w = &shown.window;
    // A filled symbol: its middle is painted fully.
    ListSettingRow* row = shown.view->cameraPage()->row("Video Record (Long Press)");
    ASSERT_NE(row, nullptr);
    OptionCell* off = row->cells()[0];
    OptionCell* on = row->cells()[1];
    // The expected shades below depend on which option is selected, so this is settled before
    // painting.
    ASSERT_TRUE(off->isSelected());
    const QImage painted = shown.painted();

    // A strip near the row's left edge; with a margin of 1, ink reaching into it would raise the
    // mean and fail the check.
    EXPECT_NEAR(kt::meanColor(painted, inWindow(row, QRect(4, 20, 8, 60), w)).luma(), kRowGround, 1) << "row";
    // The header: the symbol, then the title 8 points after it.
    const QRect header = inWindow(row,
                                  QRect(0, ListSettingRow::kPadding, row->width(),
                                        off->y() - ListSettingRow::kSpacing - ListSettingRow::kPadding),
                                  w);
    // The symbol's left edge is taken from the picture, and the bands for the symbol and the title
    // are both measured from it.
    const std::optional<int> start = firstInkColumn(painted, header, kRowGround);
    ASSERT_TRUE(start);
    const QRect symbolBand(*start, header.top(), int(ListSettingRow::kSymbolSize) + 1, header.height());
    // Starts 4 points past the symbol, halfway into the 8-point gap, so that neither band picks up
    // the other's ink.
    const QRect titleBand(*start + int(ListSettingRow::kSymbolSize) + 4, header.top(),
                          header.right() - *start - int(ListSettingRow::kSymbolSize) - 4, header.height());
    // At opacity 1.0 the ground drops out and the peak is 255 on any ground. The option not
    // selected should reach 153 + 0.4 * 7.65, about 156.
    const Case cases[] = {
        {"header symbol", [&] { return symbolBand; }, kRowGround, 0.7,
         [&] { return QPointF(symbolBand.left() + ListSettingRow::kSymbolSize / 2, QRectF(header).center().y()); }},
        {"header title", [&] { return titleBand; }, kRowGround, 0.8},
        {"selected option's text", [&] { return inWindow(off, off->rect().adjusted(4, 4, -4, -4), w); }, 0, 1.0},
        {"other option's text", [&] { return inWindow(on, on->rect().adjusted(4, 4, -4, -4), w); }, kRowGround, 0.6},
    };
    for (const Case& c : cases)
        check(painted, c);
}

TEST(SettingsShadesTest, TheGeneralPagesRowsAndLinkButtons)
{
    UserDefaults::standard().set("selectedSettingIndex", Value(std::int64_t(1)));
    Shown shown;
    ASSERT_TRUE(shown.ok);
    QWidget* w = &shown.window;
    ToggleSettingRow* row = shown.view->generalPage()->row("Auto Save");
    KiploMoreSettingButton* link = shown.view->generalPage()->linkButton("App Review");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(row->isOn());
    const QImage painted = shown.painted();

    EXPECT_NEAR(kt::meanColor(painted, inWindow(row, QRect(4, 8, 8, row->height() - 16), w)).luma(), kRowGround, 1);
    EXPECT_NEAR(kt::meanColor(painted, inWindow(link, QRect(2, 8, 4, link->height() - 16), w)).luma(), kRowGround, 1);

    // toAlignedRect() rounds outwards, so no part of a fractional title rectangle is cut off.
    const QRect title = inWindow(row, row->titleRect().toAlignedRect(), w);
    // The symbol's place is worked out backwards from the title: one spacing to the left, then the
    // width of the frame.
    const QRect symbolFrame(title.left() - ToggleSettingRow::kSpacing - ToggleSettingRow::kSymbolFrame,
                            title.center().y() - 16, ToggleSettingRow::kSymbolFrame, 32);
    const QRect linkRect = inWindow(link, link->rect().adjusted(0, 2, 0, -2), w);
    const std::optional<int> linkStart = firstInkColumn(painted, linkRect, kRowGround);
    ASSERT_TRUE(linkStart);
    // The symbol in its 24-point frame, the text 8 points after the frame.
    const std::optional<int> textStart = firstInkColumn(
        painted, QRect(*linkStart + 20, linkRect.top(), linkRect.right() - *linkStart - 20, linkRect.height()),
        kRowGround);
    ASSERT_TRUE(textStart);
    // Ends 4 columns before the text, inside the gap between the two.
    const QRect linkSymbol(*linkStart, linkRect.top(), *textStart - *linkStart - 4, linkRect.height());
    const QRect linkText(*textStart, linkRect.top(), linkRect.right() - *textStart, linkRect.height());
    const Case cases[] = {
        {"row symbol", [&] { return symbolFrame; }, kRowGround, 0.85,
         [&] { return QPointF(symbolFrame.center().x() + 0.5, QRectF(inWindow(row, row->rect(), w)).center().y()); }},
        {"row title", [&] { return title; }, kRowGround, 0.9},
        {"\"On\" selected",
         [&] { return inWindow(row->onButton(), row->onButton()->rect().adjusted(4, 4, -4, -4), w); }, 0, 1.0},
        {"\"Off\"", [&] { return inWindow(row->offButton(), row->offButton()->rect().adjusted(4, 4, -4, -4), w); },
         kRowGround, 0.6},
        {"link symbol", [&] { return linkSymbol; }, kRowGround, 0.85,
         [&] {
             // Counted back from the text: 8 points of gap and half of the 24-point frame put the
             // centre 20 points before the first letter.
             return QPointF(*textStart - KiploMoreSettingButton::kSpacing - KiploMoreSettingButton::kSymbolFrame / 2.0,
                            QRectF(inWindow(link, link->rect(), w)).center().y());
         }},
        {"link text", [&] { return linkText; }, kRowGround, 0.9},
    };
    for (const Case& c : cases)
        check(painted, c);
}

TEST(SettingsShadesTest, APressedButtonBrightens)
{
    UserDefaults::standard().set("selectedSettingIndex", Value(std::int64_t(1)));
    Shown shown;
    ASSERT_TRUE(shown.ok);
    QWidget* w = &shown.window;
    KiploMoreSettingButton* link = shown.view->generalPage()->linkButton("App Review");
    QAbstractButton* aperture = shown.view->apertureButton();
    // Here `ground` is a rectangle in the button's own coordinates, free of symbol and text, and
    // not a luma as in Case.
    struct Pressed {
        const char* name;
        QAbstractButton* button;
        QRect ground;
        double opacity;
    };
    // At rest these fills are 0.03 and 0.06, as the tests above measure them, so a press that
    // changed nothing would fail.
    const Pressed cases[] = {{"link button", link, QRect(2, 8, 4, link->height() - 16), 0.08},
                             {"aperture", aperture, QRect(38, 4, 6, 6), 0.12}};
    for (const Pressed& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = inWindow(c.button, c.button->rect(), w).center();
        kt::press(w, at);
        ASSERT_TRUE(c.button->isDown());
        // Painted anew while the button is still held; a picture taken earlier would show the fill
        // at rest.
        EXPECT_NEAR(kt::meanColor(shown.painted(), inWindow(c.button, c.ground, w)).luma(), 255 * c.opacity, 1);
        // Released away from the button: no tap.
        kt::moveTo(w, QPoint(2, 2));
        kt::release(w, QPoint(2, 2));
        EXPECT_FALSE(c.button->isDown());
    }
    // The one screen counted is the settings screen itself.
    EXPECT_EQ(shown.window.navigator().presentedCount(), 1) << "nothing opened";
}
