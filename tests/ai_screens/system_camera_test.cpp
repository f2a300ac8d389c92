// The small capture screen on the synthetic camera, driven through its window: a photo handed
// over upright before the screen goes, Cancel and a missing camera only dismissing it.

#include "ai/screens/camera/SystemCameraView.h"
#include "media/capture/SyntheticCamera.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/StyledButton.h"

#include <gtest/gtest.h>

#include "ai_screens_test_support.h"

namespace kiplo {
namespace {

using namespace testing;

// Holds the capture screen in a 430 by 700 window over a synthetic camera and records what the
// screen reports back: the photos, the number of dismissals, and whether a dismissal came before a
// photo. The tests click at the points centreOf() gives and wait through runUntil(), which drains
// the main queue on each pass. One test follows the shutter to a single photo and then a single
// dismissal; the other goes through Cancel and through a device with no camera, both ending in one
// dismissal and no photo.
struct CameraStage {
    explicit CameraStage(media::SyntheticCamera::Capabilities caps = {})
    {
        // The override must be in place before the view is built, so that the view meets this
        // camera with these capabilities.
        media::SyntheticCamera::use(caps);
        camera = std::make_unique<SystemCameraView>([this](const gpu::PlatformImage& photo) {
            photos.push_back(photo);
            // Each photo overwrites the flag, so it tells the order for the last photo received.
            dismissedBeforePhoto = dismissals > 0;
        });
        camera->dismiss = [this] { ++dismissals; };
        opened = showWindow(camera.get(), QSize(430, 700));
    }
    ~CameraStage()
    {
        // The view is destroyed before the override is lifted, so it does not outlive the camera
        // setup it was built on.
        camera.reset();
        media::SyntheticCamera::clearOverride();
    }
    bool runUntil(const std::function<bool()>& until)
    {
        return pumpUntil([&] {
            runMainQueue();
            return until();
        });
    }
    QPoint centreOf(QWidget* w) { return w->mapTo(camera.get(), w->rect().center()); }

    std::unique_ptr<SystemCameraView> camera;
    std::vector<gpu::PlatformImage> photos;
    int dismissals = 0;
    bool dismissedBeforePhoto = false;
    bool opened = false;
};

TEST(SystemCameraView, TheShutterHandsOverOnePhotoThenDismisses)
{
    CameraStage s;
    ASSERT_TRUE(s.opened);
    ASSERT_TRUE(s.camera->hasCamera());
    // The live picture is painted above the bar.
    ASSERT_TRUE(s.runUntil([&] { return s.camera->previewFrames() > 1; }));
    const QImage live = paintedWindow(s.camera.get());
    EXPECT_GT(meanColor(live, QRect(0, 200, 430, 200)).luma(), 40);
    // Samples a strip starting 4 below the bar's top edge, at the far left, away from the picture
    // above.
    EXPECT_LT(meanColor(live, QRect(0, 700 - SystemCameraView::kBarHeight + 4, 100, 10)).luma(), 5);

    click(s.camera.get(), s.centreOf(s.camera->shutterButton()));
    click(s.camera.get(), s.centreOf(s.camera->shutterButton())); // a second press takes nothing more
    ASSERT_TRUE(s.runUntil([&] { return s.camera->isDismissed(); }));
    ASSERT_EQ(s.photos.size(), 1u);
    EXPECT_FALSE(s.dismissedBeforePhoto);
    EXPECT_EQ(s.dismissals, 1);
    // Upright: the back camera's landscape picture.
    const QSize size = s.photos[0].pixelSize();
    EXPECT_GT(size.width(), size.height());
    EXPECT_EQ(s.photos[0].orientation(), gpu::ImageOrientation::up);
    // Cancel after the dismissal does nothing.
    click(s.camera.get(), s.centreOf(s.camera->cancelButton()));
    EXPECT_EQ(s.dismissals, 1);
}

TEST(SystemCameraView, CancelAndAMissingCameraOnlyDismiss)
{
    {
        CameraStage s;
        ASSERT_TRUE(s.opened);
        LogCapture log;
        click(s.camera.get(), s.centreOf(s.camera->cancelButton()));
        EXPECT_TRUE(s.camera->isDismissed());
        EXPECT_EQ(s.dismissals, 1);
        EXPECT_TRUE(s.photos.empty());
        EXPECT_TRUE(log.contains("[SystemCameraView] Cancelled"));
    }
    {
        media::SyntheticCamera::Capabilities none;
        none.front = none.back = false;
        // Listening starts before the stage exists, so a message logged while the screen is built
        // or shown is caught too.
        LogCapture log;
        CameraStage s(none);
        ASSERT_TRUE(s.opened);
        EXPECT_FALSE(s.camera->hasCamera());
        ASSERT_TRUE(s.runUntil([&] { return s.camera->isDismissed(); }));
        EXPECT_EQ(s.dismissals, 1);
        EXPECT_TRUE(s.photos.empty());
        EXPECT_TRUE(log.contains("[SystemCameraView] No camera"));
        // Its shutter takes nothing.
        s.camera->takePicture();
        // Gives anything the call may have posted its turn, so that an empty list means no photo
        // came.
        runMainQueue();
        EXPECT_TRUE(s.photos.empty());
    }
}

} // namespace
} // namespace kiplo
