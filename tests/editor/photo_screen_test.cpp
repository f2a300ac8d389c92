// The photo editor on screen: real input on the shown window and what it paints; the picker,
// compare, panels, picks and the presentation with its closing notification.

#include "editor/kit/EditorCompare.h"
#include "editor/kit/EditorPanelLayer.h"
#include "editor/kit/EditorToolColumn.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VRXEffectButton.h"
#include "editor/kit/VRX_GestureView.h"
#include "editor/photo/VRXViewModel.h"
#include "editor/photo/VRX_UI.h"
#include "editor_test_support.h"
#include "engine/VRXEffectManager.h"
#include "gpu/ImageView.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "ui/util/ViewUtils.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The two window sizes fall on either side of the 600-point width at which the layout changes. At
// 844 wide the tools stand beside the picture, which then gets 568 × 390; at 390 wide they stack
// below it.
constexpr QSize kLandscape{844, 390};
constexpr QSize kPortrait{390, 844};
// The three channels are equal, so the grey has a luma of 110 and a painted luma can be compared
// directly with kGrey.red(). It is dark enough for a raised brightness to show without clipping to
// white.
const QColor kGrey(110, 110, 110);

// The job runs inside the call that hands it over, on the caller's thread, so rendering needs no
// second thread here. What the model posts back afterwards still needs the event loop, which is
// why the tests go on pumping.
VRXViewModel::Worker inlineWorker()
{
    return [](std::function<void()> job) { job(); };
}

// The default 400 × 300 photo fits the 568 × 390 picture area by its height: 390 / 300 = 1.3, so
// it is painted 520 wide with a 24-point bar on either side.
gpu::Image greyPhoto(QSize size = {400, 300}) { return gpu::Image::fromQImage(solidPicture(size, kGrey), false); }

// An editor over an inline-rendering model, with a picker that only counts its openings (or
// answers with `answer` when set).
struct Editor {
    // Owns the window, which in turn owns the model. References from model() and pointers to parts
    // of the window end with it.
    std::unique_ptr<VRX_UI> ui;
    int pickerOpenings = 0;
    // Left empty, the picker never calls back and so stays open as far as the editor knows. An
    // empty vector returned from it is a different thing: a picker closed without a choice.
    std::function<std::vector<media::PickerResult>()> answer;

    // The picker is replaced after the window is built but before it is shown, so an opening
    // caused by showing is already counted. The lambda keeps `this`, so an Editor must stay at the
    // address where it was built.
    explicit Editor(std::optional<gpu::Image> photo)
    {
        ui = std::make_unique<VRX_UI>(std::make_unique<VRXViewModel>(std::move(photo), inlineWorker()));
        ui->presentPicker = [this](QWidget*, std::function<void(std::vector<media::PickerResult>)> chosen) {
            // Counted before answering, so the count is right even while the answer is being
            // handled.
            ++pickerOpenings;
            if (answer)
                chosen(answer());
        };
    }
    VRXViewModel& model() const { return ui->viewModel(); }
    // Shown, with the model's results landed and the preview drawn.
    bool show(QSize size = kLandscape)
    {
        // False means either that the window never appeared or that the wait below ran out, so
        // callers assert on it before sending input.
        if (!showWindow(ui.get(), size))
            return false;
        // Without a photo there is no picture to wait for, and an idle model is enough. With one,
        // the preview must also have drawn the image it now holds, or a first colour sample could
        // catch an empty view.
        return pumpUntil([&] {
            return !model().isRendering() && (!model().originalImage.value() || ui->previewView()->showsCurrentImage());
        });
    }
    // The input helpers take positions in the editor window, so a part's own centre is mapped up
    // through its parents.
    QPoint centreOf(QWidget* part) const { return part->mapTo(ui.get(), part->rect().center()); }
    // The mean colour painted in the middle of the picture.
    MeanColor pictureColour() const
    {
        // Samples a 40 × 40 patch that starts 20 left of and 20 above the centre. It reads the
        // painted window instead of an image of the model, so it tells which of the stacked views
        // is really on top.
        QWidget* picture = ui->gestureView();
        const QPoint c = centreOf(picture);
        return meanColor(paintedWindow(ui.get()), QRect(c - QPoint(20, 20), QSize(40, 40)));
    }
};

// Runs `step`, then waits until `view` has drawn once more and shows its current image.
template <class Step>
bool drawnAfter(gpu::ImageView* view, Step step)
{
    // Read before the step, so that a draw happening within the step itself counts too.
    const int before = view->renderedCount();
    step();
    // Both conditions are needed. The count alone could rise through a redraw of the old image,
    // and showsCurrentImage() alone may already be true before the step has had any effect.
    const bool drawn = pumpUntil([&] { return view->renderedCount() > before && view->showsCurrentImage(); });
    // The view's own drawing still has to reach the window before a shot of the window shows it.
    // The result tells of the drawing alone.
    waitForPaint();
    return drawn;
}

} // namespace

TEST(PhotoEditorScreen, WithoutAPhotoThePickerOpensAtOnce)
{
    // The expected number of openings also gives the picker flag: the picker used here never
    // answers, so the flag stays up after the single opening.
    const struct {
        bool photo;
        int openings;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        Editor e(c.photo ? std::optional(greyPhoto()) : std::nullopt);
        ASSERT_TRUE(e.show());
        // Gives an opening that is still queued time to happen, so the case with a photo would
        // notice a late one and the case without would notice a second one.
        pumpEvents();
        EXPECT_EQ(e.pickerOpenings, c.openings);
        EXPECT_EQ(e.ui->showingPhotoPicker.value(), c.openings > 0);
    }
}

TEST(PhotoEditorScreen, TheRowIsLandscapeFrom600PointsAndTheToolsStackBelowUnder)
{
    // The columns follow from the width. At 844 the close button starts at 844 − 12 − 32 = 800,
    // the tools at 800 − 8 − 200 = 592 and the picture ends at 592 − 24 = 568. At 599 the tools
    // are 370 high, leaving 800 − 370 = 430 for the picture; tools, gap and close button take 240,
    // so they start at (599 − 240) / 2, cut to 179.
    const struct {
        QSize window;
        QRect picture, tools;
        QPoint close;
    } cases[] = {
        // Picture, 24 apart, the 200-point column, 8 apart, the 32-point close button, 12 from the edge.
        {{844, 390}, {0, 0, 568, 390}, {592, 0, 200, 390}, {800, 179}},
        {{600, 400}, {0, 0, 324, 400}, {348, 0, 200, 400}, {556, 184}},
        // Narrow: the picture above the tools at their natural height, tools and close centred.
        {{599, 800}, {0, 0, 599, 430}, {179, 430, 200, 370}, {387, 599}},
    };
    // One window goes through the sizes in turn, so the change from row to stack is tested on a
    // live editor. The checks after the loop rely on the last, narrow case, whose tool column is
    // 370 high.
    Editor e(greyPhoto());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        ASSERT_TRUE(showWindow(e.ui.get(), c.window));
        EXPECT_EQ(e.ui->gestureView()->geometry(), c.picture);
        EXPECT_EQ(e.ui->toolColumn()->geometry(), c.tools);
        EXPECT_EQ(e.ui->closeButton()->geometry(), QRect(c.close, QSize(32, 32)));
    }
    // The tab grid: two 80-point columns 8 apart, centred; 66-point buttons in 74-point rows from
    // 12 down; the two bottom buttons 12 above the edge.
    EditorToolColumn* tools = e.ui->toolColumn();
    // Positions are taken relative to the tool column, which makes them independent of where the
    // window puts it. The grid is 80 + 8 + 80 = 168 wide, so it starts at (200 − 168) / 2 = 16 and
    // the second column at 16 + 88 = 104. A 66-point button centred in its 74-point row starts at
    // 12 + 4 = 16, and the fourth row at 16 + 3 × 74 = 238.
    const auto at = [&](QWidget* w) { return w->mapTo(tools, QPoint()); };
    EXPECT_EQ(at(tools->button(VRXEffectCategory::filter)), QPoint(16, 16));
    EXPECT_EQ(at(tools->button(VRXEffectCategory::cinema)), QPoint(104, 16));
    EXPECT_EQ(at(tools->button(VRXEffectCategory::effect)), QPoint(16, 90));
    EXPECT_EQ(at(tools->button(VRXEffectCategory::overlay)), QPoint(16, 238));
    // 370 is the column height left by the narrow case above, so both buttons start at 370 − 12 −
    // 50 = 308. Another case placed last would need other numbers here.
    EXPECT_EQ(e.ui->photoButton()->geometry(), QRect(16, 370 - 12 - 50, 80, 50));
    EXPECT_EQ(e.ui->saveButton()->geometry(), QRect(104, 370 - 12 - 50, 80, 50));
}

TEST(PhotoEditorScreen, TheCompareButtonShowsTheOriginalWhileHeld)
{
    Editor e(greyPhoto());
    ASSERT_TRUE(e.show());
    // Storing a setting is enough to start a new preview render. Waiting for the draw makes sure
    // that the colour sampled next is the brightened one.
    ASSERT_TRUE(drawnAfter(e.ui->previewView(), [&] { e.model().effectManager.basicProcessor.brightness = 0.4; }));
    // One run for the photo and one for the brightness. A third would mean that a single change
    // renders twice.
    EXPECT_EQ(e.model().previewRuns(), 2);
    // Kept for the end of the test, where the same colour has to come back once the button is let
    // go.
    const double processed = e.pictureColour().luma();
    EXPECT_GT(processed, kGrey.red() + 12) << "the processed picture shows";

    EditorCompareButton* compare = e.ui->compareButton();
    EXPECT_EQ(compare->geometry().topLeft(), QPoint(16, 16));
    // The original has a view of its own, so the draw to wait for is on that view and not on the
    // preview.
    ASSERT_TRUE(drawnAfter(e.ui->originalPreviewView(), [&] { press(e.ui.get(), e.centreOf(compare)); }));
    EXPECT_TRUE(e.ui->showingOriginal.value());
    ASSERT_TRUE(e.ui->originalPreviewView()->image());
    // Identity and not equal pixels is compared, because a scaled copy of a plain grey photo would
    // look just the same.
    EXPECT_EQ(e.ui->originalPreviewView()->image().identity(), e.model().originalImage.value()->identity())
        << "the full-size original, not the copy";
    EXPECT_NEAR(e.pictureColour().luma(), kGrey.red(), 6);
    // The label, white on black, at the top of the picture.
    EditorOriginalLabel* label = e.ui->originalLabel();
    ASSERT_TRUE(label->isVisible());
    // The label is placed within its parent, so its frame is mapped to the window before it is
    // compared with the picture's centre and used on the shot.
    const QRect labelFrame(label->mapTo(e.ui.get(), QPoint()), label->size());
    EXPECT_EQ(labelFrame.center().x(), e.centreOf(e.ui->gestureView()).x());
    EXPECT_EQ(labelFrame.top(), EditorOriginalLabel::kTopInset);
    const QImage shown = paintedWindow(e.ui.get());
    // The white text lifts the mean above black, hence a limit of 80 and not one near 0. A plain
    // black box would pass this check, so the next one asks for more than 20 pixels that stand out
    // from black.
    EXPECT_LT(meanColor(shown, labelFrame).luma(), 80);
    EXPECT_GT(differingPixels(shown, solidPicture(shown.size(), Qt::black), labelFrame, 100), 20) << "its text";

    release(e.ui.get(), e.centreOf(compare) + QPoint(30, 40)); // released away from the button
    EXPECT_FALSE(e.ui->showingOriginal.value());
    // The view lets go of the full-size image as soon as the original is hidden, instead of
    // holding it for the next press.
    EXPECT_FALSE(e.ui->originalPreviewView()->image());
    EXPECT_FALSE(label->isVisible());
    waitForPaint();
    EXPECT_NEAR(e.pictureColour().luma(), processed, 6);
}

TEST(PhotoEditorScreen, CtrlWheelAndDragsArePaintedAtOnce)
{
    // 400 × 300 shown 1.3 times in the 568 × 390 picture area: the red mark 52 × 39.
    Editor e(gpu::Image::fromQImage(markedPicture({400, 300}, {40, 30}), false));
    // The factor is 390 / 300 = 1.3, limited by the height, so the 40 × 30 mark becomes 52 × 39,
    // or 2028 pixels. The red patch then stands for the whole picture: its area tells the zoom and
    // its centre the shift.
    ASSERT_TRUE(e.show());
    QWidget* picture = e.ui->gestureView();
    const QPoint centre = e.centreOf(picture);
    const RedPatch rest = redPatch(paintedWindow(e.ui.get()));
    // Asserted and not merely expected, because the area at rest is the divisor and the yardstick
    // of the checks that follow.
    ASSERT_NEAR(rest.area, 52 * 39, 150);
    EXPECT_NEAR(rest.centre.x(), centre.x(), 1.5);

    // Two notches in: 1.21 times as wide and high, about the same centre, on the screen at once.
    wheel(e.ui.get(), centre, QPoint(0, 240), Qt::ControlModifier);
    // A wheel notch is 120 units, so 240 makes two, each a factor of 1.1: 1.1 × 1.1 = 1.21. The
    // scale is already set when the event returns; the painted result is checked separately below.
    EXPECT_NEAR(e.ui->gestureView()->scale(), 1.21, 1e-9);
    // The area grows by 1.21 × 1.21 = 1.46. The limit of 1.3 lies above the 1.21 of a single
    // notch, so a frame painted halfway is not taken for the final one.
    const auto zoomed = [&](const QImage& shot) { return redPatch(shot).area > rest.area * 1.3; };
    const RedPatch in = redPatch(paintedWhen(e.ui.get(), zoomed));
    EXPECT_NEAR(double(in.area) / rest.area, 1.21 * 1.21, 0.1);
    EXPECT_NEAR(in.centre.x(), centre.x(), 1.5);

    // A drag moves it by the pointer's travel; a notch out shrinks it where it now lies.
    drag(e.ui.get(), centre + QPoint(-100, 40), centre + QPoint(-20, 10));
    // The pointer goes from (−100, 40) to (−20, 10) around the centre, a travel of (80, −30). The
    // mark must move by exactly that, not by the travel times the zoom.
    const QPointF moved = in.centre + QPointF(80, -30);
    // The wait looks at x alone. The y position and the area are then checked on the frame it
    // returns, so an error there fails with its numbers instead of as a timeout.
    const auto movedThere = [&](const QImage& shot) { return std::abs(redPatch(shot).centre.x() - moved.x()) < 1.5; };
    const RedPatch dragged = redPatch(paintedWhen(e.ui.get(), movedThere));
    EXPECT_NEAR(dragged.centre.x(), moved.x(), 1.5);
    EXPECT_NEAR(dragged.centre.y(), moved.y(), 1.5);
    // The area must stay as it was: a drag moves the picture and leaves the zoom alone.
    EXPECT_NEAR(dragged.area, in.area, 150);
    // 629 wide, its left edge at 49 now: black where the picture was.
    EXPECT_LT(meanColor(paintedWindow(e.ui.get()), QRect(5, 150, 30, 90)).luma(), 12);
    // One notch out divides 1.21 by 1.1, leaving a scale of 1.1. The area falls to 1.21 / 1.46 =
    // 0.83 of the zoomed one, which is under the 0.9 that the wait asks for.
    wheel(e.ui.get(), centre, QPoint(0, -120), Qt::ControlModifier);
    const auto shrunk = [&](const QImage& shot) { return redPatch(shot).area < in.area * 0.9; };
    EXPECT_NEAR(double(redPatch(paintedWhen(e.ui.get(), shrunk)).area) / rest.area, 1.1 * 1.1, 0.1);
}

TEST(PhotoEditorScreen, ALongPressOnThePictureShowsTheOriginalUntilLiftedOrMoved)
{
    // Time now moves by advance() alone, so holds of 0.14 and 0.16 seconds can be told apart
    // exactly, however slow the machine is.
    useManualScheduler();
    const std::vector<std::string> pressed{"In progress: true!", "In progress: false!"};
    const std::vector<std::string> held{"In progress: true!", "Long pressed!", "In progress: false!"};
    // The cases close in on two limits: the hold needed lies between 0.14 and 0.16 seconds, and
    // the movement allowed between 5 and 11 points. Even a press that is too short logs its start
    // and its end; the middle line appears just for a long one.
    const struct {
        const char* name;
        double hold;
        QPoint moveBy; // after the hold, before the release
        bool shownAfterHold, shownAfterMove;
        std::vector<std::string> lines; // once released
    } cases[] = {
        {"short", 0.1, {}, false, false, pressed},
        {"just short", 0.14, {}, false, false, pressed},
        {"just held", 0.16, {}, true, true, held},
        {"held", 0.2, {}, true, true, held},
        {"held, moved 5", 0.2, {5, 0}, true, true, held},
        {"held, moved 11", 0.2, {11, 0}, true, false, held}, // ended by the move, not again by the release
    };
    // The same editor serves the whole table, so each case must leave the original hidden and the
    // press ended for the next one.
    Editor e(greyPhoto());
    ASSERT_TRUE(showWindow(e.ui.get(), kLandscape));
    // With the scheduler in manual mode, work for the main queue waits until it is run here; this
    // lands the first results before the presses begin.
    runMainQueue();
    const QPoint at = e.centreOf(e.ui->gestureView());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        press(e.ui.get(), at);
        advance(c.hold);
        EXPECT_EQ(e.ui->showingOriginal.value(), c.shownAfterHold);
        EXPECT_EQ(e.ui->originalLabel()->isVisible(), c.shownAfterHold);
        // A case without movement sends no move event at all, so it tests a plain hold and
        // release.
        if (!c.moveBy.isNull())
            moveTo(e.ui.get(), at + c.moveBy);
        // Checked between the move and the release, since after the release the original is hidden
        // in every case and the two causes could no longer be told apart.
        EXPECT_EQ(e.ui->showingOriginal.value(), c.shownAfterMove);
        release(e.ui.get(), at + c.moveBy);
        EXPECT_FALSE(e.ui->showingOriginal.value());
        std::vector<std::string> lines;
        // Other parts may log too, so just the gesture's own lines are kept. They are compared as
        // a whole list, which makes a second end line, one from the move and one from the release,
        // a failure.
        for (const std::string& line : log.lines())
            if (line.rfind("In progress", 0) == 0 || line == "Long pressed!")
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        advance(1); // apart from the next press: no double click
    }
}

TEST(PhotoEditorScreen, WithAPanelOpenAClickOnTheToolsOnlyClosesIt)
{
    Editor e(greyPhoto());
    ASSERT_TRUE(e.show(kPortrait)); // narrow: the tools below the picture, partly beside the panel
    EditorToolColumn* tools = e.ui->toolColumn();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so
    // tools that directly touch the picture satisfy this.
    EXPECT_GE(tools->geometry().top(), e.ui->gestureView()->geometry().bottom()) << "the picture above the tools";

    click(e.ui.get(), e.centreOf(tools->button(VRXEffectCategory::cinema)));
    EXPECT_EQ(e.model().selectedCategory.value(), std::optional(VRXEffectCategory::cinema));
    EditorPanelLayer* layer = e.ui->panelLayer();
    ASSERT_TRUE(layer->isVisible() && layer->panel());
    // The panel takes the right 240 points over the full height, from x = 390 − 240 = 150, and so
    // covers part of the tools.
    EXPECT_EQ(layer->panel()->geometry(), QRect(kPortrait.width() - 240, 0, 240, kPortrait.height()));
    EXPECT_TRUE(tools->button(VRXEffectCategory::cinema)->isSelected());

    // The compare button stays above the panel layer.
    press(e.ui.get(), e.centreOf(e.ui->compareButton()));
    EXPECT_TRUE(e.ui->showingOriginal.value());
    release(e.ui.get(), e.centreOf(e.ui->compareButton()));

    // The photo button lies left of the panel column: the click lands on the catcher.
    QWidget* photoButton = e.ui->photoButton();
    // Tools and close button together are 240 wide and start at x = 75, the photo button at 75 +
    // 16 = 91. A point 10 further in is at 101, clear of the panel that begins at 150; the
    // assertion below guards this.
    const QPoint onPhotoButton = photoButton->mapTo(e.ui.get(), QPoint(10, photoButton->height() / 2));
    ASSERT_LT(onPhotoButton.x(), kPortrait.width() - 240);
    click(e.ui.get(), onPhotoButton);
    EXPECT_EQ(e.model().selectedCategory.value(), std::nullopt);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(tools->button(VRXEffectCategory::cinema)->isSelected());
    EXPECT_EQ(e.pickerOpenings, 0) << "the click only closed the panel";
    // The same point again, now with no panel open, reaches the button. This shows that the first
    // click really was over the photo button and was taken by the layer above it.
    click(e.ui.get(), onPhotoButton);
    EXPECT_EQ(e.pickerOpenings, 1);
}

TEST(PhotoEditorScreen, TheTabDotsFollowEveryStoredChange)
{
    Editor e(greyPhoto());
    ASSERT_TRUE(e.show());
    EditorToolColumn* tools = e.ui->toolColumn();
    // The starting state matters: a dot that was always lit would pass the later checks for print
    // and effect.
    for (VRXEffectCategory tab : allEffectCategories())
        EXPECT_FALSE(tools->button(tab)->hasEffect()) << rawValue(tab);
    // Two settings on different tabs change in a row before any event is handled, so neither
    // update may swallow the other. Index 2 counts as an effect, while index 0, stored at the end,
    // counts as none.
    e.model().effectManager.printProcessor.selectedEffectIndex = 2;
    e.model().effectManager.effectProcessor.bloomIntensity = 0.3;
    ASSERT_TRUE(pumpUntil([&] { return tools->button(VRXEffectCategory::print)->hasEffect(); }));
    // The wait above ended with the print dot; this lets the update of the effect tab arrive as
    // well.
    pumpEvents();
    EXPECT_TRUE(tools->button(VRXEffectCategory::effect)->hasEffect());
    EXPECT_FALSE(tools->button(VRXEffectCategory::filter)->hasEffect());
    // The dot is painted red at its place on the button.
    VRXEffectButton* print = tools->button(VRXEffectCategory::print);
    const QPoint dot = print->mapTo(e.ui.get(), VRXEffectButton::kDotCentre.toPoint());
    // Reads the single pixel at the centre of the dot, with limits wide enough for any clear red.
    const QColor painted = paintedWindow(e.ui.get()).pixelColor(dot);
    EXPECT_GT(painted.red(), 200);
    EXPECT_LT(painted.green(), 100);
    e.model().effectManager.printProcessor.selectedEffectIndex = 0;
    ASSERT_TRUE(pumpUntil([&] { return !print->hasEffect(); }));
}

TEST(PhotoEditorScreen, EveryCompletedPickLoadsTheNewestWinsAndBadFilesKeepThePhoto)
{
    const QString a = homeDir() + "/a.jpg";
    const QString b = homeDir() + "/b.jpg";
    const QString broken = homeDir() + "/broken.jpg";
    ASSERT_TRUE(writeFile(a, jpegBytes(solidPicture({300, 200}, Qt::red))));
    ASSERT_TRUE(writeFile(b, jpegBytes(solidPicture({200, 300}, Qt::blue))));
    ASSERT_TRUE(writeFile(broken, "no picture"));
    Editor e(std::nullopt);
    // The editor starts without a photo, so it opens the picker by itself when shown, and this
    // answer becomes the first pick.
    e.answer = [&] { return std::vector<media::PickerResult>{{a, media::AssetMediaType::image, std::nullopt}}; };
    ASSERT_TRUE(e.show());
    ASSERT_TRUE(pumpUntil([&] { return e.model().resizedImage.value() && !e.model().isRendering(); }));
    EXPECT_EQ(e.model().originalImage.value()->pixelWidth(), 300) << "picked at once, as the editor opened";

    // The first value, the photo already there, is skipped, so the counter starts at 0 and rises
    // once for each photo that replaces it.
    int loads = 0;
    Cancellable counting = e.model().originalImage.subscribeDropFirst([&](const auto&) { ++loads; });
    // The same file again: loaded again.
    click(e.ui.get(), e.centreOf(e.ui->photoButton()));
    // picksEnded() also counts picks that changed nothing, which gives the test something to wait
    // for in each case below. The pick made on opening was the first, this one is the second.
    ASSERT_TRUE(pumpUntil([&] { return e.ui->picksEnded() == 2; }));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(e.pickerOpenings, 2);

    // Two picks before either has loaded: only the newer one shows.
    e.ui->setSelectedAlbumMedia({{a, media::AssetMediaType::image, std::nullopt}});
    e.ui->setSelectedAlbumMedia({{b, media::AssetMediaType::image, std::nullopt}});
    // Both picks end, which brings the count to 4, but loads rises just from 1 to 2: the older
    // result is dropped and never shown for a moment. The width of 200 belongs to the blue
    // picture.
    ASSERT_TRUE(pumpUntil([&] { return e.ui->picksEnded() == 4; }));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(e.model().originalImage.value()->pixelWidth(), 200);

    // Files that cannot serve: the photo stays, one line says why.
    const gpu::Image kept = *e.model().originalImage.value();
    for (const QString& path : {broken, homeDir() + "/gone.jpg"}) {
        LogCapture log;
        e.ui->setSelectedAlbumMedia({{path, media::AssetMediaType::image, std::nullopt}});
        // Read after the pick was set and still expected to rise by one, so a pick must end later
        // through the event loop, not within the setter, even if its file does not exist.
        const int ended = e.ui->picksEnded();
        ASSERT_TRUE(pumpUntil([&] { return e.ui->picksEnded() == ended + 1; }));
        EXPECT_EQ(e.model().originalImage.value()->identity(), kept.identity());
        int lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("Photo not loaded") != std::string::npos;
        EXPECT_EQ(lines, 1);
    }
    EXPECT_EQ(loads, 2);
    // A cancelled picker changes nothing either.
    e.answer = [] { return std::vector<media::PickerResult>{}; };
    click(e.ui.get(), e.centreOf(e.ui->photoButton()));
    pumpEvents();
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(e.ui->showingPhotoPicker.value());
}

// A pick of a library asset is read on a worker; the library dropped meanwhile (the editor
// closed, then the process ending or the next test case beginning) stays alive for that read.
TEST(PhotoEditorScreen, APickedAssetIsReadWhileTheLibraryIsDropped)
{
    // The library has to be authorized before the test can add the picture that is picked later.
    grantAll();
    // Whether the read overlaps the dropping of the library depends on thread timing, so the
    // sequence is repeated many times to meet different overlaps.
    for (int round = 0; round < 200; ++round) {
        bool answered = false;
        std::optional<media::Asset> asset;
        std::optional<media::PhotoLibraryError> error;
        media::PhotoLibrary::shared().addImageData(jpegBytes(solidPicture({120, 80}, Qt::red)), {},
                                                   [&](std::optional<media::Asset> added, auto failed) {
                                                       answered = true, asset = added, error = failed;
                                                   });
        ASSERT_TRUE(pumpUntil([&] { return answered; })) << "round " << round;
        ASSERT_TRUE(asset) << "round " << round << ": " << (error ? error->description.toStdString() : std::string("no error"));
        auto e = std::make_unique<Editor>(greyPhoto());
        // The path leads nowhere on purpose: the picture can come just from the library, through
        // its identifier.
        e->ui->setSelectedAlbumMedia({{"/nowhere.jpg", media::AssetMediaType::image, asset->localIdentifier}});
        e.reset();
        // The order is the point: the pick starts the read, the editor goes, and then the shared
        // library is dropped while the read may still be running.
        resetSharedInstances();
        // Lets the worker finish before the next round makes a new library. Nothing is expected of
        // the result; the test passes when the read ends without a crash.
        DispatchQueue::global(QoS::userInitiated).waitIdle();
    }
}

// An edit saved to the album keeps when and where its photo was taken: a library asset's own
// date and place, a file's by its metadata (southern and western hemispheres kept).
TEST(PhotoEditorScreen, ASavedEditKeepsTheDateAndPlaceOfItsPhoto)
{
    grantAll();
    // The time carries its own offset of −4 hours, so it stands for 22:30:15 UTC. A save that
    // dropped the offset would shift the moment on most machines.
    const QDateTime taken(QDate(2019, 7, 4), QTime(18, 30, 15), QTimeZone(-4 * 3600));
    kiplo::Location place;
    // Negative values mean south and west. The vertical accuracy below is negative too, which
    // marks the altitude as unknown, so no altitude may turn up in the saved file.
    place.coordinate = {-33.8568, -151.2153};
    place.verticalAccuracy = -1;
    place.timestamp = double(taken.toSecsSinceEpoch());

    std::optional<media::Asset> asset;
    media::AssetCreationOptions options;
    options.creationDate = taken;
    options.location = place;
    media::PhotoLibrary::shared().addImageData(jpegBytes(solidPicture({120, 80}, Qt::red)), options,
                                               [&](std::optional<media::Asset> added, auto) { asset = added; });
    ASSERT_TRUE(pumpUntil([&] { return asset.has_value(); }));
    const QString tagged = homeDir() + "/tagged.jpg";
    // Puts the same date and place into the file itself, since a picked file has no library entry
    // to take them from.
    const auto taggedBytes = media::ImageMetadata::writeData(jpegBytes(solidPicture({120, 80}, Qt::blue)),
                                                             media::assetProperties(taken, place));
    ASSERT_TRUE(taggedBytes);
    ASSERT_TRUE(writeFile(tagged, *taggedBytes));

    // Both sources must lead to the same result, so one set of checks serves both. The library
    // case has a path that does not exist, so its date and place cannot come from a file there.
    const struct {
        const char* source;
        media::PickerResult pick;
    } cases[] = {{"library asset", {"/nowhere.jpg", media::AssetMediaType::image, asset->localIdentifier}},
                 {"file", {tagged, media::AssetMediaType::image, std::nullopt}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Editor e(std::nullopt);
        e.answer = [&] { return std::vector<media::PickerResult>{c.pick}; };
        ASSERT_TRUE(e.show());
        ASSERT_TRUE(pumpUntil([&] { return e.model().originalImage.value() && !e.model().isRendering(); }));
        // Returned as a std::set because set_difference below needs both ranges sorted.
        const auto identifiers = [] {
            std::set<QString> all;
            for (const media::Asset& a : media::PhotoLibrary::shared().fetchAssets({}))
                all.insert(a.localIdentifier);
            return all;
        };
        // Taken just before the save, since the library already holds the picked asset and, in the
        // second round, the edit of the first. The difference is then exactly the new picture.
        const std::set<QString> before = identifiers();
        click(e.ui.get(), e.centreOf(e.ui->saveButton()));
        ASSERT_TRUE(pumpUntil([&] { return e.model().showSaveResult.value(); }));
        ASSERT_EQ(e.model().saveError.value(), std::nullopt);

        std::vector<QString> added;
        std::ranges::set_difference(identifiers(), before, std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u);
        const std::optional<media::Asset> edit = media::PhotoLibrary::shared().fetchAsset(added.front());
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->albumIdentifier, KiploAlbumSaver::shared().fetchAlbum().value_or(media::Album{}).localIdentifier);
        // QDateTime compares moments and not their written form, so the saved date may be in
        // another time zone and still be equal.
        EXPECT_EQ(edit->creationDate, taken);
        ASSERT_TRUE(edit->location);
        EXPECT_NEAR(edit->location->coordinate.latitude, -33.8568, 1e-4);

        // From here the written file is read back, because the library could know the date and
        // place without the file carrying them.
        const auto read = media::ImageMetadata::read(edit->filePath);
        ASSERT_TRUE(read);
        const media::MetadataDictionary* exif = read->dictionary(media::prop::ExifDictionary);
        ASSERT_TRUE(exif);
        // This EXIF field is a plain local time without an offset, so the expected text is the
        // moment converted to the zone of the machine running the test.
        EXPECT_EQ(exif->at(media::prop::ExifDateTimeOriginal).toString(),
                  taken.toLocalTime().toString("yyyy:MM:dd HH:mm:ss").toStdString());
        // Read back through the same function that finds a photo's origin, the date must give the
        // original moment again, so that an edit of an edit keeps it too.
        EXPECT_EQ(media::photoOrigin(*read).creationDate, taken);
        const media::MetadataDictionary* gps = read->dictionary(media::prop::GPSDictionary);
        ASSERT_TRUE(gps);
        // EXIF stores the size of a coordinate without its sign and the hemisphere as a letter:
        // −33.8568 becomes 33.8568 with S, and −151.2153 becomes 151.2153 with W.
        EXPECT_NEAR(gps->at(media::prop::GPSLatitude).toDouble().value_or(0), 33.8568, 1e-4);
        EXPECT_EQ(gps->at(media::prop::GPSLatitudeRef).toString(), "S");
        EXPECT_NEAR(gps->at(media::prop::GPSLongitude).toDouble().value_or(0), 151.2153, 1e-4);
        EXPECT_EQ(gps->at(media::prop::GPSLongitudeRef).toString(), "W");
        EXPECT_EQ(gps->count(media::prop::GPSAltitude), 0u);
    }
}

TEST(PhotoEditorScreen, SavingTakesEveryInputAndShowsTheCard)
{
    // Manual mode holds the save open: its answer waits for runMainQueue(), which leaves room to
    // test input in the middle of it.
    useManualScheduler();
    Editor e(greyPhoto());
    ASSERT_TRUE(showWindow(e.ui.get(), kLandscape));
    runMainQueue();
    click(e.ui.get(), e.centreOf(e.ui->saveButton()));
    ASSERT_TRUE(e.model().isSaving.value());
    // The render has run; the album answer waits for the main queue. Meanwhile nothing reacts.
    SaveProgressOverlay* progress = e.ui->saveProgress();
    EXPECT_TRUE(progress->isVisible());
    // The clicks go to the window at the place of each button and not to the button itself, so
    // they meet whatever lies on top, here the progress overlay.
    click(e.ui.get(), e.centreOf(e.ui->toolColumn()->button(VRXEffectCategory::filter)));
    EXPECT_EQ(e.model().selectedCategory.value(), std::nullopt);
    press(e.ui.get(), e.centreOf(e.ui->compareButton()));
    EXPECT_FALSE(e.ui->showingOriginal.value());
    release(e.ui.get(), e.centreOf(e.ui->compareButton()));

    // The queue is run inside the condition, because each step of the save may post the next one
    // and a single run might not reach the end.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return e.model().showSaveResult.value();
    }));
    EXPECT_FALSE(e.model().isSaving.value());
    SaveResultAlert* card = e.ui->saveResult();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "Saved successfully");
    // The card closes by its own timer, which has run out after 2.2 seconds of manual time.
    // Clearing the flag is what makes the next save's result show again.
    advance(2.2);
    EXPECT_FALSE(e.model().showSaveResult.value()) << "the card clears the flag";
}

TEST(PhotoEditorPresentation, ClosingPostsOneNotificationAfterTheScreenHasGone)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, kLandscape));
    // The editor is presented over the active window of this list, so the test puts its own window
    // there. The function refers to a local variable, hence the previous list is put back before
    // the test ends.
    ApplicationWindowList previous = setApplicationWindowList([&] {
        return std::vector<ApplicationWindow>{{true, window.rootScreen()}};
    });
    // Holds one entry per notification, so its size tells how often it was posted and each value
    // whether the editor was still on the navigator at that moment.
    std::vector<int> stillPresented; // at each notification
    Cancellable observer = NotificationCenter::defaultCenter().addObserver(
        "KiploEditView_Photo_DidDisappear",
        [&](const Notification&) { stillPresented.push_back(window.navigator().presentedCount()); });

    enum class Close { button, escape };
    for (Close how : {Close::button, Close::escape}) {
        SCOPED_TRACE(int(how));
        stillPresented.clear();
        // The pointer turns null when the editor is deleted, which happens on its own some time
        // after closing; the test never deletes it.
        QPointer<VRX_UI> editor = VRX_UI::presentEditor(greyPhoto());
        ASSERT_TRUE(editor);
        EXPECT_EQ(window.navigator().presentedCount(), 1);
        EXPECT_EQ(window.navigator().nameOf(window.navigator().topScreen()), "KiploEditView_Photo");
        EXPECT_EQ(editor->geometry(), window.rect());
        pumpEvents();
        if (how == Close::button)
            click(editor, editor->closeButton()->mapTo(editor, editor->closeButton()->rect().center()));
        else
            key(editor, Qt::Key_Escape);
        // Checked straight after the input with no pumping between, so the notification comes
        // within the closing itself, with the editor already off the navigator.
        EXPECT_EQ(stillPresented, std::vector<int>{0});
        ASSERT_TRUE(pumpUntil([&] { return editor.isNull(); }));
        // The render queue is emptied and its results delivered before counting again, so a second
        // notification from late work or from the deletion would be noticed.
        VRXViewModel::renderQueue().waitIdle();
        pumpEvents();
        EXPECT_EQ(stillPresented.size(), 1u);
    }

    // Hosted directly, the editor posts nothing when it goes.
    stillPresented.clear();
    {
        // Shown as a plain widget and destroyed at the end of the block, it never passes through
        // the navigator, and the notification belongs to the presentation alone.
        VRX_UI hosted(greyPhoto());
        hosted.show();
        pumpEvents();
    }
    VRXViewModel::renderQueue().waitIdle();
    pumpEvents();
    EXPECT_TRUE(stillPresented.empty());

    // Without an active window nothing is presented.
    setApplicationWindowList([] { return std::vector<ApplicationWindow>{}; });
    EXPECT_EQ(VRX_UI::presentEditor(), nullptr);
    EXPECT_EQ(window.navigator().presentedCount(), 0);
    setApplicationWindowList(previous);
}

TEST(PhotoEditorPresentation, EscapeWaitsWhileTheEditorSaves)
{
    // Keeps the save unfinished until the queue is run, so the first Escape is sure to arrive in
    // the middle of it.
    useManualScheduler();
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, kLandscape));
    ApplicationWindowList previous = setApplicationWindowList([&] {
        return std::vector<ApplicationWindow>{{true, window.rootScreen()}};
    });
    int closings = 0;
    Cancellable observer = NotificationCenter::defaultCenter().addObserver(
        "KiploEditView_Photo_DidDisappear", [&](const Notification&) { ++closings; });
    QPointer<VRX_UI> editor = VRX_UI::presentEditor(greyPhoto());
    ASSERT_TRUE(editor);
    runMainQueue();
    editor->saveButton()->click();
    ASSERT_TRUE(editor->viewModel().isSaving.value());
    key(editor, Qt::Key_Escape);
    EXPECT_EQ(closings, 0);
    EXPECT_EQ(window.navigator().presentedCount(), 1);
    // The condition reads the model through the editor, so it also relies on the first Escape not
    // having closed and deleted it.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return !editor->viewModel().isSaving.value();
    }));
    // Once the save is over, Escape works again. The total of 1 covers both presses, so the first
    // one must not have posted anything.
    key(editor, Qt::Key_Escape);
    EXPECT_EQ(closings, 1);
    VRXViewModel::renderQueue().waitIdle();
    setApplicationWindowList(previous);
}
