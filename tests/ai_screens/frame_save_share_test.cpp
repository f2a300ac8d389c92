// SAVE and SHARE of the feature screen frame: the result into the photo library's main
// collection only once access is granted, "Saved" only when the library kept it, the failure
// sheet saying why otherwise, one save at a time; the share sheet only with a result.
#include "ai/screens/frame/AiFeatureScreen.h"

#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ai/screens/widgets/ShareActivity.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Permissions.h"
#include "platform/SharedInstance.h"
#include "ui/controls/BoundSheet.h"
#include "ui/controls/ShareSheet.h"

#include <QFile>

#include <gtest/gtest.h>

#include "ai_screens_test_support.h"

namespace kiplo {
namespace {

using namespace testing;

const QColor kBlue(30, 40, 200);

void setPhotoAccess(int status) { Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, status); }

// A screen with a photo and a result.
void giveResult(TestFeatureScreen& screen)
{
    screen.originalImage = solidPhoto(QSize(40, 30), Qt::red);
    screen.resultImage = solidPhoto(QSize(64, 48), kBlue);
}

TEST(AiFeatureScreen, SaveKeepsTheResultInTheLibraryAndOnlyThenSaysSaved)
{
    setPhotoAccess(PermissionStatus::authorized);
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    giveResult(screen);
    SaveButton* save = screen.resultButtons()->saveButton();
    click(stage.hub.get(), stage.centreOf(save));
    EXPECT_TRUE(screen.isSaving());
    screen.saveAction(); // a second SAVE while the first runs
    ASSERT_TRUE(stage.runUntil([&] { return !screen.isSaving(); }));
    media::PhotoLibrary::shared().waitUntilIdle();
    runMainQueue();

    EXPECT_TRUE(screen.showSaveToast.value());
    EXPECT_FALSE(screen.showConversionFailureSheet.value());
    const auto assets = media::PhotoLibrary::shared().fetchAssets(QString());
    ASSERT_EQ(assets.size(), 1u) << "one save";
    EXPECT_TRUE(assets[0].albumIdentifier.isEmpty()) << "the main collection";
    EXPECT_FALSE(assets[0].location);
    const QImage kept = media::PhotoLibrary::shared().loadImage(assets[0], QSize(), media::ImageContentMode::aspectFit);
    ASSERT_EQ(kept.size(), QSize(64, 48));
    EXPECT_TRUE(near(kept.pixel(32, 24), kBlue, 8));
}

TEST(AiFeatureScreen, SaveThatCannotWriteOpensTheFailureSheetWithTheReasonAndNoToast)
{
    struct Case {
        const char* what;
        int access;
        bool picturesIsAFile;
        const char* reason;
    };
    const Case cases[] = {
        {"denied", PermissionStatus::denied, false, "Could not save the photo: Photo library access denied"},
        {"restricted", PermissionStatus::restricted, false, "Could not save the photo: Photo library access is restricted"},
        {"an unusable Pictures folder", PermissionStatus::authorized, true, "Could not save the photo: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString pictures = homeDir() + "/Pictures-" + c.what;
        if (c.picturesIsAFile) {
            QFile file(pictures);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        qputenv("KIPLO_PICTURES", pictures.toUtf8());
        resetSharedInstances(); // the library on the new folder
        setPhotoAccess(c.access);
        FrameStage stage;
        ASSERT_TRUE(stage.opened);
        TestFeatureScreen& screen = *stage.screen;
        giveResult(screen);
        click(stage.hub.get(), stage.centreOf(screen.resultButtons()->saveButton()));
        ASSERT_TRUE(stage.runUntil([&] { return !screen.isSaving(); }));
        EXPECT_FALSE(screen.showSaveToast.value());
        EXPECT_TRUE(screen.showConversionFailureSheet.value());
        const QString text = screen.failureText();
        EXPECT_TRUE(text.startsWith(c.reason)) << text.toStdString();
        EXPECT_GT(text.size(), QString("Could not save the photo: ").size()) << "a reason follows";
        ASSERT_TRUE(screen.failureSheet());
        EXPECT_EQ(qobject_cast<ConversionFailureView*>(screen.failureSheet()->content())->errorMessage(), text);
        setPhotoAccess(PermissionStatus::authorized);
        EXPECT_TRUE(media::PhotoLibrary::shared().fetchAssets(QString()).empty());
        EXPECT_TRUE(screen.resultImage.value()) << "the result stays";
    }
}

TEST(AiFeatureScreen, ShareHandsTheResultOverAndOpensNothingWithoutOne)
{
    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    screen.shareAction();
    EXPECT_FALSE(screen.shareSheet());
    EXPECT_FALSE(screen.showShareSheet.value());

    giveResult(screen);
    click(stage.hub.get(), stage.centreOf(screen.resultButtons()->shareButton()));
    ShareSheet* sheet = screen.shareSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(screen.showShareSheet.value());
    ASSERT_EQ(sheet->items().size(), 1u);
    EXPECT_EQ(sheet->item().kind(), ShareItem::Kind::image);
    EXPECT_EQ(sheet->item().fileName(), ai::kShareFileName);
    EXPECT_EQ(sheet->item().platformImage().bitmap(), screen.resultImage.value()->bitmap());
    sheet->reject();
    ASSERT_TRUE(pumpUntil([&] { return !screen.showShareSheet.value(); }));
}

} // namespace
} // namespace kiplo
