// The prototype's screens: the mask screen's picks and failures, the composite screen's
// permission gate, answers and a presenter that goes away.

#include "depth_test_support.h"
#include "../media/vision_test_support.h"

#include "depth/segmentation/SegmentationScreens.h"
#include "platform/Permissions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Drives two photo screens without a real picker: subclasses count the requests to open one, and
// the tests hand over a file path as if the user had chosen it. Loading and compositing finish
// later, so the tests pump events until an image, an error or a log line appears. Failures of the
// mask screen arrive through its completion handler, while the composite screen is followed
// through its log and image view.
QString writePhoto(const QImage& image, const QString& name)
{
    const QString path = QDir(homeDir()).filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

class CountingLoader : public AlbumImageLoader {
public:
    int pickers = 0;
    void presentImagePicker() override { ++pickers; }
};

class CountingProcessing : public ImageProcessingViewController {
public:
    int pickers = 0;
    void presentImagePicker() override { ++pickers; }
};

} // namespace

TEST(AlbumImageLoader, ShowsTheMaskOfAPickedPhotoAndReportsFilesThatAreNotImages)
{
    CountingLoader screen;
    screen.viewDidLoad();
    EXPECT_EQ(screen.pickers, 1);
    std::vector<ImageLoadError> errors;
    screen.completionHandler = [&](AlbumImageLoader::Result r) {
        // The handler is expected to get failures only; the good pick further down shows its mask
        // in the view and must not call it.
        ASSERT_FALSE(r);
        errors.push_back(r.error());
    };

    QFile text(QDir(homeDir()).filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The name ends in .jpg but the content is text, so the failure can only come from decoding.
    text.write("not a picture");
    text.close();
    screen.pickerDidFinishPicking(text.fileName());
    ASSERT_TRUE(pumpUntil([&] { return !errors.empty(); }));
    // A further round of events would bring out a second report of the same failure.
    pumpEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].domain, "ImageLoadingError");
    EXPECT_EQ(errors[0].code, -1);
    EXPECT_EQ(errors[0].localizedDescription, "Failed to cast loaded object to UIImage");
    EXPECT_TRUE(screen.imageView()->image().isNull());

    screen.pickerDidFinishPicking(std::nullopt); // cancelled
    pumpEvents();
    EXPECT_TRUE(screen.imageView()->image().isNull());

    screen.pickerDidFinishPicking(writePhoto(personScene(320, 240), "person.png"));
    ASSERT_TRUE(pumpUntil([&] { return !screen.imageView()->image().isNull(); }));
    const QImage mask = screen.imageView()->image();
    EXPECT_EQ(mask.size(), QSize(320, 240));
    // A mask is light on the person and dark elsewhere: (160, 80) lies on the face, (2, 2) in the
    // background.
    EXPECT_GT(qGray(mask.pixel(160, 80)), 200);
    EXPECT_LT(qGray(mask.pixel(2, 2)), 30);
    EXPECT_EQ(errors.size(), 1u);
}

TEST(ImageProcessingScreen, OpensThePickerOnlyWithFullLibraryAccess)
{
    struct Case {
        const char* name;
        int status;
        int pickers;
    };
    // Limited access is treated like a refusal: only full authorisation opens the picker.
    for (const Case& c : {Case{"authorised", PermissionStatus::authorized, 1}, Case{"denied", 2, 0},
                          Case{"limited", PermissionStatus::limited, 0}}) {
        SCOPED_TRACE(c.name);
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, c.status);
        CountingProcessing screen;
        LogCapture log;
        screen.viewDidLoad();
        // Gives a late picker request the chance to arrive, without which the zero counts would
        // prove little.
        pumpEvents();
        EXPECT_EQ(screen.pickers, c.pickers);
        EXPECT_TRUE(log.contains("ImageProcessingViewController viewdidload"));
    }
}

TEST(ImageProcessingScreen, ShowsTheCompositeOrLogsTheError)
{
    LogCapture log;
    CountingProcessing screen;
    // Called directly and not through viewDidLoad, so the permission gate plays no part in this
    // test.
    screen.setupImageView();
    screen.imagePickerControllerDidFinishPicking(writePhoto(personScene(320, 240), "person.png"));
    // Both lines must be there as soon as the call returns; only the composite itself is waited
    // for.
    EXPECT_TRUE(log.contains("Detector 객체 생성"));
    EXPECT_TRUE(log.contains("이미지 처리 시작"));
    ASSERT_TRUE(pumpUntil([&] { return log.contains("이미지 업데이트 완료"); }, kiplo::testing::kWorkWait));
    ASSERT_FALSE(screen.imageView()->image().isNull());
    EXPECT_EQ(screen.imageView()->image().pixelColor(2, 2), QColor(0, 255, 0));

    // A photo without a person makes the detector fail, which shows up as a logged error.
    screen.imagePickerControllerDidFinishPicking(writePhoto(toQImage(background(200, 150)), "empty.png"));
    ASSERT_TRUE(pumpUntil([&] { return log.contains("오류 발생: "); }, kiplo::testing::kWorkWait));
}

TEST(ImageProcessingScreen, APresenterGoneBeforeTheAnswerShowsNothing)
{
    LogCapture log;
    CountingProcessing screen;
    screen.setupImageView();
    screen.imagePickerControllerDidFinishPicking(writePhoto(personScene(320, 240), "person.png"));
    screen.presenter.reset();
    // Its work may finish, but nothing reaches the screen.
    pumpUntil([] { return false; }, std::chrono::milliseconds(2000));
    // The view starts without an image, so a null one shows that no result was delivered.
    EXPECT_TRUE(screen.imageView()->image().isNull());
    EXPECT_FALSE(log.contains("이미지 업데이트 완료"));
}
