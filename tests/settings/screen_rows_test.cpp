// The settings rows: what they show of their key, what a tap writes and reports, rows on one key
// following each other, and what the window shows.
#include "settings/screen/SettingRows.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// One flag for each cell in order, so a comparison also catches two selected cells, or none:
// {false, false} is what a stored 5 gives in a row of two options.
std::vector<bool> selection(const ListSettingRow& row)
{
    std::vector<bool> out;
    for (const OptionCell* c : row.cells())
        out.push_back(c->isSelected());
    return out;
}

// The handler keeps the pointer, not a copy, so the vector must outlive the row. With null the
// handler stays empty, which gives a row that stores without reporting. Position 0 is "Off" and
// position 1 is "On".
std::unique_ptr<ListSettingRow> twoOptionRow(std::vector<std::int64_t>* reported = nullptr)
{
    ListSettingRow::OnChange onChange;
    if (reported)
        onChange = [reported](std::int64_t i) { reported->push_back(i); };
    return std::make_unique<ListSettingRow>("video.fill", "Video Record (Long Press)",
                                            std::vector<QString>{"Off", "On"}, "key_longPressVideo", 94, onChange);
}

} // namespace

TEST(ListSettingRowTest, ShowsTheStoredPositionAsItsReaderReadsItWithoutWriting)
{
    struct Case {
        const char* name;
        // nullopt means that the key is absent, which is not the same as a stored 0, even though
        // both show the first option.
        std::optional<Value> stored;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {"unset: the first option", std::nullopt, {true, false}},
        {"1", Value(std::int64_t(1)), {false, true}},
        {"1.0 is a whole number", Value(1.0), {false, true}},
        {"5 is outside two options", Value(std::int64_t(5)), {false, false}},
        {"-1 likewise", Value(std::int64_t(-1)), {false, false}},
        {"text reads as 0", Value("abc"), {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults& d = UserDefaults::standard();
        // The defaults are shared by the cases, so the value of the one before has to go first.
        // Otherwise the unset case could read a leftover.
        d.removeObject("key_longPressVideo");
        if (c.stored)
            d.set("key_longPressVideo", *c.stored);
        const auto row = twoOptionRow();
        EXPECT_EQ(selection(*row), c.selected);
        // Compares the raw stored object, so an unset key must stay unset and a 5 must stay 5
        // instead of being corrected to a valid position.
        EXPECT_EQ(d.object("key_longPressVideo"), c.stored) << "showing writes nothing";
    }
}

TEST(ListSettingRowTest, EveryTapWritesThenReportsTheSelectedOptionToo)
{
    std::vector<std::int64_t> reported;
    // release() ends the unique_ptr's ownership, since the row moves into the ground's window and
    // is used through a plain pointer from here on.
    ListSettingRow* row = twoOptionRow(&reported).release();
    kt::BlackGround ground(row, QSize(360, 140));
    ASSERT_TRUE(ground.shown());
    const OptionCell* on = row->cells()[1];
    // geometry() is in the row's coordinates, the same ones the click on the row takes, so no
    // mapping is needed.
    const QPoint centre = on->geometry().center();
    kt::click(row, centre);
    EXPECT_EQ(UserDefaults::standard().object("key_longPressVideo"), Value(std::int64_t(1)));
    EXPECT_EQ(selection(*row), (std::vector<bool>{false, true}));
    kt::click(row, centre);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 1})) << "the selected option is reported again";

    // A row without a handler still stores.
    ListSettingRow silent("rectangle", "Photo Format", {"RAW", "Photo", "Midsize"}, "key_option_outputMode", 94);
    // Selecting in code takes the same path to storage as a tap and needs no window.
    silent.select(0);
    EXPECT_EQ(UserDefaults::standard().object("key_option_outputMode"), Value(std::int64_t(0)));
}

TEST(ListSettingRowTest, RowsOnOneKeyFollowEachOtherAndOutsideWrites)
{
    const auto a = twoOptionRow();
    const auto b = twoOptionRow();
    // The second row follows through the shared key, with no link between the two and no main
    // queue run in between.
    a->select(1);
    EXPECT_EQ(selection(*b), (std::vector<bool>{false, true}));
    // This write comes from neither row, so both have to notice it: position 1 goes back to 0 in
    // each.
    UserDefaults::standard().set("key_longPressVideo", Value(std::int64_t(0)));
    EXPECT_EQ(selection(*a), (std::vector<bool>{true, false}));
    EXPECT_EQ(selection(*b), (std::vector<bool>{true, false}));
}

TEST(ListSettingRowTest, PaintsTheSelectedCellRedAndMovesItWithATap)
{
    kt::useManualScheduler();
    ListSettingRow* row = twoOptionRow().release();
    kt::BlackGround ground(row, QSize(360, 140));
    ASSERT_TRUE(ground.shown());
    // The 6 pixel inset keeps the samples off the cells' edges. The text inside still counts in
    // the mean, hence the wide margin between the limits 60 and 150.
    const QRect off = row->cells()[0]->geometry().adjusted(6, 6, -6, -6);
    const QRect on = row->cells()[1]->geometry().adjusted(6, 6, -6, -6);
    QImage painted = kt::paintedWindow(ground.window());
    EXPECT_GT(kt::meanColor(painted, off).r, 150) << "unset: Off in red";
    EXPECT_LT(kt::meanColor(painted, on).r, 60);

    kt::click(row, on.center());
    // The cells glide over 0.15 s.
    kt::advance(0.2);
    // The image is a snapshot, so a new one is needed to see the state after the tap.
    painted = kt::paintedWindow(ground.window());
    EXPECT_LT(kt::meanColor(painted, off).r, 60);
    EXPECT_GT(kt::meanColor(painted, on).r, 150);
    // A high red value alone would also fit white. Low green beside it is what makes the colour
    // red.
    EXPECT_LT(kt::meanColor(painted, on).g, 60) << "the theme red";
}

TEST(ToggleSettingRowTest, ReadsThroughTheKeysReadersAndWritesEveryTap)
{
    struct Case {
        const char* key;
        std::optional<Value> stored;
        bool on;
    };
    // The result depends on the key as well as the value: unset means on for key_autoSave and off
    // for key_location and key_gridLayout. A row that read its key as a plain boolean would get
    // some of these wrong.
    const Case cases[] = {
        {"key_autoSave", std::nullopt, true},   // its reader: unset is on
        {"key_autoSave", Value(false), false},
        {"key_location", std::nullopt, false},
        {"key_gridLayout", std::nullopt, false},
        {"key_autoFocus", Value(std::int64_t(1)), true}, // its reader takes 0 and 1
        {"key_gridLayout", Value("yes"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        UserDefaults& d = UserDefaults::standard();
        d.removeObject(c.key);
        if (c.stored)
            d.set(c.key, *c.stored);
        ToggleSettingRow row("grid", "Grid", c.key);
        EXPECT_EQ(row.isOn(), c.on);
        EXPECT_EQ(row.onButton()->isSelected(), c.on);
        EXPECT_EQ(row.offButton()->isSelected(), !c.on);
        EXPECT_EQ(d.object(c.key), c.stored) << "showing writes nothing";
    }

    // The handler below holds this vector by reference. It is declared before the ground and the
    // row, so it is still there when they go.
    std::vector<bool> reported;
    auto* row = new ToggleSettingRow("location.fill", "Location Save", "key_location",
                                     [&](bool on) { reported.push_back(on); });
    // Never clicked, so its selection can only change by following the key.
    ToggleSettingRow twin("location.fill", "Location Save", "key_location");
    kt::BlackGround ground(row, QSize(380, 100));
    ASSERT_TRUE(ground.shown());
    const QPoint off = row->offButton()->geometry().center();
    const QPoint on = row->onButton()->geometry().center();
    // The loop left key_location unset, so "Off" is already selected. The click turns the missing
    // value into a stored false, which shows that it is not skipped as a repeat.
    kt::click(row, off);
    EXPECT_EQ(UserDefaults::standard().object("key_location"), Value(false)) << "the selected button writes too";
    kt::click(row, on);
    EXPECT_EQ(UserDefaults::standard().object("key_location"), Value(true));
    EXPECT_TRUE(twin.onButton()->isSelected());
    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
    const QImage painted = kt::paintedWindow(ground.window());
    EXPECT_GT(kt::meanColor(painted, row->onButton()->geometry().adjusted(6, 6, -6, -6)).r, 150);
    EXPECT_LT(kt::meanColor(painted, row->offButton()->geometry().adjusted(6, 6, -6, -6)).r, 60);
}

TEST(SettingRowsTest, TitlesComeFromTheStringTableOptionsAsGiven)
{
    // Set before the rows are built. The switch to English below changes the title of the same
    // row, so the title is looked up when asked for and not kept from construction.
    Locale::setPreferredLanguagesForTesting({"ko-KR"});
    ListSettingRow list("rectangle", "Photo Format", {"RAW", "Photo", "Midsize"}, "key_option_outputMode", 94);
    ToggleSettingRow toggle("grid", "Grid", "key_gridLayout");
    EXPECT_EQ(list.shownTitle(), QString::fromUtf8("사진 포맷"));
    EXPECT_EQ(toggle.shownTitle(), QString::fromUtf8("격자"));
    // Only titles go through the string table: under Korean the option stays "Photo" and the
    // buttons stay "On" and "Off".
    EXPECT_EQ(list.cells()[1]->text(), "Photo");
    EXPECT_EQ(toggle.onButton()->text(), "On");
    EXPECT_EQ(toggle.offButton()->text(), "Off");
    Locale::setPreferredLanguagesForTesting({"en-US"});
    EXPECT_EQ(list.shownTitle(), "Photo Format");
}

TEST(ToggleSettingRowTest, ALongTitleWrapsThenShrinksKeepingTheButtonsInTheRow)
{
    auto* row = new ToggleSettingRow("grid", "A title far too long to stand on one line beside the buttons of the row",
                                     "key_gridLayout");
    // The height depends on the width because the title may wrap, so the row is asked for its
    // height at the very width it will get.
    kt::BlackGround ground(row, QSize(330, row->heightAt(330)));
    ASSERT_TRUE(ground.shown());
    // Smaller than the full size shows that the title shrank; the next check holds it above the
    // smallest allowed scale.
    EXPECT_LT(row->titleFontSize(), ToggleSettingRow::kTitleSize);
    EXPECT_GE(row->titleFontSize(), ToggleSettingRow::kTitleSize * ToggleSettingRow::kMinimumTitleScale);
    EXPECT_LE(row->offButton()->geometry().right(), row->width() - ToggleSettingRow::kSidePadding);
    EXPECT_LE(row->titleRect().right(), row->onButton()->x() - ToggleSettingRow::kSpacing + 1);

    auto* shortRow = new ToggleSettingRow("grid", "Grid", "key_gridLayout");
    kt::BlackGround other(shortRow, QSize(330, shortRow->heightAt(330)));
    ASSERT_TRUE(other.shown());
    EXPECT_EQ(shortRow->titleFontSize(), ToggleSettingRow::kTitleSize);
    // With a title of one line the buttons decide the height: their own plus the padding above and
    // below.
    EXPECT_EQ(shortRow->height(), 2 * ToggleSettingRow::kVerticalPadding + ToggleButton::kHeight);
    // The content is centred in the row.
    const int leftGap = int(shortRow->titleRect().left()) - ToggleSettingRow::kSpacing - ToggleSettingRow::kSymbolFrame;
    // right() is the last pixel inside the button, hence the extra 1: in a row 330 wide, a button
    // ending at 319 leaves 330 - 319 - 1 = 10.
    const int rightGap = shortRow->width() - shortRow->offButton()->geometry().right() - 1;
    EXPECT_NEAR(leftGap, rightGap, 1);
}
