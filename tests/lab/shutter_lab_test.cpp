// kiplo-lab shutter: presses on the running application window end in the gallery and the album,
// and the window is written after the last press; bad arguments are a usage error.
#include "lab/ShutterLab.h"

#include "gallery/store/GalleryStore.h"
#include "media/library/PhotoLibrary.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(ShutterLab, PressesEndInTheGalleryAndTheAlbumAndTheWindowIsWritten)
{
    qputenv("KIPLO_CAMERA", "synthetic");
    qputenv("KIPLO_MICROPHONE", "silence");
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
    qunsetenv("KIPLO_CAMERA");
    qunsetenv("KIPLO_MICROPHONE");
}

TEST(ShutterLab, BadArgumentsAreAUsageError)
{
    for (const QStringList& args : {QStringList{"--count", "0"}, QStringList{"--count", "two"}, QStringList{"--interval", "-1"},
                                    QStringList{"--grab", ""}, QStringList{"extra"}})
        EXPECT_EQ(kiplo::lab::shutter(args), 2) << args.join(' ').toStdString();
}

} // namespace
