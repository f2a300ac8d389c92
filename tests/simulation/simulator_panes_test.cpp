// The camera simulator's panes: the before/after previewer, the lens tab and the print tab.

#include "simulator_test_support.h"

#include "gpu/ImageView.h"
#include "simulation/simulator/LensSelector.h"
#include "simulation/simulator/PrintSimulatorView.h"
#include "simulation/simulator/RealtimeLensPreViewer.h"
#include "ui/controls/IntensityControl.h"
#include "ui/theme/KiploTheme.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiplo {
namespace {

using testing::LogCapture;
using testing::photo;

// Drives the previewer, the lens tab and the print tab against a camera simulator model and checks
// what they show, store and render. Previewer, Lenses and Prints each pair a fixture with one
// pane, declared after the fixture because the pane is built from its models. Renders are counted
// by a line in the log, and a LogCapture is started after the set-up so that earlier renders don't
// count. Renders that the previewer asks for go through the main queue, which a test must run
// before it counts them.
size_t count(const LogCapture& log, const std::string& line)
{
    const auto lines = log.lines();
    return size_t(std::count(lines.begin(), lines.end(), line));
}

// Logged at the start of applyCurrentEffect, even when there is no photo, so it counts calls and
// not finished pictures. The text must match the model's line exactly.
const std::string kRenderLine = "cs applyCurrentEffect ------------";

struct Previewer {
    testing::SimulatorFixture f;
    gpu::ImageView* view = new gpu::ImageView;
    Binding<bool> before = Binding<bool>::state(false);
    // Members are built in the order they are declared, so the fixture, the view and the binding
    // have to stand above the pane that takes them.
    RealtimeLensPreViewer pane{*f.model, view, before};

    // The taps below rely on this size: x = 302 lies outside a width of 300.
    Previewer() { pane.resize(300, 200); }
    // Identity tells which image is up even where the photo and its render look the same, as with
    // no effect chosen.
    const void* shown() const { return view->image().identity(); }
    // Needs a photo in the model, as processed() needs a render: the optional is dereferenced
    // unchecked.
    const void* original() const { return f.model->originalRenderImage.value()->identity(); }
    const void* processed() const { return f.model->processedRenderImage.value()->identity(); }
};

TEST(RealtimeLensPreViewer, TwoTapsReturnToTheRenderAndTheBadgeShowsOnlyBetween)
{
    Previewer p;
    p.f.model->setOriginalImage(photo(Qt::blue), true);
    p.pane.show();
    EXPECT_EQ(p.shown(), p.processed());
    EXPECT_FALSE(p.pane.badgeVisible());

    QTest::mouseClick(&p.pane, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_TRUE(p.before.get());
    EXPECT_EQ(p.shown(), p.original());
    EXPECT_TRUE(p.pane.badgeVisible());

    p.pane.compareButton()->click();
    EXPECT_FALSE(p.before.get());
    EXPECT_EQ(p.shown(), p.processed());
    EXPECT_FALSE(p.pane.badgeVisible());

    // A press that moves 10 points or lifts outside the preview is no tap.
    QTest::mousePress(&p.pane, Qt::LeftButton, {}, QPoint(150, 60));
    QTest::mouseMove(&p.pane, QPoint(160, 60));
    QTest::mouseRelease(&p.pane, Qt::LeftButton, {}, QPoint(160, 60));
    // Moves 7 points, which would still be a tap; it is the release beyond the right edge that
    // rules it out.
    QTest::mousePress(&p.pane, Qt::LeftButton, {}, QPoint(295, 60));
    QTest::mouseRelease(&p.pane, Qt::LeftButton, {}, QPoint(302, 60));
    EXPECT_FALSE(p.before.get());
    QTest::mousePress(&p.pane, Qt::LeftButton, {}, QPoint(150, 60));
    // 8 across and 3 down make about 8.5 points, under the limit of 10.
    QTest::mouseMove(&p.pane, QPoint(158, 63));
    QTest::mouseRelease(&p.pane, Qt::LeftButton, {}, QPoint(158, 63));
    EXPECT_TRUE(p.before.get()) << "a shorter slip is still a tap";
}

TEST(RealtimeLensPreViewer, WithoutARenderShowsThePhotoAndAsksForOneRender)
{
    Previewer p;
    p.f.model->setOriginalImage(photo(Qt::blue), false);
    LogCapture log;
    p.pane.show();
    EXPECT_EQ(p.shown(), p.original());
    EXPECT_EQ(count(log, kRenderLine), 0u); // asked through the main queue
    testing::runMainQueue();
    EXPECT_EQ(count(log, kRenderLine), 1u);
    // The photo was just a stand-by: once the render arrives, the pane switches to it by itself,
    // as the binding is not on "before".
    EXPECT_EQ(p.shown(), p.processed());
}

TEST(RealtimeLensPreViewer, WithoutAPhotoLeavesTheViewAndAsksForNothing)
{
    Previewer p;
    LogCapture log;
    p.pane.show();
    testing::runMainQueue();
    EXPECT_TRUE(p.view->image().isEmpty());
    // With no photo the pane must not even call applyCurrentEffect, since the call alone would log
    // the line.
    EXPECT_EQ(count(log, kRenderLine), 0u);
}

TEST(RealtimeLensPreViewer, EveryAppearanceStartsOnTheRender)
{
    Previewer p;
    p.f.model->setOriginalImage(photo(Qt::blue), true);
    p.pane.show();
    p.pane.toggleBeforeImage();
    // Hidden while the photo is up: the next show has to reset the binding, or the pane would come
    // back on the unprocessed picture.
    p.pane.hide();
    p.pane.show();
    EXPECT_FALSE(p.before.get());
    EXPECT_EQ(p.shown(), p.processed());
    // A new render while the photo is held before is not shown over it until the binding flips.
    p.pane.toggleBeforeImage();
    p.f.model->applyCurrentEffect();
    EXPECT_EQ(p.shown(), p.original());
}

struct Lenses {
    testing::SimulatorFixture f{false};
    LensSelector selector{*f.model, f.lens};
};

TEST(LensSelector, SelectingALensMovesTheRulerToItsStoredIntensity)
{
    struct Case {
        const char* what;
        std::optional<double> stored;
        int step;
    };
    // The step is the intensity times 20: 0.35 gives 7. With nothing stored 0.5 is used, hence 10,
    // and a stored 0 must not be taken for nothing stored.
    const Case cases[] = {{"absent", std::nullopt, 10}, {"0.35", 0.35, 7}, {"stored 0", 0.0, 0}, {"1", 1.0, 20}};
    int lens = 1;
    for (const Case& c : cases) {
        Lenses l;
        // The four cases use lenses 2 to 5, so a value stored by one case can't reach the next.
        ++lens;
        if (c.stored)
            LensSimulatorModel::intensitySetting(lens).set(*c.stored);
        l.selector.selectEffect(lens);
        EXPECT_EQ(l.selector.selectedIndex.value(), lens) << c.what;
        EXPECT_EQ(l.f.lens.effectIndex.value(), lens) << c.what;
        EXPECT_EQ(l.selector.selectedIntensityIndex.value(), c.step) << c.what;
    }
}

TEST(LensSelector, TheSelectedCellAgainChangesNothing)
{
    Lenses l;
    l.selector.selectEffect(4);
    // Step 3 serves as a mark: choosing the same lens again must leave it alone, and the empty log
    // shows that nothing was rendered either.
    l.selector.selectedIntensityIndex = 3;
    LogCapture log;
    l.selector.selectEffect(4);
    EXPECT_EQ(l.selector.selectedIntensityIndex.value(), 3);
    EXPECT_TRUE(log.lines().empty());
}

TEST(LensSelector, TheRulerSetsTheIntensityAndRendersAndIsInertOnNone)
{
    Lenses l;
    l.f.model->setOriginalImage(photo(Qt::gray), false);
    EXPECT_FALSE(l.selector.rulerEnabled());
    // Two widgets are involved because a Qt widget holds one graphics effect at a time: the parent
    // carries the opacity and the ruler the blur.
    const auto* faint = qobject_cast<QGraphicsOpacityEffect*>(l.selector.ruler()->parentWidget()->graphicsEffect());
    const auto* blur = qobject_cast<QGraphicsBlurEffect*>(l.selector.ruler()->graphicsEffect());
    ASSERT_TRUE(faint && blur);
    EXPECT_DOUBLE_EQ(faint->opacity(), 0.2);
    EXPECT_DOUBLE_EQ(blur->blurRadius(), 4);
    l.selector.selectEffect(4);
    EXPECT_TRUE(l.selector.rulerEnabled());
    // Qt deletes an effect when it is taken off its widget, so `blur` must not be read from here
    // on.
    EXPECT_EQ(l.selector.ruler()->graphicsEffect(), nullptr);

    LogCapture log;
    l.selector.applyIntensity(0.35);
    EXPECT_FLOAT_EQ(l.f.lens.intensity.value(), 0.35f);
    EXPECT_EQ(count(log, kRenderLine), 1u);
    EXPECT_FLOAT_EQ(float(LensSimulatorModel::intensitySetting(4).value()), 0.35f);
    // NaN falls back to 0.5, the same intensity as for a lens with nothing stored.
    l.selector.applyIntensity(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FLOAT_EQ(l.f.lens.intensity.value(), 0.5f);

    // Through the ruler itself: step 0 stores 0, and choosing the lens again finds step 0.
    l.selector.ruler()->handleValueChanged(0);
    EXPECT_FLOAT_EQ(float(LensSimulatorModel::intensitySetting(4).value()), 0.0f);
    // A detour over lens 0 is needed, since choosing the selected lens again is ignored and would
    // not reload the stored value.
    l.selector.selectEffect(0);
    EXPECT_FALSE(l.selector.rulerEnabled());
    l.selector.selectEffect(4);
    EXPECT_EQ(l.selector.selectedIntensityIndex.value(), 0);
}

TEST(LensSelector, ShowingTheTabTakesTheStoredLensAndStep)
{
    Lenses l;
    l.f.lens.effectIndex = 6;
    // Set before the tab is shown, because showing is what reads it: 0.8 × 20 gives step 16.
    LensSimulatorModel::intensitySetting(6).set(0.8);
    LogCapture log;
    l.selector.show();
    EXPECT_EQ(l.selector.selectedIndex.value(), 6);
    EXPECT_EQ(l.selector.selectedIntensityIndex.value(), 16);
    EXPECT_TRUE(log.contains("__selectedIntensityIndex : 16"));
    EXPECT_EQ(l.selector.list()->count(), 11);
}

TEST(LensSelector, AStepIsTheIntensityTimesTwentyCutInSinglePrecision)
{
    // 0.35f lies just under 0.35. In float the product rounds to 7, while in double it would stay
    // at 6.9999999 and be cut to 6.
    EXPECT_EQ(LensSelector::intensityStep(0.35f), 7);
    EXPECT_EQ(LensSelector::intensityStep(0.05f), 1);
    // 19.98 is cut to 19, not rounded up to 20.
    EXPECT_EQ(LensSelector::intensityStep(0.999f), 19);
    // Hand-edited settings: beyond the ruler ends on its last or first step.
    EXPECT_EQ(LensSelector::intensityStep(std::numeric_limits<float>::infinity()), 20);
    // The limits have to be applied before the conversion to int, which is undefined in C++ for a
    // value this large.
    EXPECT_EQ(LensSelector::intensityStep(1e30f), 20);
    EXPECT_EQ(LensSelector::intensityStep(-5.0f), 0);
    // NaN needs a case of its own, as its comparisons with the limits are false. Here it ends on
    // step 0, unlike in applyIntensity.
    EXPECT_EQ(LensSelector::intensityStep(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(LensEffectCell, ASelectedCellIsRedOpaqueAndScaledAndOthersAreFaintOnTheBackground)
{
    // A 100 × 45 cell drawn in the middle of a 120 × 65 transparent picture.
    const auto draw = [](bool selected) {
        QImage image(120, 65, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The cell's index is 2 and the function tells the current selection, so returning 2 makes
        // the cell the selected one.
        LensEffectCell cell{"Cross", 2, [selected] { return selected ? 2 : 0; }, {}, 45};
        cell.paint(p, QRectF(10, 10, 100, 45));
        return image;
    };
    const QImage selected = draw(true), plain = draw(false);
    EXPECT_EQ(selected.pixelColor(20, 14), KiploUITheme::red());
    const QColor faint = plain.pixelColor(20, 14);
    // Drawn on a transparent picture, the cell's opacity stays readable as alpha, 178.5 of 255,
    // and the colour comes back undimmed.
    EXPECT_NEAR(faint.alpha(), 0.7 * 255, 1);
    EXPECT_NEAR(faint.red(), KiploUITheme::background().red(), 1);
    EXPECT_NEAR(faint.blue(), KiploUITheme::background().blue(), 1);
    // Scaled 1.05 about the centre: 2.5 points more on each side.
    EXPECT_EQ(selected.pixelColor(8, 32).alpha(), 255);
    EXPECT_EQ(plain.pixelColor(8, 32).alpha(), 0);
    // The scaled cell is 105 wide and starts at 10 − 2.5 = 7.5: column 8 is covered and column 6
    // is not. Column 7 is half covered and left out.
    EXPECT_EQ(selected.pixelColor(6, 32).alpha(), 0);
}

struct Prints {
    testing::SimulatorFixture f;
    PrintSimulatorView view{*f.model, f.print};
};

TEST(PrintSimulatorView, ATapChoosesThePrintRendersAndStoresIt)
{
    Prints p;
    p.f.model->setOriginalImage(photo(Qt::gray, 200, 150), false);
    EXPECT_EQ(p.view.list()->count(), 20);
    LogCapture log;
    // One call must update the model, remember the effect, render once and store the index.
    p.view.selectEffect(7);
    EXPECT_EQ(p.f.print.selectedEffectIndex.value(), 7);
    ASSERT_TRUE(p.view.selectedEffect);
    EXPECT_EQ(p.view.selectedEffect->name(), p.f.print.allEffects()[7]->name());
    EXPECT_EQ(count(log, kRenderLine), 1u);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(PrintSimulatorModel::selectedEffectKey), 7);

    p.view.selectEffect(0); // "None" is chosen, rendered and stored as any other
    EXPECT_EQ(count(log, kRenderLine), 2u);
    EXPECT_EQ(UserDefaults::standard().optionalInteger(PrintSimulatorModel::selectedEffectKey), 0);
}

TEST(PrintSimulatorView, TheSelectedCellAgainNeitherRendersNorStores)
{
    Prints p;
    p.f.model->setOriginalImage(photo(Qt::gray), false);
    p.view.selectEffect(3);
    // The 9 is a mark: if the second tap stored its choice, 3 would be back in the settings.
    UserDefaults::standard().set(PrintSimulatorModel::selectedEffectKey, Value(9)); // changed elsewhere
    LogCapture log;
    p.view.selectEffect(3);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(UserDefaults::standard().optionalInteger(PrintSimulatorModel::selectedEffectKey), 9);
}

TEST(PrintSimulatorView, ShowingTheTabTakesTheCurrentChoice)
{
    Prints p;
    // Set in the model behind the view's back; the view keeps an index of its own and has to catch
    // up when shown.
    p.f.print.selectedEffectIndex = 12;
    p.view.show();
    EXPECT_EQ(p.view.selectedIndex.value(), 12);
}

} // namespace
} // namespace kiplo
