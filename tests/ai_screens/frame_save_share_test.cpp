// SAVE and SHARE of the feature screen frame: the result into the photo library's main
// collection only once access is granted, "Saved" only when the library kept it, the failure
// sheet saying why otherwise, one save at a time, dated and placed as the picked photo it was
// made from; the share sheet only with a result.
#include "ai/screens/frame/AiFeatureScreen.h"

#include "ai/screens/frame/AiFeatureActionButton.h"
#include "ai/screens/widgets/ConversionFailureView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ai/screens/widgets/ShareActivity.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Permissions.h"
#include "platform/SharedInstance.h"
#include "ui/controls/BoundSheet.h"
#include "ui/controls/ShareSheet.h"

#include <QFile>
#include <QFileDialog>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimeZone>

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

// A photo picked through the well whose EXIF says when and where it was taken: the saved result
// says the same in the library's file. A photo the picker did not give (or one that says
// nothing) leaves the result dated when saved, with no place.
TEST(AiFeatureScreen, SaveKeepsTheDateAndPlaceOfThePickedPhoto)
{
    setPhotoAccess(PermissionStatus::authorized);
    const QDateTime taken(QDate(2021, 2, 3), QTime(7, 8, 9), QTimeZone(9 * 3600));
    kiplo::Location place;
    place.coordinate = {-12.5, -45.25};
    place.verticalAccuracy = -1;
    place.timestamp = double(taken.toSecsSinceEpoch());
    const QString path = homeDir() + "/tagged.jpg";
    ASSERT_TRUE(solidPhoto(QSize(40, 30), Qt::red).bitmap().save(path, "JPEG", 95));
    ASSERT_TRUE(media::ImageMetadata::write(path, media::assetProperties(taken, place)));

    FrameStage stage;
    ASSERT_TRUE(stage.opened);
    TestFeatureScreen& screen = *stage.screen;
    auto& library = media::PhotoLibrary::shared();
    // Makes a result of the photo shown, saves it and returns the library's new file.
    const auto resultSaved = [&]() -> QString {
        advance(ai::AiFeatureActionButton::kSeconds);
        click(stage.hub.get(), stage.centreOf(screen.actionButton()));
        if (!stage.runUntil([&] { return screen.request.calls() > 0; }))
            return {};
        screen.request.answer(solidPhoto(QSize(64, 48), kBlue));
        if (!stage.runUntil([&] { return screen.resultImage.value().has_value(); }))
            return {};
        const std::size_t before = library.fetchAssets(QString()).size();
        click(stage.hub.get(), stage.centreOf(screen.resultButtons()->saveButton()));
        if (!stage.runUntil([&] { return !screen.isSaving(); }))
            return {};
        library.waitUntilIdle();
        runMainQueue();
        const auto assets = library.fetchAssets(QString());
        return assets.size() == before + 1 ? assets.front().filePath : QString();
    };

    click(stage.hub.get(), stage.centreOf(screen.photoWell()));
    QFileDialog* dialog = screen.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    // Chosen once the dialog's folder view has read the folder.
    // The file's path typed into the dialog's name field, then Return.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    for (const QChar c : path) {
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(name, &typed);
    }
    ASSERT_EQ(name->text(), path);
    key(name, Qt::Key_Return);
    ASSERT_TRUE(stage.runUntil([&] { return screen.originalImage.value().has_value(); }));
    // What the library's file says, as another application reads it.
    const auto originOf = [](const QString& file) {
        const auto read = media::ImageMetadata::read(file);
        return read ? media::photoOrigin(*read) : media::PhotoOrigin{};
    };
    const QString picked = resultSaved();
    ASSERT_FALSE(picked.isEmpty());
    const media::PhotoOrigin origin = originOf(picked);
    ASSERT_TRUE(origin.creationDate);
    EXPECT_EQ(*origin.creationDate, taken) << origin.creationDate->toString(Qt::ISODate).toStdString();
    ASSERT_TRUE(origin.location);
    EXPECT_NEAR(origin.location->coordinate.latitude, -12.5, 1e-4);
    EXPECT_NEAR(origin.location->coordinate.longitude, -45.25, 1e-4);

    // A photo handed over otherwise: the picked photo's origin is not taken for it.
    screen.originalImage = solidPhoto(QSize(40, 30), Qt::green);
    const QDateTime pressed = QDateTime::currentDateTime().addSecs(-1);
    const QString other = resultSaved();
    ASSERT_FALSE(other.isEmpty());
    const media::PhotoOrigin now = originOf(other);
    ASSERT_TRUE(now.creationDate);
    EXPECT_GE(*now.creationDate, pressed);
    EXPECT_FALSE(now.location);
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
