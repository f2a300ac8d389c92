// The older settings pages' rows: the base row, the on/off rows and the list rows, built in a
// shown window, tapped and swiped through real events, on a manual clock, with the settings
// writes recorded.
#include "settings/legacy/ListSettingItem.h"
#include "settings/legacy/OnOffSettingItem.h"

#include "PaintedWindow.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "platform/SharedInstance.h"
#include "core/location/LocationTagging.h"
#include "core/location/LocationUpdateManager.h"
#include "platform/LocationProvider.h"
#include "platform/UserDefaults.h"
#include "settings_test_support.h"
#include "ui/theme/DinAlternateFonts.h"
#include "ui/theme/FilmRoll_Theme.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

using namespace kiplo;
namespace kt = kiplo::testing;
using Calls = std::vector<std::string>;

namespace {

// The geometry the strip test expects follows from this size: 600 wide less 40 on both sides gives
// a strip 520 wide, and changing it here breaks those numbers.
constexpr QSize kRowSize(600, 85);

// A window holding one row view, as a page holds it (the row's strip lives beside it).
struct RowWindow {
    // The window owns the row as its child widget, so destroying this struct frees the row. The
    // item is not held here, which lets a test drop the item while its row stays on screen, or
    // free the row while the item lives on.
    QWidget window;
    QWidget* row = nullptr;
    explicit RowWindow(SettingItem& item, QSize size = kRowSize)
    {
        // A black, filled background gives the colour checks a known base: what a row leaves
        // unpainted reads as dark, so a mean red above 150 or 200 can come only from a filled
        // button or cell.
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        row = item.getSettingView(&window);
        row->setParent(&window);
        row->setGeometry(QRect(QPoint(0, 0), size));
        // Changing a widget's parent hides it, so the row has to be shown again after setParent,
        // or it would stay hidden when its window appears.
        row->show();
    }
    // The strip lies beside the row and reaches below it, from y 30 to 115, while the row ends at
    // 85. The extra 40 makes the window 125 high, so the whole strip can be painted and tapped.
    bool show() { return kt::showWindow(&window, QSize(kRowSize.width(), kRowSize.height() + 40)); }
};

// Passing nullopt removes the key, so a test can tell an absent setting from a stored false or 0.
// It also clears what an earlier test left under that key.
void store(const char* key, std::optional<Value> value)
{
    if (value)
        UserDefaults::standard().set(key, *value);
    else
        UserDefaults::standard().removeObject(key);
}

// The values whose cells show the selected look.
std::vector<QString> highlighted(const ListSettingItem& item)
{
    std::vector<QString> out;
    // Only items the strip reports as visible are looked at, so an empty result means that no
    // visible cell is selected. A selected value scrolled out of sight would not be listed.
    for (int i : item.pagerView->visibleItems())
        if (auto* cell = qobject_cast<CustomListSettingItemCell*>(item.pagerView->cellForItem(i)); cell && cell->isSelected())
            out.push_back(cell->label->text());
    return out;
}

// The window point of value `index`'s cell as drawn now.
QPoint cellPoint(const ListSettingItem& item, QWidget& window, int index)
{
    // The frame moves with the strip's scrolling, so the point has to be taken again after each
    // scroll. A point kept from before would land on another value.
    return item.pagerView->mapTo(&window, item.pagerView->itemFrame(index).center().toPoint());
}

// Each test starts on the manual scheduler, so delays and fades move on just when the test calls
// kt::advance. That lets a test stop between two steps of a row.
struct Rows : ::testing::Test {
    void SetUp() override { kt::useManualScheduler(); }
};

} // namespace

TEST_F(Rows, TheBaseRowIsOneWhiteCentredTitle20FromTheTopAndSidesInTheSharedFont)
{
    // The title given here has no translation, so the description falls back to the text itself
    // and the label can be compared with a plain string.
    const auto item = SettingItem::make<CustomSettingItem>(QStringLiteral("grid"), QStringLiteral("Photo Format"),
                                                           "key_option_outputMode", SettingType::custom);
    EXPECT_EQ(item->description, "Photo Format") << "no translation: the key itself";
    // With no parent passed, no widget owns the row, so the test holds it in a unique_ptr.
    std::unique_ptr<QWidget> row(item->getSettingView(nullptr));
    ASSERT_TRUE(kt::showWindow(row.get(), QSize(400, 85)));
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    const QLabel* label = labels.front();
    EXPECT_EQ(label->text(), "Photo Format");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    ASSERT_TRUE(dinAlternateBoldFont16());
    EXPECT_EQ(label->font(), *dinAlternateBoldFont16());
    // The window is 400 wide, and 20 off both sides leaves 360. The height is taken from the
    // label's own size hint because it depends on the font in use.
    EXPECT_EQ(label->geometry(), QRect(20, 20, 360, label->sizeHint().height()));
    EXPECT_FALSE(row->autoFillBackground());

    EXPECT_EQ(&dinAlternateBoldFont16(), &dinAlternateBoldFont16()) << "one font, made once";
    ASSERT_TRUE(dinAlternateBoldFont() && dinAlternateBoldFont18());
    EXPECT_EQ(dinAlternateBoldFont()->pixelSize(), 14);
    EXPECT_EQ(dinAlternateBoldFont18()->pixelSize(), 18);
}

TEST_F(Rows, WithoutTheFontFilesTheRowsTakeTheSystemFont)
{
    // The family is read while the real font folder is still in force, to have something to
    // compare the replacement with. It stays empty if that font could not be made.
    const QString withFonts = dinAlternateBoldFont16() ? dinAlternateBoldFont16()->family() : QString();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    kt::ScopedEnv fonts("KIPLO_FONT_DIR", empty.path().toUtf8());
    // The fonts are shared and made once, so pointing the variable at an empty folder has no
    // effect until the shared instances are dropped and built again.
    resetSharedInstances();
    const auto item = SettingItem::make<Setting_Grain>();
    std::unique_ptr<QWidget> row(item->getSettingView(nullptr));
    const QLabel* title = row->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    // The font may be absent altogether here. In that case only the title text is checked, which
    // still shows that the row builds without it.
    if (dinAlternateBoldFont16()) {
        EXPECT_NE(dinAlternateBoldFont16()->family(), withFonts) << "a stand-in, not the missing face";
        EXPECT_EQ(title->font(), *dinAlternateBoldFont16());
    }
    EXPECT_EQ(title->text(), "Film Grain");
    // Drops what was built from the empty folder, so that the tests that follow do not inherit the
    // replacement font.
    resetSharedInstances();
}

TEST_F(Rows, AnItemIsNotKeptAliveByItsOwnClosuresOrItsRow)
{
    std::weak_ptr<SettingItem> gone;
    // Declared outside the inner block so that the row outlives its item. If the row or one of the
    // item's own closures held a strong reference, the weak pointer would not expire after the
    // block.
    std::unique_ptr<QWidget> row;
    {
        const auto focus = SettingItem::make<Setting_focus>();
        const auto ratio = SettingItem::make<Setting_screenRatio>();
        row.reset(focus->getSettingView(nullptr));
        gone = focus;
        std::unique_ptr<QWidget> listRow(ratio->getSettingView(nullptr));
        // The delegate reaches its item through a weak pointer, so the link works while the item
        // lives without forming a cycle between the two.
        EXPECT_EQ(ratio->dataSourceDelegate->listSettingItem.lock(), ratio);
    }
    EXPECT_TRUE(gone.expired());
    kt::advance(1); // its row's steps find nothing
}

// ---- on/off rows

TEST_F(Rows, OnOffRowsShowTheirKeyAsItsReaderReadsIt)
{
    // One on/off row with the result expected for six stored values. The order of the flags must
    // match the order of the stored array below, since both are read with the same index.
    struct Key {
        std::function<std::shared_ptr<OnOffSettingItem>()> make;
        const char* key;
        // Shown On for: absent, true, false, 1, 2, "x".
        std::array<bool, 6> on;
    };
    // The four rows differ in how they read values that are not booleans. Auto save is On for
    // everything but false, even when absent. Location and grid are On for true alone. Focus also
    // takes the integer 1, but not 2 or text.
    const Key keys[] = {
        {[] { return SettingItem::make<Setting_AutoSave>(); }, "key_autoSave", {true, true, false, true, true, true}},
        {[] { return SettingItem::make<Setting_Location>(); }, "key_location", {false, true, false, false, false, false}},
        {[] { return SettingItem::make<Setting_gird>(); }, "key_gridLayout", {false, true, false, false, false, false}},
        {[] { return SettingItem::make<Setting_focus>(); }, "key_autoFocus", {false, true, false, true, false, false}},
    };
    const std::optional<Value> stored[] = {std::nullopt, Value(true), Value(false), Value(std::int64_t(1)),
                                           Value(std::int64_t(2)), Value(std::string("x"))};
    for (const Key& k : keys)
        for (std::size_t i = 0; i < std::size(stored); ++i) {
            SCOPED_TRACE(std::string(k.key) + " case " + std::to_string(i));
            // Stored before the item is made, so the value is in place both for the item's
            // creation and for the building of its row.
            store(k.key, stored[i]);
            const auto item = k.make();
            EXPECT_EQ(item->settingKey, k.key);
            std::unique_ptr<QWidget> row(item->getSettingView(nullptr));
            EXPECT_EQ(item->getSetting(), k.on[i]);
            EXPECT_EQ(item->onButton->isSelectedStyle(), k.on[i]);
            // Both buttons are checked so that a row can't show the two as selected, or neither.
            EXPECT_EQ(item->offButton->isSelectedStyle(), !k.on[i]);
        }
}

TEST_F(Rows, TheOnOffRowIsLaidOutAsIconTitleAndTwoEqualButtons)
{
    const auto item = SettingItem::make<Setting_gird>();
    std::unique_ptr<QWidget> row(item->getSettingView(nullptr));
    // The expected numbers belong to a width of 500. Off ends at 480 and starts at 360, On runs
    // from 230 to 350, and the title fills the 160 left between 50 and 210.
    ASSERT_TRUE(kt::showWindow(row.get(), QSize(500, 80)));
    // Centred in the height of 80: a 30 high icon starts at 25 and the 50 high buttons at 15. The
    // title, also 50 high, starts at 17 and so sits 2 lower than the buttons.
    EXPECT_EQ(item->iconImageView->geometry(), QRect(10, 25, 30, 30));
    EXPECT_EQ(item->iconImageView->picture(), BundlePicture::symbol("grid"));
    QLabel* title = row->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry(), QRect(50, 17, 160, 50));
    EXPECT_EQ(title->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(item->onButton->text(), "On");
    EXPECT_EQ(item->offButton->text(), "Off");
    EXPECT_EQ(item->offButton->geometry(), QRect(360, 15, 120, 50)) << "20 from the right";
    EXPECT_EQ(item->onButton->geometry(), QRect(230, 15, 120, 50)) << "20 right of the title, 10 left of Off";
}

TEST_F(Rows, TappingOnStoresShowsAndFollowsUpEveryTime)
{
    // Starts from false so that the tap has a value to change; with true stored, the first checks
    // would pass without any tap.
    store("key_autoSave", Value(false));
    const auto item = SettingItem::make<Setting_AutoSave>();
    int actions = 0;
    // Takes the place of the action the item came with, so the count shows how often a tap runs
    // the follow-up, whatever that follow-up does.
    item->changeAction = [&] { ++actions; };
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    kt::LogCapture log;
    const QPoint on = item->onButton->mapTo(&shown.window, item->onButton->rect().center());
    kt::click(&shown.window, on);
    EXPECT_EQ(UserDefaults::standard().object("key_autoSave"), Value(true));
    EXPECT_TRUE(item->onButton->isSelectedStyle());
    EXPECT_FALSE(item->offButton->isSelectedStyle());
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(log.contains("updateButtonStateBasedOnSetting : true"));
    kt::click(&shown.window, on);
    EXPECT_EQ(actions, 2) << "the selected button again runs the follow-up again";
    const QImage painted = kt::paintedWindow(&shown.window);
    // Measures a narrow band near the left edge, away from the caption in the middle, whose pixels
    // would shift the mean. Of a button 120 wide, 4 off the left and 110 off the right leave 6.
    // The row sits at the window's origin, so its coordinates serve for the window too.
    const auto fill = kt::meanColor(painted, item->onButton->geometry().adjusted(4, 4, -110, -4));
    EXPECT_GT(fill.r, 150) << "On painted in the theme's red";
}

TEST_F(Rows, FocusGridAndLocationOnlyStoreTheirValues)
{
    store("key_autoFocus", Value(true));
    const auto item = SettingItem::make<Setting_focus>();
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    // Recording starts after the initial store and the building of the row, so the list holds just
    // what the tap and the later setSetting write.
    kt::RecordedWrites writes;
    kt::LogCapture log;
    kt::click(&shown.window, item->offButton->mapTo(&shown.window, item->offButton->rect().center()));
    EXPECT_TRUE(log.contains("Setting_focus changeAction : false"));
    const auto grid = SettingItem::make<Setting_gird>();
    // No row was built for this item, so storing a value must work without any buttons to update.
    grid->setSetting(true);
    // Lets delayed work run before the comparison. The list is compared whole, so an extra,
    // repeated or reordered write would fail.
    kt::advance(1);
    EXPECT_EQ(writes(), (Calls{"key_autoFocus false", "key_gridLayout true"}));
}

TEST_F(Rows, LocationOnStartsUpdatesAndOffStopsThemAndForgetsTheFixThroughItsObserver)
{
    // Has to exist before the setting changes. The test never starts or stops the manager itself:
    // the two setSetting calls are the only triggers.
    LocationTagging tagging;
    // Permission is granted beforehand so that turning the setting on can lead to updates.
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    LocationUpdateManager& manager = LocationUpdateManager::shared();
    const auto location = SettingItem::make<Setting_Location>();
    kt::LogCapture log;
    location->setSetting(true);
    EXPECT_TRUE(manager.locationManager.isUpdating());
    // A fix is planted by hand so that turning the setting off has something to clear; without it
    // the later check would hold from the start.
    manager.location = Location{{37.5, 127.0}};
    location->setSetting(false);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Setting_Location changeAction"), 2);
    EXPECT_FALSE(manager.location);
    EXPECT_FALSE(manager.locationManager.isUpdating());
}

// ---- list rows

TEST_F(Rows, ListRowsStoreTheirCreationValuesOnlyIntoAnEmptyKey)
{
    // One list row with the value its creation is expected to write when the key is absent.
    struct Case {
        std::function<void()> make;
        const char* key;
        std::int64_t creation;
    };
    const Case cases[] = {
        {[] { SettingItem::make<Setting_outputMode>(); }, "key_option_outputMode", 1},
        {[] { SettingItem::make<Setting_longPressVideo>(); }, "key_longPressVideo", 1},
        {[] { SettingItem::make<Setting_selfieFlip>(); }, "key_selfieFlip", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        store(c.key, std::nullopt);
        c.make();
        EXPECT_EQ(UserDefaults::standard().object(c.key), Value(c.creation));
        // Text is no valid position for these rows, yet the key counts as filled, so making the
        // item again must leave it alone.
        store(c.key, Value(std::string("abc")));
        c.make();
        EXPECT_EQ(UserDefaults::standard().object(c.key), Value(std::string("abc"))) << "a stored value is kept";
    }
    // This row differs from the three above: creating it writes nothing, and the key stays absent.
    store("key_screenSize", std::nullopt);
    SettingItem::make<Setting_screenRatio>();
    EXPECT_FALSE(UserDefaults::standard().object("key_screenSize"));
}

TEST_F(Rows, TheStripFadesInWithTheStoredValueCentredAndHighlighted)
{
    // Position 2 is not the first one, so the strip has to move to show it, and the check can't
    // pass on a strip that stayed at its start.
    store("key_screenSize", Value(std::int64_t(2)));
    const auto item = SettingItem::make<Setting_screenRatio>();
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    PagerView* strip = item->pagerView;
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(40, 30, 520, 85)) << "40 in from both sides, 30 below the row's middle";
    EXPECT_EQ(strip->itemSize(), QSizeF(100, 50));
    EXPECT_EQ(strip->interitemSpacing(), 20);
    EXPECT_EQ(strip->decelerationDistance(), PagerView::automaticDistance);
    EXPECT_EQ(alpha(strip), 0);
    kt::LogCapture log;
    // The row works in delayed steps. At 0.1 s it has read the stored index and begun the move,
    // but no cell is selected yet; by 0.2 s the cell is selected and the fade is still running; by
    // 0.41 s it is fully visible.
    kt::advance(0.1);
    EXPECT_TRUE(log.contains("updateSelectedCellBasedOnSetting savedIndex : 2"));
    EXPECT_TRUE(log.contains("선택된 아이템으로 이동 처리 : 2"));
    EXPECT_TRUE(highlighted(*item).empty());
    kt::advance(0.1);
    EXPECT_EQ(strip->currentIndex(), 2);
    EXPECT_EQ(highlighted(*item), std::vector<QString>{"1:1"});
    EXPECT_LT(alpha(strip), 1);
    kt::advance(0.21);
    EXPECT_EQ(alpha(strip), 1) << "faded in over 0.2 s";

    // Painted: the selected value in the accent red in the middle, its neighbours faint and clear.
    const QImage painted = kt::paintedWindow(&shown.window);
    // Item frames are relative to the strip, while the picture is of the whole window, so the
    // strip's own position has to be added.
    const QRect middle = QRectF(strip->itemFrame(2)).toRect().translated(strip->mapTo(&shown.window, QPoint()));
    // Samples a band at the left of the cell, clear of its text: of a width of 100, 4 off the left
    // and 70 off the right leave 26.
    const auto centre = kt::meanColor(painted, middle.adjusted(4, 4, -70, -4));
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 80);
    const QRect left = QRectF(strip->itemFrame(1)).toRect().translated(strip->mapTo(&shown.window, QPoint()));
    EXPECT_LT(kt::meanColor(painted, left.adjusted(2, 2, -2, -2)).r, 120) << "a neighbour is not filled";
    // The scale and alpha here are the strip's treatment of an item beside the middle. The cell's
    // own content alpha, checked below, is a separate value.
    EXPECT_NEAR(strip->itemScale(1), 0.5, 1e-9);
    EXPECT_NEAR(strip->itemAlpha(1), 0.5, 1e-9);

    auto* cell = qobject_cast<CustomListSettingItemCell*>(strip->cellForItem(2));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentAlpha(), 1.0);
    EXPECT_EQ(cell->contentBackground(), accentRedColor());
    EXPECT_EQ(cell->contentBorderColor(), KiploTheme::red());
    EXPECT_EQ(cell->contentBorderWidth(), 0.5);
    // The first value is two places from the middle and unselected, so it shows the plain look:
    // half alpha, no border and a clear background.
    auto* other = qobject_cast<CustomListSettingItemCell*>(strip->cellForItem(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->contentAlpha(), 0.5);
    EXPECT_EQ(other->contentBorderWidth(), 0);
    EXPECT_EQ(other->contentBackground().alpha(), 0);
    EXPECT_EQ(other->label->font(), *dinAlternateBoldFont18());
    EXPECT_EQ(cell->label->geometry(), QRect(0, 0, 100, 50)) << "the label fills the content view";
}

TEST_F(Rows, AStoredPositionOutsideTheValuesIsLoggedAndSelectsNothingButTheRowWorks)
{
    // The row has four values, so valid positions run from 0 to 3. The two cases lie on either
    // side of that range, and each pass builds a new item and window.
    for (const auto& [stored, warning] :
         std::vector<std::pair<Value, std::string>>{{Value(std::int64_t(5)), "Warning: Invalid saved index: 5. Total items: 4"},
                                                     {Value(std::int64_t(-1)), "Warning: Invalid saved index: -1. Total items: 4"}}) {
        store("key_screenSize", stored);
        const auto item = SettingItem::make<Setting_screenRatio>();
        RowWindow shown(*item);
        ASSERT_TRUE(shown.show());
        kt::LogCapture log;
        // Long enough for the row's delayed steps, which the strip test finds done after 0.41 s.
        kt::advance(0.5);
        EXPECT_TRUE(log.contains(warning));
        EXPECT_TRUE(highlighted(*item).empty());
        // Recording starts once the row has settled, so the tap must account for the one write. It
        // also shows that a bad stored position is replaced by the next choice.
        kt::RecordedWrites writes;
        kt::click(&shown.window, cellPoint(*item, shown.window, 0));
        EXPECT_EQ(writes(), Calls{"key_screenSize 0"});
    }
    // Text reads as the first value.
    store("key_screenSize", Value(std::string("abc")));
    const auto item = SettingItem::make<Setting_screenRatio>();
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    kt::advance(0.5);
    EXPECT_EQ(highlighted(*item), std::vector<QString>{"3:4"});
}

TEST_F(Rows, ASwipeStoresNothingAndATapStoresCentresAndHighlightsOnlyTheTappedValue)
{
    store("key_screenSize", Value(std::int64_t(0)));
    const auto item = SettingItem::make<Setting_screenRatio>();
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    kt::advance(0.5);
    PagerView* strip = item->pagerView;

    kt::LogCapture log;
    kt::RecordedWrites writes;
    const QPoint from = cellPoint(*item, shown.window, 0);
    kt::press(&shown.window, from);
    // Eight moves of 15 make 120, which is one item of 100 plus the spacing of 20, so the drag
    // carries the strip by exactly one position.
    for (int i = 1; i <= 8; ++i) {
        kt::advance(0.05);
        kt::moveTo(&shown.window, from - QPoint(15 * i, 0));
    }
    kt::advance(0.3); // held still: let go without speed
    kt::release(&shown.window, from - QPoint(120, 0));
    // Gives the strip time to come to rest, and would let a delayed write show up before the check
    // that nothing was stored.
    kt::advance(1);
    EXPECT_EQ(strip->currentIndex(), 1) << "moved to 16:9";
    EXPECT_TRUE(writes().empty()) << "stored nothing";
    EXPECT_TRUE(log.contains("pagerViewWillEndDragging :: 1"));
    EXPECT_FALSE(log.contains("didSelectItem"));
    EXPECT_FALSE(log.contains("handleCellSelection"));

    // Moves the strip away without animation, so the value tapped next is not the one in the
    // middle and has to be brought there.
    strip->scrollToItem(3, false);
    // Clears the lines left by the swipe, so those checked below come from the tap.
    log.clear();
    kt::click(&shown.window, cellPoint(*item, shown.window, 1));
    EXPECT_EQ(writes(), Calls{"key_screenSize 1"});
    // Checked before time moves on: the write and the highlight happen with the tap itself, while
    // the centring needs the advance that follows.
    EXPECT_EQ(highlighted(*item), std::vector<QString>{"16:9"});
    kt::advance(1);
    EXPECT_EQ(strip->currentIndex(), 1) << "centred";
    for (const char* line : {"didSelectItem :: 1", "handleCellSelection : 1", "pagerViewDidEndScrollAnimation :: 1"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(Rows, WithItsItemGoneATapStoresNothingButStillHighlights)
{
    store("key_screenSize", Value(std::int64_t(0)));
    auto item = SettingItem::make<Setting_screenRatio>();
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    kt::advance(0.5);
    // The strip belongs to the row's window, not to the item. The guarded pointer turns null if
    // the strip is deleted, so the check after the reset would catch a strip that went with its
    // item.
    QPointer<PagerView> strip = item->pagerView;
    // Worked out while the item still exists, because cellPoint reaches the strip through it.
    const QPoint at = cellPoint(*item, shown.window, 1);
    item.reset();
    ASSERT_TRUE(strip);
    kt::RecordedWrites writes;
    kt::click(&shown.window, at);
    EXPECT_TRUE(writes().empty());
    auto* cell = qobject_cast<CustomListSettingItemCell*>(strip->cellForItem(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isSelected());
}

// The item stays alive throughout, so it is the missing row alone that must stop the waiting
// steps. The first block frees the row between its two steps, the second before either has run.
TEST_F(Rows, ARowFreedWhileItsStepsWaitLeavesThemUndone)
{
    const auto item = SettingItem::make<Setting_screenRatio>();
    {
        RowWindow shown(*item);
        kt::advance(0.1); // the selection waits
    }
    // Capturing starts after the first row is gone, so the lines it wrote while alive do not
    // count.
    kt::LogCapture log;
    kt::advance(1);
    EXPECT_FALSE(log.contains("셀이 숨어 있는 경우"));
    {
        RowWindow shown(*item);
    }
    kt::advance(1);
    EXPECT_FALSE(log.contains("updateSelectedCellBasedOnSetting"));
}

TEST_F(Rows, PhotoFormatStoresTheTappedModeAndLogsIt)
{
    store("key_option_outputMode", Value(std::int64_t(1)));
    // Starts before the item is made, because one of the expected lines is written during its
    // creation.
    kt::LogCapture log;
    const auto item = SettingItem::make<Setting_outputMode>();
    RowWindow shown(*item);
    ASSERT_TRUE(shown.show());
    kt::advance(0.5);
    kt::RecordedWrites writes;
    kt::click(&shown.window, cellPoint(*item, shown.window, 2));
    EXPECT_TRUE(log.contains("Setting_outputMode changeAction self.getSetting() : 2"));
    // The writes are compared after a further second, so a second, delayed write of the same value
    // would be noticed.
    kt::advance(1);
    EXPECT_EQ(writes(), Calls{"key_option_outputMode 2"});
    for (const char* line : {"Setting_outputMode init", "Setting_outputMode getSettingView"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(Rows, TheSwitchesReadOnlyAWholeOne)
{
    struct Case {
        std::optional<Value> stored;
        bool on;
    };
    // The integer 1 and the double 1.0 both read as on. A stored true does not, unlike in the
    // on/off rows, and neither does 2 or an absent key.
    for (const Case& c : {Case{Value(std::int64_t(1)), true}, Case{Value(1.0), true}, Case{Value(std::int64_t(0)), false},
                          Case{Value(std::int64_t(2)), false}, Case{std::nullopt, false}, Case{Value(true), false}}) {
        store("key_selfieFlip", c.stored);
        store("key_longPressVideo", c.stored);
        EXPECT_EQ(Setting_selfieFlip::isOn(), c.on);
        EXPECT_EQ(Setting_longPressVideo::isOn(), c.on);
    }
}

// These rows store a strength rather than a position, so showing one means finding the level
// closest to the stored number, and a tap turns the position back into that level's strength.
TEST_F(Rows, EffectLevelsShowTheNearestLevelAndWriteItsStrength)
{
    struct Case {
        std::function<std::shared_ptr<ListSettingItem>()> make;
        const char* key;
        std::optional<Value> stored;
        QString shown;
        int tap;         // the value tapped, beside the one shown
        double strength; // what the tap writes
    };
    // For bloom, Low is 0.15 and Medium 0.3: a stored 0.16 is 0.01 from Low and 0.14 from Medium,
    // so it shows Low. The 3 for beauty lies above the scale and shows High. Unreadable text for
    // grain shows Medium.
    const Case cases[] = {
        {[] { return SettingItem::make<Setting_Grain>(); }, "key_filmgrain", Value(0.4), "Medium", 3, 0.7},
        {[] { return SettingItem::make<Setting_Grain>(); }, "key_filmgrain", Value(std::string("x")), "Medium", 1, 0.2},
        {[] { return SettingItem::make<Setting_Bloom>(); }, "key_bloomEffect", Value(0.16), "Low", 2, 0.3},
        {[] { return SettingItem::make<Setting_Beauty>(); }, "key_selfieBeauty", Value(std::int64_t(3)), "High", 2, 0.3},
        {[] { return SettingItem::make<Setting_Beauty>(); }, "key_selfieBeauty", Value(0.0), "OFF", 1, 0.15},
        {[] { return SettingItem::make<Setting_Bloom>(); }, "key_bloomEffect", Value(0.3), "Medium", 1, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.shown.toStdString());
        store(c.key, c.stored);
        const auto item = c.make();
        EXPECT_EQ(item->values(), (std::vector<QString>{"OFF", "Low", "Medium", "High"}));
        RowWindow shown(*item);
        ASSERT_TRUE(shown.show());
        kt::advance(0.5);
        EXPECT_EQ(highlighted(*item), std::vector<QString>{c.shown});
        // The tapped value is a neighbour of the one in the middle, so its cell is within the
        // strip and can be hit.
        kt::click(&shown.window, cellPoint(*item, shown.window, c.tap));
        EXPECT_EQ(UserDefaults::standard().object(c.key), Value(c.strength)) << "the level's strength, as a double";
        EXPECT_EQ(highlighted(*item), std::vector<QString>{item->values()[std::size_t(c.tap)]});
    }
}
