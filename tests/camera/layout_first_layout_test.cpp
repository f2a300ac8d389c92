// The camera screen's first layout as a person sees it, the settings it reads, and the pose the
// desktop device rests in: the one in which captures, notices and recordings come out upright.
#include "camera/ViewController.h"

#include "camera/layout/LayoutGeometry.h"
#include "camera/layout/MainLayout.h"
#include "camera/layout/NoticeView.h"
#include "camera/layout/PreviewControls.h"
#include "camera/layout/TextNotice.h"
#include "camera/preview/LiveLook.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/MotionProvider.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {
using FirstLayout = CameraScreenTest;
} // namespace

TEST_F(FirstLayout, TheLiveSceneFillsTheFourByThreePreviewBetweenTheMenuColumns)
{
    show();
    EXPECT_EQ(window().size(), QSize(844, 390));
    ASSERT_TRUE(screen().parts().mainLayout.mainViewDefalultFrame);
    EXPECT_EQ(*screen().parts().mainLayout.mainViewDefalultFrame, QRectF(140.5, 12, 488, 366));
    const QRect preview(screen().filterView->mapTo(&window(), QPoint(0, 0)), screen().filterView->size());
    EXPECT_EQ(preview, QRect(145, 16, 480, 358)) << "the half point rounded up";
    EXPECT_EQ(screen().filterView->contentMode(), gpu::ContentMode::AspectFill);
    EXPECT_EQ(screen().filterView->context(), Kiplo_GpuContextHelper::shared().context());

    runMainQueue();
    advance(0.1); // the normal flow's camera starts
    ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
    const QImage painted = paintedWindow(&window());
    // Away from the dials and strips drawn over it.
    EXPECT_GT(meanColor(painted, QRect(260, 60, 200, 200)).luma(), 40) << "the scene";
    // Black beside the columns and above and below the camera area.
    for (const QRect outside : {QRect(0, 0, 78, 390), QRect(730, 0, 114, 390), QRect(145, 0, 480, 7), QRect(145, 383, 480, 7)})
        EXPECT_LT(meanColor(painted, outside).luma(), 3) << "black at " << outside.x() << "," << outside.y();

    // A later layout pass at the same size changes nothing; one at a new size places the preview
    // for it, and back.
    screen().viewDidLayoutSubviews();
    EXPECT_EQ(QRect(screen().filterView->mapTo(&window(), QPoint(0, 0)), screen().filterView->size()), preview);
    window().resize(1000, 500);
    waitForPaint();
    const QRectF wider = layout::cameraLayoutFrames(QSizeF(1000, 500)).filterView;
    EXPECT_EQ(QRect(screen().filterView->mapTo(&window(), QPoint(0, 0)), screen().filterView->size()),
              QRect(QPoint(int(std::floor(wider.x() + 0.5)), int(std::floor(wider.y() + 0.5))), wider.size().toSize()));
    window().resize(844, 390);
    waitForPaint();
    EXPECT_EQ(QRect(screen().filterView->mapTo(&window(), QPoint(0, 0)), screen().filterView->size()), preview);
    screen().videoCamera->stop();
}

TEST_F(FirstLayout, TheStoredRatioAndFocusAreReadOnceAsWholeNumbersAndBooleansAndLeftAsStored)
{
    struct Case {
        Value stored;
        int screenSize;
        Value focus;
        bool autoFocus;
    };
    // Text, Booleans and fractions under the ratio never reach the camera: they read as 0.
    const Case cases[] = {{Value(2), 2, Value(true), true},     {Value("abc"), 0, Value(false), false},
                          {Value("2"), 0, Value("1"), false},   {Value(7), 7, Value(1), true},
                          {Value(3.0), 3, Value(2), false},     {Value(true), 0, Value(0), false},
                          {Value(1.5), 0, Value(true), true},
                          // 2^32 + 2 would wrap into 1:1 as an int.
                          {Value(std::int64_t(4294967298)), std::numeric_limits<int>::max(), Value(true), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.describe() + ", focus " + c.focus.describe());
        UserDefaults::standard().set("key_screenSize", c.stored);
        UserDefaults::standard().set("key_autoFocus", c.focus);
        MainWindow w;
        auto* vc = new ViewController;
        w.setRootScreen(vc);
        vc->viewDidLoad();
        vc->viewDidLayoutSubviews();
        EXPECT_EQ(vc->parts().previewControls.screenSize, c.screenSize);
        EXPECT_EQ(vc->parts().screenControls.autoFocus, c.autoFocus);
        EXPECT_EQ(UserDefaults::standard().object("key_screenSize"), c.stored) << "left as stored";
        // A later layout keeps the ratio the screen holds (a written key reaches it through its
        // observer, not through the layout).
        vc->parts().previewControls.screenSize = c.screenSize == 1 ? 2 : 1;
        const int held = vc->parts().previewControls.screenSize;
        vc->viewDidLayoutSubviews();
        EXPECT_EQ(vc->parts().previewControls.screenSize, held) << "read at the first layout only";
    }
    // 7 shows the uncropped 4:3 frame.
    EXPECT_FALSE(preview::previewCrop(7));
}

// The desktop's resting pose, worked out from the orientation helper's accelerometer rules,
// the capture orientation table, the notices' turn and the recorder's transform: gravity along
// -x (the device turned so that its home button is on the right) is the pose the helper calls
// landscape right (4), at which a photo from a frame is not turned and the recorder's video
// orientation (4, landscape left) is the identity; the platform itself calls the same pose
// landscape left (3), at which a notice is not turned and the toast takes the landscape frame.
TEST_F(FirstLayout, TheDesktopRestsInThePoseInWhichCapturesNoticesAndRecordingsAreUpright)
{
    EXPECT_EQ(MotionProvider::shared().current().gravity, (Vector3{-1, 0, 0})) << "set by the landscape window";
    EXPECT_EQ(MotionProvider::shared().deviceOrientation(), DeviceOrientation::landscapeLeft);
    load();
    EXPECT_EQ(screen().parts().session.deviceOrientation, 4) << "the helper's name for the pose, already at the first layout";
    advance(DeviceOrientationHelper::accelerometerUpdateInterval);
    EXPECT_EQ(screen().parts().session.deviceOrientation, 4) << "and from the first sample on";
    EXPECT_EQ(screen().parts().session.cameraOrientation, int(media::VideoOrientation::landscapeLeft)) << "the recorder's identity";
    EXPECT_FALSE(preview::captureOrientation(screen().parts().session.deviceOrientation)) << "photos are not turned";
    EXPECT_EQ(TextNotice::frameFor(QSizeF(400, 300), MotionProvider::shared().deviceOrientation()),
              TextNotice::frameFor(QSizeF(400, 300), DeviceOrientation::landscapeRight))
        << "the toast's landscape frame";
    NoticeView* notice = NoticeView::show(screen().outlets().mainView, QStringLiteral("upright"), 2, 0, false);
    EXPECT_EQ(notice->rotation(), 0.0) << "a notice reads upright";
    EXPECT_EQ(QSizeF(notice->size()), NoticeView::sizeFor(2));

    // A photo taken now comes out as the frame came.
    screen().parts().framePath.capturedOriginalImage.set(std::nullopt);
    screen().parts().framePath.requestFrameCapture();
    deliver(videoFrame(64, 48));
    const auto taken = screen().parts().framePath.capturedOriginalImage.get();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->pixelSize(), QSize(64, 48));
}
