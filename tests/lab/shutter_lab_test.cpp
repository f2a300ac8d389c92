// kiplo-lab shutter: presses on the running application window end in the gallery and the album
// (in long exposure too), and the window is written after the last press; bad arguments are a
// usage error.
#include "lab/PortraitMatteLab.h"
#include "lab/ShutterLab.h"

#include "gallery/store/GalleryStore.h"
#include "media/capture/CaptureDevice.h"
#include "media/library/PhotoLibrary.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

namespace kt = kiplo::testing;

TEST(ShutterLab, PressesEndInTheGalleryAndTheAlbumAndTheWindowIsWritten)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    const QString out = QDir(kiplo::testing::homeDir()).filePath("shutter.png");
    ASSERT_EQ(kiplo::lab::shutter({"--count", "2", "--interval", "0.3", "--grab", out}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).size(), 2u);
    auto& library = kiplo::media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    EXPECT_EQ(library.fetchAssets(album->localIdentifier).size(), 2u);
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    EXPECT_GT(qGray(shot.pixel(400, 60)), 100) << "the live preview at full opacity";
}

TEST(ShutterLab, InPortraitModeAShotEndsInThePortraitEditor)
{
    // The environment and the device list go back even when a check stops the test.
    const auto devices = qScopeGuard([] { kiplo::media::resetCaptureDevices(); });
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), caps("KIPLO_SYNTHETIC_CAPS", "back,depth"),
        microphone("KIPLO_MICROPHONE", "silence");
    kiplo::media::resetCaptureDevices();
    const QDir home(kiplo::testing::homeDir());
    const QString out = home.filePath("portrait.png"), photo = home.filePath("portrait.jpg");
    ASSERT_EQ(kiplo::lab::shutter({"--portrait-photo", photo, "--grab", out}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_TRUE((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).empty())
        << "the editor keeps it, not the shutter";
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    // The editor over the camera: the portrait's sky on the left, the red Save at the bottom of
    // the column on the right.
    EXPECT_GT(qGray(shot.pixel(300, 60)), 150) << "the render's sky";
    const QColor save = shot.pixelColor(680, 345);
    EXPECT_GT(save.red(), 180);
    EXPECT_LT(save.green(), 80);
    // The shot's file carries its matte: the picture's shape at half its size, people in white.
    const QString matte = home.filePath("matte.png");
    ASSERT_EQ(kiplo::lab::portraitMatte({photo, matte}), 0);
    const QImage picture(photo), stored(matte);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(stored.size(), picture.size() / 2);
    EXPECT_EQ(qGray(stored.pixel(stored.width() / 2, 2)), 0) << "the sky above the people";
}

// The mode the camera comes up in is the stored one: in long exposure a press collects the
// camera's frames for the exposure's length and their mean is saved, as the application does;
// each next press comes as soon as the exposure before it ends, while its photo is finished.
TEST(ShutterLab, InLongExposureModeEveryPressIsSaved)
{
    const kt::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    kiplo::UserDefaults::standard().set("cameraModeKey", kiplo::Value(std::int64_t(2)));
    ASSERT_EQ(kiplo::lab::shutter({"--count", "3"}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<kiplo::Photo>>{}).size(), 3u);
    auto& library = kiplo::media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    EXPECT_EQ(library.fetchAssets(album->localIdentifier).size(), 3u);
}

TEST(ShutterLab, BadArgumentsAreAUsageError)
{
    // --count 0 is valid: it only finishes what earlier runs left.
    for (const QStringList& args : {QStringList{"--count", "-1"}, QStringList{"--count", "two"}, QStringList{"--interval", "-1"},
                                    QStringList{"--grab", ""}, QStringList{"--portrait-photo", ""}, QStringList{"extra"}})
        EXPECT_EQ(kiplo::lab::shutter(args), 2) << args.join(' ').toStdString();
}

} // namespace
