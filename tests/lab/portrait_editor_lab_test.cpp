// kiplo-lab portrait-editor: a portrait photo opens the editor over the running camera screen, the
// options act through its controls (a dial, Save with the original), the edited photo lands
// in the gallery and the album and the untouched file outside it; a photo without a matte and bad
// arguments end the run.
#include "lab/PortraitEditorLab.h"

#include "gallery/store/GalleryStore.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/PortraitMatteData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace kiplo;

namespace {

QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

QString write(const QString& name, const QByteArray& bytes)
{
    QFile f(QDir(kiplo::testing::homeDir()).filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// A 640 × 480 photo (a bright wall, a person in the middle) with its matte kept in it.
QByteArray portraitPhoto()
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(220, 200, 160));
    QPainter(&picture).fillRect(QRect(240, 120, 160, 360), QColor(40, 60, 160));
    const QByteArray plain = jpeg(picture);
    gpu::PixelBuffer matte(320, 240, gpu::PixelFormat::Gray8);
    for (int y = 60; y < 240; ++y)
        for (int x = 120; x < 200; ++x)
            matte.row(y)[x] = 255;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(plain.constData()),
                                              std::size_t(plain.size()));
    const auto portrait = media::withPortraitMatte(*media::withExifOrientation(bytes, 1), matte);
    return portrait ? QByteArray(reinterpret_cast<const char*>(portrait->data()), qsizetype(portrait->size())) : QByteArray();
}

TEST(PortraitEditorLab, APhotoIsEditedAndSavedWithItsOriginal)
{
    const kiplo::testing::ScopedEnv camera("KIPLO_CAMERA", "synthetic"), microphone("KIPLO_MICROPHONE", "silence");
    const QByteArray bytes = portraitPhoto();
    ASSERT_FALSE(bytes.isEmpty());
    const QString photo = write("portrait.jpg", bytes);
    const QString out = QDir(kiplo::testing::homeDir()).filePath("editor.png");
    ASSERT_EQ(lab::portraitEditor({photo, "--aperture", "20", "--original", "on", "--save", "--grab", out}), 0);
    // The edited photo: one gallery record and one album photo.
    auto store = GalleryStore::open();
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<Photo>>{}).size(), 1u);
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    EXPECT_EQ(library.fetchAssets(album->localIdentifier).size(), 1u);
    // The untouched file outside the album: its bytes with only the asset's date and place written in.
    int outside = 0;
    for (const media::Asset& asset : library.fetchAssets({})) {
        if (!asset.albumIdentifier.isEmpty())
            continue;
        ++outside;
        QFile kept(asset.filePath);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const auto expected = media::withAssetProperties(bytes, asset.creationDate, asset.location);
        ASSERT_TRUE(expected);
        const QByteArray stored = kept.readAll();
        EXPECT_EQ(stored, *expected);
        EXPECT_TRUE(media::readPortraitMatte(std::span(reinterpret_cast<const std::uint8_t*>(stored.constData()), std::size_t(stored.size())))) << "the matte stays in the file";
    }
    EXPECT_EQ(outside, 1);
    // The window after Save: the edited picture on the left, the column on the right.
    const QImage shot(out);
    ASSERT_EQ(shot.size(), QSize(844, 390));
    EXPECT_GT(qGray(shot.pixel(60, 200)), 120) << "the wall";
}

TEST(PortraitEditorLab, APhotoWithoutAMatteOrBadArgumentsEndTheRun)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const QString plain = write("plain.jpg", jpeg(picture));
    EXPECT_EQ(lab::portraitEditor({plain}), 1);
    const QString photo = write("portrait.jpg", portraitPhoto());
    for (const QStringList& args :
         {QStringList{}, QStringList{photo, "--shutter"}, QStringList{"--shutter", "--matte", "m.png"},
          QStringList{photo, "--aperture", "21"}, QStringList{photo, "--blend", "x"}, QStringList{photo, "--swipe", "up"},
          QStringList{photo, "--original", "maybe"}, QStringList{photo, "--library", "granted"},
          QStringList{photo, "--grab"}, QStringList{photo, "--wobble"}, QStringList{photo, photo}})
        EXPECT_EQ(lab::portraitEditor(args), 2) << args.join(' ').toStdString();
}

} // namespace
