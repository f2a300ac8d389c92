// The camera simulator screen: the appearance routine, the lens changes, the Focus lens's
// loading and processing cards, the tabs and the photo chooser.

#include "simulator_test_support.h"

#include "PaintedWindow.h"

#include "gpu/ImageView.h"
#include "platform/NotificationCenter.h"
#include "simulation/simulator/CameraSimulator.h"
#include "simulation/simulator/RealtimeLensPreViewer.h"
#include "ui/controls/PaintedButton.h"
#include "simulation/simulator/TestImageSelector.h"
#include "ui/controls/RoundSymbolButton.h"

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using testing::LogCapture;
using State = CameraSimulator::DepthModel::State;

// A depth model whose state the test sets; observers are told of each change.
struct FakeDepthModel {
    State state = State::loaded;
    int loads = 0;
    std::vector<std::function<void(State)>> observers;

    // The closures capture this fake by pointer, so it must stay at one address and outlive the
    // screen that receives the model.
    CameraSimulator::DepthModel model()
    {
        CameraSimulator::DepthModel m;
        m.state = [this] { return state; };
        // A load request is counted even when it changes nothing. It moves the state only from
        // notLoaded to loading, and does so without telling the observers, so a test that wants
        // the screen to hear of a change calls set().
        m.loadModel = [this] {
            ++loads;
            if (state == State::notLoaded)
                state = State::loading;
        };
        // Observers stay listed as long as the fake lives, because the Cancellable handed back has
        // no link to the list.
        m.observe = [this](std::function<void(State)> fn) {
            observers.push_back(std::move(fn));
            return Cancellable();
        };
        return m;
    }
    // The state is stored before the observers run, so one that asks the model for its state while
    // being told already reads the new value.
    void set(State s)
    {
        state = s;
        for (auto& fn : observers)
            fn(s);
    }
};

// Positions in the real lens list, which the fixture keeps here. Screen puts its own Focus lens at
// position 3.
constexpr int64_t kCross = 2, kFocus = 3;

// Member order matters: the screen is declared last and so destroyed first, while the models and
// the depth closures it was built over still exist.
struct Screen {
    testing::SimulatorFixture f{false};
    FakeDepthModel depth;
    std::unique_ptr<CameraSimulator> screen;

    explicit Screen(RightMenuType tab = RightMenuType::lens, std::optional<int64_t> lens = std::nullopt)
    {
        // The lens put in this slot works over HeldDepth, so its depth map arrives only when a
        // test calls answer() or fail(). The swap and the starting index are both set before the
        // screen is built, so to the screen they are its initial state and not a change of lens.
        f.lens.availableEffects.modify([this](auto& list) { list[size_t(kFocus)] = f.focus; });
        if (lens)
            f.lens.effectIndex = *lens;
        screen = std::make_unique<CameraSimulator>(*f.model, depth.model(), tab);
        screen->resize(844, 390);
    }
    // Running the main queue after showing delivers what the appearance routine posted there.
    // Timed work still waits for testing::advance().
    void show()
    {
        screen->show();
        testing::runMainQueue();
    }
    int64_t photoIndex() const { return f.images.selectedTestImageIndex.value(); }
};

TEST(CameraSimulator, OpeningWithoutAPhotoSelectsTheLensPhotoAndAppliesTheLensATenthLater)
{
    Screen s(RightMenuType::lens, kCross);
    // The capture starts before the screen is shown, so the render asked for during the appearance
    // is counted too.
    LogCapture log;
    s.show();
    EXPECT_EQ(s.photoIndex(), 1);
    EXPECT_TRUE(s.f.model->originalImage.value());
    // The previewer asks for a render of the new photo at once; the screen applies the lens 0.1 s
    // later.
    const auto renders = [&log] {
        // The count takes whole lines equal to this text, which makes it the number of renders
        // started since the capture began.
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), "cs applyCurrentEffect ------------");
    };
    EXPECT_EQ(renders(), 1);
    // The two steps bracket the delay: at 0.09 s only the first render has happened, at 0.09 +
    // 0.02 = 0.11 s the second has too.
    testing::advance(0.09);
    EXPECT_EQ(renders(), 1);
    testing::advance(0.02);
    EXPECT_EQ(renders(), 2);
    EXPECT_TRUE(log.contains("applyCurrentLensEffect intensity"));
    ASSERT_TRUE(s.f.model->processedRenderImage.value());
    EXPECT_EQ(s.screen->previewView()->image().identity(), s.f.model->processedRenderImage.value()->identity());
    // The tab notifications are followed from the first appearance on.
    NotificationCenter::defaultCenter().post("SwitchToPrintTab");
    testing::runMainQueue();
    EXPECT_EQ(s.screen->rightMenuType.value(), RightMenuType::print);
    EXPECT_TRUE(s.screen->menuPanel(RightMenuType::print)->isVisible());
    EXPECT_FALSE(s.screen->menuPanel(RightMenuType::lens)->isVisible());
}

TEST(CameraSimulator, ChoosingFocusWithTheModelLoadedShowsOnlyTheProcessingCard)
{
    Screen s;
    s.show();
    // This lets the delayed lens application of the opening pass, so the times below count from
    // the choice of Focus alone.
    testing::advance(0.1);
    LogCapture log;
    s.f.lens.effectIndex = kFocus;
    // Choosing the lens also changes the photo, to the index that the table gives for "Focus".
    EXPECT_EQ(s.photoIndex(), 2);
    EXPECT_EQ(s.depth.loads, 0);
    EXPECT_FALSE(s.screen->loadingCardShown());
    // The running total after each step is in the margin. The card appears between 0.29 and 0.31
    // s, the blur is requested between 0.31 and 0.41 s, and the card goes between 0.88 and 0.92 s.
    // The depth map has not been answered by then, so the card follows the clock and not the
    // result.
    testing::advance(0.29);
    EXPECT_FALSE(s.screen->processingCardShown());
    testing::advance(0.02); // 0.31
    EXPECT_TRUE(s.screen->processingCardShown());
    EXPECT_FALSE(log.contains("🔵 [CameraSimulator] applyDepthBlurEffect called"));
    testing::advance(0.1); // 0.41
    EXPECT_TRUE(log.contains("🔵 [CameraSimulator] applyDepthBlurEffect called"));
    testing::advance(0.47); // 0.88
    EXPECT_TRUE(s.screen->processingCardShown());
    testing::advance(0.04); // 0.92
    EXPECT_FALSE(s.screen->processingCardShown());
    EXPECT_FALSE(s.screen->loadingCardShown());
    // The blurred photo arrives through the model and is shown.
    s.f.depth->answer();
    testing::runMainQueue();
    EXPECT_EQ(s.screen->previewView()->image().identity(), s.f.model->processedRenderImage.value()->identity());
}

TEST(CameraSimulator, ChoosingFocusWhileTheModelLoadsShowsTheLoadingCardUntilItIsLoaded)
{
    Screen s;
    // The state is set before the screen is shown, so the screen never sees a loaded model during
    // its opening.
    s.depth.state = State::notLoaded;
    s.show();
    testing::advance(0.1);
    s.f.lens.effectIndex = kFocus;
    // The request moved the fake from notLoaded to loading, which is the state the following steps
    // depend on.
    EXPECT_EQ(s.depth.loads, 1);
    EXPECT_TRUE(s.screen->loadingCardShown());
    // The fake posts no notifications, so the test posts by hand the ones that accompany loading.
    NotificationCenter::defaultCenter().post("DepthModelLoading");
    EXPECT_TRUE(s.screen->isLoadingDepthModel.value());
    testing::advance(0.3); // the lens's turn comes while the model loads: nothing is applied
    EXPECT_FALSE(s.screen->processingCardShown());

    LogCapture log;
    // The state changes before the notification is posted, so a handler that checks the state
    // finds the model loaded.
    s.depth.set(State::loaded);
    NotificationCenter::defaultCenter().post("DepthModelLoaded");
    EXPECT_FALSE(s.screen->loadingCardShown());
    EXPECT_TRUE(log.contains("🟢 [CameraSimulator] DepthBlur effect selected, applying effect..."));
    // The steps end at 0.49 and 0.51 s, which places the processing card half a second after the
    // model is loaded.
    testing::advance(0.49);
    EXPECT_FALSE(s.screen->processingCardShown());
    testing::advance(0.02);
    EXPECT_TRUE(s.screen->processingCardShown());
}

TEST(CameraSimulator, AFailedDepthModelHidesTheLoadingCardAndLeavesTheScreenUsable)
{
    Screen s;
    s.depth.state = State::loading;
    s.show();
    testing::advance(0.1);
    s.f.lens.effectIndex = kFocus;
    NotificationCenter::defaultCenter().post("DepthModelLoading");
    EXPECT_TRUE(s.screen->loadingCardShown());

    // No notification goes with this change: the state alone has to take the loading card away.
    s.depth.set(State::failed);
    EXPECT_FALSE(s.screen->loadingCardShown());
    testing::advance(1.0); // the Focus path runs: the lens answers with the photo as it is
    // Failing the held requests completes them with an error instead of a depth map. A processed
    // image must still exist afterwards, so the preview is not left empty.
    s.f.depth->fail();
    testing::runMainQueue();
    EXPECT_FALSE(s.screen->processingCardShown());
    EXPECT_TRUE(s.f.model->processedRenderImage.value());

    s.screen->tabButton(RightMenuType::film)->click();
    EXPECT_EQ(s.screen->rightMenuType.value(), RightMenuType::film);
    s.screen->closeButton()->click();
    EXPECT_FALSE(s.screen->isVisible());
}

// The screen as a person sees it in a landscape and a portrait window: the picture as wide as
// the window allows and painted, the menu and its tabs beside it or under it, inside the window,
// answering clicks.
TEST(CameraSimulator, InALandscapeAndAPortraitWindowThePictureAndTheMenuAreUsable)
{
    struct Case {
        QSize size;
        bool stacked;
        int pictureWidth;
    };
    // The portrait picture leaves 390 - 342 = 48 points of the width free. The landscape one
    // leaves 844 - 572 = 272, and the menu has to fit there without touching it.
    for (const Case& c : {Case{{844, 390}, false, 572}, Case{{390, 844}, true, 342}}) {
        SCOPED_TRACE(c.size.width());
        Screen s;
        ASSERT_TRUE(testing::showWindow(s.screen.get(), c.size));
        testing::runMainQueue();
        // 0.2 s is past the 0.1 s delay of the opening, so the lens has been applied before
        // anything is measured or painted.
        testing::advance(0.2);
        EXPECT_EQ(s.screen->isStacked(), c.stacked);
        const QRect window = s.screen->rect();
        // A widget's own position is relative to its parent, so each frame is mapped into the
        // screen's coordinates before frames are compared or clicked.
        const auto frameOf = [&](QWidget* w) { return QRect(w->mapTo(s.screen.get(), QPoint(0, 0)), w->size()); };
        const QRect picture = frameOf(s.screen->previewer());
        EXPECT_EQ(picture.width(), c.pictureWidth);
        EXPECT_GE(picture.height(), 380);
        const QRect menu = frameOf(s.screen->menuPanel(RightMenuType::lens));
        EXPECT_TRUE(window.contains(menu));
        EXPECT_FALSE(picture.intersects(menu));
        for (QWidget* control : std::initializer_list<QWidget*>{s.screen->tabButton(RightMenuType::lens), s.screen->tabButton(RightMenuType::film),
                                                                s.screen->tabButton(RightMenuType::print), s.screen->closeButton()}) {
            const QRect at = frameOf(control);
            EXPECT_TRUE(window.contains(at));
            EXPECT_FALSE(at.intersects(picture));
            EXPECT_FALSE(at.intersects(menu));
        }
        // The photo through the lens, painted across the picture's middle (rendered off the
        // interface thread).
        const QRect middle(picture.center() - QPoint(40, 20), QSize(80, 40));
        // The predicate runs the main queue on each try, because the finished render has to be
        // delivered there before a repaint can show it. The sampled area is 80 by 40 points around
        // the picture's centre.
        const QImage shot = testing::paintedWhen(s.screen.get(), [&](const QImage& image) {
            testing::runMainQueue();
            return testing::meanColor(image, middle).luma() > 30;
        });
        EXPECT_GT(testing::meanColor(shot, middle).luma(), 30);
        // A tab and the close button clicked where they are painted.
        testing::click(s.screen.get(), frameOf(s.screen->tabButton(RightMenuType::film)).center());
        EXPECT_EQ(s.screen->rightMenuType.value(), RightMenuType::film);
        EXPECT_TRUE(s.screen->menuPanel(RightMenuType::film)->isVisible());
        testing::click(s.screen.get(), frameOf(s.screen->closeButton()).center());
        EXPECT_FALSE(s.screen->isVisible());
    }
}

TEST(CameraSimulator, OpensOnTheTabItIsGivenAndIgnoresTabNotificationsOnceClosed)
{
    Screen s(RightMenuType::print);
    s.show();
    EXPECT_EQ(s.screen->rightMenuType.value(), RightMenuType::print);
    EXPECT_TRUE(s.screen->menuPanel(RightMenuType::print)->isVisible());
    s.screen->dismiss();
    // The queue is still run after the post, so a reaction that was merely queued would show up in
    // the check below.
    NotificationCenter::defaultCenter().post("SwitchToFilmTab");
    testing::runMainQueue();
    EXPECT_EQ(s.screen->rightMenuType.value(), RightMenuType::print);
}

TEST(CameraSimulator, DepthModelLoadedWithALensIndexOutsideTheListLogsAllButTheEntryLine)
{
    Screen s;
    // The real list has eleven lenses, so 15 lies past its end. The handler must cope with the
    // index without reading an entry.
    s.f.lens.effectIndex = 15;
    s.screen->show();
    // Capturing begins after the screen is shown, which keeps the opening's own lines out of the
    // exact comparison below.
    LogCapture log;
    NotificationCenter::defaultCenter().post("DepthModelLoaded");
    const std::vector<std::string> expected = {
        "🟢 [CameraSimulator] DepthModelLoaded notification received",
        "🟢 [CameraSimulator] selectedEffect type: LensEffectModel",
        "🟢 [CameraSimulator] originalImage exists: true",
        "🟢 [CameraSimulator] effectIndex: 15",
    };
    // The whole list is compared, so an extra line, such as one for an entry at 15, fails the test
    // just as a missing one does.
    EXPECT_EQ(log.lines(), expected);

    LogCapture inList;
    s.f.lens.effectIndex = kCross;
    NotificationCenter::defaultCenter().post("DepthModelLoaded");
    EXPECT_TRUE(inList.contains("🟢 [CameraSimulator] availableEffects[2] type: LensEffectModel_Cross"));
}

TEST(CameraSimulator, TheTablePairsEachLensNameWithAPhotoWithinThePhotos)
{
    Screen s;
    // Two spellings of one lens share a photo, and a name the table does not know falls back to
    // photo 0.
    const std::pair<const char*, int> cases[] = {{"Fish", 7},     {"Fisheye", 7}, {"Barrel", 5}, {"Prizm", 5},
                                                 {"Tilt", 8},     {"TiltShift", 8}, {"Halation", 6}, {"Unknown", 0},
                                                 {"Vignette", 9}, {"Focus", 2}};
    for (const auto& [name, index] : cases)
        EXPECT_EQ(s.screen->testImageIndex(name), index) << name;
    auto photos = s.f.images.testImages.value();
    // With three photos the last index is 2, so the 9 paired with "Vignette" is brought down to 2.
    photos.resize(3);
    s.f.images.testImages = photos;
    EXPECT_EQ(s.screen->testImageIndex("Vignette"), 2);
}

TEST(CameraSimulator, TheChooserSelectsAPhotoAndTheLensFollowsIt)
{
    Screen s(RightMenuType::lens, kCross);
    s.show();
    testing::advance(0.1);
    // The chooser exists only while it is open: the click creates it, and after its close button
    // the accessor gives null again.
    s.screen->testImageButton()->click();
    ASSERT_NE(s.screen->testImageSelector(), nullptr);
    // Held on the unprocessed photo, a new photo shows at once; the next render takes over.
    s.screen->showingBeforeImage = true;
    s.screen->onTestImageSelected(6);
    EXPECT_EQ(s.photoIndex(), 6);
    EXPECT_EQ(s.screen->previewView()->image().identity(), s.f.model->originalRenderImage.value()->identity());
    // The delayed lens application falls due here. It renders the new photo and also ends the hold
    // on the unprocessed one.
    testing::advance(0.1);
    EXPECT_FALSE(s.screen->showingBeforeImage.value());
    EXPECT_EQ(s.screen->previewView()->image().identity(), s.f.model->processedRenderImage.value()->identity());
    s.screen->testImageSelector()->closeButton()->click();
    EXPECT_FALSE(s.screen->showingTestImages.value());
    EXPECT_EQ(s.screen->testImageSelector(), nullptr);
}

} // namespace
} // namespace kiplo
