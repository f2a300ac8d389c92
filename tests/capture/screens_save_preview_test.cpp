// The save preview as a person uses it: real clicks and pinches on the shown window, the painted
// picture, the alert after Save by automatic saving, the library's answer and the encoder's;
// Save closed while saving; Compare's texts, icons and badge; the pinch's scale; the editor's
// stand-in; and the camera's resume on Close through the still-capture controller.
#include "capture/CaptureScreenHooks.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/StillCaptureController.h"
#include "capture/screens/SavePreview.h"
#include "core/settings/CameraSettings.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/ImageView.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Haptics.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ProgressOverlay.h"
#include "PlaceholderScreen.h"
#include "ui/util/ViewAlpha.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QWindow>

#include <atomic>
#include <future>

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "capture_test_support.h"

using namespace kiplo;
using kiplo::testing::meanColor;
using kiplo::testing::paintedWindow;

namespace {

// Drives SavePreview alone and through StillCaptureController, with clicks at window points and
// pixels read back from the painted window. In the first part Camera answers the preview's
// callbacks, Seams makes rendering or encoding fail, and Shown ties both to a preview whose first
// render has been waited for. The later tests let the controller open the preview over a
// MainWindow, while CameraScreen writes down the calls it gets. Settings, permissions and hooks
// are shared by the whole process, so tests set the ones they depend on, and those that install an
// editor empty the hook at their end.
constexpr QSize kWindow(640, 360);
// Red and blue are far apart in the two colours (220 against 30, 30 against 220), so near cannot
// take one photo for the other.
const QColor kEdited(220, 30, 30);
const QColor kOriginal(30, 40, 220);

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Both photos are 200 × 100, so switching between them changes the colour at a point and never the
// area covered.
gpu::Image editedPhoto() { return gpu::Image::fromQImage(solid(QSize(200, 100), kEdited), true); }
gpu::PlatformImage originalPhoto() { return gpu::PlatformImage(solid(QSize(200, 100), kOriginal)); }

// What the preview asked of the camera, and how the camera answers.
struct Camera {
    int inPlaceSaves = 0;
    // Empty before any save and also when the preview hands over no original, so it is read
    // together with inPlaceSaves.
    std::optional<gpu::PlatformImage> originalHandedOver;
    int albumSaves = 0;
    QByteArray albumJpeg;
    // The answer given to the preview: no value means the save worked, a text is the reason it did
    // not.
    std::optional<std::string> inPlaceError;
    std::optional<std::string> albumError;
    // Leaves a save unanswered. The callback is parked in heldInPlace and the save stays open
    // until the test calls it, which is how the state in the middle of a save can be looked at.
    bool holdInPlace = false;
    SavePreviewActions::Done heldInPlace;
    int closed = 0;

    // The callbacks keep a pointer to this Camera, so it has to stay alive and in place for as
    // long as the preview may call them.
    SavePreviewActions actions()
    {
        SavePreviewActions a;
        a.processResultImage = [this](const gpu::PlatformImage&, const std::optional<gpu::PlatformImage>& original,
                                      SavePreviewActions::Done done) {
            ++inPlaceSaves;
            originalHandedOver = original;
            if (holdInPlace)
                heldInPlace = std::move(done);
            else
                done(inPlaceError);
        };
        a.savePhotoToAlbum = [this](QByteArray jpeg, SavePreviewActions::Done done) {
            ++albumSaves;
            albumJpeg = jpeg;
            // Answers within the call itself, so the preview has to cope with a result that
            // arrives before savePhotoToAlbum returns.
            done(albumError);
        };
        a.closed = [this] { ++closed; };
        return a;
    }
};

// Held by shared_ptr, with a copy in each callback, so a render still running when the test ends
// finds it alive. The counter is atomic because render runs off the main thread: a later test
// blocks inside it while the window goes on painting.
struct Seams {
    bool renderFails = false;
    bool encodeFails = false;
    std::atomic<int> renders = 0;
};

SavePreview::Parts parts(std::shared_ptr<Seams> seams)
{
    SavePreview::Parts p;
    // No fade, so colour checks made soon after the bitmap arrives do not meet a half-blended
    // picture.
    p.fadeDuration = 0;
    p.render = [seams](const gpu::Image&) -> std::optional<gpu::PlatformImage> {
        // Counted before the failure is decided, so failed renders count as well; Shown waits on
        // this when no bitmap will come.
        ++seams->renders;
        if (seams->renderFails)
            return std::nullopt;
        // Ignores the image it is given. The colour matches editedPhoto, so the picture looks the
        // same before and after the bitmap takes over.
        return gpu::PlatformImage(solid(QSize(200, 100), kEdited));
    };
    p.convertToJpeg = [seams](const gpu::PlatformImage& image, double quality,
                              std::function<void(std::optional<QByteArray>)> done) {
        std::optional<QByteArray> data;
        // Encodes for real, which lets a test look for the JPEG signature in what reaches the
        // album; an empty optional is the encoder's failure.
        if (!seams->encodeFails)
            data = image.jpegData(quality);
        // The answer comes in a later turn of the main queue, never inside the call, so tests have
        // to pump before they look at the result.
        MainQueue::async([done, data] { done(data); });
    };
    return p;
}

// The point is in the parent's coordinates, so it fits a click on the preview only for widgets
// whose parent shares the preview's origin.
QPoint centreOf(const QWidget* w) { return w->geometry().center(); }

// A touchpad pinch begun at `at` with one step to `magnification`, left held.
void pinchHeld(QWidget* w, QPoint at, double magnification, bool begin = true)
{
    // The gesture is sent to the native window, which exists only once the widget's window has
    // been created; w must therefore be shown first.
    QWindow* window = w->window()->windowHandle();
    // Events for the window need window coordinates, while at is given in those of w.
    const QPointF local = w->mapTo(w->window(), at);
    const QPointF global = window->mapToGlobal(local);
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, local, local, global, value, QPointF());
        QGuiApplication::sendEvent(window, &e);
    };
    // Pass begin as false to add a step to a pinch that is already held.
    if (begin)
        send(Qt::BeginNativeGesture, 0);
    // Qt's zoom gesture carries the change, not the total: for 2.5 the value sent is 1.5, and 1 +
    // 1.5 gives the scale of 2.5 from a start at 1.0.
    send(Qt::ZoomNativeGesture, magnification - 1);
    kiplo::testing::waitForPaint();
}

// Kept apart from pinchHeld so that a test can look at the scale and the picture while the fingers
// are still down. The end event itself carries no change, hence the value 0.
void endPinch(QWidget* w, QPoint at)
{
    QWindow* window = w->window()->windowHandle();
    const QPointF local = w->mapTo(w->window(), at);
    QNativeGestureEvent e(Qt::EndNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local, local,
                          window->mapToGlobal(local), 0, QPointF());
    QGuiApplication::sendEvent(window, &e);
    kiplo::testing::waitForPaint();
}

// A preview shown in its own window without a navigator. The constructor returns after the first
// render has delivered its bitmap or, when told to fail, has at least been called, so a test
// starts from a settled picture.
struct Shown {
    std::shared_ptr<Seams> seams = std::make_shared<Seams>();
    Camera camera;
    QPointer<SavePreview> preview;

    // `renderFails`: every render fails, so no bitmap is shown.
    explicit Shown(bool withOriginal = true, bool renderFails = false)
    {
        // Has to come before the preview is made: the render reads the flag from another thread
        // and may start at any time after that.
        seams->renderFails = renderFails;
        preview = new SavePreview(withOriginal ? std::optional(originalPhoto()) : std::nullopt, editedPhoto(),
                                  camera.actions(), parts(seams));
        EXPECT_TRUE(kiplo::testing::showWindow(preview, kWindow));
        // No navigator presents the preview here, so its appearance is announced by hand.
        preview->screenDidAppear();
        // A failing render never sets loadedImage, so waiting for the bitmap would run into the
        // timeout; the render count is the sign to wait for.
        if (renderFails)
            EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return seams->renders > 0; }));
        else
            EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return preview->loadedImage().has_value(); }));
        kiplo::testing::waitForPaint();
    }
    // The body of a destructor runs before the members are destroyed, so the preview goes while
    // camera and seams, which its callbacks use, still exist.
    ~Shown() { delete preview.data(); }

    void clickSave() { kiplo::testing::click(preview, centreOf(preview->saveButton())); }
    bool waitForAlert()
    {
        return kiplo::testing::pumpUntil([&] { return preview->alert() != nullptr; });
    }
    // The image area's corner, where only a photo scaled past the area's edge reaches.
    QColor areaCorner()
    {
        // At scale 1 the photo starts near y = 65, so this patch from 8 to 15 is black; it takes
        // the photo's colour once a pinch has made the photo tall enough.
        const kiplo::testing::MeanColor m = meanColor(paintedWindow(preview), QRect(8, 8, 8, 8));
        return QColor(int(m.r), int(m.g), int(m.b));
    }
    QColor areaCentre()
    {
        // The area starts at the window's origin, so its geometry can be used directly as a place
        // in the painted window.
        const QPoint c = preview->imageArea()->geometry().center();
        const kiplo::testing::MeanColor m = meanColor(paintedWindow(preview), QRect(c - QPoint(4, 4), QSize(8, 8)));
        return QColor(int(m.r), int(m.g), int(m.b));
    }
};

// Compares channel by channel with the limit included: against a red of 220, 190 passes at the
// default tolerance and 189 does not.
bool near(QColor a, QColor b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(SavePreviewTest, TheColumnHoldsItsControlsBesideThePhotoOnBlack)
{
    Shown shown;
    SavePreview& p = *shown.preview;
    // The image area leaves the column and the two lines.
    EXPECT_EQ(p.imageArea()->geometry(), QRect(0, 0, kWindow.width() - 182, kWindow.height()));
    // The column is 180 wide with a margin of 16 on both sides: 180 − 2 × 16 = 148 for the width,
    // and 640 − 180 + 16 = 476 for the left edge.
    for (QAbstractButton* b : {p.saveButton(), p.editButton(), p.compareButton(), p.closeButton()}) {
        EXPECT_EQ(b->width(), 148);
        EXPECT_EQ(b->height(), 52);
        EXPECT_EQ(b->x(), kWindow.width() - 180 + 16);
    }
    EXPECT_EQ(p.editButton()->y() - p.saveButton()->y(), 52 + 12);
    // Neighbouring controls are 52 + 12 = 64 apart. Between Edit and Compare another 20 and one
    // more gap of 12 come in, which makes 96.
    EXPECT_EQ(p.compareButton()->y() - p.editButton()->y(), 52 + 12 + 20 + 12);
    EXPECT_EQ(p.closeButton()->y() - p.compareButton()->y(), 52 + 12);
    const QImage painted = paintedWindow(shown.preview);
    // The photo fitted whole in the middle of its area (458 × 229 of 458 × 360), black around it,
    // faint plates under the controls.
    EXPECT_TRUE(near(shown.areaCentre(), kEdited));
    // The photo's height of 229 leaves 65.5 above and below, so it covers about y 65.5 to 294.5.
    // The samples at 60 and 299 fall just outside it, those at 70 and 290 just inside.
    const int x = p.imageArea()->width() / 2;
    EXPECT_LT(meanColor(painted, QRect(x, 60, 4, 3)).luma(), 5) << "above the photo";
    EXPECT_TRUE(near(QColor(painted.pixel(x, 70)), kEdited)) << "the photo's top";
    EXPECT_TRUE(near(QColor(painted.pixel(x, 290)), kEdited)) << "the photo's bottom";
    EXPECT_LT(meanColor(painted, QRect(x, 299, 4, 3)).luma(), 5) << "below the photo";
    EXPECT_TRUE(near(QColor(painted.pixel(2, 180)), kEdited)) << "the photo spans the area's width";
    EXPECT_LT(meanColor(painted, QRect(8, 8, 8, 8)).luma(), 5);
    const QRect plate = p.saveButton()->geometry();
    // Near the plate's right end, away from the icon at its left. The two limits say that the
    // plate is brighter than the black around it but still dark.
    const double plateLuma = meanColor(painted, QRect(plate.right() - 20, plate.top() + 10, 10, 10)).luma();
    EXPECT_GT(plateLuma, 5);
    EXPECT_LT(plateLuma, 40);
    int iconPixels = 0; // the Save icon's strokes left of its text
    // Scans the 24 × 24 square of the icon: 16 in from the left, and 14 down, which centres it in
    // the height of 52 (14 + 24 + 14). The exact shape is left open; more than 20 bright pixels
    // are enough.
    for (int y = plate.top() + 14; y < plate.top() + 38; ++y)
        for (int x = plate.left() + 16; x < plate.left() + 40; ++x)
            iconPixels += qGray(painted.pixel(x, y)) > 150;
    EXPECT_GT(iconPixels, 20) << "the Save icon";
}

// Runs one whole save for each row, with a fresh preview. The in-place save happens in all of
// them; the row decides whether a library copy follows and which text the alert ends with.
TEST(SavePreviewTest, SaveEndsInTheAlertByAutomaticSavingTheLibraryAndTheEncoder)
{
    struct Case {
        const char* name;
        // No value means that the key is missing from the defaults, which is not the same as a
        // stored false.
        std::optional<Value> autoSave;
        bool libraryDenies;
        bool encodeFails;
        // Whether savePhotoToAlbum is reached. It is false when encoding fails, because there is
        // then no JPEG to hand over.
        bool secondLibrarySave;
        const char* title;
        const char* message;
    };
    // Just a stored false leads to the preview's own library copy; a missing key and the text "no"
    // count as on. With saving on, neither the encoder nor the album is asked, so the row where
    // both would fail still ends in Saved.
    const Case cases[] = {
        {"off, library ok", Value(false), false, false, true, "Saved", "Photo saved to library"},
        {"off, library denied", Value(false), true, false, true, "Error", "No access to the photo library"},
        {"off, encoding fails", Value(false), false, true, false, "Error", "Failed to convert image"},
        {"on", Value(true), false, false, false, "Saved", "Photo saved to library"},
        {"on, the library would deny", Value(true), true, true, false, "Saved", "Photo saved to library"},
        {"absent", std::nullopt, false, false, false, "Saved", "Photo saved to library"},
        {"text \"no\"", Value(std::string("no")), false, false, false, "Saved", "Photo saved to library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.autoSave)
            UserDefaults::standard().set(camera_settings::kAutoSaveKey, *c.autoSave);
        else
            UserDefaults::standard().removeObject(camera_settings::kAutoSaveKey);
        // Made after the setting is in place, so the preview finds the row's value whenever it
        // reads it.
        Shown shown;
        shown.seams->encodeFails = c.encodeFails;
        if (c.libraryDenies)
            shown.camera.albumError = "No access to the photo library";
        shown.clickSave();
        ASSERT_TRUE(shown.waitForAlert());
        EXPECT_EQ(shown.camera.inPlaceSaves, 1);
        EXPECT_EQ(shown.seams->renders.load(), 1) << "Save takes the bitmap shown, not a second render";
        ASSERT_TRUE(shown.camera.originalHandedOver.has_value()) << "the original goes with the photo";
        // An exact match, not near: the original must arrive with its pixels untouched, neither
        // re-encoded nor swapped for the edited photo.
        EXPECT_EQ(shown.camera.originalHandedOver->bitmap().pixelColor(0, 0), kOriginal);
        EXPECT_EQ(shown.camera.albumSaves, c.secondLibrarySave ? 1 : 0);
        if (c.secondLibrarySave) {
            // FF D8 is the marker that opens a JPEG stream.
            EXPECT_TRUE(shown.camera.albumJpeg.startsWith("\xFF\xD8")) << "a JPEG";
        }
        EXPECT_EQ(shown.preview->alert()->title(), c.title);
        EXPECT_EQ(shown.preview->alert()->message(), c.message);
        EXPECT_FALSE(shown.preview->isSaving());
        EXPECT_TRUE(shown.preview->saveButton()->isEnabled());
        // "OK" only closes the alert; the preview stays for another save.
        kiplo::testing::click(shown.preview, shown.preview->alert()->button("OK")->mapTo(shown.preview, QPoint(10, 10)));
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !shown.preview->showSaveAlert(); }));
        EXPECT_TRUE(shown.preview->isVisible());
    }
}

TEST(SavePreviewTest, AFailedRenderOrInPlaceSaveIsReportedWithItsReason)
{
    // With automatic saving off, a save that got past the failure would go on to the album, so
    // albumSaves staying at 0 shows that it stopped before.
    UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(false));
    {
        // No bitmap shown yet: Save renders the photo itself.
        Shown shown(true, true);
        shown.clickSave();
        ASSERT_TRUE(shown.waitForAlert());
        EXPECT_EQ(shown.preview->alert()->title(), "Error");
        EXPECT_EQ(shown.preview->alert()->message(), "Failed to convert image");
        EXPECT_EQ(shown.seams->renders.load(), 2) << "the display's render and the save's own";
        EXPECT_EQ(shown.camera.inPlaceSaves, 0) << "nothing reaches the camera";
        EXPECT_EQ(shown.camera.albumSaves, 0);
    }
    {
        Shown shown;
        // The text handed to Done becomes the alert's message word for word; here the render has
        // worked and the camera is what refuses.
        shown.camera.inPlaceError = "The photo could not be saved to the gallery";
        shown.clickSave();
        ASSERT_TRUE(shown.waitForAlert());
        EXPECT_EQ(shown.preview->alert()->title(), "Error");
        EXPECT_EQ(shown.preview->alert()->message(), "The photo could not be saved to the gallery");
    }
}

TEST(SavePreviewTest, SaveIsClosedWhileASaveRuns)
{
    // Automatic saving on ends the save with the in-place answer, so the one callback held below
    // decides when it finishes.
    UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(true));
    auto haptics = kiplo::testing::recordHaptics();
    Shown shown;
    shown.camera.holdInPlace = true;
    shown.clickSave();
    // The click does not have to reach the camera at once; the checks on the running save start
    // when the callback has been parked.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return bool(shown.camera.heldInPlace); }));
    EXPECT_TRUE(shown.preview->isSaving());
    EXPECT_FALSE(shown.preview->saveButton()->isEnabled());
    ASSERT_NE(shown.preview->savingOverlay(), nullptr);
    EXPECT_EQ(shown.preview->savingOverlay()->caption(), "Saving...");
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 1);
    // A second click (on the overlay over the button) and a direct call start nothing.
    shown.clickSave();
    // The direct call goes round the disabled button and the overlay, so save itself has to refuse
    // while one is running.
    shown.preview->save();
    // Lets a second save that was wrongly started reach the camera before the count is checked.
    kiplo::testing::pumpEvents();
    EXPECT_EQ(shown.camera.inPlaceSaves, 1);
    EXPECT_FALSE(shown.preview->showSaveAlert()) << "no alert before the save has answered";
    // Answers the held save with success. The alert follows from this and from nothing earlier.
    shown.camera.heldInPlace(std::nullopt);
    ASSERT_TRUE(shown.waitForAlert());
    EXPECT_EQ(shown.preview->alert()->title(), "Saved");
}

// Checks the state, text and icon right after each click, since they change at once, and the
// painted picture and the badge with a wait, since they follow the fade.
TEST(SavePreviewTest, CompareSwitchesToTheOriginalAndBack)
{
    auto haptics = kiplo::testing::recordHaptics();
    Shown shown;
    SavePreview& p = *shown.preview;
    QWidget* badge = p.imageArea()->findChild<QWidget*>("originalBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(p.compareText(), "Edited");
    EXPECT_EQ(p.compareIcon(), "sparkles");
    EXPECT_FALSE(badge->isVisible());

    kiplo::testing::click(shown.preview, centreOf(p.compareButton()));
    EXPECT_TRUE(p.showingOriginal());
    EXPECT_EQ(p.compareText(), "Original");
    EXPECT_EQ(p.compareIcon(), "photo");
    EXPECT_EQ(p.compareButton()->accessibleName(), "Original");
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // The cross-fade takes 0.3 s; then the original fills the picture and the badge shows.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return near(shown.areaCentre(), kOriginal, 12); }));
    EXPECT_TRUE(badge->isVisible());
    // The badge's geometry is relative to the image area, so it is moved by the area's position to
    // compare it in the preview's coordinates.
    const QRect badgeRect = badge->geometry().translated(p.imageArea()->pos());
    EXPECT_EQ(badgeRect.top(), 16);
    EXPECT_NEAR(badgeRect.center().x(), p.imageArea()->width() / 2, 1);

    kiplo::testing::click(shown.preview, centreOf(p.compareButton()));
    EXPECT_FALSE(p.showingOriginal());
    EXPECT_EQ(p.compareText(), "Edited");
    EXPECT_EQ(p.compareIcon(), "sparkles");
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return near(shown.areaCentre(), kEdited, 12); }));
    // The badge fades out with the original.
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !badge->isVisible(); }));
}

TEST(SavePreviewTest, WithoutAnOriginalThereIsNoCompare)
{
    // Capturing starts before the preview is made, because the line is logged during its
    // construction.
    kiplo::testing::LogCapture log;
    Shown shown(false);
    EXPECT_EQ(shown.preview->compareButton(), nullptr);
    EXPECT_TRUE(log.contains("⚠️ [SavePreview init] No original image available"));
    // Close moves up to where Compare would be.
    EXPECT_EQ(shown.preview->closeButton()->y() - shown.preview->editButton()->y(), 52 + 12 + 20 + 12);
}

// Tells two scales apart: scale is the value the pinch sets, and it drops to 1.0 as soon as the
// pinch ends, while shownScale is what is drawn and gets there by animation.
TEST(SavePreviewTest, APinchScalesThePhotoWhileHeldAndSpringsBack)
{
    Shown shown;
    SavePreview& p = *shown.preview;
    const QPoint at = p.imageArea()->rect().center();
    EXPECT_TRUE(near(shown.areaCorner(), Qt::black, 5));
    pinchHeld(p.imageArea(), at, 2.5);
    EXPECT_DOUBLE_EQ(p.scale(), 2.5);
    // Held at 2.5 the photo reaches past the area's corner.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return near(shown.areaCorner(), kEdited, 12); }));
    endPinch(p.imageArea(), at);
    EXPECT_DOUBLE_EQ(p.scale(), 1.0);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return near(shown.areaCorner(), Qt::black, 5); }));
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return std::abs(p.shownScale() - 1.0) < 0.01; }));
    // The next pinch starts again from 1.0: nothing is carried over.
    pinchHeld(p.imageArea(), at, 1.2);
    EXPECT_DOUBLE_EQ(p.scale(), 1.2);
    endPinch(p.imageArea(), at);
}

// Holds the render back with a promise, looks at the window while no bitmap exists, then lets the
// render fail and expects the GPU view to stay with the photo still on it.
TEST(SavePreviewTest, TheGpuViewShowsThePhotoUntilItsBitmapArrivesAndStaysWhenTheRenderFails)
{
    // The render waits until the test sets the promise. Should an assertion end the test early,
    // destroying the promise makes the future ready as well, so the waiting thread is let go.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    SavePreview::Parts slow;
    slow.fadeDuration = 0;
    slow.render = [released](const gpu::Image&) -> std::optional<gpu::PlatformImage> {
        // Blocks the thread that renders. Were that the main thread, the loop below could not go
        // on pumping and no frame would be painted.
        released.wait();
        return std::nullopt; // the render fails
    };
    QPointer<SavePreview> preview = new SavePreview(std::nullopt, editedPhoto(), Camera().actions(), slow);
    ASSERT_TRUE(kiplo::testing::showWindow(preview, kWindow));
    preview->screenDidAppear();
    // The first frames do not wait for the render: the GPU view draws the photo meanwhile.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return preview->previewView()->showsCurrentImage(); }));
    const QPoint c = preview->imageArea()->geometry().center();
    // The edited photo's red is 220 and the background black, so above 180 means that the photo
    // itself is drawn.
    EXPECT_GT(meanColor(paintedWindow(preview), QRect(c - QPoint(4, 4), QSize(8, 8))).r, 180);
    release->set_value();
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(preview->loadedImage().has_value());
    // With no bitmap to take its place the GPU view must not be hidden; otherwise a failed render
    // would leave a black area.
    EXPECT_TRUE(preview->previewView()->isVisible());
    EXPECT_GT(meanColor(paintedWindow(preview), QRect(c - QPoint(4, 4), QSize(8, 8))).r, 180);
    delete preview.data();
}

TEST(SavePreviewTest, EditOpensTheInstalledEditorAndItsCloseReturns)
{
    // Installs an editor that is a plain placeholder. The hook receives the preview's own callback
    // for the end of editing; passing it to setOnClose is what lets closeScreen bring the preview
    // back.
    capture::camera_hooks::savePreviewEditor.set([](const gpu::Image&, const media::PhotoOrigin&, std::function<void()> onDismiss) -> QWidget* {
        auto* screen = new PlaceholderScreen("editor");
        screen->setOnClose(std::move(onDismiss));
        return screen;
    });
    auto haptics = kiplo::testing::recordHaptics();
    Shown shown;
    kiplo::testing::click(shown.preview, centreOf(shown.preview->editButton()));
    ASSERT_TRUE(shown.preview->showingEditView());
    auto* editor = qobject_cast<PlaceholderScreen*>(shown.preview->editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    kiplo::testing::waitForPaint();
    // The editor covers the preview: black where the photo was.
    EXPECT_LT(shown.areaCentre().red(), 40);
    editor->closeScreen();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !shown.preview->showingEditView(); }));
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return near(shown.areaCentre(), kEdited); }));
    // The slot outlives this test, so it is emptied; a later test would otherwise open this
    // placeholder.
    capture::camera_hooks::savePreviewEditor.set({});
}

TEST(SavePreviewTest, WithoutAnInstalledEditorEditOpensNothingAndTheLogSaysSoOnce)
{
    // Setting an empty function is the same as having nothing installed, whatever an earlier test
    // left in the slot.
    capture::camera_hooks::savePreviewEditor.set({});
    kiplo::testing::LogCapture log;
    Shown shown;
    kiplo::testing::click(shown.preview, centreOf(shown.preview->editButton()));
    // The second click is the point of the test: one line per call would make the count below 2.
    kiplo::testing::click(shown.preview, centreOf(shown.preview->editButton()));
    EXPECT_FALSE(shown.preview->showingEditView());
    EXPECT_EQ(shown.preview->editor(), nullptr);
    EXPECT_TRUE(near(shown.areaCentre(), kEdited));
    const std::vector<std::string> lines = log.lines();
    // Counts whole lines that are equal to the text, so the same warning for another hook would
    // not be counted.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "⚠️ [HookSlot] capture::savePreviewEditor: called with nothing installed"), 1);
}

TEST(SavePreviewTest, AnInstalledEditorOpensOnTheProcessedPhoto)
{
    std::optional<gpu::Image> opened;
    capture::camera_hooks::savePreviewEditor.set([&](const gpu::Image& image, const media::PhotoOrigin&, std::function<void()> onDismiss) -> QWidget* {
        // Copies the image out of the hook, since the reference is good only for the length of the
        // call.
        opened = image;
        auto* screen = new PlaceholderScreen("editor");
        screen->setOnClose(std::move(onDismiss));
        return screen;
    });
    Shown shown;
    // Called directly instead of by a click; the editor is made within the call, so opened can be
    // checked straight away.
    shown.preview->edit();
    ASSERT_TRUE(opened.has_value());
    // 200 is the photo's own width. A picture taken from the screen would have the width at which
    // it is fitted, 458.
    EXPECT_EQ(opened->width(), 200);
    capture::camera_hooks::savePreviewEditor.set({});
}

// ---- presented by the still capture, closed back to the camera

namespace {

// Stands in for the camera screen behind the controller. The calls that matter when a preview
// comes and goes are written down in order; the rest of the interface is left empty, because no
// press is made in these tests.
struct CameraScreen : capture::StillCaptureScreen {
    // What sessionState reports. Tests set it to see whether the calls depend on the state of the
    // camera session.
    SessionState session = SessionState::running;
    std::vector<std::string> calls;
    capture::PressFacts pressFacts() const override { return {}; }
    std::shared_ptr<media::PhotoOutput> photoOutput() const override { return nullptr; }
    void notePress(int, bool) override {}
    void setShutterEnable(bool) override {}
    void setLiveCaptureStart(bool) override {}
    void installShakeDetectionView() override {}
    void removeShakeDetectionView() override {}
    void requestReviewIfNeeded() override {}
    void resumePreview() override { calls.push_back("resumePreview"); }
    void restoreModeIndicator() override {}
    void hideProcessingOverlay(std::function<void()>) override {}
    void resetAfterSave() override {}
    SessionState sessionState() const override { return session; }
    void pauseCamera() override { calls.push_back("pause"); }
    void needCameraReset() override { calls.push_back("reset"); }
    void setVolumeShutterBlock(bool blocked) override { calls.push_back(blocked ? "block" : "unblock"); }
    // Kept apart from calls, so that a reported save does not disturb the comparisons of call
    // order.
    std::vector<bool> outcomes;
    void photoSaved(bool saved) override { outcomes.push_back(saved); }
    void photoNotKept() override { calls.push_back("notKept"); }
};

// The camera screen's hook that shows the save preview, for the test's length.
struct SavePreviewHook {
    // Installs the hook for as long as the object lives. The destructor empties it, so it is
    // cleared even when a failed ASSERT leaves the test early.
    SavePreviewHook()
    {
        capture::camera_hooks::presentSavePreview.set(
            [](const std::optional<gpu::PlatformImage>& original, const gpu::Image& edited, SavePreviewActions actions) {
                // The result goes back to the controller, which learns from it whether a preview
                // was shown and undoes its preparations when none was.
                return SavePreviewHosting::present(original, edited, std::move(actions));
            });
    }
    ~SavePreviewHook() { capture::camera_hooks::presentSavePreview.set({}); }
};

} // namespace

// The preview's close only lets the volume keys go: the camera resumes on the navigator's closing
// event, as after every screen over it, and the preview asks for no position of its own.
TEST(SavePreviewTest, ClosingLeavesTheResumeToTheNavigatorsClosingEvent)
{
    using S = capture::StillCaptureScreen::SessionState;
    // The same calls are expected in all three session states: closing asks for no reset even when
    // the session is stopped.
    for (const S session : {S::running, S::stopped, S::none}) {
        SCOPED_TRACE(int(session));
        MainWindow window;
        // Gives the navigator a screen to present over; the preview then counts as the one
        // presented above this root.
        window.setRootScreen(new QWidget());
        ASSERT_TRUE(kiplo::testing::showWindow(&window, kWindow));
        auto screen = std::make_shared<CameraScreen>();
        screen->session = session;
        auto controller = std::make_shared<capture::StillCaptureController>(screen);
        // Has to be installed before openSavePreview, which reaches the preview through it.
        SavePreviewHook hook;
        kiplo::testing::LogCapture log;
        int ended = 0;
        ASSERT_TRUE(controller->openSavePreview(originalPhoto(), gpu::PlatformImage(solid(QSize(200, 100), kEdited)),
                                                [&ended] { ++ended; }));
        EXPECT_EQ(screen->calls, (std::vector<std::string>{"pause", "block", "resumePreview"}));
        auto* preview = qobject_cast<SavePreview*>(window.navigator().topScreen());
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(log.contains("📸 [SavePreview] Opening with original: Available (200.0, 100.0)"));
        std::vector<std::int64_t> closings; // the screens left over the root at each closing event
        // The returned Cancellable is kept in a variable, so the observation lasts until the end
        // of the round and does not reach into the next one.
        const Cancellable watch = NotificationCenter::defaultCenter().addObserver(
            Navigator::screenDidCloseNotification, [&](const Notification& closed) {
                const Value* remaining = find(closed.userInfo, Navigator::remainingKey);
                // A missing or unreadable count becomes −1, so the 0 expected below can come just
                // from a count that was really sent.
                closings.push_back(remaining ? remaining->toInt().value_or(-1) : -1);
            });
        // Drops the calls made while opening, so that the later comparison holds what closing
        // caused and nothing else.
        screen->calls.clear();
        log.clear();
        // It fades in before it takes clicks.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return alpha(preview) == 1; }));
        kiplo::testing::click(preview, centreOf(preview->closeButton()));
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen->calls.empty(); }));
        EXPECT_EQ(closings, std::vector<std::int64_t>{0}) << "closed through the navigator, nothing left over the camera";
        // Neither reset nor resumePreview may be in the list: the preview's own close does nothing
        // to the camera but release the volume keys.
        EXPECT_EQ(screen->calls, std::vector<std::string>{"unblock"});
        EXPECT_EQ(ended, 1) << "the photo's kept entry goes with the preview";
        EXPECT_FALSE(log.contains("Requesting location update"));
        EXPECT_EQ(window.navigator().presentedCount(), 0);
        controller->detach();
    }
}

// The hook is installed but no MainWindow exists, so the attempt gets as far as presenting and
// fails there.
TEST(SavePreviewTest, WithoutANavigatorNothingShowsAndTheCameraGoesOn)
{
    auto screen = std::make_shared<CameraScreen>();
    screen->session = capture::StillCaptureScreen::SessionState::stopped;
    auto controller = std::make_shared<capture::StillCaptureController>(screen);
    SavePreviewHook hook;
    kiplo::testing::LogCapture log;
    EXPECT_FALSE(controller->openSavePreview(std::nullopt, gpu::PlatformImage(solid(QSize(20, 10), kEdited))));
    EXPECT_TRUE(log.contains("Failed to find root view controller"));
    // The first three calls prepare the camera for the preview. As no preview came, reset and
    // unblock follow at once, since no closing will ever bring them.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"pause", "block", "resumePreview", "reset", "unblock"}));
    controller->detach();
}

TEST(SavePreviewTest, WithoutACameraScreenToShowItTheCameraGoesOn)
{
    auto screen = std::make_shared<CameraScreen>();
    screen->session = capture::StillCaptureScreen::SessionState::stopped;
    auto controller = std::make_shared<capture::StillCaptureController>(screen);
    // This time presentSavePreview holds nothing, so the failure comes one step earlier than
    // without a navigator. The camera must get the same five calls.
    EXPECT_FALSE(controller->openSavePreview(std::nullopt, gpu::PlatformImage(solid(QSize(20, 10), kEdited))));
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"pause", "block", "resumePreview", "reset", "unblock"}));
    controller->detach();
}

// Automatic saving off, location tagging on, the photo pressed a while ago somewhere else than
// where the user is now: Save keeps the shot's moment and place in the gallery record, the album
// asset and its file; Edit hands the editor the same moment and place for its saves.
TEST(SavePreviewTest, SaveAndEditKeepTheShotsMomentAndPlace)
{
    UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(false));
    UserDefaults::standard().set(camera_settings::kLocationKey, Value(true));
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    // The place of the shot. Its latitude of 48.8584 is more than 11 degrees from that of the
    // user's present place, so the later checks cannot confuse the two.
    Location there;
    there.coordinate = {48.8584, 2.2945};
    there.horizontalAccuracy = 5;
    capture::CaptureChoices choices;
    choices.locationTagging = true;
    // Built from whole seconds, five minutes back: the comparisons are made in seconds, and a date
    // stamped at the moment of saving would be about 300 off.
    const QDateTime pressed = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 300);
    // Carries the moment and place with the photo; the controller gets it as the last argument of
    // openSavePreview.
    const CaptureSettings record(choices, there, std::nullopt, pressed);
    Location here;
    here.coordinate = {37.5665, 126.9780};
    // A trap for the save: anything that asks for the position now, instead of using the record,
    // would end up with 37.5665.
    PhotoMetadataManager::shared().currentLocation = here;

    std::optional<media::PhotoOrigin> editorOrigin;
    capture::camera_hooks::savePreviewEditor.set([&](const gpu::Image&, const media::PhotoOrigin& origin,
                                    std::function<void()> onDismiss) -> QWidget* {
        // Keeps a copy of what the editor would use for its own saves, to be compared after the
        // click.
        editorOrigin = origin;
        auto* screen = new PlaceholderScreen("editor");
        screen->setOnClose(std::move(onDismiss));
        return screen;
    });
    MainWindow window;
    window.setRootScreen(new QWidget());
    ASSERT_TRUE(kiplo::testing::showWindow(&window, kWindow));
    auto screen = std::make_shared<CameraScreen>();
    auto controller = std::make_shared<capture::StillCaptureController>(screen);
    SavePreviewHook hook;
    ASSERT_TRUE(controller->openSavePreview(originalPhoto(), gpu::PlatformImage(solid(QSize(200, 100), kEdited)), {},
                                            record));
    auto* preview = qobject_cast<SavePreview*>(window.navigator().topScreen());
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return alpha(preview) == 1; }));

    kiplo::testing::click(preview, centreOf(preview->editButton()));
    ASSERT_TRUE(editorOrigin);
    ASSERT_TRUE(editorOrigin->creationDate);
    EXPECT_EQ(editorOrigin->creationDate->toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    ASSERT_TRUE(editorOrigin->location);
    EXPECT_NEAR(editorOrigin->location->coordinate.latitude, 48.8584, 1e-9);
    qobject_cast<PlaceholderScreen*>(preview->editor())->closeScreen();
    // The editor covers the preview, so Save can be clicked only after it has gone.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !preview->showingEditView(); }));

    kiplo::testing::click(preview, centreOf(preview->saveButton()));
    // This save goes through the real gallery and library rather than through Camera's ready
    // answers, hence the longer wait.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return preview->alert() != nullptr; }, kiplo::testing::kWorkWait));
    EXPECT_EQ(preview->alert()->title(), "Saved");
    // The alert is not taken as the end of the writer's work; the library is looked at when the
    // writer has nothing left to do.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return capture::PhotoLibraryWriter::shared().isIdle(); }));
    const auto records = kiplo::testing::galleryRecords();
    // Exactly one: editing and closing the editor must not have added a record of their own.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->createdDate().toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    const auto assets = library.fetchAssets(album->localIdentifier);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].creationDate.toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    ASSERT_TRUE(assets[0].location);
    EXPECT_NEAR(assets[0].location->coordinate.latitude, 48.8584, 1e-9) << "where the photo was taken";
    // Looks at the date inside the stored file as well, since the asset's date is held by the
    // library and could be right while the file's is wrong.
    const auto file = kiplo::testing::albumDates();
    ASSERT_EQ(file.size(), 1u);
    ASSERT_TRUE(file[0].file);
    EXPECT_EQ(file[0].file->toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    capture::camera_hooks::savePreviewEditor.set({});
    controller->detach();
}

TEST(SavePreviewTest, ItsOwnLibraryCopyGoesThroughTheLibraryWritersAccessCheckAndTheScreenHearsTheOutcome)
{
    UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(false));
    // Refused before the save starts, so the library copy is turned away by the writer's own check
    // and not by an answer prepared in the test.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
    MainWindow window;
    window.setRootScreen(new QWidget());
    ASSERT_TRUE(kiplo::testing::showWindow(&window, kWindow));
    auto screen = std::make_shared<CameraScreen>();
    auto controller = std::make_shared<capture::StillCaptureController>(screen);
    SavePreviewHook hook;
    ASSERT_TRUE(controller->openSavePreview(originalPhoto(), gpu::PlatformImage(solid(QSize(200, 100), kEdited))));
    auto* preview = qobject_cast<SavePreview*>(window.navigator().topScreen());
    ASSERT_NE(preview, nullptr);
    // Called directly, so there is no need to wait until the preview has faded in and takes
    // clicks.
    preview->save();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return preview->alert() != nullptr; }));
    // Comparing the whole list also rules out a second report, such as one for the in-place save
    // next to the one for the library copy.
    EXPECT_EQ(screen->outcomes, std::vector<bool>{false}) << "one outcome, for the toast";
    // The writer keeps the JPEG it could not write for a later start.
    const QDir pending(capture::PhotoLibraryWriter::shared().pendingFolder());
    const QStringList kept = pending.entryList({"*.data"}, QDir::Files);
    // One file for the one refused copy; its first bytes are then read to see that the JPEG itself
    // was kept and not just a note of it.
    ASSERT_EQ(kept.size(), 1);
    QFile file(pending.filePath(kept.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xFF\xD8"));
    EXPECT_EQ(preview->alert()->title(), "Error");
    EXPECT_EQ(preview->alert()->message(), "Photo library access denied");
    controller->detach();
}
