// The AI screens' toast: where it rests and how it slides, its end on the main-queue clock (not
// extended, not written into a screen that is gone), and its capsule with and without an icon.
#include "ai/screens/widgets/ToastModifier.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QPalette>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

constexpr QSize kScreen(390, 300);
const QString kCheck = QStringLiteral("checkmark.circle.fill");

// A grey screen with the toast attached, bound to its own Boolean.
struct ToastScreen {
    std::unique_ptr<QWidget> content = std::make_unique<QWidget>();
    Published<bool> showing{false};
    ToastModifier* modifier = nullptr;

    explicit ToastScreen(QString message = QStringLiteral("Saved"), std::optional<QString> icon = kCheck,
                         double duration = 2.0)
    {
        content->setAutoFillBackground(true);
        content->setPalette(QPalette(QColor(128, 128, 128)));
        modifier = ToastModifier::attach(content.get(), Binding<bool>::of(showing), std::move(message), std::move(icon),
                                         duration);
    }
};

// Rows and columns of the screen darker than the capsule's fill could be over grey (the shadow is
// lighter): the capsule's painted bounds, empty when none shows.
QRect capsuleBounds(const QImage& frame)
{
    QRect bounds;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qGray(frame.pixel(x, y)) < 45)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The bright pixels (icon and text) inside `within`.
QRect inkBounds(const QImage& frame, const QRect& within)
{
    QRect bounds;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qGray(frame.pixel(x, y)) > 150)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(ToastModifier, SlidesUpToFiftyAboveTheBottomAndGoesTwoSecondsAfterItCameOnScreen)
{
    auto scheduler = useManualScheduler();
    ToastScreen screen;
    ASSERT_TRUE(showWindow(screen.content.get(), kScreen));
    EXPECT_TRUE(capsuleBounds(paintedWindow(screen.content.get())).isEmpty()) << "nothing before the Boolean";

    screen.showing = true; // at 0
    EXPECT_TRUE(capsuleBounds(paintedWindow(screen.content.get())).isEmpty()) << "it starts below the bottom edge";
    advance(0.15);
    const QRect sliding = capsuleBounds(paintedWindow(screen.content.get()));
    advance(0.2);
    const QRect resting = capsuleBounds(paintedWindow(screen.content.get()));
    ASSERT_FALSE(resting.isEmpty());
    EXPECT_NEAR(resting.bottom() + 1, kScreen.height() - ToastModifier::kBottomGap, 1) << "its bottom 50 above";
    EXPECT_NEAR(resting.center().x(), kScreen.width() / 2.0, 1) << "centred";
    EXPECT_TRUE(sliding.isEmpty() || sliding.top() > resting.top()) << "on its way up";
    EXPECT_NEAR(screen.modifier->restingCapsule().bottom(), kScreen.height() - 50, 0.5);
    // Black at 80 % over the grey and over the capsule's own shadow (black at 30 %, 4 down,
    // which darkens the grey below the capsule by about a fifth just under its edge).
    const QImage frame = paintedWindow(screen.content.get());
    const QRectF capsule = screen.modifier->restingCapsule();
    EXPECT_NEAR(qGray(frame.pixel(int(capsule.right()) - 6, int(capsule.center().y()))), 128 * 0.7 * 0.2, 3);
    const double shadowed = 1 - qGray(frame.pixel(int(capsule.center().x()), int(capsule.bottom()) + 1)) / 128.0;
    EXPECT_GT(shadowed, 0.18);
    EXPECT_LT(shadowed, 0.25);
    // The outline, white at 20 % half a point wide, on the capsule's top edge.
    EXPECT_NEAR(qGray(frame.pixel(int(capsule.center().x()), int(capsule.top()))), 36, 1);

    advance(2.0 - 0.35 - 0.001);
    EXPECT_TRUE(screen.showing.value());
    advance(0.002);
    EXPECT_FALSE(screen.showing.value()) << "2 s after it came on screen";
    advance(0.35);
    EXPECT_TRUE(capsuleBounds(paintedWindow(screen.content.get())).isEmpty()) << "slid away";
    EXPECT_FALSE(screen.modifier->toast()->isVisible());
}

TEST(ToastModifier, TrueAgainWhileShowingDoesNotExtendItsTime)
{
    auto scheduler = useManualScheduler();
    ToastScreen screen;
    ASSERT_TRUE(showWindow(screen.content.get(), kScreen));
    screen.showing = true;
    advance(1.5);
    screen.showing = true;
    advance(0.5);
    EXPECT_FALSE(screen.showing.value());
    // A later showing gets its own two seconds.
    advance(1);
    screen.showing = true;
    advance(1.9);
    EXPECT_TRUE(screen.showing.value());
    advance(0.2);
    EXPECT_FALSE(screen.showing.value());
}

TEST(ToastModifier, AScreenClosedBeforeTheEndIsNotWrittenInto)
{
    auto scheduler = useManualScheduler();
    auto content = std::make_unique<QWidget>();
    int writes = 0;
    bool showing = true;
    Binding<bool> binding([&] { return showing; }, [&](const bool& v) {
        ++writes;
        showing = v;
    });
    QPointer<ToastModifier> modifier =
        ToastModifier::attach(content.get(), binding, QStringLiteral("Saved"), kCheck, 2.0);
    ASSERT_TRUE(showWindow(content.get(), kScreen));
    EXPECT_TRUE(modifier->isOnScreen()) << "a Boolean already true shows the toast";
    advance(1.0);
    content.reset();
    EXPECT_TRUE(modifier.isNull());
    advance(2.0);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(showing);
}

TEST(ToastModifier, ADurationThatIsNoPositiveNumberHidesAtTheNextPass)
{
    auto scheduler = useManualScheduler();
    for (const double duration : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(duration);
        ToastScreen screen(QStringLiteral("Saved"), kCheck, duration);
        screen.showing = true;
        EXPECT_TRUE(screen.showing.value());
        runMainQueue();
        EXPECT_FALSE(screen.showing.value());
    }
}

TEST(ToastModifier, TheCapsulePadsWhatItHolds)
{
    auto scheduler = useManualScheduler();
    const QFontMetricsF metrics(KiploViewTheme::font(ToastView::kFontSize));
    const double textWidth = metrics.horizontalAdvance(QStringLiteral("Saved"));
    struct Case {
        const char* name;
        QString message;
        std::optional<QString> icon;
    };
    for (const Case& c : {Case{"icon and text", QStringLiteral("Saved"), kCheck},
                          Case{"text alone", QStringLiteral("Saved"), std::nullopt},
                          Case{"icon alone", QString(), kCheck}}) {
        SCOPED_TRACE(c.name);
        ToastScreen screen(c.message, c.icon);
        ASSERT_TRUE(showWindow(screen.content.get(), kScreen));
        screen.showing = true;
        advance(0.4);
        const QImage frame = paintedWindow(screen.content.get());
        const QRect capsule = capsuleBounds(frame);
        ASSERT_FALSE(capsule.isEmpty());
        const QRect ink = inkBounds(frame, capsule);
        ASSERT_FALSE(ink.isEmpty());
        // 16 across and 10 down around the content; the text's side bearings blur the edges.
        EXPECT_NEAR(ink.left() - capsule.left(), ToastView::kPaddingAcross, 2.5);
        EXPECT_NEAR(capsule.right() - ink.right(), ToastView::kPaddingAcross, 2.5);
        const QRectF rest = screen.modifier->toast()->capsuleRect();
        const double iconWidth = c.icon ? Bundle::symbol(*c.icon, ToastView::kIconSize, Qt::white).width() : 0;
        const double content = iconWidth + (c.icon && !c.message.isEmpty() ? ToastView::kSpacing : 0)
            + (c.message.isEmpty() ? 0 : textWidth);
        EXPECT_NEAR(rest.width(), content + 2 * ToastView::kPaddingAcross, 1);
        const double contentHeight = std::max(c.icon ? ToastView::kIconSize : 0.0, c.message.isEmpty() ? 0 : metrics.height());
        EXPECT_NEAR(rest.height(), contentHeight + 2 * ToastView::kPaddingDown, 1);
        EXPECT_NEAR(capsule.width(), rest.width(), 2);
        if (c.icon) { // the symbol is the tallest thing inside
            EXPECT_NEAR(ink.height(), ToastView::kIconSize, 2.5);
        }
    }
}

} // namespace
} // namespace kiplo
