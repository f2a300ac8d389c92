// Permission rows and items: check mark or button by state, labels and colours of the button.
#include "onboarding/PermissionViews.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "TestSupport.h"

using namespace kiplo;

namespace {

// QColor holds its channels as rounded integers, so a colour built here from the same fraction as
// the view's compares equal without a tolerance.
QColor white(double alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

struct StateCase {
    const char* name;
    bool granted;
    // Granted and denied are the two inputs. Neither being set covers both the undetermined and
    // the restricted permission.
    bool denied;
    bool checkmark;
    // Null where a check mark is expected, because the tests leave the loop body before they read
    // it.
    const char* label;
};

const StateCase kStates[] = {
    {"granted", true, false, true, nullptr},
    {"granted wins over denied", true, true, true, nullptr},
    {"not determined or restricted", false, false, false, "CONTINUE"},
    {"denied", false, true, false, "SETTINGS"},
};

// The action holds the caller's pointer, so the counter has to outlive the view. The tests declare
// the int before the view for that reason.
PermissionViewModel model(bool granted, bool denied, int* presses)
{
    return {"camera", "Camera", "To capture photos", granted, denied, [presses] { ++*presses; }};
}

} // namespace

TEST(PermissionViews, RowShowsCheckmarkOrAButtonOnTheAccentOrFaintWhite)
{
    for (const auto& c : kStates) {
        SCOPED_TRACE(c.name);
        int presses = 0;
        PermissionRowView row(model(c.granted, c.denied, &presses));
        row.show();
        EXPECT_EQ(row.showsCheckmark(), c.checkmark);
        EXPECT_EQ(row.showsButton(), !c.checkmark);
        EXPECT_EQ(row.titleLabel()->text(), "Camera");
        EXPECT_EQ(row.descriptionLabel()->text(), "To capture photos");
        EXPECT_FALSE(row.iconLabel()->pixmap().isNull()) << "the camera symbol is drawn";
        // A granted control has no button to inspect, and its label in the table is null.
        if (c.checkmark)
            continue;
        EXPECT_EQ(row.button()->text(), c.label);
        EXPECT_EQ(row.buttonTextColor(), QColor(Qt::white));
        EXPECT_EQ(row.buttonBackground(), c.denied ? white(0.1) : permissionAccentColor());
        QTest::mouseClick(row.button(), Qt::LeftButton);
        // The click reaches the model's action synchronously, so no events need pumping before the
        // count is read.
        EXPECT_EQ(presses, 1);
    }
}

TEST(PermissionViews, ItemShowsCheckmarkOrABlackOnWhiteOrWhiteOnFaintButton)
{
    for (const auto& c : kStates) {
        SCOPED_TRACE(c.name);
        int presses = 0;
        PermissionItemView item(model(c.granted, c.denied, &presses));
        item.show();
        EXPECT_EQ(item.width(), 100);
        EXPECT_EQ(item.showsCheckmark(), c.checkmark);
        EXPECT_EQ(item.showsButton(), !c.checkmark);
        if (c.checkmark)
            continue;
        EXPECT_EQ(item.button()->text(), c.label);
        // The item swaps its colours by state: undetermined is black on solid white, denied is
        // white on a 0.15 fill.
        EXPECT_EQ(item.buttonBackground(), c.denied ? white(0.15) : QColor(Qt::white));
        EXPECT_EQ(item.buttonTextColor(), c.denied ? QColor(Qt::white) : QColor(Qt::black));
        QTest::mouseClick(item.button(), Qt::LeftButton);
        EXPECT_EQ(presses, 1);
    }
}

// Reads a real pixel rather than the colour getter, since a fill painted twice would still report
// the right colour. Two layers of 0.1 give 1 - 0.9 * 0.9 = 0.19, well outside the 0.02 tolerance.
TEST(PermissionViews, ButtonFillIsPaintedOnceAtItsOwnOpacity)
{
    struct Case {
        const char* name;
        bool row;
        bool denied;
        QColor fill;
    };
    const Case cases[] = {
        {"row, denied", true, true, white(0.1)},
        {"row, not determined", true, false, permissionAccentColor()},
        {"item, denied", false, true, white(0.15)},
        {"item, not determined", false, false, QColor(Qt::white)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int presses = 0;
        std::unique_ptr<PermissionControlView> view;
        if (c.row)
            view = std::make_unique<PermissionRowView>(model(false, c.denied, &presses));
        else
            view = std::make_unique<PermissionItemView>(model(false, c.denied, &presses));
        view->resize(310, 120);
        view->show();
        // The layout has to settle first, or the button would be grabbed before it has its final
        // size.
        kiplo::testing::pumpEvents();
        QPushButton* button = view->button();
        // Inside the padding, clear of the text.
        const QColor painted = button->grab().toImage().pixelColor(button->width() / 2, 2);
        // The grabbed image has coarser channels than QColor, and at low alpha the colours lose
        // more precision, hence a tolerance.
        EXPECT_NEAR(painted.alphaF(), c.fill.alphaF(), 0.02);
        EXPECT_NEAR(painted.redF(), c.fill.redF(), 0.02);
        EXPECT_NEAR(painted.greenF(), c.fill.greenF(), 0.02);
        EXPECT_NEAR(painted.blueF(), c.fill.blueF(), 0.02);
    }
}

TEST(PermissionViews, ANewModelChangesTheEndAndTheAction)
{
    // Separate counters show that the second action replaces the first instead of being added to
    // it.
    int first = 0, second = 0;
    PermissionRowView row(model(false, false, &first));
    row.show();
    row.setModel(model(false, true, &second));
    EXPECT_EQ(row.button()->text(), "SETTINGS");
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    row.setModel(model(true, false, &second));
    EXPECT_TRUE(row.showsCheckmark());
    EXPECT_FALSE(row.showsButton());
}

TEST(PermissionViews, AccentIsTheProductRed)
{
    const QColor& accent = permissionAccentColor();
    // The tolerance admits one 8-bit value per channel: 226 / 255 is 0.8863, while its neighbours
    // lie about 0.004 away.
    EXPECT_NEAR(accent.redF(), 0.886, 1e-3);
    EXPECT_NEAR(accent.greenF(), 0.035, 1e-3);
    EXPECT_NEAR(accent.blueF(), 0.071, 1e-3);
    EXPECT_EQ(accent.alphaF(), 1.0);
}
