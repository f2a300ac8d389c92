// The save overlays and the export overlay: their timed steps on the main queue, what they
// paint, and the input they take.

#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VideoExportProgressView.h"
#include "editor_test_support.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A grey screen with a button under the overlays.
struct Screen {
    QWidget widget;
    QPushButton* under = new QPushButton("under", &widget);
    int underClicks = 0;

    Screen()
    {
        widget.setStyleSheet("background: rgb(90, 90, 90)");
        widget.setAutoFillBackground(true);
        under->setGeometry(0, 0, 390, 844);
        QObject::connect(under, &QPushButton::clicked, [this] { ++underClicks; });
    }
};

bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }
bool isBrightWhite(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

// Pixels of `image` inside `rect` for which `test` holds.
int count(const QImage& image, QRect rect, bool (*test)(const QColor&))
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

} // namespace

TEST(SaveResultAlert, TheCardLeavesByItselfAndEachResultStartsAgain)
{
    useManualScheduler();
    Screen s;
    Published<bool> showing{false};
    SaveResultAlert alert(Binding<bool>::of(showing), std::nullopt, &s.widget);
    EXPECT_FALSE(alert.isVisible());

    showing = true;
    EXPECT_TRUE(alert.showCheckmark());
    EXPECT_TRUE(alert.showText());
    advance(1.99);
    EXPECT_TRUE(alert.showCheckmark());
    advance(0.01); // 2.0: icon and texts go
    EXPECT_FALSE(alert.showCheckmark());
    EXPECT_FALSE(alert.showText());
    EXPECT_TRUE(showing.value());
    advance(0.1); // 2.1: the caller's flag falls
    EXPECT_FALSE(showing.value());

    // A second result 1.0 s into the next card: the first card's steps are called off.
    showing = true;
    advance(1.0);
    showing = true;
    advance(1.99);
    EXPECT_TRUE(showing.value());
    EXPECT_TRUE(alert.showCheckmark()); // 2.99 after the first result
    advance(0.01);
    EXPECT_FALSE(alert.showCheckmark());
    advance(0.09);
    EXPECT_TRUE(showing.value()); // 3.09
    advance(0.01);
    EXPECT_FALSE(showing.value()); // 3.1
    advance(5);
    EXPECT_FALSE(showing.value());
}

TEST(SaveResultAlert, SuccessShowsAWhiteCheckAndFailureARedCrossWithItsReason)
{
    Screen s;
    ASSERT_TRUE(showWindow(&s.widget, QSize(390, 844)));
    Published<bool> showing{false};
    SaveResultAlert alert(Binding<bool>::of(showing), std::nullopt, &s.widget);
    showing = true;
    alert.finishAnimations();
    QTest::qWait(250); // the texts follow after 0.2 s
    alert.finishAnimations();
    EXPECT_EQ(alert.title(), "Saved successfully");
    const QRect card = alert.cardFrame().translated(alert.pos()).toRect();
    QImage shown = paintedWindow(&s.widget);
    // Black card over the grey screen, a white check in its circle, no red anywhere.
    EXPECT_LT(meanColor(shown, QRect(card.left() + 4, card.center().y(), 10, 10)).luma(), 10);
    const QRect icon(card.center().x() - 40, card.top() + 32, 80, 80);
    EXPECT_GT(count(shown, icon, isBrightWhite), 40);
    // The circle is the accent at 0.1 over the card.
    EXPECT_NEAR(meanColor(shown, QRect(icon.left() + 14, icon.center().y() - 3, 6, 6)).luma(), 0.1 * 255, 6);
    EXPECT_EQ(count(shown, card, isRed), 0);
    const int successHeight = card.height();

    alert.setError(QString("Disk full"));
    showing = true;
    alert.finishAnimations();
    QTest::qWait(250);
    alert.finishAnimations();
    EXPECT_EQ(alert.title(), "Save failed");
    const QRect failed = alert.cardFrame().translated(alert.pos()).toRect();
    EXPECT_GT(failed.height(), successHeight);
    shown = paintedWindow(&s.widget);
    EXPECT_GT(count(shown, QRect(failed.center().x() - 40, failed.top() + 32, 80, 80), isRed), 40);
    // The grey reason under the title.
    const QRect reason(failed.left() + 30, failed.bottom() - 32 - 18, failed.width() - 60, 18);
    EXPECT_GT(meanColor(shown, reason).luma(), 5);

    // An empty reason still keeps its line.
    alert.setError(QString());
    EXPECT_GT(alert.cardFrame().height(), successHeight);
}

TEST(SaveProgressOverlay, ACardOverADimmedScreenTakesEveryInputWhileSaving)
{
    Screen s;
    ASSERT_TRUE(showWindow(&s.widget, QSize(390, 844)));
    Published<bool> saving{false};
    SaveProgressOverlay overlay(Binding<bool>::of(saving), &s.widget);
    EXPECT_FALSE(overlay.isVisible());
    const double undimmed = meanColor(paintedWindow(&s.widget), QRect(10, 10, 40, 40)).r;
    click(&s.widget, QPoint(50, 50));
    EXPECT_EQ(s.underClicks, 1);

    saving = true;
    overlay.finishAnimations();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.cardFrame().size(), QSizeF(120, 120));
    EXPECT_EQ(overlay.caption(), "Saving...");
    const QImage shown = paintedWindow(&s.widget);
    // Dimmed to 40 % of the grey around the card; the card darker still.
    EXPECT_NEAR(meanColor(shown, QRect(10, 10, 40, 40)).r, undimmed * 0.4, 3);
    EXPECT_LT(meanColor(shown, QRect(140, 420, 8, 8)).r, 20);
    click(&s.widget, QPoint(50, 50));
    click(&s.widget, QPoint(195, 422));
    EXPECT_EQ(s.underClicks, 1);

    saving = false;
    overlay.finishAnimations();
    EXPECT_FALSE(overlay.isVisible());
    click(&s.widget, QPoint(50, 50));
    EXPECT_EQ(s.underClicks, 2);
}

TEST(ExportProgress, ThePercentageIsTruncatedAndBadProgressStaysInRange)
{
    struct Case {
        double progress;
        const char* text;
        double arc;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{0, "0%", 0},           {0.999, "99%", 0.999}, {1, "100%", 1},  {0.5, "50%", 0.5},
                          {nan, "0%", 0},         {-0.2, "0%", 0},       {1.7, "100%", 1}, {0.0049, "0%", 0.0049}};
    for (const Case& c : cases) {
        EXPECT_EQ(VideoExportProgressView_UI::percentText(c.progress), c.text) << c.progress;
        EXPECT_DOUBLE_EQ(VideoExportProgressView_UI::arcFraction(c.progress), c.arc) << c.progress;
    }
}

TEST(ExportProgress, TheRingFillsFromTheTopAndTheButtonCancelsOncePerClick)
{
    Screen s;
    ASSERT_TRUE(showWindow(&s.widget, QSize(390, 844)));
    int cancels = 0;
    const double grey = meanColor(paintedWindow(&s.widget), QRect(10, 10, 20, 20)).r;
    VideoExportProgressView_UI overlay(0.25, [&] { ++cancels; }, false, &s.widget);
    overlay.show();
    const QRectF ring = overlay.ringFrame();
    QImage shown = paintedWindow(&s.widget);
    // The backdrop: black at 0.7 over the dark material.
    const double backdrop = meanColor(shown, QRect(10, 10, 20, 20)).r;
    EXPECT_NEAR(backdrop, grey * (1 - 115 / 255.0) * 0.3, 3);
    // The ring and the button below it, centred together: 16 + 36 points between them.
    EXPECT_NEAR(ring.center().x(), 195, 0.5);
    const QRect button = overlay.button()->geometry();
    EXPECT_NEAR(button.center().x(), 195, 1);
    const double capsuleTop = button.top() + (button.height() - 58.0) / 2; // the capsule is ~58 tall
    EXPECT_NEAR(capsuleTop - ring.bottom(), 52, 4);
    EXPECT_NEAR((ring.top() + button.bottom()) / 2.0, 422, 8);
    // A quarter: drawn from the top to the right-hand side, blue near the top, nothing on the left.
    const auto onRing = [&](double degrees) {
        const double a = degrees * M_PI / 180, r = ring.width() / 2 - 4;
        return shown.pixelColor(int(ring.center().x() + r * std::sin(a)), int(ring.center().y() - r * std::cos(a)));
    };
    EXPECT_GT(onRing(45).blue(), 150);
    // The rest is the faint track: white at 0.2 over the backdrop.
    EXPECT_NEAR(qGray(onRing(270).rgb()), backdrop + 0.2 * (255 - backdrop), 8);
    EXPECT_EQ(overlay.button()->caption(), "Cancel");

    click(overlay.button(), overlay.button()->rect().center());
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(overlay.isVisible()); // it never hides itself
    click(&s.widget, QPoint(20, 20));
    EXPECT_EQ(s.underClicks, 0);

    overlay.setProgress(1); // complete reported late: a closed ring, still "Cancel"
    shown = paintedWindow(&s.widget);
    EXPECT_GT(onRing(270).red() + onRing(270).blue(), 250);
    EXPECT_EQ(VideoExportProgressView_UI::percentText(overlay.progress()), "100%");

    overlay.setCompleted(true);
    overlay.finishAnimations();
    EXPECT_EQ(overlay.button()->caption(), "Done");
    click(overlay.button(), overlay.button()->rect().center());
    EXPECT_EQ(cancels, 2);
    shown = paintedWindow(&s.widget);
    EXPECT_GT(count(shown, ring.toRect(), isBrightWhite), 200); // the check mark
}

TEST(ExportProgress, TheButtonShrinksWhileHeld)
{
    VideoExportButton button;
    ASSERT_TRUE(showWindow(&button));
    press(&button, button.rect().center());
    button.finishAnimations();
    EXPECT_DOUBLE_EQ(button.shownScale(), 0.95);
    release(&button, button.rect().center());
    button.finishAnimations();
    EXPECT_DOUBLE_EQ(button.shownScale(), 1.0);
}
