// The classic image editor: its layout, tabs, renders and gestures on the result picture.
#include "classic/imageedit/ImageEditViewController.h"

#include "classic/controls/ResultGestures.h"
#include "effectview/photo/Kiplo_Photo_EffectView.h"
#include "film/EditorFilmPanel.h"
#include "effects/FilmProcessing.h"
#include "film/FilmSeriesView.h"
#include "gpu/Context.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/util/ViewAlpha.h"

#include <QTransform>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "PaintedWindow.h"
#include "classic_test_support.h"

using namespace kiplo;
using kiplo::classic::testing::EditorTest;
using kiplo::classic::testing::runUntil;
using kiplo::testing::KernelCalls;

// Checks the editor by setting its public values or sending input to its result view, then reading
// geometry, transforms, pictures and render counters. Two kinds of waiting are used throughout:
// advance() moves the manual clock for placements, holds and spring-backs, and runUntil() runs the
// main queue until the worker's renders are shown. In this first test the editor is 788 wide: the
// column takes 728 to 788 and the panel area 444 to 724. The result view first reaches from 4 to
// 728, covering the panel area, and ends at 436 once a tab is open.
TEST_F(EditorTest, LaysOutTheColumnThePanelAreaAndTheResultBesideThem)
{
    EXPECT_EQ(editor->centerView->geometry(), QRect(444, 4, 280, 382));
    EXPECT_EQ(editor->rightMenuWrapper->geometry(), QRect(728, 4, 60, 382));
    ASSERT_NE(editor->resultImageView, nullptr);
    EXPECT_EQ(editor->resultImageView->geometry(), QRect(4, 4, 724, 374)) << "over the panel area at first";
    EXPECT_TRUE(editor->resultViewIsMax);
    for (QWidget* panel : {editor->filterView, editor->frameView, editor->effectView, editor->textureView, editor->editView})
        EXPECT_EQ(alpha(panel), 0.0);
    EXPECT_EQ(ImageEditViewController::instance(), editor.get());

    editor->frame_btn->click();
    EXPECT_EQ(alpha(editor->frameView), 1.0);
    EXPECT_EQ(editor->frame_btn->backgroundColor(), editor->frame_btn->selectedBgColor);
    EXPECT_EQ(editor->filter_btn->backgroundColor(), QColor(Qt::black));
    // The panel's alpha and the button colours change with the click, but the result view is
    // placed again only as the clock moves.
    kiplo::testing::advance(0.1);
    EXPECT_EQ(editor->resultImageView->geometry(), QRect(4, 4, 432, 374));
    EXPECT_FALSE(editor->resultViewIsMax);

    editor->edit_btn->click();
    EXPECT_EQ(alpha(editor->frameView), 0.0);
    EXPECT_EQ(alpha(editor->editView), 1.0) << "the edit tab shows its black panel";
    ASSERT_NE(editor->photoEffectView, nullptr);
    EXPECT_FALSE(editor->photoEffectView->isVisible()) << "made headless, shown nowhere";
    EXPECT_TRUE(editor->photoEffectView->uiViewMode);
    EXPECT_FALSE(editor->photoEffectView->usePreView);
    EXPECT_EQ(editor->photoEffectView->delegate, nullptr);
    // Kept so that the second click can be shown to reuse the same view instead of making another.
    Kiplo_Photo_EffectView* made = editor->photoEffectView;
    editor->edit_btn->click();
    EXPECT_EQ(editor->photoEffectView, made) << "made once";
    kiplo::testing::advance(0.1);
    EXPECT_EQ(editor->resultImageView->geometry(), QRect(4, 4, 432, 374)) << "no tab widens it again";
}

TEST_F(EditorTest, RendersTheNewestChangeAndDropsRunsForAnEarlierPhoto)
{
    editor->applyEffectChange();
    EXPECT_EQ(editor->rendersStarted(), 0) << "no photo: nothing renders";

    // 1920 / 3000 is 0.64, so the 2000 side becomes 1280.
    load(kiplo::classic::testing::photo(3000, 2000));
    ASSERT_TRUE(editor->renderImage);
    EXPECT_EQ(editor->resizedImage->width(), 1920.0) << "the preview renders at 1920 on the long side";
    EXPECT_EQ(editor->resultImageView->picture().size(), QSize(1920, 1280));

    // A burst while one run is in flight: one more run, with the last values.
    const int started = editor->rendersStarted();
    // The first pass starts a run and the other nine fall while it is in flight, so they fold into
    // one follow-up run: two in all. That last run sees grainValue at 0.5.
    for (int i = 1; i <= 10; ++i) {
        editor->grainValue = 0.05f * float(i);
        editor->applyEffectChange();
    }
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    EXPECT_EQ(editor->rendersStarted() - started, 2);

    // A new photo while a run for the old one is in flight: the old result is not shown.
    editor->bloomValue = 0.4f;
    editor->applyEffectChange();
    // Read while the old photo's run is still unshown, since the main queue has not run since it
    // started. Only the new photo's preview may then add to the count.
    const int shown = editor->previewsShown();
    editor->changeImage(kiplo::classic::testing::photo(200, 300));
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    EXPECT_EQ(editor->previewsShown(), shown + 1);
    // Small photos are scaled up as well: 1920 / 300 is 6.4, which takes 200 x 300 to 1280 x 1920.
    EXPECT_EQ(editor->resultImageView->picture().size(), QSize(1280, 1920));
}

// Renders the preview's own input a second time through renderEffects() and compares the pixels,
// so a difference between the direct call and the worker's path would show.
TEST_F(EditorTest, TheChainAskedDirectlyIsTheOneThePreviewShows)
{
    load(kiplo::classic::testing::photo(600, 400));
    editor->bloomValue = 0.4f;
    editor->brightValue = 0.3f;
    editor->applyEffectChange();
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    ASSERT_TRUE(editor->resizedImage && editor->renderImage);

    const auto context = gpu::Context::create();
    const QImage shown = context->renderQImage(*editor->renderImage);
    const QImage again = context->renderQImage(editor->renderEffects(*editor->resizedImage));
    const QImage plain = context->renderQImage(*editor->resizedImage);
    // Both pictures must have the same size before their pixels can be compared over one
    // rectangle.
    ASSERT_EQ(again.size(), shown.size());
    // Up to one pixel in a hundred may differ; at 1920 x 1280 that is 24576 of 2457600.
    EXPECT_LE(kiplo::testing::differingPixels(again, shown, again.rect(), 2), again.width() * again.height() / 100)
        << "the same chain with the same values";
    ASSERT_EQ(plain.size(), again.size());
    // Guards against a match that means nothing: if neither render applied the effects, the check
    // above would pass as well. More than half of the pixels have to differ from the plain photo.
    EXPECT_GT(kiplo::testing::differingPixels(again, plain, again.rect(), 2), again.width() * again.height() / 2)
        << "and not the photo as it is";
}

TEST_F(EditorTest, PinchZoomsUntilItEndsAndSpringsBackASecondLater)
{
    load();
    QWidget* view = editor->resultImageView;
    const QPoint middle = view->rect().center();
    // A drag alone pans nothing.
    kiplo::testing::drag(view, middle, middle + QPoint(40, 10));
    EXPECT_TRUE(editor->resultImageView->transform().isIdentity());

    // Ctrl + wheel: two notches of one pinch, Ctrl held.
    kiplo::testing::wheel(view, middle, QPoint(0, 120), Qt::ControlModifier);
    kiplo::testing::wheel(view, middle, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_TRUE(editor->isPinching);
    // Each notch multiplies the scale by 1.1, and 1.1 x 1.1 is 1.21.
    EXPECT_NEAR(editor->resultImageView->transform().m11(), 1.21, 1e-9);
    // The panel area is hidden during the pinch and returns as soon as it ends, ahead of the
    // spring-back.
    EXPECT_EQ(alpha(editor->centerView), 0.0);
    // A drag during the pinch moves the picture.
    kiplo::testing::drag(view, middle, middle + QPoint(30, 0));
    EXPECT_NEAR(editor->resultImageView->transform().dx(), 30, 1);
    // Releasing Ctrl ends the pinch; the picture springs back 1.0 s later.
    kiplo::testing::key(view, Qt::Key_Control);
    EXPECT_FALSE(editor->isPinching);
    EXPECT_EQ(alpha(editor->centerView), 1.0);
    // 0.9 s falls before the one-second spring-back and the further 0.2 s passes it, so the
    // picture must still be zoomed at the first check and restored at the second.
    kiplo::testing::advance(0.9);
    EXPECT_FALSE(editor->resultImageView->transform().isIdentity());
    kiplo::testing::advance(0.2);
    EXPECT_TRUE(editor->resultImageView->transform().isIdentity());
}

TEST_F(EditorTest, RotationTurnsAboutThePointerFiveDegreesANotch)
{
    load();
    QWidget* view = editor->resultImageView;
    // Well away from the view's centre at about (362, 187), so a turn about the centre would move
    // this point and fail the check below.
    const QPoint at(100, 80);
    kiplo::testing::wheel(view, at, QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
    kiplo::testing::wheel(view, at, QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
    const QTransform t = editor->resultImageView->transform();
    // For a turn without shear, m11 and m12 hold the cosine and sine, so atan2 gives the angle:
    // two notches of five degrees make 10.
    EXPECT_NEAR(std::atan2(t.m12(), t.m11()) * 180 / M_PI, 10, 1e-6);
    // The point under the pointer stays where it was.
    const QPointF anchor(editor->resultImageView->anchorPoint().x() * view->width(),
                         editor->resultImageView->anchorPoint().y() * view->height());
    // The view's transform works about its anchor point, which is stored as a fraction of the
    // size. The mapping therefore moves the anchor to the origin, applies t and moves back; Qt
    // applies the product from left to right. It holds whether the editor moved the anchor or
    // added a translation to t.
    const QPointF mapped = (QTransform::fromTranslate(-anchor.x(), -anchor.y()) * t
                            * QTransform::fromTranslate(anchor.x(), anchor.y()))
                               .map(QPointF(at));
    EXPECT_NEAR(mapped.x(), at.x(), 1e-6);
    EXPECT_NEAR(mapped.y(), at.y(), 1e-6);
    kiplo::testing::key(view, Qt::Key_Control);
    kiplo::testing::advance(1.1);
    EXPECT_TRUE(editor->resultImageView->transform().isIdentity());
}

TEST_F(EditorTest, ANewPhotoWhileZoomedGetsAFreshView)
{
    load();
    // After the second load() this pointer is only compared, never followed, since the old view
    // may have been deleted.
    ResultImageView* old = editor->resultImageView;
    kiplo::testing::wheel(old, old->rect().center(), QPoint(0, 120), Qt::ControlModifier);
    ASSERT_FALSE(old->transform().isIdentity());
    load(kiplo::classic::testing::photo(300, 300));
    EXPECT_NE(editor->resultImageView, old);
    EXPECT_TRUE(editor->resultImageView->transform().isIdentity());
    // No tab has been opened, so the fresh view takes the wide placement.
    EXPECT_EQ(editor->resultImageView->geometry(), QRect(4, 4, 724, 374));
}

TEST_F(EditorTest, HoldingShowsThePhotoWithoutEffectsAndAnyEndShowsTheEditAgain)
{
    editor->grainValue = 0;
    // Set before load(), so the first preview already carries an edit that differs clearly from
    // the plain photo; the comparisons below need that difference.
    editor->brightValue = -1;
    load();
    const QImage edited = editor->resultImageView->picture();
    // Each way a hold can end gets its own began, so one state failing to restore the edit cannot
    // be hidden by another.
    for (GestureState end : {GestureState::ended, GestureState::cancelled, GestureState::failed}) {
        editor->handleLongTab(GestureState::began);
        kiplo::testing::runMainQueue();
        EXPECT_NE(editor->resultImageView->picture(), edited);
        editor->handleLongTab(end);
        kiplo::testing::runMainQueue();
        EXPECT_EQ(editor->resultImageView->picture(), edited) << int(end);
    }
    // With the button: held 0.1 s, then released.
    QWidget* view = editor->resultImageView;
    kiplo::testing::press(view, view->rect().center());
    // Here the hold is recognised from the button press itself, after 0.1 s on the manual clock,
    // instead of by calling the handler.
    kiplo::testing::advance(0.1);
    kiplo::testing::runMainQueue();
    EXPECT_NE(editor->resultImageView->picture(), edited);
    kiplo::testing::release(view, view->rect().center());
    kiplo::testing::runMainQueue();
    EXPECT_EQ(editor->resultImageView->picture(), edited);
}

TEST_F(EditorTest, SwipesAndArrowsStepTheFilmWithOneRenderEach)
{
    load();
    FilterViewControllerEdit::setFilterName("Nature.png");
    // Setting the film starts a render of its own; it has to finish before the count is read, or
    // it would be added to the swipe's.
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    const std::string before = FilterViewControllerEdit::filterName();
    const int started = editor->rendersStarted();
    QWidget* view = editor->resultImageView;
    // 100 points to the left, long enough for a swipe and mostly horizontal.
    kiplo::testing::drag(view, QPoint(400, 180), QPoint(300, 185), 4, 10);
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    const std::string next = FilterViewControllerEdit::filterName();
    EXPECT_NE(next, before) << "swipe left: the next film";
    EXPECT_EQ(editor->rendersStarted() - started, 1);
    kiplo::testing::key(view, Qt::Key_Left);
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    EXPECT_EQ(FilterViewControllerEdit::filterName(), before) << "←: back";
    kiplo::testing::key(view, Qt::Key_Right);
    // The film name changes with the key press, so no render has to be awaited to read it.
    EXPECT_EQ(FilterViewControllerEdit::filterName(), next);
    // A flick slower than 0.3 s, or shorter than 50 points, is no swipe.
    kiplo::testing::press(view, QPoint(400, 180));
    // This one covers 100 points but takes 0.35 s, so it fails on time alone; the next is quick
    // but covers 45 points, so it fails on distance alone. The film must stay the same after both.
    kiplo::testing::advance(0.35);
    kiplo::testing::release(view, QPoint(300, 180));
    kiplo::testing::drag(view, QPoint(400, 180), QPoint(355, 180), 2, 10);
    EXPECT_EQ(FilterViewControllerEdit::filterName(), next);
}

// The editor's film chosen as a person chooses it (the FILM tab, its series list, a series film,
// each clicked where the window shows it), and written by anyone else: the editor observes its
// film's keys and renders again each time with what they hold, and the panel's grid follows.
TEST_F(EditorTest, TheEditorRendersAgainWhoeverChoosesItsFilm)
{
    // The films and opacities the renders look up.
    std::mutex mutex;
    std::vector<std::string> tables;
    // Records each name a render asks for and supplies no table. Renders run on the editor's
    // worker, hence the lock. The previous loader is kept to be put back at the end, because this
    // one refers to locals of the test.
    const auto previous = FilmProcessing::setTableLoader([&](const std::string& name) -> std::optional<gpu::Image> {
        std::lock_guard lock(mutex);
        tables.push_back(name);
        return std::nullopt;
    });
    const auto lastTable = [&] {
        std::lock_guard lock(mutex);
        return tables.empty() ? std::string() : tables.back();
    };
    // Starts recording before the first render, so the film steps of all the renders below are
    // captured.
    KernelCalls calls;
    load();
    FilterViewControllerEdit::setFilterName("KD Gold 200.jpg");
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    EXPECT_EQ(lastTable(), "KD Gold 200.jpg");
    FilterViewControllerEdit* panel = editor->filterPanel();
    // The grid's cell 6 is the one for this film; a change in the order of the default films would
    // need a new index here.
    ASSERT_TRUE(panel->cellAt(6)->isSelectedStyle());
    // Clicks the window at the place where the target lies, not the target directly, so a panel
    // that is hidden, covered or still moving would not get the click. That is why the clock is
    // advanced before the clicks that follow a change of layout.
    const auto clickShown = [&](QWidget* target) {
        kiplo::testing::click(editor.get(), target->mapTo(editor.get(), target->rect().center()));
    };
    clickShown(editor->filter_btn);
    kiplo::testing::advance(0.3);
    clickShown(panel->seriesButton());
    ASSERT_FALSE(panel->showsDefaultFilms());
    kiplo::testing::advance(0.3); // the series list fills in
    // The cast gives null if the cell is missing or of another type, and the assert then stops the
    // test before it is used.
    auto* first = dynamic_cast<FilmSeriesCell_Enhanced*>(panel->seriesCollectionView()->cellAt(0));
    ASSERT_NE(first, nullptr);
    // Entry 1 of the first series has to match button 1 clicked below, so both indices must change
    // together.
    const std::string chosen = FilmSeriesList::shownSeries().front()->filmname.at(1);
    const int started = editor->rendersStarted();
    clickShown(first->filterButtons().at(1));
    EXPECT_EQ(FilterViewControllerEdit::filterName(), chosen);
    EXPECT_FALSE(panel->cellAt(6)->isSelectedStyle()) << "the grid follows";
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    EXPECT_EQ(editor->rendersStarted() - started, 1);
    EXPECT_EQ(lastTable(), chosen) << "rendered with the chosen film";

    // The opacity written elsewhere, with no call into the editor: it renders again all the same.
    FilterViewControllerEdit::setFilterOpacity(0.2);
    ASSERT_TRUE(runUntil([&] { return !editor->isRendering(); }));
    // Counted from the same start as the film's render: one for the film and one for the opacity.
    EXPECT_EQ(editor->rendersStarted() - started, 2);
    const auto films = calls.of("applyFilm");
    ASSERT_FALSE(films.empty());
    // The last applyFilm call belongs to the newest render, so it must carry the new opacity.
    EXPECT_FLOAT_EQ(std::get<float>(films.back().params.at("opacity")), 0.2f);
    // Put back for the tests that follow; the recording loader must not outlive the mutex and list
    // it refers to.
    FilmProcessing::setTableLoader(previous);
}

TEST_F(EditorTest, TheInstanceIsClearedWhenTheEditorGoes)
{
    editor->waitForRenders();
    // Destroyed early on purpose; TearDown checks for null and then has nothing left to wait for.
    editor.reset();
    EXPECT_EQ(ImageEditViewController::instance(), nullptr);
}

TEST_F(EditorTest, TheWindowPaintsTheEditAndItsZoom)
{
    ASSERT_TRUE(kiplo::testing::showWindow(editor.get()));
    // A bright photo on the black editor.
    load(kiplo::testing::flatImage(600, 400, {0.9f, 0.8f, 0.7f, 1}));
    // Near the centre of the result view, well inside the photo. Fitted to 724 x 374, a 600 x 400
    // photo is scaled by 0.935 to 561 x 374, leaving a band of about 81 points on either side.
    const QRect middle(300, 150, 120, 80);
    const QImage before = kiplo::testing::paintedWhen(
        editor.get(), [&](const QImage& shot) { return kiplo::testing::meanColor(shot, middle).luma() > 100; });
    EXPECT_GT(kiplo::testing::meanColor(before, middle).luma(), 100) << "the preview is painted";
    const QRect corner(8, 40, 40, 40); // the black band beside the fitted photo
    EXPECT_LT(kiplo::testing::meanColor(before, corner).luma(), 20);

    // Zoomed in, the photo covers the band.
    for (int i = 0; i < 6; ++i)
        kiplo::testing::wheel(editor.get(), QPoint(364, 190), QPoint(0, 120), Qt::ControlModifier);
    const QImage zoomed = kiplo::testing::paintedWhen(
        editor.get(), [&](const QImage& shot) { return kiplo::testing::meanColor(shot, corner).luma() > 100; });
    EXPECT_GT(kiplo::testing::meanColor(zoomed, corner).luma(), 100);
}
