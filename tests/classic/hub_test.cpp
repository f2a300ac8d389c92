// The album edit hub: the photo's hand-over, the containers, sharing and the close.
#include "classic/imageedit/EditViewController.h"

#include "collage/layer/CollageMakeViewController.h"
#include "classic/imageedit/ImageEditViewController.h"
#include "effectview/photo/ImageAsset.h"
#include "gpu/PhotoReader.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QPointer>
#include <gtest/gtest.h>

#include "classic_test_support.h"

using namespace kiplo;
using kiplo::classic::testing::runUntil;

namespace {

// Drives the album hub through its buttons and picker callbacks, then reads the outcome from its
// editor, its collage and the handlers the tests install. A test calls open() to get a shown hub,
// usually pick() to put a photo in the editor, and then acts. Time passes through advance() on the
// manual clock, while worker results arrive as the main queue runs inside runUntil(). TearDown
// waits for the editor's renders before it deletes the hub, and the QPointer turns null if the hub
// has already gone, so nothing is deleted twice.
class HubTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
    void TearDown() override
    {
        if (hub) {
            hub->imageEditor()->waitForRenders();
            delete hub.data();
        }
    }
    void open()
    {
        hub = new EditViewController;
        hub->resize(844, 390);
        hub->show();
        kiplo::testing::runMainQueue(); // the album action of the appearance
    }
    // Fills in the one field the hand-over depends on: an asset whose originalRenderImage is unset
    // is passed over by selectImage().
    std::shared_ptr<ImageAsset> asset(int w = 600, int h = 400)
    {
        auto a = std::make_shared<ImageAsset>();
        a->originalRenderImage = kiplo::classic::testing::photo(w, h);
        return a;
    }
    // Hands a photo over and waits for its preview.
    void pick(int w = 600, int h = 400)
    {
        // The hand-over waits one second on the manual clock, so without the advance the editor
        // would have no photo to render. The preview count is compared with 0, so this waits
        // properly for a hub's first photo; a later one needs its own baseline.
        hub->selectImage(asset(w, h));
        kiplo::testing::advance(1.0);
        ASSERT_TRUE(runUntil([&] { return hub->imageEditor()->previewsShown() > 0 && !hub->imageEditor()->isRendering(); }));
    }
    QPointer<EditViewController> hub;
};

} // namespace

TEST_F(HubTest, AppearingOpensTheSelectorAndShowsTheEditor)
{
    open();
    EXPECT_EQ(EditViewController::instance(), hub.data());
    EXPECT_NE(hub->imageSelectorDefault.picker(), nullptr) << "the selector opens on the appearance";
    EXPECT_EQ(alpha(hub->imageEditView), 1.0);
    EXPECT_EQ(alpha(hub->collageEditView), 0.0);
    ASSERT_NE(hub->collageScreen(), nullptr) << "the collage mode holds the layer collage maker";
    EXPECT_EQ(hub->collageScreen()->parentWidget(), hub->collageEditView);
}

TEST_F(HubTest, ACancelledPickKeepsThePhotoAndAPickArrivesASecondLater)
{
    open();
    kiplo::testing::LogCapture log;
    // An empty list is what a cancelled picker answers with.
    hub->imageSelectorDefault.didFinishPicking({});
    EXPECT_TRUE(log.contains("imageSelectorDefault.selectImage asset == nil"));
    EXPECT_FALSE(hub->imageEditor()->originalEditImage);

    hub->selectImage(asset(640, 480));
    // 0.9 s is just short of the one-second delay and the next 0.1 s completes it, which pins the
    // delay from both sides.
    kiplo::testing::advance(0.9);
    EXPECT_FALSE(hub->imageEditor()->originalEditImage);
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(hub->imageEditor()->originalEditImage);
    EXPECT_EQ(hub->imageEditor()->originalEditImage->width(), 640.0);

    auto noImage = std::make_shared<ImageAsset>();
    hub->selectImage(noImage);
    // The full delay has to pass here too; otherwise the old 640 width would prove only that the
    // hand-over was still pending.
    kiplo::testing::advance(1.0);
    EXPECT_EQ(hub->imageEditor()->originalEditImage->width(), 640.0) << "an asset without its image is not handed over";
}

TEST_F(HubTest, ShareMakesAFullSizeJpegOfTheEditOffTheInterfaceThread)
{
    open();
    int shares = 0;
    QSize size;
    QByteArray data;
    hub->setShareHandler([&](ShareSheet* sheet, const QByteArray& jpeg, QSize s) {
        ++shares;
        size = s;
        data = jpeg;
        // The sheet can be null, so it is checked before it is closed.
        if (sheet)
            sheet->close();
    });
    hub->shareButton->click();
    EXPECT_FALSE(hub->isSharing()) << "no photo: nothing";
    // Larger than the 1920 preview limit on purpose: a share taken from the preview would come out
    // as 1920 x 1280 and fail the size checks below.
    pick(2400, 1600);
    hub->shareButton->click();
    // Read before the main queue runs again, so the finished share cannot have cleared the flag
    // yet.
    EXPECT_TRUE(hub->isSharing()) << "the overlay takes every input while it renders";
    ASSERT_TRUE(runUntil([&] { return shares == 1; }));
    EXPECT_FALSE(hub->isSharing());
    EXPECT_EQ(size, QSize(2400, 1600));
    // Decoding the bytes checks the JPEG itself, not just the size reported beside it.
    const auto decoded = gpu::decodePhoto(data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmap().size(), QSize(2400, 1600));
}

TEST_F(HubTest, TheCollageContainerTakesTheCollagesActions)
{
    // Two photos the collage's picker answers with.
    std::vector<QString> photos;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        // name() gives "#ff0000" for red, so mid(1) drops the "#" and the file becomes
        // collage-ff0000.jpg.
        photos.push_back(kiplo::testing::homeDir() + "/collage-" + colour.name().mid(1) + ".jpg");
        ASSERT_TRUE(image.save(photos.back(), "JPG"));
    }
    open();
    CollageMakeViewController* collage = hub->collageScreen();
    ASSERT_NE(collage, nullptr);
    int pickers = 0;
    std::vector<ShareItem> shared;
    // Answers within the call itself and counts the requests, so no real picker has to open.
    collage->setPhotoPicker([&](QWidget*, std::function<void(std::vector<QString>)> answer) {
        ++pickers;
        answer(photos);
    });
    collage->setShareHandler([&](QWidget*, const ShareItem& item) { shared.push_back(item); });
    // Two blank entries give the album action something to clear.
    collage->imgList.resize(2);
    hub->albumButton->click();
    EXPECT_TRUE(collage->imgList.empty()) << "the album action empties the collage";
    // With a photo in the editor, a share wrongly sent to the photo would set isSharing(); without
    // one, the check below would pass regardless.
    pick();
    hub->collageButton->click();
    EXPECT_EQ(alpha(hub->collageEditView), 1.0);
    EXPECT_EQ(alpha(hub->imageEditView), 0.0);
    EXPECT_EQ(pickers, 1);
    // The picker has answered already, but the list fills later, so the size is awaited.
    ASSERT_TRUE(runUntil([&] { return collage->imgList.size() == 2; }));
    hub->shareButton->click();
    EXPECT_FALSE(hub->isSharing()) << "the collage is shared, not the photo";
    ASSERT_TRUE(runUntil([&] { return !shared.empty(); }));
    EXPECT_EQ(shared.front().kind(), ShareItem::Kind::data);
}

TEST_F(HubTest, CloseReleasesTheImagesAndTellsTheNavigatorOnce)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    window.resize(844, 390);
    window.show();
    std::vector<std::int64_t> closings;
    const Cancellable heard = NotificationCenter::defaultCenter().addObserver(
        Navigator::screenDidCloseNotification, [&](const Notification& closed) {
            const Value* remaining = find(closed.userInfo, Navigator::remainingKey);
            // -1 marks a missing or non-integer count, so the expected 0 also proves that the key
            // was sent.
            closings.push_back(remaining ? remaining->toInt().value_or(-1) : -1);
        });
    auto* presented = EditViewController::present(window.navigator());
    ASSERT_NE(presented, nullptr);
    hub = presented;
    kiplo::testing::runMainQueue();
    pick();
    hub->closeButton->click();
    hub->closeButton->click(); // once only
    EXPECT_EQ(closings, std::vector<std::int64_t>{0}) << "the camera below hears it from the navigator";
    EXPECT_EQ(EditViewController::instance(), nullptr);
    EXPECT_EQ(ImageEditViewController::instance(), nullptr);
    // The closed hub is still alive here; its editor is read and its renders awaited before
    // pending events are run.
    EXPECT_FALSE(presented->imageEditor()->originalEditImage) << "the images are released";
    presented->imageEditor()->waitForRenders();
    // Cleared so that neither TearDown nor the second half of the test touches the presented hub.
    hub = nullptr;
    kiplo::testing::pumpEvents();

    // Not presented: the close still ends the hub.
    hub = new EditViewController;
    hub->closeButton->click();
    EXPECT_EQ(EditViewController::instance(), nullptr);
}

TEST_F(HubTest, OnlyTheNewestSystemPickIsApplied)
{
    open();
    const QString first = kiplo::testing::sourcePath("tests/media/fixtures/photos/coffee.jpg");
    const QString second = kiplo::testing::sourcePath("tests/media/fixtures/photos/chelsea.jpg");
    const auto size = [](const QString& path) { return gpu::readPhoto(path)->uprightBitmap().size(); };
    hub->didFinishPicking({first});
    // Sent before the first pick's result is awaited. The list holds two paths and the first one
    // counts, so the editor should end with the size of `second`.
    hub->didFinishPicking({second, first});
    ASSERT_TRUE(runUntil([&] { return bool(hub->imageEditor()->originalEditImage); }));
    // Gives a late result of the first pick the chance to arrive, and so to fail the check if it
    // were applied. The check relies on the two fixtures differing in size.
    kiplo::testing::pumpEvents();
    kiplo::testing::runMainQueue();
    EXPECT_EQ(QSizeF(hub->imageEditor()->originalEditImage->width(), hub->imageEditor()->originalEditImage->height()),
              QSizeF(size(second)));
    // Captured only from here, so the message must come from the unreadable path.
    kiplo::testing::LogCapture log;
    hub->didFinishPicking({"/nonexistent/photo.jpg"});
    ASSERT_TRUE(runUntil([&] { return log.contains("Couldn't load image with error: "); }));
}
