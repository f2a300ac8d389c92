// The video editor on screen, on the manual clock: real input on the shown window and what it
// paints; the picker on appear and on its button, play and pause, the position line, compare,
// the panel layer, the export overlay with the album's answer, and the presentation with its
// closing notification.
#include "editor/kit/EditorCompare.h"
#include "editor/kit/EditorPanelLayer.h"
#include "editor/kit/EditorRenderQueue.h"
#include "editor/kit/EditorToolColumn.h"
#include "editor/kit/SaveFeedback.h"
#include "editor/kit/VRXEffectButton.h"
#include "editor/kit/VRX_GestureView.h"
#include "editor/kit/VideoExportProgressView.h"
#include "editor/pickers/VideoEditor_VideoSelector_New.h"
#include "editor/video/VRXVideoViewModel.h"
#include "editor/video/VRX_Video.h"
#include "editor/video/VideoPlayerUIView.h"
#include "engine/VRXEffectManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewUtils.h"

#include "ScopedEnv.h"
#include "ScreenTestSupport.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <cstdlib>

namespace kiplo {
namespace {

using namespace kiplo::testing;
using Asset = VRXVideoViewModel::Asset;

// The row fills this width exactly: 568 for the player, 24, 200 for the column, 8, 32 for the
// close button and 12 make 844.
constexpr QSize kLandscape{844, 390};

VRXEffectManager_Video& manager() { return VRXEffectManager_Video::shared(); }

// An editor whose picker only counts its openings and answers with `answer`.
struct Editor {
    std::unique_ptr<VRX_Video> ui;
    int pickerOpenings = 0;
    // A null answer stands for a cancelled pick. A test that wants a movie picked replaces this
    // function.
    std::function<std::shared_ptr<VideoAsset>()> answer = [] { return nullptr; };

    explicit Editor(std::optional<QString> url)
    {
        ui = std::make_unique<VRX_Video>(std::move(url));
        // The lambda keeps a pointer to this Editor, so the object must stay where it was built.
        // The answer is given before the call returns, which means no picker window ever covers
        // the editor.
        ui->presentPicker = [this](QWidget*, VRX_Video::PickerCompletion done) {
            ++pickerOpenings;
            done(answer());
            return true;
        };
    }
    VRXVideoViewModel& model() const { return ui->viewModel(); }
    std::shared_ptr<media::Player> player() const { return model().player.value(); }
    // Shown; with a movie, playing its first picture.
    bool show()
    {
        if (!showWindow(ui.get(), kLandscape))
            return false;
        // Reading the file must be over first. If it gave no movie, that is enough; if it did, the
        // first picture must be there too. A file that cannot be opened therefore ends the wait
        // without a player.
        return pumpUntil([&] {
            return !ui->isReadingVideo() && (!model().originalVideo || (player() && player()->currentFrame()));
        });
    }
    // mapTo requires the editor to be an ancestor of the part, so this works only for widgets
    // inside it.
    QPoint centreOf(QWidget* part) const { return part->mapTo(ui.get(), part->rect().center()); }
    // The mean colour painted around `at` (a 40-point square).
    MeanColor colourAt(QPoint at) const
    {
        return meanColor(paintedWindow(ui.get()), QRect(at - QPoint(20, 20), QSize(40, 40)));
    }
    // Moves the clock a picture (0.1 s) at a time, each once the next two pictures are made.
    void step(double seconds) const
    {
        // Needs a loaded movie, as the player and its item are used without a check.
        media::Player& p = *player();
        // The tolerance keeps the number of pictures right: ten sums of 0.1 give slightly less
        // than 1.0, and without it step(1.0) would play an eleventh picture. Each round moves a
        // full 0.1 s, so other lengths are rounded up.
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            const double until = std::min(p.currentTime().seconds() + 0.2, p.currentItem()->duration().seconds());
            ASSERT_TRUE(pumpUntil([&] { return p.bufferedUntil().seconds() >= until - 1e-6; }));
            runMainQueue();
            advance(0.1);
        }
        // Colours are read from the painted window, so the step ends only after the widget had its
        // chance to paint the new picture.
        waitForPaint();
    }
};

class VideoEditorScreenTest : public ::testing::Test {
protected:
    kiplo::testing::ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    void SetUp() override
    {
        useManualScheduler();
        grantAll();
        qputenv("KIPLO_PICTURES", (homeDir() + "/Pictures").toUtf8());
        manager().basicProcessor.brightness = 0;
    }
    void TearDown() override
    {
        // The test's Editor is already destroyed here, as it is a local of the test body. What it
        // left on the render queue finishes first, then the events that work posted, and only then
        // are the shared settings put back for the next test.
        editorRenderQueue(EditorRenderQueue::video)->sync([] {});
        pumpEvents();
        manager().basicProcessor.brightness = 0;
        manager().basicProcessor.exposure = 0;
    }
    static QString clip(const QString& name, int frames = 20)
    {
        // With the default 20 pictures of 0.1 s the clip lasts 2 s, on which the position checks
        // below rely.
        return QString::fromStdString(writeClip(name, 320, 240, frames)->path());
    }
};

TEST_F(VideoEditorScreenTest, WithoutAVideoThePickerOpensAtOnceWithOneItPlays)
{
    const struct {
        const char* what;
        bool video;
        int openings;
    } cases[] = {{"no video", false, 1}, {"a video", true, 0}, {"a file that cannot be opened", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture logs;
        std::optional<QString> url;
        // The label decides the third case: only a text containing "file" gets the path of a
        // missing movie. "no video" leaves the URL empty, so changing a label can change what its
        // case tests.
        if (c.video)
            url = QUrl::fromLocalFile(clip("shown.mov")).toString(); // a file URL, as a recording's
        else if (c.openings && std::string(c.what).find("file") != std::string::npos)
            url = homeDir() + "/missing.mov";
        Editor e(url);
        ASSERT_TRUE(e.show());
        // The opening may be posted rather than made during show(), so the main queue and the
        // events run before the openings are counted.
        runMainQueue();
        pumpEvents();
        EXPECT_EQ(e.pickerOpenings, c.openings);
        EXPECT_FALSE(e.ui->showingVideoPicker.value()) << "back to false once the picker answered";
        EXPECT_EQ(e.model().isPlaying.value(), c.video);
        EXPECT_EQ(bool(e.ui->playerView()), c.video) << "an empty player area without a movie";
        EXPECT_EQ(e.ui->positionLine()->isVisible(), c.video) << "the position line only with a movie";
        // Only the missing file gets here: it has a URL but no movie, and the log must say so.
        if (url && !c.video) {
            EXPECT_TRUE(logs.contains("cannot be opened"));
        }
    }
}

TEST_F(VideoEditorScreenTest, TheRowAndThePositionLineAsLaidOut)
{
    Editor e(clip("layout.mov"));
    ASSERT_TRUE(e.show());
    // Player, 24 apart, the 200-point column, 8 apart, the 32-point close button, 12 from the edge.
    EXPECT_EQ(e.ui->gestureView()->geometry(), QRect(0, 0, 568, 390));
    EXPECT_EQ(e.ui->toolColumn()->geometry(), QRect(592, 0, 200, 390));
    EXPECT_EQ(e.ui->closeButton()->geometry(), QRect(800, 179, 32, 32));
    EXPECT_EQ(e.ui->pickerButton()->geometry(), QRect(16, 390 - 10 - 50, 80, 50)) << "10 above the edge";
    // The line 24 in from the column's sides and 4 above the buttons; it follows the position.
    VideoPositionLine* line = e.ui->positionLine();
    // Counted from the bottom: 390 - 10 - 50 - 4 - 1 puts the line at 325. Its width is the
    // column's 200 less 24 on both sides.
    EXPECT_EQ(line->geometry(), QRect(592 + 24, 390 - 10 - 50 - 4 - 1, 152, 1));
    e.step(1.0);
    // One picture is 0.1 s of 2 s, or 0.05, so the tolerance lets the line be a single picture
    // off.
    EXPECT_NEAR(line->progress(), 0.5, 0.06) << "1 s of 2 s";
    const QImage shown = paintedWindow(e.ui.get());
    const int y = line->geometry().top();
    // At half way about 76 of the 152 points are played. The samples at 20 and 130 lie well inside
    // the two parts, so a picture more or less does not matter.
    EXPECT_GT(qGray(shown.pixel(592 + 24 + 20, y)), 235) << "played: white";
    const int rest = qGray(shown.pixel(592 + 24 + 130, y));
    // White at 0.3 over black gives 0.3 × 255 = 76.5, which rounds to 77.
    EXPECT_NEAR(rest, 77, 12) << "the rest white at 0.3";
}

TEST_F(VideoEditorScreenTest, OnANarrowWindowThePlayerLiesAboveTheTools)
{
    Editor e(clip("narrow.mov"));
    ASSERT_TRUE(e.show());
    // The editor is already on screen in landscape, so this also checks that a resize lays it out
    // anew.
    ASSERT_TRUE(showWindow(e.ui.get(), QSize(390, 844)));
    // The tools at their natural height (12 + 4 rows of 74, the position line 4 above the 50-point
    // buttons 10 above the edge), they and the close button centred below the player.
    EXPECT_EQ(e.ui->gestureView()->geometry(), QRect(0, 0, 390, 471));
    // The height is 4 × 74 + 12 = 308, then 1 for the line, 4, 50 for the buttons and 10: 373,
    // which leaves 844 - 373 = 471 for the player. Across, 200 + 8 + 32 = 240 is centred in 390,
    // so the column starts at 75 and the close button at 283.
    EXPECT_EQ(e.ui->toolColumn()->geometry(), QRect(75, 471, 200, 373));
    EXPECT_EQ(e.ui->closeButton()->geometry(), QRect(283, 641, 32, 32));
    EXPECT_EQ(e.ui->positionLine()->geometry(), QRect(75 + 24, 844 - 10 - 50 - 4 - 1, 152, 1));
    // The tab sits inside the column, so its corner is mapped to the editor before it is compared
    // with the line.
    const QRect overlay(e.ui->toolColumn()->button(VRXEffectCategory::overlay)->mapTo(e.ui.get(), QPoint()),
                        e.ui->toolColumn()->button(VRXEffectCategory::overlay)->size());
    EXPECT_LT(overlay.bottom(), e.ui->positionLine()->geometry().top()) << "the line below the last tab";
    // 320 × 240 shown across the whole width: 390 × 292, from 89 down; the ramp from dark to light.
    e.step(0.2);
    const QImage shown = paintedWindow(e.ui.get());
    const double left = meanColor(shown, QRect(2, 200, 10, 80)).luma();
    const double right = meanColor(shown, QRect(378, 200, 10, 80)).luma();
    EXPECT_GT(left, 40);
    EXPECT_GT(right, left + 60);
    EXPECT_LT(meanColor(shown, QRect(0, 60, 390, 20)).luma(), 8) << "black above the picture";
    // The video still answers a tap there.
    click(e.ui.get(), QPoint(195, 240));
    EXPECT_FALSE(e.model().isPlaying.value());
}

TEST_F(VideoEditorScreenTest, ATapPausesAndShowsThePlayButtonATapOrTheButtonResumes)
{
    Editor e(clip("tap.mov"));
    ASSERT_TRUE(e.show());
    const auto player = e.player();
    QWidget* area = e.ui->gestureView();
    const QPoint centre = e.centreOf(area);
    // Far enough from the centre to miss the button, which reaches only 30 points each way, yet
    // still on the video.
    const QPoint aside = centre + QPoint(-150, 80);
    EXPECT_FALSE(e.ui->playButton()->isVisible());

    click(e.ui.get(), centre);
    EXPECT_FALSE(e.model().isPlaying.value());
    EXPECT_EQ(player->rate.value(), 0);
    // The state changes with the click, but the button may become visible only after more events,
    // so this is waited for.
    ASSERT_TRUE(pumpUntil([&] { return e.ui->playButton()->isVisible(); }));
    EXPECT_EQ(e.ui->playButton()->size(), QSize(60, 60));
    EXPECT_EQ(e.centreOf(e.ui->playButton()), centre) << "centred over the player";
    waitForPaint();
    EXPECT_GT(e.colourAt(centre).luma(), 150) << "the white symbol painted";
    // White at 0.8: the picture shows a little through its brightest parts.
    const QImage shown = paintedWindow(e.ui.get());
    int brightest = 0;
    for (int y = centre.y() - 30; y < centre.y() + 30; ++y)
        for (int x = centre.x() - 30; x < centre.x() + 30; ++x)
            brightest = std::max(brightest, qGray(shown.pixel(x, y)));
    // White at 0.8 gives at least 0.8 × 255 = 204 even over black. The picture adds a fifth of its
    // own brightness, so the upper bound shows that the symbol is not opaque.
    EXPECT_GT(brightest, 200);
    EXPECT_LT(brightest, 245);

    click(e.ui.get(), aside); // on the video, away from the button
    EXPECT_TRUE(e.model().isPlaying.value());
    EXPECT_EQ(player->rate.value(), 1);
    EXPECT_FALSE(e.ui->playButton()->isVisible());

    click(e.ui.get(), centre + QPoint(120, -90));
    ASSERT_FALSE(e.model().isPlaying.value());
    ASSERT_TRUE(pumpUntil([&] { return e.ui->playButton()->isVisible(); }));
    // This time the click hits the button itself, the second of the two ways to resume.
    click(e.ui.get(), centre);
    EXPECT_TRUE(e.model().isPlaying.value());
    EXPECT_EQ(player->rate.value(), 1);
}

TEST_F(VideoEditorScreenTest, ADragOfAPausedVideoIsPaintedAtOnce)
{
    Editor e(clip("drag.mov"));
    ASSERT_TRUE(e.show());
    const QPoint centre = e.centreOf(e.ui->gestureView());
    click(e.ui.get(), centre);
    ASSERT_FALSE(e.model().isPlaying.value());
    ASSERT_TRUE(pumpUntil([&] { return e.ui->playButton()->isVisible(); }));
    // 320 × 240 shown 1.625 times in the 568 × 390 player area: the picture from 24 to 544 across,
    // its ramp grey near the left edge.
    const QRect leftEdge(30, 150, 40, 90);
    const auto darkAt = [&](const QImage& shot) { return meanColor(shot, leftEdge).luma() < 12; };
    // The strip must be light before the drag; if it were dark already, the wait below would end
    // at once and prove nothing.
    ASSERT_FALSE(darkAt(paintedWindow(e.ui.get())));

    // The drag starts beside the play button, so the video gets the press and not the button.
    drag(e.ui.get(), centre + QPoint(-150, 80), centre + QPoint(-50, 80));
    EXPECT_EQ(e.ui->gestureView()->offset(), QPointF(100, 0));
    EXPECT_FALSE(e.model().isPlaying.value()) << "a drag is no tap";
    // Moved 100 to the right: black from the left edge to 124, on the screen while still paused.
    const QImage moved = paintedWhen(e.ui.get(), darkAt);
    EXPECT_LT(meanColor(moved, leftEdge).luma(), 12);
    // The moved picture starts at 124, so this strip from 130 lies just inside it. Together with
    // the dark strip it shows a shift rather than a picture gone black.
    EXPECT_GT(meanColor(moved, QRect(130, 150, 40, 90)).luma(), 40) << "the picture's edge";
    EXPECT_GT(e.colourAt(centre + QPoint(100, 0)).luma(), 150) << "the play button moved with it";
}

TEST_F(VideoEditorScreenTest, APressSlidOffThePlayButtonLeavesTheScreenAsItWas)
{
    Editor e(clip("slide.mov"));
    ASSERT_TRUE(e.show());
    const QPoint centre = e.centreOf(e.ui->gestureView());
    click(e.ui.get(), centre);
    ASSERT_TRUE(pumpUntil([&] { return e.ui->playButton()->isVisible(); }));
    const QRect area = e.ui->gestureView()->geometry();
    // The reference is taken once the white symbol is painted. An earlier shot would make the
    // button's own appearance count as a change.
    const QImage before = paintedWhen(e.ui.get(), [&](const QImage& shot) {
        return meanColor(shot, QRect(centre - QPoint(20, 20), QSize(40, 40))).luma() > 150;
    });

    // Pressed on the button, slid off down and aside, released there.
    press(e.ui.get(), centre);
    // The first point is still on the button, the second 20 points below its edge, the third also
    // to the side. The press therefore leaves the button in steps, as a real slide does.
    for (const QPoint by : {QPoint(0, 20), QPoint(0, 50), QPoint(40, 90)})
        moveTo(e.ui.get(), centre + by);
    release(e.ui.get(), centre + QPoint(40, 90));
    EXPECT_FALSE(e.model().isPlaying.value());
    EXPECT_EQ(e.player()->rate.value(), 0);
    EXPECT_TRUE(e.ui->playButton()->isVisible());
    // A default state means neither moved nor zoomed: the slide was not taken for a drag of the
    // video.
    EXPECT_EQ(e.ui->gestureView()->state(), ZoomPanState{}) << "the picture stays where it was";
    EXPECT_LT(differingPixels(before, paintedWindow(e.ui.get()), area, 8), 20);

    // The button still answers a click.
    click(e.ui.get(), centre);
    EXPECT_TRUE(e.model().isPlaying.value());
    EXPECT_FALSE(e.ui->playButton()->isVisible());
}

TEST_F(VideoEditorScreenTest, CompareShowsOriginalAndTheDecodedFramesUntilReleased)
{
    // Set before the editor is made, so the pictures of the first step already carry the
    // brightening that compare has to take away.
    manager().basicProcessor.exposure = 1;
    // Forty pictures are 4 s. The three steps below use 1.7 s of it, so the clip does not loop in
    // between.
    Editor e(clip("compare.mov", 40));
    ASSERT_TRUE(e.show());
    e.step(0.5);
    // Right of the picture's middle: where the clip's moving bar does not come in these 2 s.
    const QPoint picture = e.centreOf(e.ui->gestureView()) + QPoint(146, 0);
    const double processed = e.colourAt(picture).luma();
    EditorCompareButton* compare = e.ui->compareButton();
    EXPECT_EQ(compare->geometry().topLeft(), QPoint(16, 16));

    press(e.ui.get(), e.centreOf(compare));
    EXPECT_TRUE(e.model().blockEffect.value());
    EditorOriginalLabel* label = e.ui->originalLabel();
    ASSERT_TRUE(label->isVisible());
    const QRect labelFrame(label->mapTo(e.ui.get(), QPoint()), label->size());
    EXPECT_EQ(labelFrame.center().x(), e.centreOf(e.ui->gestureView()).x()) << "centred at the top of the player";
    EXPECT_EQ(labelFrame.top(), EditorOriginalLabel::kTopInset);
    e.step(0.6); // past the pictures made ahead before the press
    const double original = e.colourAt(picture).luma();
    EXPECT_LT(original + 40, processed) << "the decoded pictures, without the brightening";

    // Released beside the button's centre after moving the pointer: the hold must end with the
    // release, wherever that happens.
    release(e.ui.get(), e.centreOf(compare) + QPoint(40, 30));
    EXPECT_FALSE(e.model().blockEffect.value());
    EXPECT_FALSE(label->isVisible());
    e.step(0.6);
    EXPECT_NEAR(e.colourAt(picture).luma(), processed, 25);
}

// A look changed while the clip is paused (the exposure the basic panel writes): the shown
// picture is made again with it at once, and the clip stays paused.
TEST_F(VideoEditorScreenTest, ALookChangedWhilePausedIsPaintedAtOnce)
{
    Editor e(clip("paused-look.mov"));
    ASSERT_TRUE(e.show());
    click(e.ui.get(), e.centreOf(e.ui->gestureView()));
    ASSERT_FALSE(e.model().isPlaying.value());
    ASSERT_TRUE(pumpUntil([&] { return e.ui->playButton()->isVisible(); }));
    // Right of the picture's middle, clear of the play button.
    const QPoint picture = e.centreOf(e.ui->gestureView()) + QPoint(146, 0);
    // The reference colour is read only after painting, so that a late paint of the old look
    // cannot be taken for the change.
    waitForPaint();
    const double before = e.colourAt(picture).luma();
    // Only the shared setting is written; the test neither tells the model nor moves the clock.
    // The new picture must come from the change alone.
    manager().basicProcessor.exposure = 1;
    double after = before;
    // The result is not checked here, because the expectation below reports the colour last
    // reached. Each try runs the main queue first, so that a remade picture can arrive before the
    // window is read.
    pumpUntil([&] {
        runMainQueue();
        after = e.colourAt(picture).luma();
        return after > before + 40;
    });
    EXPECT_GT(after, before + 40) << "the paused picture shows the brighter look";
    EXPECT_FALSE(e.model().isPlaying.value());
    EXPECT_EQ(e.player()->rate.value(), 0);
}

TEST_F(VideoEditorScreenTest, WithAPanelOpenATapOnTheToolColumnOnlyClosesIt)
{
    Editor e(clip("panel.mov"));
    ASSERT_TRUE(e.show());
    EditorToolColumn* tools = e.ui->toolColumn();
    click(e.ui.get(), e.centreOf(tools->button(VRXEffectCategory::frame)));
    EXPECT_EQ(e.model().selectedCategory.value(), std::optional(VRXEffectCategory::frame));
    EditorPanelLayer* layer = e.ui->panelLayer();
    ASSERT_TRUE(layer->isVisible() && layer->panel());
    // The panel covers the right 240 points from 604 on, so a strip of the tool column, which
    // starts at 592, stays uncovered to its left.
    EXPECT_EQ(layer->panel()->geometry(), QRect(844 - 240, 0, 240, 390));

    // The tool column's edge left of the panel column, level with the filter tab.
    const QPoint onTools(tools->geometry().left() + 6, e.centreOf(tools->button(VRXEffectCategory::filter)).y());
    ASSERT_LT(onTools.x(), 844 - 240);
    click(e.ui.get(), onTools);
    EXPECT_EQ(e.model().selectedCategory.value(), std::nullopt);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(tools->button(VRXEffectCategory::frame)->isSelected());
    // A tab again, then the compare button above the panel layer.
    click(e.ui.get(), e.centreOf(tools->button(VRXEffectCategory::filter)));
    EXPECT_EQ(e.model().selectedCategory.value(), std::optional(VRXEffectCategory::filter));
    // Compare must answer while a panel is open, and neither its press nor its release may count
    // as a tap that closes the panel.
    press(e.ui.get(), e.centreOf(e.ui->compareButton()));
    EXPECT_TRUE(e.model().blockEffect.value());
    release(e.ui.get(), e.centreOf(e.ui->compareButton()));
    EXPECT_EQ(e.model().selectedCategory.value(), std::optional(VRXEffectCategory::filter));
}

TEST_F(VideoEditorScreenTest, ACancelledPickKeepsTheVideoAndAPickedOneReplacesIt)
{
    Editor e(clip("kept.mov"));
    ASSERT_TRUE(e.show());
    const Asset kept = e.model().originalVideo;
    click(e.ui.get(), e.centreOf(e.ui->pickerButton()));
    EXPECT_EQ(e.pickerOpenings, 1);
    // Lets the effects of the null answer land before the checks; otherwise a movie dropped a
    // moment later would go unnoticed.
    pumpEvents();
    EXPECT_EQ(e.model().originalVideo, kept);
    EXPECT_EQ(e.player()->currentItem()->asset(), kept);
    EXPECT_FALSE(e.ui->showingVideoPicker.value());

    const Asset other = writeClip("other.mov", 160, 120, 10);
    // From here the picker answers with a movie. The asset is kept in a variable so that the
    // player's item can be compared with this very object.
    e.answer = [&] {
        auto picked = std::make_shared<VideoAsset>();
        picked->originalAsset = other;
        return picked;
    };
    click(e.ui.get(), e.centreOf(e.ui->pickerButton()));
    EXPECT_EQ(e.pickerOpenings, 2) << "the button opens it again";
    ASSERT_TRUE(pumpUntil([&] { return e.player()->currentItem()->asset() == other; }));
    EXPECT_EQ(e.model().originalVideo, other);
}

TEST_F(VideoEditorScreenTest, TheExportOverlayRunsToDoneAndAFailedAlbumSaveSaysWhy)
{
    // Replaces the permission granted in SetUp before the export starts. The export itself still
    // has to succeed; only the step into the album is refused.
    grantAll(PermissionStatus::denied);
    Editor e(clip("export.mov", 10));
    ASSERT_TRUE(e.show());
    VideoExportProgressView_UI* overlay = e.ui->exportOverlay();
    EXPECT_FALSE(overlay->isVisible());
    click(e.ui.get(), e.centreOf(e.ui->exportButton()));
    EXPECT_TRUE(e.model().isExporting.value());
    EXPECT_FALSE(e.model().isPlaying.value());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), e.ui->rect());
    EXPECT_EQ(overlay->button()->caption(), "Cancel");

    // Exporting is real work on other threads that the manual clock does not drive, so it gets a
    // longer wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return e.model().showSaveResult.value(); }, kiplo::testing::kWorkWait));
    EXPECT_TRUE(overlay->isVisible()) << "done until Done";
    EXPECT_TRUE(overlay->isCompleted());
    EXPECT_EQ(overlay->button()->caption(), "Done");
    SaveResultAlert* card = e.ui->saveResult();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "Save failed");
    EXPECT_EQ(card->error(), std::optional<QString>("Photo library access not authorized"));
    EXPECT_GT(card->geometry().intersected(e.ui->rect()).width(), 0);

    // The card fades by itself; then Done closes the overlay.
    advance(SaveResultAlert::kHideAfter + SaveResultAlert::kClearAfter + 0.1);
    pumpEvents();
    // Ending the animations gives the overlay its final layout, so the position computed for the
    // Done click is where the button really is.
    card->finishAnimations();
    overlay->finishAnimations();
    pumpEvents();
    click(e.ui.get(), overlay->button()->mapTo(e.ui.get(), overlay->button()->rect().center()));
    EXPECT_EQ(e.model().exportProgress.value(), 0);
    EXPECT_FALSE(overlay->isVisible());
    // The path is copied before the close, as the model is cleaned up there and the file has to be
    // looked for afterwards.
    const std::string file = e.model().exportURL();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    int dismissals = 0;
    // Dismissing only counts here, so the editor stays alive after the close and its player can
    // still be checked.
    e.ui->dismiss = [&] { ++dismissals; };
    click(e.ui.get(), e.centreOf(e.ui->closeButton()));
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(e.player()) << "cleaned up";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file))) << "removed at the close";
}

TEST_F(VideoEditorScreenTest, PresentedItClosesThroughCleanupAndPostsOneNotification)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, kLandscape));
    {
        SCOPED_TRACE("no window to present from");
        LogCapture logs;
        // Installing a list returns the one in place before, which is put back at the end of this
        // block. With no windows, presentEditor must return null and present nothing.
        ApplicationWindowList none = setApplicationWindowList([] { return std::vector<ApplicationWindow>{}; });
        EXPECT_EQ(VRX_Video::presentEditor(clip("none.mov")), nullptr);
        EXPECT_TRUE(logs.contains("[VRX_Video]"));
        EXPECT_EQ(window.navigator().presentedCount(), 0);
        setApplicationWindowList(none);
    }
    ApplicationWindowList previous = setApplicationWindowList([&] {
        return std::vector<ApplicationWindow>{{true, window.rootScreen()}};
    });
    // Each notification stores how many screens are presented at that moment. A 0 shows it came
    // after the editor was taken down, and the length of the list shows how often it came.
    std::vector<int> stillPresented;
    Cancellable observer = NotificationCenter::defaultCenter().addObserver(
        "KiploEditView_Photo_DidDisappear",
        [&](const Notification&) { stillPresented.push_back(window.navigator().presentedCount()); });

    // The pointer becomes null when the editor is deleted, which lets the test wait for its end
    // without touching a dead object.
    QPointer<VRX_Video> editor = VRX_Video::presentEditor(clip("presented.mov"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(window.navigator().nameOf(window.navigator().topScreen()), "KiploEditView_Photo");
    EXPECT_TRUE(qobject_cast<DismissAwareVideoHostingController*>(window.navigator().topScreen()));
    EXPECT_EQ(editor->geometry(), window.rect());
    ASSERT_TRUE(pumpUntil([&] { return editor->viewModel().isPlaying.value(); }));
    EXPECT_EQ(window.navigator().presentedCount(), 1) << "no picker with a video";
    // A copy of the shared player outlives the editor, so its item can be checked after the close.
    const auto player = editor->viewModel().player.value();
    click(editor, editor->closeButton()->mapTo(editor, editor->closeButton()->rect().center()));
    EXPECT_FALSE(player->currentItem()) << "cleaned up";
    EXPECT_EQ(stillPresented, std::vector<int>{0}) << "once, after the screen has gone";
    ASSERT_TRUE(pumpUntil([&] { return editor.isNull(); }));
    pumpEvents();
    // Counted again after the editor is deleted, so its destruction must not post a second
    // notification.
    EXPECT_EQ(stillPresented.size(), 1u);

    // Without a video the movie picker comes over the editor.
    editor = VRX_Video::presentEditor();
    ASSERT_TRUE(editor);
    // Two screens are the editor and the real picker above it; presentPicker is not replaced here
    // as it is in the Editor helper.
    ASSERT_TRUE(pumpUntil([&] { return window.navigator().presentedCount() == 2; }));
    auto* picker = qobject_cast<VideoEditor_VideoSelector_New*>(window.navigator().topScreen());
    ASSERT_TRUE(picker);
    picker->didCancel();
    ASSERT_TRUE(pumpUntil([&] { return window.navigator().presentedCount() == 1; }));
    EXPECT_FALSE(editor->viewModel().player.value());
    click(editor, editor->closeButton()->mapTo(editor, editor->closeButton()->rect().center()));
    ASSERT_TRUE(pumpUntil([&] { return editor.isNull(); }));
    // The list goes on from the first editor, so the two closes make two entries in all.
    EXPECT_EQ(stillPresented.size(), 2u);
    // The installed list refers to the local window, so the earlier one must be back before that
    // window is destroyed.
    setApplicationWindowList(previous);
}

TEST_F(VideoEditorScreenTest, AMovieThatStopsDecodingLeavesTheMainThreadIdle)
{
    Editor e(clip("failing.mov"));
    ASSERT_TRUE(e.show());
    ASSERT_TRUE(e.model().isPlaying.value());
    // Playback fails: the item is marked failed and the editor stops playing.
    e.player()->currentItem()->setFailed("decoding stopped");
    e.model().isPlaying = false;
    // Work that posts itself again would use up the whole allowance of 1000, so any smaller number
    // means the queue ran empty.
    EXPECT_LT(runMainQueueAtMost(1000), 1000) << "nothing keeps posting itself";
    // Unlike after a tap, not playing is not enough to bring up the play button: the item has
    // failed, so there is nothing to resume.
    EXPECT_FALSE(e.ui->playButton()->isVisible()) << "no play button for a failed movie";
}

} // namespace
} // namespace kiplo
