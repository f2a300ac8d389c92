// The camera menu: what its load marks and writes, what every button writes and when (a manual
// clock), the Korean texts, its shared instance and its close handed to the camera.
#include "settings/legacy/MenuViewController.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "core/settings/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsHooks.h"
#include "settings_test_support.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;
using Calls = std::vector<std::string>;

namespace {

// Reads the buttons' look and not the store, in the order of optionButtons(), so the expected
// lists must follow that order too.
std::vector<std::string> marked(const MenuViewController& menu)
{
    std::vector<std::string> out;
    for (const MenuButton* b : menu.optionButtons())
        if (b->isSelectedStyle())
            out.push_back(b->objectName().toStdString());
    return out;
}

// Empty when the key was never written, which keeps "absent" apart from a stored false or 0.
std::optional<Value> stored(const char* key) { return UserDefaults::standard().object(key); }

struct Menu : ::testing::Test {
    void SetUp() override { kt::useManualScheduler(); }
    // The preferred languages are set through a static function, so a test's choice would
    // otherwise carry over into the next menu built.
    void TearDown() override { Locale::setPreferredLanguagesForTesting({}); }
};

} // namespace

TEST_F(Menu, LoadingAfterTheCameraDefaultsMarksTheirButtonsAndWritesLocationOff)
{
    settings_keys::writeCameraLoadDefaults(UserDefaults::standard());
    // The camera's defaults leave this key out, so the false found below can only come from
    // loading the menu.
    ASSERT_FALSE(stored("key_location"));
    MenuViewController menu;
    // One button each for ratio, focus, date print, grid and auto save. The grain and beauty
    // groups have none, even though their keys have values.
    EXPECT_EQ(marked(menu), (std::vector<std::string>{"ratioBtn43", "focusBtnAuto", "datePrintOffBtn", "GridOffBtn", "autoSaveOnBtn"}));
    EXPECT_EQ(stored("key_location"), Value(false));
    EXPECT_EQ(stored("key_autoSave"), Value(true));
    EXPECT_EQ(menu.filmGrain2Btn->titleColor(), QColor(Qt::white)) << "levels keep their base look";
    EXPECT_EQ(menu.filmGrain2Btn->backgroundColor().alpha(), 0);
    EXPECT_EQ(MenuViewController::instance(), &menu);
}

TEST_F(Menu, AnEmptyStoreTakesTheRegistrysValuesAndOddValuesMarkNothingOrOff)
{
    MenuViewController fresh;
    // Building the menu on an empty store is enough to write these keys, each with the value
    // cameraLoadDefault() gives for it.
    for (const char* key : {"key_screenSize", "key_autoFocus", "key_datePrintKey", "key_gridLayout", "key_autoSave",
                            "key_selfieBeauty", "key_filmgrain"})
        EXPECT_EQ(stored(key), settings_keys::cameraLoadDefault(key)) << key;

    // The ratio buttons write 0 to 3, so 5 matches none and the group stays unmarked. The date
    // print's 9 falls back to its off button instead.
    UserDefaults::standard().set("key_screenSize", Value(std::int64_t(5)));
    UserDefaults::standard().set("key_datePrintKey", Value(std::int64_t(9)));
    // This is exactly what filmGrain3Btn writes, yet loading must not mark it: grain levels get
    // their selected look from a tap only.
    UserDefaults::standard().set("key_filmgrain", Value(0.7));
    MenuViewController odd;
    const std::vector<std::string> m = marked(odd);
    EXPECT_EQ(std::count(m.begin(), m.end(), "datePrintOffBtn"), 1);
    for (const char* none : {"ratioBtn43", "ratioBtn169", "ratioBtn11", "ratioBtn32", "filmGrain3Btn"})
        EXPECT_EQ(std::count(m.begin(), m.end(), none), 0) << none;
}

TEST_F(Menu, EveryButtonWritesItsKeyAndOnlyItsGroupChangesLooks)
{
    MenuViewController menu;
    struct Case {
        MenuButton* button;
        const char* key;
        Value value;
    };
    // The order matters. Each click unselects the rest of its group, and the checks after the loop
    // need filmGrainOffBtn and output_middleBtn to be the last ones clicked in theirs.
    const Case cases[] = {
        {menu.filmGrain1Btn, "key_filmgrain", Value(0.2)},     {menu.filmGrain2Btn, "key_filmgrain", Value(0.4)},
        {menu.filmGrain3Btn, "key_filmgrain", Value(0.7)},     {menu.filmGrainOffBtn, "key_filmgrain", Value(0.0)},
        {menu.selfieType1Btn, "key_selfieBeauty", Value(0.15)}, {menu.selfieType2Btn, "key_selfieBeauty", Value(0.3)},
        {menu.selfieType3Btn, "key_selfieBeauty", Value(0.6)},  {menu.selfieOffBtn, "key_selfieBeauty", Value(0.0)},
        {menu.ratioBtn169, "key_screenSize", Value(std::int64_t(1))}, {menu.ratioBtn11, "key_screenSize", Value(std::int64_t(2))},
        {menu.ratioBtn43, "key_screenSize", Value(std::int64_t(0))},  {menu.focusBtnMf, "key_autoFocus", Value(false)},
        {menu.focusBtnAuto, "key_autoFocus", Value(true)},
        {menu.datePrintType2Btn, "key_datePrintKey", Value(std::int64_t(2))},
        {menu.datePrintOffBtn, "key_datePrintKey", Value(std::int64_t(0))},
        {menu.output_rawBtn, "key_option_outputMode", Value(std::int64_t(0))},
        {menu.output_middleBtn, "key_option_outputMode", Value(std::int64_t(2))},
        {menu.GridOnBtn, "key_gridLayout", Value(true)},       {menu.GridOffBtn, "key_gridLayout", Value(false)},
        {menu.autoSaveOffBtn, "key_autoSave", Value(false)},   {menu.autoSaveOnBtn, "key_autoSave", Value(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.button->click();
        // Ratio and focus are written by a queued step, so without this run their keys would still
        // hold the value from before the click.
        kt::runMainQueue();
        EXPECT_EQ(stored(c.key), c.value);
        EXPECT_TRUE(c.button->isSelectedStyle());
    }
    EXPECT_FALSE(menu.filmGrain1Btn->isSelectedStyle()) << "the group's other buttons unselected";
    EXPECT_EQ(menu.filmGrain1Btn->titleColor(), MenuButton::greyTitle());

    // The location buttons do nothing; a foreign sender of the output group writes nothing.
    UserDefaults::standard().set("key_location", Value(true));
    // Loading stored false and the line above changed it to true, so a write of the loaded value
    // by this button would show.
    menu.LocationffBtn->click();
    EXPECT_EQ(stored("key_location"), Value(true));
    EXPECT_FALSE(menu.LocationffBtn->isSelectedStyle());
    MenuButton foreign;
    // The sender is none of the group's buttons. Both the stored 2 and the mark on the middle
    // button must survive, so the group may not be cleared before the sender is recognised.
    menu.touchOutputButton(&foreign);
    EXPECT_EQ(stored("key_option_outputMode"), Value(std::int64_t(2)));
    EXPECT_TRUE(menu.output_middleBtn->isSelectedStyle());
}

TEST_F(Menu, ADatePrintTapWritesItsLevelAndLogsNothing)
{
    MenuViewController menu;
    // Starts after the menu is built, because loading logs its locale lines and the check below
    // wants no line at all.
    kt::LogCapture log;
    for (int i = 0; i < 2; ++i)
        menu.datePrintType3Btn->click();
    kt::runMainQueue();
    EXPECT_EQ(stored("key_datePrintKey"), Value(std::int64_t(3)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "no font listing per tap";
}

TEST_F(Menu, RatioAndFocusAreWrittenAfterTheEventAndTheButtonsOnlyWrite)
{
    MenuViewController menu;
    ASSERT_TRUE(kt::showWindow(&menu, QSize(600, 600)));
    // Created after the menu, so the writes made by loading are not in the list.
    kt::RecordedWrites writes;
    kt::click(&menu, menu.ratioBtn32->mapTo(&menu, menu.ratioBtn32->rect().center()));
    EXPECT_TRUE(writes().empty()) << "after the event";
    kt::runMainQueue();
    EXPECT_EQ(writes(), Calls{"key_screenSize 3"});

    writes.clear();
    // This write is recorded as well, which is why `key_location true` leads the expected calls
    // below.
    UserDefaults::standard().set("key_location", Value(true));
    kt::LogCapture log;
    menu.touchFocusButton(menu.focusBtnMf);
    EXPECT_TRUE(log.contains("### touchFocusButton"));
    // The focus write is still queued here. Running it before the next clicks puts it ahead of
    // theirs in the recorded order.
    kt::runMainQueue();
    menu.output_highBtn->click();
    menu.GridOnBtn->click();
    // A further second lets any delayed step run, so the exact list below also proves that nothing
    // else is written later.
    kt::advance(1);
    EXPECT_EQ(writes(), (Calls{"key_location true", "key_autoFocus false", "key_option_outputMode 1", "key_gridLayout true"}));
    EXPECT_FALSE(log.contains("requestSingleLocationUpdate")) << "the camera resumes on its own closings only";
}

TEST_F(Menu, OnlyKoreanOfKoreaSwitchesTheTexts)
{
    struct Case {
        QStringList languages;
        bool korean;
    };
    // Only the first language counts, and it needs both parts: "ko" lacks the region, "ko-JP" has
    // another one, and in the fourth case Korean comes second.
    for (const Case& c : {Case{{"ko-KR"}, true}, Case{{"ko"}, false}, Case{{"ko-JP"}, false}, Case{{"en-US", "ko-KR"}, false},
                          Case{{}, false}}) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        // An empty list is what TearDown passes to drop the test's choice, so the case without
        // languages passes a single null string instead.
        Locale::setPreferredLanguagesForTesting(c.languages.isEmpty() ? QStringList{QString()} : c.languages);
        kt::LogCapture log;
        MenuViewController menu;
        EXPECT_TRUE(log.contains("### Locale.preferredLanguages > "));
        EXPECT_TRUE(log.contains("### locale.regionCode > "));
        EXPECT_TRUE(log.contains("### Locale.current.languageCode > "));
        EXPECT_EQ(menu.label_aspect->text(), c.korean ? "사진 비율" : "Aspect Ratio");
        EXPECT_EQ(menu.button_instagram->text(), c.korean ? "인스타그램(기능문의)" : "Instagram (Questions)");
    }
}

TEST_F(Menu, TheInstanceIsEmptyOnceTheMenuIsGoneAndCloseHandsOverToTheCamera)
{
    int opened = 0;
    // The hook is global and holds a reference to the local `opened`, so it has to be emptied
    // before this test returns.
    settings_hooks::openCameraSettings.set([&] { ++opened; });
    kt::RecordedWrites writes;
    {
        MenuViewController menu;
        EXPECT_EQ(MenuViewController::instance(), &menu);
        menu.button_close->click();
        EXPECT_EQ(opened, 1);
        // Forgets what loading and closing wrote; from here only the pending focus step could add
        // a write.
        writes.clear();
        // The write is queued and the menu is destroyed at the end of this scope, before the queue
        // runs. The step must notice that and not touch the freed menu.
        menu.touchFocusButton(menu.focusBtnAuto); // its write waits
    }
    EXPECT_EQ(MenuViewController::instance(), nullptr);
    kt::runMainQueue();
    kt::advance(1);
    EXPECT_TRUE(writes().empty()) << "the freed menu's step writes nothing";
    settings_hooks::openCameraSettings.set({});
}
