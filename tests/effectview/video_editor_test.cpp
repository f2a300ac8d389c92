// The older video editor presented over a window on the manual clock (no sound): the start with
// and without a movie, the chooser's outcomes, the panels made once, tap and hold on the shown
// window, the pictures through the panels on the render queue with a size change rebuilding
// once, the fit of the video, an upright rotated movie, the loop and its bar, the saved look, a
// new speed, Save and Close.
#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoEditor_VideoSelector.h"
#include "gpu/Image.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/Player.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ApplicationLifecycle.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/PlayerLayerView.h"
#include "ui/controls/VideoSelectorDefault.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewSlide.h"

#include "MovieTestSupport.h"
#include "PaintedWindow.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "effectview_editor_test_support.h"
#include "effectview_test_support.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

namespace kiplo {
namespace {

using namespace kiplo::testing;

// Drives the video editor through a host window on a clock the tests move by hand. A test writes
// short clips, opens the editor with or without one, and then works its buttons, menu, panels or
// notifications; advance moves the clock and step moves the player. Some results arrive later
// through the main queue, so tests pump until the awaited state appears. They then read back the
// player, the layer's frame, the render size, the counts of rebuilds, refits and loops, and the
// log. The host holds one editor, so a test closes it before presenting the next.
TEST_F(VideoEditorTest, AGivenMovieStartsHalfASecondAfterTheViewLoadsWithoutTheChooser)
{
    const Asset clip = writeClip("start.mov", 160, 120, 20);
    LogCapture logs;
    host_.videoEditor = KiploRND_VideoEditor::present(&host_, QUrl::fromLocalFile(QString::fromStdString(clip->path())));
    KiploRND_VideoEditor& editor = *host_.videoEditor;
    EXPECT_EQ(editor.delegate, &host_) << "the presenter adopts the protocol";
    EXPECT_EQ(KiploRND_VideoEditor::current(), &editor);
    EXPECT_TRUE(editor.effectHandler().useLut);
    ASSERT_EQ(editor.menu()->menuItems().size(), 8u);
    EXPECT_EQ(editor.menu()->menuItems()[7]->title, "Close");
    // The control column takes 200 on the right, which leaves 644 for the video area checked
    // below.
    EXPECT_EQ(editor.controlView()->geometry(), QRect(644, 0, 200, 390));

    advance(KiploRND_VideoEditor::kVideoAreaDelay);
    ASSERT_TRUE(editor.videoViewWrapper());
    EXPECT_EQ(editor.videoViewWrapper()->size(), QSize(644, 390));
    // The two advances add up to kStartDelay minus 0.01 s, so the clock stands just before the
    // start, and the last 0.01 s must bring the player.
    advance(KiploRND_VideoEditor::kStartDelay - KiploRND_VideoEditor::kVideoAreaDelay - 0.01);
    EXPECT_FALSE(editor.player()) << "nothing before the start";
    advance(0.01);
    ASSERT_TRUE(shows(editor, clip));
    EXPECT_EQ(editor.player()->rate.value(), 1);
    EXPECT_FALSE(editor.videoSelector()) << "no chooser";
    EXPECT_EQ(navigator_.topScreen(), &editor);
    EXPECT_EQ(editor.selectedAsset()->path(), clip->path());
    EXPECT_TRUE(logs.contains("비디오 선택됨: URL - "));
    EXPECT_TRUE(logs.contains("타이머 설정"));
    // The rate is 1 at once, but the status may turn to playing later through work on the main
    // queue, so it is awaited.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return editor.player()->timeControlStatus.value() == media::TimeControlStatus::playing;
    }));
    EXPECT_TRUE(logs.contains("재생 중입니다."));
}

TEST_F(VideoEditorTest, WithoutAMovieTheChooserOpensAndOnlyAMovieReplacesTheVideo)
{
    const Asset first = writeClip("first.mov", 160, 120, 20);
    const Asset second = writeClip("second.mov", 96, 64, 20);
    // A movie's name with plain text inside: the chooser hands it over like a movie, and it fails
    // when the editor tries to load it.
    QFile notes(homeDir() + "/notes.mov");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a movie at all");
    notes.close();

    KiploRND_VideoEditor& editor = open(nullptr);
    auto* chooser = editor.videoSelector();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(navigator_.topScreen(), chooser);
    EXPECT_TRUE(chooser->picker()) << "the movie picker embedded when shown";
    chooser->handlePickedMedia(VideoSelectorDefault::movieType, QUrl::fromLocalFile(QString::fromStdString(first->path())));
    ASSERT_TRUE(shows(editor, first)) << "handed over where it lies";

    struct Case {
        const char* what;
        std::function<void(VideoEditor_VideoSelector&)> answer;
        const char* line; // none: nothing is logged
        bool handedOver;  // the chooser hands a file over
    };
    const Case cases[] = {
        {"a cancel", [](VideoEditor_VideoSelector& c) { c.didCancel(); }, nullptr, false},
        {"a picture", [&](VideoEditor_VideoSelector& c) { c.handlePickedMedia("public.image", QUrl::fromLocalFile(homeDir() + "/a.jpg")); },
         "Video selection was cancelled or failed.", false},
        {"a file that is no movie",
         [&](VideoEditor_VideoSelector& c) { c.handlePickedMedia(VideoSelectorDefault::movieType, QUrl::fromLocalFile(notes.fileName())); },
         "The video cannot be played: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture logs;
        editor.videoButtonAction();
        EXPECT_EQ(editor.player()->rate.value(), 0) << "paused while choosing";
        // QPointer turns null by itself if the chooser is deleted as it goes, where a plain
        // pointer would dangle.
        QPointer<VideoEditor_VideoSelector> again = editor.videoSelector();
        ASSERT_TRUE(again);
        c.answer(*again);
        // Waits for the log line as well as the closed chooser, since a bad file may be refused
        // only after the chooser has gone.
        ASSERT_TRUE(pumpUntil([&] {
            runMainQueue();
            return navigator_.topScreen() == &editor && (!c.line || logs.contains(c.line));
        }));
        // A wait that cannot succeed, used to let 50 ms pass: a late load would replace the video
        // in this time and be caught below.
        pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        runMainQueue();
        EXPECT_EQ(editor.player()->currentItem()->asset()->path(), first->path()) << "the video kept";
        // The bad file logs this line as well as its own, so the check asks whether the case has a
        // line at all, not which one.
        EXPECT_EQ(logs.contains("Video selection was cancelled or failed."), c.line != nullptr);
        EXPECT_EQ(logs.contains("Selected video URL"), c.handedOver);
    }

    editor.videoButtonAction();
    editor.videoSelector()->handlePickedMedia(VideoSelectorDefault::movieType,
                                              QUrl::fromLocalFile(QString::fromStdString(second->path())));
    ASSERT_TRUE(shows(editor, second));
    // The second clip is 96 wide and the first 160, so the width tells which of them set the
    // render size.
    EXPECT_EQ(editor.currentRenderSize().width, 96);
}

// Media a system picker hands the editor itself: a movie is loaded, a picture only named in the
// log, anything else (or a movie without a file) changes nothing.
TEST_F(VideoEditorTest, AMovieHandedOverByAPickerReplacesTheVideoAndAPictureIsOnlyLogged)
{
    const Asset first = writeClip("first.mov", 160, 120, 20);
    const Asset second = writeClip("second.mov", 96, 64, 20);
    KiploRND_VideoEditor& editor = open(first);
    ASSERT_TRUE(shows(editor, first));

    struct Case {
        const char* what;
        QString type;
        std::optional<QUrl> url;
        QString description;
        const char* line; // none: no picture is named
    };
    // The type decides, not the file: the audio row carries the path of a playable movie and must
    // still change nothing. A picture is logged by its description, so the one without a
    // description leaves no line.
    const Case cases[] = {
        {"a picture", "public.image", QUrl::fromLocalFile(homeDir() + "/a.jpg"), "IMG_0001", "사진 선택됨: IMG_0001"},
        {"a picture without a name", "public.image", std::nullopt, "", nullptr},
        {"a movie without its file", VideoSelectorDefault::movieType, std::nullopt, "", nullptr},
        {"another type", "public.audio", QUrl::fromLocalFile(QString::fromStdString(second->path())), "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture logs;
        editor.imagePickerDidFinishPicking(c.type, c.url, c.description);
        pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        runMainQueue();
        EXPECT_EQ(editor.player()->currentItem()->asset()->path(), first->path()) << "the video kept";
        // Looks for the start of the line without a name, so a picture logged with an empty name
        // would fail too.
        EXPECT_EQ(logs.contains("사진 선택됨"), c.line != nullptr);
        if (c.line) {
            EXPECT_TRUE(logs.contains(c.line));
        }
    }

    editor.imagePickerDidFinishPicking(VideoSelectorDefault::movieType, QUrl::fromLocalFile(QString::fromStdString(second->path())));
    ASSERT_TRUE(shows(editor, second));
    EXPECT_EQ(editor.currentRenderSize().width, 96);
}

// The bare picker screen: black, with a white spinner in its middle wherever it is placed.
TEST(VideoPickerScreen, ShowsASpinnerInTheMiddleOfBlack)
{
    VideoPickerViewController screen;
    ASSERT_TRUE(showWindow(&screen, QSize(390, 300)));
    const QImage painted = paintedWindow(&screen);
    EXPECT_LT(meanColor(painted, QRect(0, 0, 100, 80)).luma(), 3) << "black around it";
    // The window is 390 × 300, so its middle is (195, 150). A square of 37 that starts 18 before
    // it covers 177 to 213 across, the same distance to both sides.
    EXPECT_GT(meanColor(painted, QRect(195 - 18, 150 - 18, 37, 37)).luma(), 20) << "the spinner in the middle";

    screen.resize(300, 500);
    const QImage moved = paintedWindow(&screen);
    EXPECT_GT(meanColor(moved, QRect(150 - 18, 250 - 18, 37, 37)).luma(), 20) << "kept in the middle";
    // The old place must be black again. It covers 132 to 168 down and the spinner's new square
    // starts at 232, so the two do not overlap.
    EXPECT_LT(meanColor(moved, QRect(195 - 18, 150 - 18, 37, 37)).luma(), 3);
}

TEST_F(VideoEditorTest, NoFilterTurnsTheLookupOffEvenAfterItWasOn)
{
    // The order matters: the first pass leaves the lookup on, so the second shows that noFilter
    // turns it off and does not merely find it off.
    for (const bool noFilter : {false, true}) {
        auto config = std::make_shared<KiploRND_VideoEditor_UIConfig>();
        config->noFilter = noFilter;
        config->noSelector = true; // kept, not consulted
        host_.videoEditor = KiploRND_VideoEditor::present(&host_, std::nullopt, config);
        KiploRND_VideoEditor& editor = *host_.videoEditor;
        EXPECT_EQ(editor.uiConfig, config);
        EXPECT_EQ(editor.effectHandler().useLut, !noFilter) << noFilter;
        advance(KiploRND_VideoEditor::kStartDelay);
        EXPECT_TRUE(editor.videoSelector()) << "the chooser opens whatever noSelector says";
        closeEditor();
    }
}

TEST_F(VideoEditorTest, EachPanelIsMadeOnceOverTheControlColumnAndTheEditPanelOffersThePhotoTable)
{
    KiploRND_VideoEditor& editor = open(nullptr);
    editor.filterBtnTapped();
    FilterView* filter = editor.filterView();
    ASSERT_TRUE(filter);
    // The panel slides in, so its geometry is compared only once the slide has finished.
    finishSlide(filter);
    EXPECT_EQ(filter->geometry(), editor.controlView()->geometry());
    filter->hideAnimated();
    finishSlide(filter);
    EXPECT_FALSE(filter->isVisible());
    editor.filterBtnTapped();
    EXPECT_EQ(editor.filterView(), filter) << "shown again, not made again";
    // The pointer check alone would miss a second panel left among the editor's children; the
    // count finds it.
    EXPECT_EQ(editor.findChildren<FilterView*>().size(), 1);
    EXPECT_TRUE(filter->isVisible());

    // Tapped twice on purpose: a panel made per tap would show up as two children below.
    editor.colorEditorTapped();
    editor.colorEditorTapped();
    ASSERT_TRUE(editor.editControl());
    EXPECT_EQ(editor.findChildren<Kiplo_EditControl*>().size(), 1);
    EXPECT_EQ(editor.editControl()->controlListView()->controls().size(), EditControl_Photo_List::controls().size());
    EXPECT_TRUE(editor.editControl()->isPhotoMode);

    editor.frameBtnTapped();
    editor.frameBtnTapped();
    editor.frameMakerView()->finishAnimations();
    EXPECT_EQ(editor.findChildren<FrameMakerView_Landscape*>().size(), 1);
    EXPECT_EQ(editor.frameMakerView()->geometry(), editor.controlView()->geometry());
}

TEST_F(VideoEditorTest, ATapOnTheVideoOnlyResumesAndAHoldShowsTheUneditedVideoOnEditorAndProcessor)
{
    const Asset clip = writeClip("tap.mov", 160, 120, 30);
    KiploRND_VideoEditor& editor = open(clip);
    // The clicks are sent to the host window, so the centre of the video area is needed in the
    // host's coordinates.
    const QPoint video = centreOf(editor.videoViewWrapper(), &host_);
    const auto player = editor.player();

    click(&host_, video);
    runMainQueue();
    EXPECT_EQ(player->rate.value(), 1) << "a tap never pauses";
    player->pause();
    click(&host_, video);
    runMainQueue();
    EXPECT_EQ(player->rate.value(), 1) << "a tap resumes";

    press(&host_, video);
    // The clock has to move by the full hold duration while the button is down; until then the
    // press is not yet a hold.
    advance(KiploRND_VideoEditor::kHoldDuration);
    EXPECT_TRUE(editor.blockEffect());
    // The flag is kept in two places, on the editor and on its processor, and the two must change
    // together on press and on release.
    EXPECT_TRUE(editor.effectHandler().blockEffect);
    release(&host_, video);
    EXPECT_FALSE(editor.blockEffect());
    EXPECT_FALSE(editor.effectHandler().blockEffect);

    // The popups' hold reaches the open editor.
    EXPECT_TRUE(KiploRND_VideoEditor_Current::videoViewLongPressed(VideoHoldPhase::began));
    EXPECT_TRUE(editor.blockEffect());
    KiploRND_VideoEditor_Current::videoViewLongPressed(VideoHoldPhase::ended);
    EXPECT_FALSE(editor.blockEffect());
}

TEST_F(VideoEditorTest, PicturesGoThroughThePanelsUnlessHeldAndBlackWithoutASource)
{
    const Asset clip = writeClip("frames.mov", 160, 120, 20);
    KiploRND_VideoEditor& editor = open(clip);
    const media::GpuVideoComposition* playing = editor.videoComposition2().get();
    const gpu::Image photo = texturedPhoto();

    // Without a source the result is still a real picture, one wide and black, and not an empty
    // image.
    const gpu::Image none = editor.renderFrame(std::nullopt, playing);
    EXPECT_EQ(none.size().width, 1);
    EXPECT_EQ(render(none)(0, 0, 0), 0);
    EXPECT_EQ(difference(editor.applyPanels(photo), photo), 0) << "no panel, no step";

    editor.effectBtnTapped();
    editor.filterBtnTapped();
    editor.filterView()->chageEffect(5);
    // The film's table may still be loading when chageEffect returns, so without this wait
    // applyPanels could run with nothing to apply.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return !editor.filterView()->loadedTableName().empty();
    }));
    const gpu::Image edited = editor.applyPanels(photo);
    EXPECT_GT(difference(edited, photo), 0.01f) << "the film applies";
    // A second run must give exactly the same picture; the last check of this test relies on that
    // when it compares a later render with edited.
    EXPECT_EQ(difference(editor.applyPanels(photo), edited), 0);

    editor.videoViewLongPressed(KiploRND_VideoEditor::HoldState::began);
    EXPECT_EQ(difference(editor.renderFrame(photo, nullptr), photo), 0) << "held: the source itself";
    // began sets the hold and ended lifts it, so after cancelled the hold stays until ended
    // arrives.
    editor.videoViewLongPressed(KiploRND_VideoEditor::HoldState::cancelled);
    EXPECT_TRUE(editor.blockEffect()) << "other states change nothing";
    editor.videoViewLongPressed(KiploRND_VideoEditor::HoldState::ended);
    EXPECT_EQ(difference(editor.renderFrame(photo, nullptr), edited), 0);
}

TEST_F(VideoEditorTest, AFrameRatioThatChangesTheSizeRebuildsOnceAndKeepsThePosition)
{
    const Asset clip = writeClip("ratio.mov", 160, 120, 40);
    KiploRND_VideoEditor& editor = open(clip);
    const auto player = editor.player();
    step(*player, 1.0);
    EXPECT_EQ(editor.rebuildCount(), 0) << "pictures of the movie's size rebuild nothing";
    EXPECT_EQ(editor.currentRenderSize().width, 160);

    editor.frameBtnTapped();
    // Opening the clip may already have fitted the layer, so the later count is compared with this
    // one and not with 0.
    const int refits = editor.refitCount();
    LogCapture logs;
    const double before = player->currentTime().seconds();
    editor.frameMakerView()->selectOption(6); // 4:5
    double lastStep = before;
    // At most 10 steps of 0.1 s, so a rebuild that does not come ends at the assert below and not
    // in an endless loop.
    for (int i = 0; i < 10 && editor.rebuildCount() == 0; ++i) {
        // Noted before the step, because the rebuild comes with or just after it: the kept
        // position then lies between lastStep and lastStep + 0.1.
        lastStep = player->currentTime().seconds();
        step(*player, 0.1); // the pictures made ahead were made before the change
        runMainQueue();
    }
    ASSERT_EQ(editor.rebuildCount(), 1);
    EXPECT_NEAR(editor.currentRenderSize().width / editor.currentRenderSize().height, 4.0 / 5.0, 0.01);
    EXPECT_EQ(editor.refitCount(), refits + 1);
    EXPECT_EQ(editor.videoComposition2()->renderSize().width, editor.currentRenderSize().width)
        << "rendered at the new size";
    EXPECT_TRUE(logs.contains("currentRenderSize != output.size : "));
    // After the rebuild the player may need work on the main queue before it runs and has a
    // picture again, so the position is read after that.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return player->rate.value() == 1 && player->currentFrame();
    }));
    // 0.11 allows for the one step of 0.1 s and 0.01 of slack. A video restarted at 0 would fall
    // short, as 1 s had been played before the change.
    EXPECT_GE(player->currentTime().seconds(), lastStep - 0.11) << "the position kept, not the start";
    EXPECT_LE(player->currentTime().seconds(), lastStep + 0.11);
    step(*player, 0.5);
    EXPECT_EQ(editor.rebuildCount(), 1) << "one rebuild per size change";
    const QRect layer = editor.playerLayer()->geometry();
    // 4:5 is narrower than the video area, so the height decides: 390 − 2 × 20 = 350, and the
    // width is 350 × 0.8 = 280.
    EXPECT_NEAR(double(layer.width()) / layer.height(), 0.8, 0.01);
    EXPECT_EQ(layer.height(), 390 - 40);
}

TEST_F(VideoEditorTest, TheVideoIsFittedWithAMarginOfTwentyCentredInTheVideoArea)
{
    const Asset clip = writeClip("fit.mov", 160, 120, 10);
    KiploRND_VideoEditor& editor = open(clip);
    struct Case {
        double w, h;
        QRect frame;
    };
    // The video's shape is compared with the whole area, 644 × 390, not with the 604 × 350 inside
    // the margins. So the first row goes by width, 604 × 390 / 644 ≈ 366, and keeps just 12 above
    // and below. For 1920 × 1080 the height is 604 × 9 / 16 ≈ 340 and the top (390 − 340) / 2 =
    // 25. For a square the left is (644 − 350) / 2 = 147.
    const Case cases[] = {
        {644, 390, QRect(20, 12, 604, 366)}, // the area's own shape: by width
        {1920, 1080, QRect(20, 25, 604, 340)}, // wider: by width
        {100, 100, QRect(147, 20, 350, 350)},  // narrower: by height
    };
    for (const Case& c : cases) {
        editor.updatePlayerLayerFrame(c.w, c.h);
        EXPECT_EQ(editor.playerLayer()->geometry(), c.frame) << c.w << " x " << c.h;
        EXPECT_EQ(editor.playerLayer()->cornerRadius(), 20);
    }
    // As painted: the corner rounded off (the column's ground shows), the video inside.
    editor.updatePlayerLayerFrame(1920, 1080);
    const QImage painted = paintedWindow(&host_);
    const QRect layer = editor.playerLayer()->geometry();
    // This pixel is about 26 from the centre of the corner's arc, more than the radius of 20, so
    // the layer must not cover it.
    const QColor corner = painted.pixelColor(layer.topLeft() + QPoint(1, 1));
    EXPECT_NEAR(corner.red(), KiploTheme::surfaceDark().red(), 3) << "rounded off";
    const MeanColor inside = meanColor(painted, QRect(layer.center() - QPoint(10, 10), QSize(20, 20)));
    EXPECT_GT(inside.r, 40) << "the video inside";
    const MeanColor bar = meanColor(painted, editor.progressView()->geometry().adjusted(0, 0, 0, 0));
    // The mean mixes the bar's colours, so the check asks for red well above blue and not for one
    // exact colour.
    EXPECT_GT(bar.r, bar.b + 60) << "the bar in amber and brick";
}

TEST_F(VideoEditorTest, APortraitMovieStoredOnItsSidePlaysUprightAtItsUprightSize)
{
    const Asset clip = writeClip("turned.mov", 320, 240, 10, 10, {false, M_PI / 2});
    // Makes sure the clip really is stored turned; without that the size checks below would prove
    // nothing.
    ASSERT_EQ(clip->rotation(), 90);
    KiploRND_VideoEditor& editor = open(clip);
    // The clip is stored as 320 × 240 and turned by 90°, so width and height change places.
    EXPECT_EQ(editor.currentRenderSize().width, 240);
    EXPECT_EQ(editor.currentRenderSize().height, 320);
    step(*editor.player(), 0.3);
    const auto frame = editor.player()->currentFrame();
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->buffer.height(), frame->buffer.width()) << "upright";
    // The render size is upright from the load on, so the first picture already matches it. A size
    // taken from the stored 320 × 240 would differ from the upright frames and call for a rebuild.
    EXPECT_EQ(editor.rebuildCount(), 0);
    const QRect layer = editor.playerLayer()->geometry();
    EXPECT_LT(layer.width(), layer.height());
}

TEST_F(VideoEditorTest, TheBarReachesTheEndThenTheVideoLoopsFromItsStart)
{
    const Asset clip = writeClip("loop.mov", 160, 120, 8);
    KiploRND_VideoEditor& editor = open(clip);
    const auto player = editor.player();
    // Starts at a value other than 1, so an observer that did not run fails the check below.
    float atEnd = -1;
    Cancellable ended = NotificationCenter::defaultCenter().addObserver(media::kPlayerItemDidPlayToEndTime,
                                                                        [&](const Notification&) {
                                                                            // Read inside the end notification, while the player
                                                                            // still stands at the end; once the loop has gone
                                                                            // back to the start, the bar would show about 0.
                                                                            editor.updateProgress();
                                                                            atEnd = editor.progressView()->progress();
                                                                        });
    // 40 steps of 0.05 s give the clip 2 s to reach its end; if it does not, the assert below
    // fails.
    for (int i = 0; i < 40 && editor.loopCount() == 0; ++i)
        step(*player, 0.05);
    ASSERT_EQ(editor.loopCount(), 1);
    EXPECT_EQ(atEnd, 1.0f);
    // The return to the start and the playing on may both need the main queue, so both are
    // awaited.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return player->rate.value() == 1 && player->currentTime().seconds() < 0.05;
    }));
    editor.updateProgress();
    EXPECT_LT(editor.progressView()->progress(), 0.05f) << "back at the start";
    step(*player, 0.3);
    // 0.15 is half of the 0.3 s stepped, which leaves slack but still fails for a player that
    // stands at the start.
    EXPECT_GT(player->currentTime().seconds(), 0.15) << "playing on";
}

TEST_F(VideoEditorTest, TheSavedLookReachesTheProcessorOnlyWhenItNamesOne)
{
    const Asset clip = writeClip("look.mov", 64, 48, 5);
    struct Case {
        const char* what;
        std::optional<Value> stored;
        const char* look; // none: the processor holds none
    };
    // A stored value must be text and must name a look: 3.0 fails the first rule and "Foo" the
    // second. The last row also has to remove what the row before it stored.
    const Case cases[] = {
        {"a video look", Value("Kiplo_Effector_VHS"), "Kiplo_Effector_VHS"},
        {"a name of no look", Value("Foo"), nullptr},
        {"not text", Value(3.0), nullptr},
        {"nothing", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting is written before the editor is opened, because the look is expected in the
        // processor right after opening.
        if (c.stored)
            UserDefaults::standard().set("Kiplo_effector_saveKey", *c.stored);
        else
            UserDefaults::standard().removeObject("Kiplo_effector_saveKey");
        KiploRND_VideoEditor& editor = open(clip);
        const auto& effector = editor.effectHandler().effector;
        // An empty string stands for no look on both sides, so one comparison covers both kinds of
        // row.
        EXPECT_EQ(effector ? effector->typeName() : std::string(), c.look ? c.look : "");
        closeEditor();
    }
}

TEST_F(VideoEditorTest, ANewSpeedReloadsTheVideoFromItsStartAtNormalRate)
{
    const Asset clip = writeClip("speed.mov", 160, 120, 30);
    KiploRND_VideoEditor& editor = open(clip);
    const auto player = editor.player();
    // Plays 1 s first, so that a position of 0 later proves the reload began from the start.
    step(*player, 1.0);
    const auto item = player->currentItem();
    LogCapture logs;
    UserDefaults::standard().set(VideoEditKey::Speed, Value(2.0));
    // Has the processor read the stored speed, which is what leads to the reload checked below.
    editor.effectHandler().loadSettings();
    EXPECT_TRUE(logs.contains("updateSpeed : 2"));
    EXPECT_NE(player->currentItem(), item) << "loaded again";
    EXPECT_EQ(editor.player(), player) << "in the same player";
    EXPECT_NEAR(player->currentTime().seconds(), 0, 1e-6);
    // The rate stays 1 and does not become 2, so the new speed is not passed on as the player's
    // rate.
    EXPECT_EQ(player->rate.value(), 1);
}

TEST_F(VideoEditorTest, SaveAsksTheHostAndCloseCleansUpTellsItOnceAndGoes)
{
    const Asset clip = writeClip("close.mov", 160, 120, 20);
    KiploRND_VideoEditor& editor = open(clip);
    editor.menu()->selectItem(6); // Save
    EXPECT_EQ(host_.calls, std::vector<std::string>{"exportRequested"});

    editor.colorEditorTapped();
    // Held by a shared pointer so the timer can still be checked after Close, when the editor may
    // no longer exist.
    const std::shared_ptr<Timer> timer = editor.videoPlayTimer();
    ASSERT_TRUE(timer && timer->isValid());
    const auto player = editor.player();
    LogCapture logs;
    editor.menu()->selectItem(7); // Close
    EXPECT_FALSE(timer->isValid()) << "the timer stopped";
    EXPECT_FALSE(player->currentItem());
    EXPECT_EQ(player->rate.value(), 0);
    EXPECT_FALSE(KiploRND_VideoEditor::current());
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"exportRequested", "editorClosed"}));
    EXPECT_TRUE(logs.contains("deInit"));
    // The result tells whether a registered editor took the call, so false means that Close
    // removed the registration.
    EXPECT_FALSE(KiploRND_VideoEditor_Current::updateSpeed()) << "the speed registration cleared";
    // The editor may go some time after Close returns, so this is awaited. Once it has gone, the
    // editor reference dangles and must not be used.
    ASSERT_TRUE(pumpUntil([&] { return !host_.videoEditor; })) << "the host's kept editor empties when it goes";
    EXPECT_EQ(navigator_.presentedCount(), 0);
    // Counted again after the editor has gone, so a second report made during its destruction
    // would be caught.
    EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "editorClosed"), 1);
}

TEST_F(VideoEditorTest, BecomingActiveAndResigningPlayAndPauseOnceThereIsAVideo)
{
    // Without a video there is no player, and becoming active must not create one.
    KiploRND_VideoEditor& empty = open(nullptr);
    NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
    EXPECT_FALSE(empty.player());
    closeEditor();

    const Asset clip = writeClip("active.mov", 160, 120, 20);
    KiploRND_VideoEditor& editor = open(clip);
    // Resigning is posted first, while the video plays, so the later rate of 1 comes from becoming
    // active and not from the start.
    NotificationCenter::defaultCenter().post(kWillResignActiveNotification);
    EXPECT_EQ(editor.player()->rate.value(), 0);
    NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
    EXPECT_EQ(editor.player()->rate.value(), 1);
}

} // namespace
} // namespace kiplo
