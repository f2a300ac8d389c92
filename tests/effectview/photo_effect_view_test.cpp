// The photo effect editor: its delayed start, the chain's order and sizes, coalesced previews on
// the render worker, the hold, crop, pick, save and close, and the headless mode.
#include "effectview/photo/Kiplo_Photo_EffectView.h"

#include "effectview/controls/Kiplo_EditMenuView.h"
#include "gpu/Context.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/MotionProvider.h"
#include "ui/controls/ImageCropView.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewAlpha.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QWindow>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>
#include <mutex>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "effectview_test_support.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Keeps what the screen reports. Calls are noted by name, but renders go only to their own list,
// as sizes, so a test can find `calls` empty although previews have landed.
struct Host : Delegate_Kiplo_Photo_EffectView {
    std::vector<std::string> calls;
    std::vector<QSize> renders;
    std::optional<gpu::PlatformImage> saved;
    std::string savedId;
    std::optional<gpu::Image> cropped;
    // Runs inside the close call, so a test can look at the screen at the moment the host is told.
    std::function<void()> onClose;
    void saveImage(const gpu::PlatformImage& image, const std::string& id) override
    {
        calls.push_back("saveImage");
        saved = image;
        savedId = id;
    }
    void photoEffectViewDidClose() override
    {
        calls.push_back("photoEffectViewDidClose");
        if (onClose)
            onClose();
    }
    void photoEffectViewDidCrop(const gpu::Image& image) override
    {
        calls.push_back("photoEffectViewDidCrop");
        cropped = image;
    }
    void photoEffectViewDidRender(const gpu::Image& image) override
    {
        renders.push_back(QSize(int(image.width()), int(image.height())));
    }
};

// The steps run, by name, in order (on the render worker).
struct StepLog {
    // Step overrides write on the render worker while the test thread takes the list; both go
    // through this lock.
    std::mutex mutex;
    std::vector<std::string> steps;
    void note(PhotoEffectStep step)
    {
        std::lock_guard lock(mutex);
        steps.push_back(photoEffectStepName(step));
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        // Hands out the list and empties it under one lock, so each take holds only the steps
        // noted since the last.
        return std::exchange(steps, {});
    }
};

gpu::Image solid(int w, int h, Rgba4 colour) { return flatImage(w, h, colour); }

class PhotoEffectViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The orientation is shared by the whole process. In landscapeLeft the preview's turn is
        // 0, which the geometry and identity checks below count on.
        MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeLeft);
        window.resize(844, 390);
        screen = new Kiplo_Photo_EffectView(&window);
        screen->setGeometry(0, 0, 844, 390);
        screen->delegate = &host;
    }
    void TearDown() override
    {
        // The screen goes here and not with its parent window: members are destroyed in reverse
        // order, so `host` and `steps` would be gone before `window` deleted it. The pointer is
        // null when a test has already deleted the screen or it dismissed itself.
        if (screen)
            delete screen.data();
        // Steps still running on the worker may use this fixture through their captured `this`, so
        // the queue is drained before the fixture goes; then whatever was posted to this thread
        // gets its turn.
        photoEffectRenderQueue().waitIdle();
        pumpEvents();
    }
    // Shown, and the delayed start done with its first render landed.
    void start()
    {
        ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
        // The Print panel marks the end of the delayed start. The Filter panel would not do,
        // because a tap can make it earlier.
        ASSERT_TRUE(pumpUntil([&] { return screen->filmFrameControl() != nullptr; }, kWorkWait));
        idle();
    }
    void idle()
    {
        // Pumps events while waiting, since the worker's results are delivered on this thread.
        // Previews and saves must both be over.
        ASSERT_TRUE(pumpUntil([&] { return !screen->isRendering() && !screen->isSaving(); }, kWorkWait));
    }
    void recordEverySteps()
    {
        // Puts a pass-through over every step: the picture comes back untouched and only the name
        // is noted. An override does not make a step run; one whose panel has not been made stays
        // out of the log.
        for (int i = 0; i < kPhotoEffectStepCount; ++i) {
            const auto step = PhotoEffectStep(i);
            screen->setStepOverride(step, [this, step](const gpu::Image& in) {
                steps.note(step);
                return in;
            });
        }
    }

    QWidget window;
    // Turns null by itself when the screen is deleted, which is how tests see that a close
    // dismissed it and how loops know to make a new one.
    QPointer<Kiplo_Photo_EffectView> screen;
    Host host;
    StepLog steps;
};

} // namespace

TEST_F(PhotoEffectViewTest, WithoutAPhotoTheStartMakesThreePanelsRendersNothingAndOpensTheSelector)
{
    recordEverySteps();
    LogCapture log;
    // Time now moves only through advance(), so both sides of the delay can be checked exactly:
    // nothing at 0.45 s, the start at 0.45 + 0.05 = 0.5 s.
    useManualScheduler();
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    runMainQueue();
    advance(0.45);
    EXPECT_EQ(screen->imageSelectorDefault.picker(), nullptr);
    EXPECT_EQ(screen->filterView(), nullptr) << "nothing before the delayed start";
    advance(0.05);
    EXPECT_NE(screen->imageSelectorDefault.picker(), nullptr) << "the selector 0.5 s after the first layout";
    EXPECT_TRUE(screen->filterView() && screen->cinemaView() && screen->filmFrameControl());
    // The start does ask for a render, but without a resized photo it ends at this log line,
    // before a run is counted or the host hears of it.
    EXPECT_TRUE(log.contains("renderImage self.resizedImage nil"));
    EXPECT_EQ(screen->previewRuns(), 0);
    EXPECT_TRUE(host.renders.empty());
    screen->imageSelectorDefault.picker()->reject();
}

TEST_F(PhotoEffectViewTest, FilterTappedBeforeTheStartIsMadeHiddenAndTheNextTapShowsIt)
{
    screen->originalImage = solid(100, 80, {0.5f, 0.5f, 0.5f, 1});
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    // Tapped before the start's delay has passed, so this tap makes the panel and the start has to
    // cope with finding it there.
    screen->filterBtnTapped();
    ASSERT_NE(screen->filterView(), nullptr);
    EXPECT_EQ(alpha(screen->filterView()), 0) << "made hidden";
    // Kept to compare addresses later: a second panel made by the start would be another object.
    FilterView* made = screen->filterView();
    ASSERT_TRUE(pumpUntil([&] { return screen->filmFrameControl() != nullptr; }, kWorkWait));
    EXPECT_EQ(screen->filterView(), made) << "the start keeps the panel it finds";
    EXPECT_EQ(alpha(made), 0);
    screen->menuView()->selectItem(0); // "Filter"
    EXPECT_TRUE(pumpUntil([&] { return alpha(made) == 1; })) << "the next tap shows it";
    idle();
}

TEST_F(PhotoEffectViewTest, TheFirstRenderRunsFilterCinemaAndPrintAndLaterPanelsJoinInChainOrder)
{
    screen->originalImage = solid(1000, 800, {0.5f, 0.4f, 0.3f, 1});
    // Set before the start, so that the very first render is logged too.
    recordEverySteps();
    start();
    // Only the three panels the start makes exist by now, and the other four steps are left out.
    EXPECT_EQ(steps.take(), (std::vector<std::string>{"Filter", "Cinema", "Print"}));
    // Every panel opened, then all hidden: their steps still run, in the chain's order.
    for (const char* entry : {"Frame", "Overlay", "Edit", "Effect"}) {
        // Entries are found by title, because the menu's order is not the chain's: "Edit" is fifth
        // in the menu and first in the chain.
        const auto& items = screen->menuView()->menuItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->title == entry)
                screen->menuView()->selectItem(int(i));
    }
    screen->handleTap();
    idle();
    // Drops what was logged while the panels opened. It comes after idle(), so that no
    // half-finished run leaves names behind for the check.
    steps.take();
    screen->renderEffectImage();
    idle();
    // A panel finishing its own set-up meanwhile may ask for a run too: each run is the seven.
    const std::vector<std::string> seven{"Edit", "Filter", "Overlay", "Effect", "Cinema", "Print", "Frame"};
    const std::vector<std::string> ran = steps.take();
    ASSERT_FALSE(ran.empty());
    // Two runs would give 14 names, checked as 0 to 6 and 7 to 13. A remainder would mean that a
    // run skipped or repeated a step.
    ASSERT_EQ(ran.size() % seven.size(), 0u);
    for (size_t run = 0; run < ran.size(); run += seven.size())
        EXPECT_EQ(std::vector<std::string>(ran.begin() + long(run), ran.begin() + long(run + seven.size())), seven);
}

TEST_F(PhotoEffectViewTest, ThePreviewRunsAt1920AndTheSaveAtFullSizeWithAnEmptyPrintList)
{
    screen->originalImage = solid(1000, 800, {0.5f, 0.4f, 0.3f, 1});
    // With the default save off, the finished picture goes to the host's saveImage together with
    // `editViewId`, and no share sheet opens.
    screen->useDefaultSave = false;
    screen->editViewId = "edit-7";
    start();
    ASSERT_FALSE(host.renders.empty()) << "the empty print list leaves the photo unprinted";
    // The long side becomes 1920: 1920 / 1000 = 1.92, and 800 × 1.92 = 1536.
    EXPECT_EQ(host.renders.back(), QSize(1920, 1536)) << "a smaller photo is enlarged for the preview";
    ASSERT_TRUE(screen->resizedImage);
    EXPECT_EQ(screen->resizedImage->width(), 1920);
    screen->saveButtonTapped();
    // Checked before any event is pumped: the save must count as running, and its overlay be up,
    // as soon as the tap returns.
    EXPECT_TRUE(screen->isSaving());
    ASSERT_NE(screen->saveProgress(), nullptr);
    EXPECT_TRUE(screen->saveProgress()->isVisible()) << "the overlay takes every input meanwhile";
    idle();
    ASSERT_TRUE(host.saved);
    // The save starts from the original and not from the 1920 preview, so the photo's own size
    // comes back.
    EXPECT_EQ(host.saved->bitmap().size(), QSize(1000, 800));
    EXPECT_EQ(host.savedId, "edit-7");
    // The overlay may outlast the saving flag that idle() watches, so its going is waited for
    // separately.
    EXPECT_TRUE(pumpUntil([&] { return !screen->saveProgress(); }));
}

TEST_F(PhotoEffectViewTest, ABurstOfChangesRendersTwiceTheSecondWithTheLastValues)
{
    screen->originalImage = solid(400, 300, {0.5f, 0.5f, 0.5f, 1});
    start();
    // Written by this thread and read on the worker.
    std::atomic<int> value{0};
    std::promise<void> gate;
    // Shared because more than one run waits on it. Once opened it stays open, so the second run
    // passes straight through.
    std::shared_future<void> opened = gate.get_future().share();
    std::mutex mutex;
    std::vector<int> seen;
    // Notes the value it sees and then stops at the gate, which keeps the first run busy during
    // the whole burst. The lock is given up before the wait.
    screen->setStepOverride(PhotoEffectStep::filter, [&, opened](const gpu::Image& in) {
        {
            std::lock_guard lock(mutex);
            seen.push_back(value.load());
        }
        opened.wait();
        return in;
    });
    // Both counts are taken after the start, so its own render is not part of the differences.
    const int runsBefore = screen->previewRuns();
    const size_t rendersBefore = host.renders.size();
    // The first change starts a run that is held at the gate. The other nineteen melt into one
    // waiting run, which begins after the gate opens and so reads 20: two runs for twenty changes.
    for (int i = 1; i <= 20; ++i) {
        value = i;
        screen->filterChanged();
    }
    // Has to come before idle(), which would otherwise wait for a run that cannot end.
    gate.set_value();
    idle();
    EXPECT_EQ(screen->previewRuns() - runsBefore, 2);
    std::lock_guard lock(mutex);
    // Only the last value is checked. The first run reads `value` whenever the worker gets there,
    // so it may see any number of the burst.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), 20);
    EXPECT_EQ(host.renders.size() - rendersBefore, 2u);
}

TEST_F(PhotoEffectViewTest, AResultForAnEarlierPhotoIsDropped)
{
    screen->originalImage = solid(1000, 800, {0.5f, 0.5f, 0.5f, 1});
    start();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    screen->setStepOverride(PhotoEffectStep::filter, [opened](const gpu::Image& in) {
        opened.wait();
        return in;
    });
    host.renders.clear();
    screen->filterChanged(); // a run of the first photo, held on the worker
    auto asset = std::make_shared<ImageAsset>();
    // The size tells whose result arrived: 600 × 600 previews at 1920 × 1920, the first photo at
    // 1920 × 1536.
    asset->originalRenderImage = solid(600, 600, {0.2f, 0.6f, 0.2f, 1});
    // The pick happens while the first photo's run is still held, so that run ends when its photo
    // is no longer the current one.
    screen->didPick(asset);
    gate.set_value();
    idle();
    ASSERT_FALSE(host.renders.empty());
    for (const QSize& size : host.renders)
        EXPECT_EQ(size, QSize(1920, 1920)) << "nothing of the earlier photo shows";
    EXPECT_TRUE(std::find(host.calls.begin(), host.calls.end(), "photoEffectViewDidCrop") == host.calls.end())
        << "a pick is not a crop";
    EXPECT_EQ(screen->originalImage->width(), 600);
}

// The chain asked for another picture: every step runs on it at its own size, off the interface
// thread, and the result comes back on it; none once the screen is gone.
TEST_F(PhotoEffectViewTest, TheChainAskedForAnyPictureRunsEveryStepOnItAtItsSize)
{
    screen->originalImage = solid(400, 300, {0.9f, 0.1f, 0.1f, 1});
    start();
    recordEverySteps();
    // Replaces the recorder just set for this step, so it must come after recordEverySteps(). It
    // still notes its name but paints green.
    screen->setStepOverride(PhotoEffectStep::filter,
                            [this](const gpu::Image& in) {
                                steps.note(PhotoEffectStep::filter);
                                return solid(int(in.width()), int(in.height()), {0.1f, 0.8f, 0.1f, 1});
                            });
    steps.take();
    std::optional<gpu::Image> made;
    screen->makeImage(solid(120, 90, {0.2f, 0.2f, 0.9f, 1}), [&](const gpu::Image& result) {
        EXPECT_TRUE(QThread::currentThread() == qApp->thread());
        made = result;
    });
    // The callback writes to a local of this test and is delivered through the event loop, hence
    // the pumped wait.
    ASSERT_TRUE(pumpUntil([&] { return made.has_value(); }, kWorkWait));
    // The preview of this 400 × 300 photo would be 1920 × 1440.
    EXPECT_EQ(made->size(), (gpu::Size{120, 90})) << "not the preview's size";
    EXPECT_EQ(steps.take(), (std::vector<std::string>{"Filter", "Cinema", "Print"})) << "the panels made so far";
    // The middle pixel of the 120 × 90 result. Green is 0.2 in the picture passed in and 0.8 from
    // the Filter override, with 150 of 255 lying between them.
    const QImage pixels = Kiplo_GpuContextHelper::shared().context()->renderQImage(*made);
    EXPECT_GT(qGreen(pixels.pixel(60, 45)), 150) << "the chain's own steps";

    bool late = false;
    // The screen is deleted right after asking. The worker is then drained and the events pumped,
    // so a late callback has had its chance to run before the flag is read.
    screen->makeImage(solid(120, 90, {0.2f, 0.2f, 0.9f, 1}), [&](const gpu::Image&) { late = true; });
    delete screen.data();
    photoEffectRenderQueue().waitIdle();
    pumpEvents();
    EXPECT_FALSE(late) << "the screen is gone";
}

TEST_F(PhotoEffectViewTest, HoldingThePreviewShowsThePhotoUneditedAndEveryEndRendersAgain)
{
    screen->originalImage = solid(400, 300, {0.9f, 0.1f, 0.1f, 1});
    // The photo is red and the Filter step turns it green, so the colour on screen alone tells an
    // edited picture from an unedited one.
    screen->setStepOverride(PhotoEffectStep::filter,
                            [](const gpu::Image& in) { return solid(int(in.width()), int(in.height()), {0.1f, 0.8f, 0.1f, 1}); });
    start();
    gpu::ImageView* preview = screen->preview();
    ASSERT_NE(preview, nullptr);
    const QPoint centre = preview->mapTo(&window, preview->rect().center());
    // `red` asks for the unedited photo. The mean of a 10 × 10 patch at the preview's centre is
    // polled, because the new picture is painted some time after the event that caused it.
    const auto shows = [&](bool red) {
        return pumpUntil([&] {
            const MeanColor c = meanColor(paintedWindow(&window), QRect(centre - QPoint(5, 5), QSize(10, 10)));
            return red ? (c.r > 180 && c.g < 80) : (c.g > 160 && c.r < 80);
        });
    };
    ASSERT_TRUE(shows(false)) << "the edited photo";
    press(&window, centre);
    // The press has to be held for a while before it counts as a long press.
    ASSERT_TRUE(pumpUntil([&] { return screen->isPressing(); }));
    EXPECT_TRUE(shows(true)) << "held: the photo without effects";
    release(&window, centre);
    EXPECT_TRUE(shows(false));
    idle();

    // The gesture is driven directly here, to reach the ends a plain mouse release does not give.
    for (GestureState end : {GestureState::ended, GestureState::cancelled, GestureState::failed}) {
        screen->longPressedWithGesture(GestureState::began);
        // Read after `began`, so only the run that the end asks for is counted.
        const int runs = screen->previewRuns();
        screen->longPressedWithGesture(end);
        EXPECT_EQ(screen->previewRuns(), runs + 1) << int(end);
        EXPECT_FALSE(screen->isPressing());
        // A request made during a run is held back and merged, so without this wait the next count
        // might not rise at once.
        idle();
    }
    EXPECT_TRUE(shows(false));
}

TEST_F(PhotoEffectViewTest, ACropTellsTheHostAndReplacesTheOriginalButNotTheEditPanelsPhoto)
{
    screen->originalImage = solid(1000, 800, {0.5f, 0.5f, 0.5f, 1});
    start();
    // Opened before the crop, so the Edit panel already holds the 1000 × 800 photo.
    screen->colorEditorTapped();
    ASSERT_NE(screen->editControl(), nullptr);
    screen->cropBtnTapped();
    ASSERT_TRUE(pumpUntil([&] { return screen->cropViewController() != nullptr; }, kWorkWait));
    ImageCropView* crop = screen->cropViewController();
    // The box is in the photo's pixels: 500 × 400 here gives a 500 × 400 picture.
    crop->setCropBox(QRectF(100, 100, 500, 400));
    crop->done();
    ASSERT_TRUE(pumpUntil([&] { return host.cropped.has_value(); }, kWorkWait));
    EXPECT_EQ(host.cropped->width(), 500);
    EXPECT_EQ(host.cropped->height(), 400);
    EXPECT_EQ(screen->originalImage->width(), 500);
    ASSERT_TRUE(screen->editControl()->originalEditImage);
    EXPECT_EQ(screen->editControl()->originalEditImage->width(), 1000) << "the Edit panel keeps its photo";
    idle();
    // 1920 / 500 = 3.84 and 400 × 3.84 = 1536. This equals the uncropped preview's size, as both
    // pictures are 5 to 4.
    EXPECT_EQ(host.renders.back(), QSize(1920, 1536));
    // The old crop screen must be gone before the next one is asked for, or the following wait
    // would be met by the old one.
    EXPECT_TRUE(pumpUntil([&] { return screen->cropViewController() == nullptr; }));

    // A cancel only closes the crop screen.
    screen->cropBtnTapped();
    ASSERT_TRUE(pumpUntil([&] { return screen->cropViewController() != nullptr; }, kWorkWait));
    screen->cropViewController()->cancel();
    EXPECT_TRUE(pumpUntil([&] { return screen->cropViewController() == nullptr; }));
    EXPECT_EQ(screen->originalImage->width(), 500);
}

TEST_F(PhotoEffectViewTest, CloseResetsTheEditPanelAndTellsTheHostBeforeGoing)
{
    // A dismissed screen first, then the two forms of uiViewMode, where a close only hides and
    // disables the screen and `closeAutoDeinit` decides whether it lets go of the photo.
    struct Case {
        bool uiViewMode;
        bool closeAutoDeinit;
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.uiViewMode) + " " + std::to_string(c.closeAutoDeinit));
        if (!screen) {
            screen = new Kiplo_Photo_EffectView(&window);
            screen->setGeometry(0, 0, 844, 390);
            screen->delegate = &host;
        }
        screen->uiViewMode = c.uiViewMode;
        screen->closeAutoDeinit = c.closeAutoDeinit;
        screen->originalImage = solid(400, 300, {0.5f, 0.5f, 0.5f, 1});
        // From the second case on the window is already visible, and Qt keeps a child made under a
        // visible parent hidden until it is shown.
        screen->show();
        start();
        screen->colorEditorTapped();
        Kiplo_EditControl* edit = screen->editControl();
        ASSERT_NE(edit, nullptr);
        const auto control = edit->editControlRender.controls.front();
        // Away from the default of 0, so that the reset on closing can be seen.
        control->value = 0.8f;
        bool visibleWhenTold = false;
        // Sampled inside the callback, since by the time the close call returns a uiViewMode
        // screen is hidden.
        host.onClose = [&] { visibleWhenTold = screen && screen->isVisible(); };
        screen->closeButtonTapped();
        EXPECT_TRUE(visibleWhenTold) << "told before the screen goes";
        EXPECT_EQ(float(control->value), 0.0f) << "the adjustments back to their defaults";
        if (c.uiViewMode) {
            EXPECT_FALSE(screen->isVisible());
            EXPECT_FALSE(screen->isEnabled());
            EXPECT_EQ(screen->originalImage.has_value(), !c.closeAutoDeinit);
            // In this mode the screen lives on after a close, so it is removed by hand to give the
            // next case a fresh one.
            delete screen.data();
        } else {
            // The photo is dropped at once but the screen itself goes through the event loop, so
            // it can still be read here.
            EXPECT_FALSE(screen->originalImage);
            EXPECT_TRUE(pumpUntil([&] { return screen.isNull(); })) << "dismissed";
        }
        pumpEvents();
    }
}

TEST_F(PhotoEffectViewTest, HeadlessEachRenderGoesToTheHostWithoutAPreview)
{
    // Both options are set before the window is first shown, and the log is opened before the
    // start, which is when the line about the absent preview is written.
    screen->usePreView = false;
    screen->uiViewMode = true;
    screen->originalImage = solid(300, 200, {0.5f, 0.5f, 0.5f, 1});
    LogCapture log;
    start();
    EXPECT_EQ(screen->preview(), nullptr);
    ASSERT_FALSE(host.renders.empty());
    EXPECT_TRUE(log.contains("Kiplo_Photo_EffectView preview = nil"));
    // Without a view to show it, the result is still kept on the screen object as well as sent to
    // the host.
    EXPECT_TRUE(screen->filterImage.has_value());
}

TEST_F(PhotoEffectViewTest, TheColumnHoldsTheEightTilesAndItsButtonsByTheAlbumOption)
{
    struct Case {
        bool useAlbum;
        // Tops inside the 390-high column for buttons 50 high. With the album the close button
        // ends 45 above the bottom, 390 - 45 - 50 = 295; without it, it is centred at (390 - 50) /
        // 2 = 170 and the crop button moves up to 45.
        int closeTop, cropTop;
        bool photoButton;
    };
    for (const Case c : {Case{true, 390 - 45 - 50, 115, true}, Case{false, (390 - 50) / 2, 45, false}}) {
        SCOPED_TRACE(c.useAlbum);
        if (!screen) {
            screen = new Kiplo_Photo_EffectView(&window);
            screen->setGeometry(0, 0, 844, 390);
        }
        screen->useAlbum = c.useAlbum;
        screen->show();
        ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
        ASSERT_NE(screen->controlView(), nullptr);
        // The column takes the right 220 of 844 and so starts at 624. The buttons and the menu
        // below are placed in the column's own coordinates.
        EXPECT_EQ(screen->controlView()->geometry(), QRect(844 - 220, 0, 220, 390));
        EXPECT_EQ(screen->closeButton()->geometry(), QRect(220 - 55, c.closeTop, 50, 50));
        EXPECT_EQ(screen->cropButton()->geometry(), QRect(220 - 55, c.cropTop, 50, 50));
        EXPECT_EQ(screen->photoSelectBtn() != nullptr, c.photoButton);
        EXPECT_EQ(screen->menuView()->geometry(), QRect(0, 10, 170, 370));
        std::vector<QString> titles;
        for (const auto& item : screen->menuView()->menuItems()) {
            titles.push_back(item->title);
            EXPECT_FALSE(item->hasEffect);
        }
        EXPECT_EQ(titles, (std::vector<QString>{"Filter", "Cinema", "Effect", "Print", "Edit", "Frame", "Overlay", "Save"}));
        // The preview gets the 624 that the column leaves free.
        EXPECT_EQ(screen->preview()->geometry(), QRect(0, 0, 844 - 220, 390));
        delete screen.data();
    }
}

TEST(PhotoEffectViewTurn, ThePreviewTurnsWithTheDevice)
{
    // A quarter turn in radians. LandscapeLeft is the position of rest; lying flat or unknown also
    // gives 0, so the picture stays level there.
    const double half = std::numbers::pi / 2;
    const std::pair<DeviceOrientation, double> cases[] = {
        {DeviceOrientation::portrait, -half},          {DeviceOrientation::portraitUpsideDown, half},
        {DeviceOrientation::landscapeLeft, 0},         {DeviceOrientation::landscapeRight, std::numbers::pi},
        {DeviceOrientation::faceUp, 0},                {DeviceOrientation::faceDown, 0},
        {DeviceOrientation::unknown, 0},
    };
    for (const auto& [orientation, turn] : cases)
        EXPECT_EQ(Kiplo_Photo_EffectView::previewRotation(orientation), turn) << int(orientation);
}

TEST_F(PhotoEffectViewTest, APinchZoomsThePanMovesOnlyWhilePinchingAndTheEndRestores)
{
    screen->originalImage = solid(400, 300, {0.5f, 0.5f, 0.5f, 1});
    start();
    // `shift` and `scale` are passed by reference and reset by the handler, to 0 and 1, so that a
    // following call carries only the change since the last.
    QPointF shift(10, 0);
    screen->handlePan(GestureState::changed, shift);
    EXPECT_TRUE(screen->previewTransform().isIdentity()) << "no pan without a pinch";
    double scale = 2;
    screen->handlePinch(GestureState::began, scale);
    EXPECT_EQ(scale, 1) << "the gesture's scale is taken";
    EXPECT_TRUE(screen->isPinching);
    shift = QPointF(10, 5);
    screen->handlePan(GestureState::changed, shift);
    EXPECT_EQ(shift, QPointF()) << "the translation is taken";
    // m11 is the horizontal scale. For the pan only the fact that it moved is checked, not the
    // distance.
    EXPECT_EQ(screen->previewTransform().m11(), 2);
    EXPECT_NE(screen->previewTransform().dx(), 0);
    screen->handlePinch(GestureState::ended, scale);
    EXPECT_FALSE(screen->isPinching);
    EXPECT_TRUE(screen->previewTransform().isIdentity());

    // A touchpad pinch on the preview zooms by the product of its steps and its end restores.
    gpu::ImageView* preview = screen->preview();
    ASSERT_TRUE(pumpUntil([&] { return preview->isVisible(); }));
    // Sent to the native window and not to the preview, so the event also takes Qt's own way to
    // the widget under the point. The handle exists once the window has been shown.
    QWindow* handle = window.windowHandle();
    const QPointF at = preview->mapTo(&window, QPointF(preview->rect().center()));
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, handle->mapToGlobal(at), value,
                              QPointF());
        QGuiApplication::sendEvent(handle, &e);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    gesture(Qt::ZoomNativeGesture, 0.2);
    EXPECT_TRUE(screen->isPinching);
    // Each step multiplies by one plus its value: 1.5 × 1.2 = 1.8, where adding the steps would
    // give 1.7.
    EXPECT_NEAR(screen->previewTransform().m11(), 1.8, 1e-9);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_FALSE(screen->isPinching);
    EXPECT_TRUE(screen->previewTransform().isIdentity());

    // Ctrl + wheel on the preview is a short pinch of its own: it ends laid out again.
    LogCapture log;
    ASSERT_TRUE(pumpUntil([&] { return preview->isVisible(); }));
    wheel(&window, preview->mapTo(&window, preview->rect().center()), QPoint(0, 120), Qt::ControlModifier);
    // The pinch begins and ends within this single wheel event, so no zoomed state is left to look
    // at; the log line shows that its end laid the preview out again.
    EXPECT_TRUE(log.contains("deviceOrientationDidChange"));
    EXPECT_FALSE(screen->isPinching);
    EXPECT_TRUE(screen->previewTransform().isIdentity());
}

TEST_F(PhotoEffectViewTest, TheDefaultSaveOffersTheJpegInTheShareSheet)
{
    screen->originalImage = solid(320, 240, {0.5f, 0.5f, 0.5f, 1});
    start();
    screen->saveButtonTapped();
    ShareSheet* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (sheet = window.findChild<ShareSheet*>()) != nullptr; }, kWorkWait));
    // Renders are kept outside `calls`, so the preview of the start does not disturb this check.
    EXPECT_TRUE(host.calls.empty()) << "the host gets nothing";
    EXPECT_EQ(sheet->item().kind(), ShareItem::Kind::data);
    EXPECT_EQ(sheet->item().fileName(), "Kiplo.jpg");
    const QByteArray jpeg = sheet->item().bytes();
    ASSERT_GT(jpeg.size(), 3);
    // FF D8 are the two bytes that open every JPEG stream.
    EXPECT_EQ(uchar(jpeg[0]), 0xFF);
    EXPECT_EQ(uchar(jpeg[1]), 0xD8);
    const QImage decoded = QImage::fromData(jpeg);
    // The photo's own size, not that of its enlarged 1920 × 1440 preview.
    EXPECT_EQ(decoded.size(), QSize(320, 240));
    sheet->reject();
}
