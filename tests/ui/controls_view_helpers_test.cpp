// The small view helpers: prepared haptic generators, the movie and photo pickers, the
// drag/pinch/rotate gestures that spring back, the pager cell, and the GPU image view wrapper.
#include "gpu/Image.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/controls/KiploUI_PhotoPicker.h"
#include "ui/controls/LayerEffect.h"
#include "ui/controls/MetalImageViewRepresentable.h"
#include "ui/controls/PagerViewCell_Mode.h"
#include "ui/controls/VideoSelectorDefault.h"
#include "ui/controls/ViewGestures.h"

#include <QApplication>
#include <QFile>
#include <QWheelEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

#include "TestSupport.h"
#include "controls_test_support.h"

using namespace kiplo;

TEST(HapticManager, ThreePreparedImpactGenerators)
{
    // Recording starts before the first impact so that both are caught.
    auto haptics = kiplo::testing::recordHaptics();
    auto& m = Kiplo_HapticManager::shared();
    // Both calls must return the same object, otherwise the generators prepared in one would not
    // be those used through the other.
    EXPECT_EQ(&m, &Kiplo_HapticManager::shared());
    EXPECT_TRUE(m.lightImpactGenerator.isPrepared());
    EXPECT_TRUE(m.mediumImpactGenerator.isPrepared());
    EXPECT_TRUE(m.heavyImpactGenerator.isPrepared());
    m.lightImpactGenerator.impactOccurred();
    m.heavyImpactGenerator.impactOccurred(0.5);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    EXPECT_EQ(haptics->impacts(ImpactStyle::heavy), 1);
    // The events are kept in the order they happened: index 0 is the light impact, index 1 the
    // heavy one at half strength.
    EXPECT_DOUBLE_EQ(haptics->events()[1].intensity, 0.5);
}

// --- movie picker ----------------------------------------------------------------------------------

TEST(VideoSelectorDefault, ReportsOnlyMoviesExactlyOnce)
{
    struct Case {
        const char* name;
        QString type;
        std::optional<QUrl> url;
        bool reportsUrl;
    };
    const QUrl movie = QUrl::fromLocalFile("/tmp/clip.mov");
    // A URL is handed over only when the type is a movie and there is a URL. In the other cases
    // completion still runs, but with nullopt, so the owner learns that picking is over.
    const Case cases[] = {
        {"a movie", "public.movie", movie, true},
        {"an image", "public.image", QUrl::fromLocalFile("/tmp/a.jpg"), false},
        {"no type", "", movie, false},
        {"no url", "public.movie", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of optionals tells a completion that never ran (empty list) from one that ran
        // without a URL (one nullopt).
        std::vector<std::optional<QUrl>> results;
        VideoSelectorDefault selector;
        selector.completion = [&](std::optional<QUrl> url) { results.push_back(url); };
        selector.didFinishPicking(c.type, c.url);
        selector.didCancel(); // too late: the picker has finished
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].has_value(), c.reportsUrl);
        if (c.reportsUrl) {
            EXPECT_EQ(*results[0], *c.url);
        }
    }
}

TEST(VideoSelectorDefault, ACancelIsToldApartOnlyWhenItsOwnerListensForIt)
{
    // The same two calls are made with and without a cancelled handler, so the handler is the only
    // difference between the passes.
    for (const bool listens : {false, true}) {
        SCOPED_TRACE(listens ? "listening for cancels" : "completion only");
        std::vector<std::optional<QUrl>> results;
        int cancels = 0;
        VideoSelectorDefault selector;
        selector.completion = [&](std::optional<QUrl> url) { results.push_back(url); };
        // Once cancelled is set, a cancel goes there instead of to completion. Without it,
        // completion gets nullopt, and the owner cannot tell a cancel from a pick that was not a
        // movie.
        if (listens)
            selector.cancelled = [&] { ++cancels; };
        selector.didCancel();
        selector.didFinishPicking("public.movie", QUrl::fromLocalFile("/tmp/clip.mov")); // too late
        EXPECT_EQ(cancels, listens ? 1 : 0);
        // With a listener the list stays empty even after the late pick: the cancel has already
        // ended the picker, although completion was never called.
        EXPECT_EQ(results, listens ? std::vector<std::optional<QUrl>>{} : std::vector<std::optional<QUrl>>{std::nullopt});
    }
}

TEST(VideoSelectorDefault, MediaTypesOfFiles)
{
    const QString dir = kiplo::testing::homeDir();
    struct Case {
        const char* file;
        const char* type;
    };
    // The files are created empty, so the type cannot come from their contents. A file that is
    // neither movie nor image gives an empty type, which didFinishPicking reports as no URL.
    const Case cases[] = {{"clip.mp4", "public.movie"}, {"clip.mov", "public.movie"}, {"photo.jpg", "public.image"},
                          {"notes.txt", ""}};
    for (const Case& c : cases) {
        QFile f(dir + "/" + c.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_EQ(VideoSelectorDefault::mediaTypeOf(dir + "/" + c.file), QString::fromLatin1(c.type)) << c.file;
    }
    EXPECT_EQ(VideoSelectorDefault::mediaTypeOf(""), "");
}

TEST(VideoSelectorDefault, PickingInTheDialogAndDismissingFromTheNavigator)
{
    QWidget host;
    host.resize(390, 844);
    Navigator navigator(&host);
    // Made the main navigator for the length of this test, so that the selector's own dismissal
    // can be seen in presentedCount below.
    Navigator::setMain(&navigator);
    int disappeared = 0;
    // Counts the notification by its name; the test expects exactly one for the whole
    // presentation.
    auto token = NotificationCenter::defaultCenter().addObserver("VideoSelectorDefault_DidDisappear",
                                                                 [&](const Notification&) { ++disappeared; });

    const QString movie = kiplo::testing::homeDir() + "/clip.mp4";
    QFile f(movie);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    std::vector<std::optional<QUrl>> results;
    // A QPointer becomes null when its object is deleted, so it does not dangle if the dismissal
    // destroys the selector.
    QPointer<VideoSelectorDefault> selector = new VideoSelectorDefault;
    selector->completion = [&](std::optional<QUrl> url) { results.push_back(url); };
    navigator.present(selector, "VideoSelectorDefault");
    EXPECT_EQ(selector->imagePicker()->parentWidget(), selector.data()) << "the dialog is part of the screen";
    selector->imagePicker()->setDirectory(kiplo::testing::homeDir());
    selector->imagePicker()->selectFile(movie);
    // accept is a protected slot of QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(selector->imagePicker(), "accept"); // as the Open button does

    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->toLocalFile(), movie);
    EXPECT_EQ(navigator.presentedCount(), 0);
    EXPECT_EQ(disappeared, 1);
    // The navigator is a local of this test, so the main pointer is cleared before it goes out of
    // scope.
    Navigator::setMain(nullptr);
}

TEST(VideoSelectorDefault, CancellingReportsNone)
{
    std::vector<std::optional<QUrl>> results;
    VideoSelectorDefault selector;
    selector.completion = [&](std::optional<QUrl> url) { results.push_back(url); };
    // Rejecting the dialog itself must take the same path as didCancel. No cancelled handler is
    // set here, so the result is a single nullopt.
    selector.imagePicker()->reject();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
}

// --- gestures ------------------------------------------------------------------------------------

class ViewGesturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scheduler is switched before the gestures are attached, so that their one-second
        // wait runs on the test's own clock.
        kiplo::testing::useManualScheduler();
        stage.resize(400, 300);
        card = new QLabel("card", &stage);
        card->setGeometry(10, 10, 100, 50);
        stage.show();
        gestures = ViewGestures::attach(card);
    }
    QWidget stage;
    // The card is a child of stage, which deletes it; this is just a pointer for the tests to use.
    QLabel* card = nullptr;
    ViewGestures* gestures = nullptr;

    void pinch(double factor)
    {
        // The handlers take the scale by reference and write 1 back once they have used it, so the
        // factor needs a variable. Because it is consumed, a factor of 2 counts once over the
        // began, changed and ended calls.
        double scale = factor;
        gestures->handlePinchGesture(GestureState::began, scale);
        gestures->handlePinchGesture(GestureState::changed, scale);
        EXPECT_EQ(scale, 1) << "the recogniser's scale is consumed";
        gestures->handlePinchGesture(GestureState::ended, scale);
    }
};

TEST_F(ViewGesturesTest, TwoPinchesWithinASecondResetOnceASecondAfterTheSecond)
{
    pinch(2.0);
    kiplo::testing::advance(0.6);
    pinch(1.5);
    // Pinches multiply: 2 × 1.5 = 3. The first one is still in effect because only 0.6 s have
    // passed since it ended.
    EXPECT_DOUBLE_EQ(gestures->scale(), 3.0);
    // This is 1.5 s after the first pinch but 0.9 s after the second, so a wait still counting
    // from the first would have run out by now.
    kiplo::testing::advance(0.9);
    EXPECT_EQ(gestures->resetCount(), 0) << "the second pinch restarted the wait";
    kiplo::testing::advance(0.1);
    EXPECT_EQ(gestures->resetCount(), 1);
    gestures->finishAnimations();
    EXPECT_TRUE(gestures->transform().isIdentity());
    // The stage is 400 by 300, so its middle is (200, 150). The view goes there, not back to where
    // it was laid out.
    EXPECT_EQ(gestures->center(), QPointF(200, 150)) << "centred in the parent";
    // A long further wait shows that the reset runs once and does not repeat.
    kiplo::testing::advance(5);
    EXPECT_EQ(gestures->resetCount(), 1);
}

TEST_F(ViewGesturesTest, DragMovesTheViewAndRotationTurnsIt)
{
    // The finger's screen positions, given in the card's moving coordinates.
    const QPoint start = card->mapToGlobal(QPoint(50, 25));
    // The card moves under the finger, so every position is worked out afresh from a fixed point
    // on the screen. Positions fixed in the card's own coordinates would shift along with it.
    QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, card->mapFromGlobal(start));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(card, card->mapFromGlobal(start + QPoint(10, 8) * i));
    QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, card->mapFromGlobal(start + QPoint(40, 32)));
    // The card began at (10, 10) and the finger moved by (40, 32), which gives (50, 42).
    EXPECT_EQ(card->pos(), QPoint(50, 42));
    EXPECT_TRUE(gestures->resetPending());
    // A quarter turn in radians. It is consumed as the pinch scale is, but set back to 0, the
    // angle that turns nothing.
    double turn = std::numbers::pi / 2;
    gestures->handleRotationGesture(GestureState::changed, turn);
    EXPECT_EQ(turn, 0);
    // The y axis points down in Qt, so (1, 0) ending up at (0, 1) is a clockwise turn.
    EXPECT_NEAR(gestures->transform().map(QPointF(1, 0)).y(), 1, 1e-12) << "a quarter turn clockwise";
    EXPECT_EQ(LayerEffect::of(card)->transform(), gestures->transform());
    double rest = 0;
    // A cancelled gesture must lead back to rest just like an ended one: a second later both the
    // place and the turn are undone.
    gestures->handleRotationGesture(GestureState::cancelled, rest);
    kiplo::testing::advance(1.0);
    gestures->finishAnimations();
    EXPECT_EQ(gestures->center(), QPointF(200, 150));
    EXPECT_DOUBLE_EQ(gestures->rotation(), 0);
}

TEST_F(ViewGesturesTest, ControlWheelPinchesAndOnlyAttachedKindsAct)
{
    QLabel other("other", &stage);
    // Attached for pinches alone, so the drag that follows must leave the label where it is.
    auto* pinchOnly = ViewGestures::attach(&other, ViewGestures::Pinch);
    QTest::mousePress(&other, Qt::LeftButton, Qt::NoModifier, {5, 5});
    QTest::mouseMove(&other, {45, 5});
    QTest::mouseRelease(&other, Qt::LeftButton, Qt::NoModifier, {45, 5});
    EXPECT_EQ(other.pos(), QPoint(0, 0)) << "no pan attached";
    // An angle delta of 120 is one notch of an ordinary wheel. With Control held, one notch up
    // scales by 1.1.
    QWheelEvent wheel(QPointF(5, 5), other.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&other, &wheel);
    EXPECT_NEAR(pinchOnly->scale(), 1.1, 1e-12);
    EXPECT_TRUE(pinchOnly->resetPending());
    // Attaching again gives back the object already there and adds the new kind to it, so a view
    // has one set of gestures and keeps its scale.
    EXPECT_EQ(ViewGestures::attach(&other, ViewGestures::Pan), pinchOnly);
    EXPECT_EQ(pinchOnly->kinds(), ViewGestures::Pinch | ViewGestures::Pan);
}

TEST(ViewGestures, WithoutAParentTheViewSpringsToTheOrigin)
{
    kiplo::testing::useManualScheduler();
    QLabel lone("lone");
    // The centre starts at (330, 220), away from the origin, so the reset has a real distance to
    // cover.
    lone.setGeometry(300, 200, 60, 40);
    auto* g = ViewGestures::attach(&lone);
    g->resetToOriginalState();
    g->finishAnimations();
    EXPECT_EQ(g->center(), QPointF(0, 0));
}

// --- pager cell ------------------------------------------------------------------------------------

TEST(PagerViewCell, RoundEndsAndACentredLabel)
{
    PagerViewCell_Mode cell(QRect(0, 0, 120, 40));
    cell.show();
    // The radius is half the height of 40, which makes the short ends full half circles.
    EXPECT_DOUBLE_EQ(cell.cornerRadius(), 20);
    QLabel* label = cell.textLabel();
    EXPECT_EQ(cell.textLabel(), label) << "made once";
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    // The family is compared with what Bundle::font returns for the same request, so the test also
    // holds where the system substitutes another font.
    EXPECT_EQ(label->font().family(), Bundle::font("Nexa Bold", 13).family());
    // The attribute sits on the label's container and covers its children too, so clicks on the
    // text pass through to the cell.
    EXPECT_TRUE(label->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(label->parentWidget()->geometry(), QRect(0, 0, 120, 40));
    EXPECT_EQ(label->geometry(), QRect(0, 1, 120, 40)) << "moved down by one point";
    // The corner circle has its centre at (20, 20) and a radius of 20. The point (1, 1) is about
    // 27 away from it and so lies outside the mask.
    EXPECT_FALSE(cell.mask().contains(QPoint(1, 1))) << "corners are clipped";
    EXPECT_TRUE(cell.mask().contains(QPoint(60, 20)));
    // The container must follow the new width; otherwise the text would stay centred on the old
    // one.
    cell.resize(200, 40);
    EXPECT_EQ(label->parentWidget()->geometry(), QRect(0, 0, 200, 40));
}

// --- GPU image view wrapper --------------------------------------------------------------------------

TEST(MetalImageViewRepresentable, BindsTheViewToTheSharedContext)
{
    gpu::ImageView view;
    MetalImageViewRepresentable bridge(&view);
    // makeView returns the very view passed in and builds no other, which is why a null pointer
    // comes back as null further down.
    EXPECT_EQ(bridge.makeView(), &view);
    EXPECT_EQ(view.context(), Kiplo_GpuContextHelper::shared().context());
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(view.contentMode(), gpu::ContentMode::AspectFit);
    bridge.updateView();
    EXPECT_EQ(MetalImageViewRepresentable(nullptr).makeView(), nullptr);
}

// --- photo picker --------------------------------------------------------------------------------------

TEST(KiploUI_PhotoPicker, HandsOneChosenPhotoOverOpaqueOnTheMainThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    QImage photo(40, 30, QImage::Format_ARGB32);
    // Half transparent on purpose: PNG keeps the alpha, so the opaque alpha type checked at the
    // end must come from the loading.
    photo.fill(QColor(200, 10, 10, 128));
    ASSERT_TRUE(photo.save(path));

    QFileDialog* dialog = nullptr;
    std::vector<gpu::Image> picked;
    bool onMainThread = false;
    // The callback keeps a copy of the image and notes its thread, since the picture is checked
    // after the callback has returned.
    dialog = KiploUI_PhotoPicker::present(nullptr, [&](const gpu::Image& image) {
        picked.push_back(image);
        onMainThread = QThread::currentThread() == qApp->thread();
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile) << "one selection";
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.png")) << "images only";
    EXPECT_FALSE(dialog->nameFilters().front().contains("*.mov"));
    // The signal is emitted by hand in place of the user's choice, so no file has to be selected
    // in the dialog.
    emit dialog->filesSelected({path});
    // The photo arrives later and not within the signal, so the test pumps events until the
    // callback has run or the wait gives up.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !picked.empty(); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(picked.front().pixelWidth(), 40);
    EXPECT_EQ(picked.front().pixelHeight(), 30);
    EXPECT_EQ(picked.front().alphaType(), gpu::AlphaType::AlphaIsOne);
    dialog->reject();
}

TEST(KiploUI_PhotoPicker, CancelOrAnUnreadableFileHandsNothingOver)
{
    int calls = 0;
    // The QPointer turns null when the dialog is deleted, which is what the wait after the reject
    // looks for.
    QPointer<QFileDialog> dialog = KiploUI_PhotoPicker::present(nullptr, [&](const gpu::Image&) { ++calls; });
    dialog->reject();
    kiplo::testing::pumpUntil([&] { return dialog.isNull(); });

    QTemporaryDir dir;
    // The name ends in .png but the contents are plain text, so the name passes as an image and
    // the failure comes from reading it.
    const QString path = dir.filePath("notes.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    kiplo::testing::LogCapture log;
    KiploUI_PhotoPicker::load(path, [&](const gpu::Image&) { ++calls; });
    // The log line marks the end of the failed load. Checking the count before it appeared would
    // prove nothing, because the callback could still have been on its way.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return log.contains("KiploUI_PhotoPicker could not read"); }));
    // The counter is shared by both halves and never reset, so 0 covers the cancelled dialog as
    // well as the unreadable file.
    EXPECT_EQ(calls, 0);
}
