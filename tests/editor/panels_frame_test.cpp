// The frame panel: its cells' geometry, and the four rules that keep it and the processor in
// step (index writes only on a difference, colours as chosen, the reset).

#include "editor/panels/KiploFrameSettingView.h"
#include "editor_test_support.h"
#include "engine/VRXEffectManager.h"
#include "ui/controls/ColorWell.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

using Photo = ManagerFixture<VRXEffectManager_Photo>;

// Drives the frame panel over a photo effect manager and checks what gets stored and how many
// renders are asked for. A test that needs stored values seeds them first, then builds this
// fixture, which makes the manager, subscribes to the background colour, shows the panel, lets
// pending events run and only then zeroes both counters. What is counted afterwards therefore
// belongs to the test's own actions. Tests act through the panel's selections, its colour dialog
// or its reset, and pump events before they read the counts.
struct Frame {
    Photo f;
    // Member order matters: the manager is made before the panel and the subscription that use it,
    // and they are destroyed before f.
    VRXEffectManager& m = f.make();
    std::unique_ptr<KiploFrameSettingView> panel;
    int colourWrites = 0;
    // This counts assignments, not differences: a reset that writes white over white still counts
    // one. The callback holds this, so a Frame must stay where it was built.
    Cancellable colours = m.frameProcessor.currentBackgroundColor.subscribeDropFirst([this](const QColor&) {
        ++colourWrites;
    });

    Frame()
    {
        panel = std::make_unique<KiploFrameSettingView>(m.frameProcessor);
        EXPECT_TRUE(showWindow(panel.get(), QSize(240, 420)));
        // Draining comes before the zeroing below; a mark still queued from opening the panel
        // would otherwise land in the test's count.
        pumpEvents();
        f.reprocessMarks = 0;
        colourWrites = 0;
    }
};

} // namespace

TEST(FramePanel, CellsDrawTheRatioPaddingAndCornerTheyStandFor)
{
    struct RatioCase {
        int index;
        QSizeF outline;
        const char* label;
    };
    // The longer side is always 64 and the other follows the ratio: 4:3 gives 64 × 3 / 4 = 48.
    // "Original" has no ratio of its own to draw and appears as a square. index is the position in
    // VRXFrameProcessor::ratios(), not the row here.
    const RatioCase ratios[] = {{0, {64, 64}, "Original"}, {1, {64, 64}, "1:1"},       {2, {64, 48}, "4:3"},
                                {4, {64, 36}, "16:9"},     {5, {36, 64}, "9:16"},      {8, {64 * 2 / 3.0, 64}, "2:3"},
                                {7, {51.2, 64}, "4:5"}};
    const auto& options = VRXFrameProcessor::ratios();
    for (const RatioCase& c : ratios) {
        SCOPED_TRACE(c.label);
        const QSizeF outline = FrameSettingCell::outlineSize(options[size_t(c.index)]);
        EXPECT_NEAR(outline.width(), c.outline.width(), 1e-9);
        EXPECT_NEAR(outline.height(), c.outline.height(), 1e-9);
        EXPECT_EQ(FrameSettingCell::ratioLabel(options[size_t(c.index)]), c.label);
    }
    // Each level takes 5 off the side: level 3 gives 50 - 15 = 35.
    const double sides[] = {50, 45, 40, 35, 30, 25};
    for (int level = 0; level <= 5; ++level)
        EXPECT_NEAR(PaddingSettingPanelView::innerSide(level), sides[level], 1e-9) << level;
}

TEST(FramePanel, AnIndexReachesTheProcessorOnlyWhenItDiffers)
{
    Frame t;
    t.panel->selectedRatioIndex = 4;
    t.panel->selectedPaddingLevel = 2;
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_frame.ratio"), Value(4));
    EXPECT_EQ(Photo::stored("vrx_frame.padding"), Value(2));
    // One mark for each index that changed.
    EXPECT_EQ(t.f.reprocessMarks, 2);
    // The selected value again, or the processor's own value: nothing.
    t.panel->selectedRatioIndex = 4;
    // The processor takes 3 first and the mark from that is cleared. Asking for 3 through the
    // panel must then add none, because the comparison is with the processor's current value.
    t.m.frameProcessor.currentCorner = 3;
    pumpEvents();
    t.f.reprocessMarks = 0;
    t.panel->selectedCornerIndex = 3;
    pumpEvents();
    EXPECT_EQ(t.f.reprocessMarks, 0);
}

TEST(FramePanel, ColoursAreWrittenAsChosenWithTheirOpacity)
{
    Frame t;
    QColorDialog* dialog = t.panel->colorWell()->dialog();
    dialog->setCurrentColor(QColor::fromRgbF(1, 0, 0, 0.5f));
    pumpEvents();
    // The tolerance leaves room for 8-bit rounding, where 0.5 becomes 128 / 255 = 0.502.
    EXPECT_NEAR(t.panel->selectedBackgroundColor.value().alphaF(), 0.5, 0.005);
    EXPECT_NEAR(Photo::stored("vrx_frame.backgroundColor.alpha")->coerceDouble(), 0.5, 0.005);
    EXPECT_NEAR(Photo::stored("vrx_frame.backgroundColor.red")->coerceDouble(), 1, 1e-6);
    EXPECT_NEAR(Photo::stored("vrx_frame.backgroundColor.green")->coerceDouble(), 0, 1e-6);
    EXPECT_EQ(t.f.reprocessMarks, 1); // four components, one render
    dialog->setCurrentColor(QColor(0, 0, 255));
    pumpEvents();
    // One announcement for each chosen colour, although each is stored as four components.
    EXPECT_EQ(t.colourWrites, 2);
}

TEST(FramePanel, AStoredColourIsShownAndWrittenBackOnce)
{
    // Alpha is left unstored. QColor equality includes alpha, so the checks below also show that a
    // missing alpha reads as opaque.
    Photo::store("vrx_frame.backgroundColor.red", 0.0);
    Photo::store("vrx_frame.backgroundColor.green", 0.0);
    Photo::store("vrx_frame.backgroundColor.blue", 0.0);
    Frame t;
    EXPECT_EQ(t.panel->colorWell()->color(), QColor(Qt::black));
    EXPECT_EQ(t.panel->selectedBackgroundColor.value(), QColor(Qt::black));
    // A panel built again over the same colour writes nothing (the well held white).
    auto again = std::make_unique<KiploFrameSettingView>(t.m.frameProcessor);
    again->show();
    pumpEvents();
    EXPECT_EQ(t.colourWrites, 1);
    EXPECT_EQ(t.m.frameProcessor.currentBackgroundColor.value(), QColor(Qt::black));
}

TEST(FramePanel, ResetWritesWhiteOnceAndZerosWhereTheyDiffer)
{
    {
        Frame t; // everything at 0 already: only the colour, one render
        t.panel->resetFrame();
        pumpEvents();
        EXPECT_EQ(t.colourWrites, 1);
        EXPECT_EQ(t.f.reprocessMarks, 1);
        // The key stays absent: a zero equal to the current index is not written at all.
        EXPECT_FALSE(Photo::stored("vrx_frame.ratio"));
    }
    // Padding keeps its default, so the reset has one index to skip and ends at three marks, not
    // four.
    Photo::store("vrx_frame.ratio", 6);
    Photo::store("vrx_frame.corner", 2);
    Photo::store("vrx_frame.backgroundColor.blue", 0.0);
    Frame t;
    t.panel->selectedSetting = KiploFrameSettingType::corner;
    // Only blue was stored, as 0; the missing red and green count as full, which makes yellow.
    EXPECT_EQ(t.panel->colorWell()->color(), QColor(255, 255, 0));
    t.panel->resetFrame();
    pumpEvents();
    EXPECT_EQ(Photo::stored("vrx_frame.ratio"), Value(0));
    EXPECT_EQ(Photo::stored("vrx_frame.corner"), Value(0));
    EXPECT_EQ(Photo::stored("vrx_frame.backgroundColor.blue"), Value(1.0));
    EXPECT_EQ(t.colourWrites, 1);
    // The well shows the canvas's white; the sub-panel stays where it was.
    EXPECT_EQ(t.panel->colorWell()->color(), QColor(Qt::white));
    EXPECT_EQ(t.panel->selectedSetting.value(), KiploFrameSettingType::corner);
    EXPECT_EQ(t.f.reprocessMarks, 3); // colour, ratio, corner
}

// Values typed into the colour dialog's fields, digit by digit, as a person types them.
TEST(FramePanel, AValueTypedIntoTheDialogIsStoredWhole)
{
    Frame t;
    ColorWell* well = t.panel->colorWell();
    click(t.panel.get(), well->mapTo(t.panel.get(), well->rect().center()));
    QColorDialog* dialog = well->dialog();
    ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible() && QTest::qWaitForWindowExposed(dialog, 100); }));
    // The spin boxes are reached through the labels they are buddies of, with the & of the
    // keyboard shortcut removed. The match is on the English label text; without a match the
    // result is null, which the loop below asserts against.
    const auto field = [&](const QString& label) -> QSpinBox* {
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().remove('&').startsWith(label))
                return qobject_cast<QSpinBox*>(l->buddy());
        return nullptr;
    };
    // The rows share one dialog, so the second Alpha row also shows a short value replacing a
    // longer one.
    const struct {
        const char* label;
        const char* typed;
        const char* stored;
        double value;
    } cases[] = {{"Alpha", "128", "alpha", 128 / 255.0}, {"Red", "200", "red", 200 / 255.0}, {"Alpha", "7", "alpha", 7 / 255.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QSpinBox* box = field(c.label);
        ASSERT_TRUE(box);
        // A third of the way in, the click lands on the digits, clear of the step arrows usually
        // drawn at the right.
        click(dialog, box->mapTo(dialog, QPoint(box->width() / 3, box->height() / 2)));
        ASSERT_TRUE(box->hasFocus());
        // Everything is selected first so that the digits replace the old number.
        key(dialog, Qt::Key_A, Qt::ControlModifier);
        for (const char* k = c.typed; *k; ++k) {
            key(dialog, Qt::Key(Qt::Key_0 + (*k - '0')));
            // Events run after each digit, so the colour stored for "1" and "12" has its chance to
            // come back and disturb the field; it must still read "128" at the end.
            pumpEvents();
        }
        EXPECT_EQ(box->text(), c.typed);
        EXPECT_NEAR(Photo::stored(std::string("vrx_frame.backgroundColor.") + c.stored)->coerceDouble(), c.value, 1e-3);
    }
    // Green and blue were never typed and keep the 255 of the default white.
    EXPECT_EQ(well->color(), QColor(200, 255, 255, 7)) << "the well shows what was typed";
    dialog->close();
}
