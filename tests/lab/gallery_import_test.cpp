// kiplo-lab gallery-import: a photo saved into the gallery store as a capture.

#include "gallery/store/GalleryManager.h"
#include "gallery/store/GalleryStore.h"
#include "gallery/store/ImageFileManager.h"
#include "lab/GalleryImport.h"
#include "lab/Lab.h"
#include "media/metadata/ImageMetadata.h"

#include "TestSupport.h"

#include <QFile>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace {

// Finds a lab command by name in the command table and runs it on a JPEG made for the test, then
// reads the result back through the gallery store. The file is encoded, tagged and written to the
// test's home, imported, and compared with the stored picture and its metadata. A second, untagged
// file goes straight to the metadata function without passing through the store.
int runLab(const std::string& name, const QStringList& args)
{
    for (const auto& command : kiplo::lab::commands())
        if (command.name == name)
            return command.run(args);
    // ADD_FAILURE does not end the function, so -1 is returned as well, which no caller can take
    // for success.
    ADD_FAILURE() << "no lab command " << name;
    return -1;
}

// A camera file of 120 × 80 pixels, tagged with `orientation` (6: stored sideways) when given.
QString cameraFile(std::optional<int> orientation)
{
    QImage pixels(120, 80, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(pixels);
    kiplo::media::ImageProperties properties;
    // This assigns the whole dictionary, so it has to come before the orientation is added to it
    // below; afterwards it would wipe the tag out.
    properties.dictionaries["{TIFF}"] = {{"Make", "KiploCam"}};
    if (orientation) {
        // The tag goes in at both the root and {TIFF}, and the test checks that both are
        // corrected.
        properties.root["Orientation"] = *orientation;
        properties.dictionaries["{TIFF}"]["Orientation"] = *orientation;
    }
    properties.dictionaries["{Exif}"] = {{"PixelXDimension", 120}, {"PixelYDimension", 80}, {"FNumber", 1.8}};
    const auto tagged = kiplo::media::ImageMetadata::writeData(jpeg, properties);
    // An ASSERT needs a function returning void, so a failure is only recorded here and an empty
    // file is written further down.
    EXPECT_TRUE(tagged);
    const QString path = QDir(kiplo::testing::homeDir()).filePath("sideways.jpg");
    QFile file(path);
    // Both calls use the same path, and WriteOnly truncates the earlier file. The data is flushed
    // when the QFile is destroyed on return, before the caller uses the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tagged.value_or(QByteArray()));
    return path;
}

// The store keeps the photo turned upright, so its metadata must say upright: a viewer that
// honours the tag would otherwise turn it a second time.
TEST(GalleryImport, TheStoredMetadataDescribesTheStoredUprightPixels)
{
    ASSERT_EQ(runLab("gallery-import", {cameraFile(6)}), 0);
    auto store = kiplo::GalleryStore::open();
    ASSERT_TRUE(store);
    auto photos = (*store)->makeContext()->fetchAll();
    ASSERT_TRUE(photos && photos->size() == 1);
    const auto& photo = photos->front();
    const QImage stored = kiplo::ImageFileManager::shared().loadImage(photo->imageFileName()).uprightBitmap();
    // Orientation 6 is a quarter turn, so 120 × 80 becomes 80 × 120.
    ASSERT_EQ(stored.size(), QSize(80, 120));
    const auto metadata = photo->exifDictionary();
    ASSERT_TRUE(metadata);
    // A missing key gives an empty optional, which equals no number, so the comparison fails
    // instead of reading past the end.
    auto number = [](const kiplo::Dict& d, const std::string& key) {
        auto it = d.find(key);
        return it == d.end() ? std::optional<double>() : it->second.toDouble();
    };
    EXPECT_EQ(number(*metadata, "Orientation"), 1.0);
    EXPECT_EQ(number(*metadata, "PixelWidth"), 80.0);
    EXPECT_EQ(number(*metadata, "PixelHeight"), 120.0);
    const auto* tiff = metadata->at("{TIFF}").asDict();
    ASSERT_TRUE(tiff);
    EXPECT_EQ(number(*tiff, "Orientation"), 1.0);
    EXPECT_EQ(*tiff->at("Make").asString(), "KiploCam");
    const auto* exif = metadata->at("{Exif}").asDict();
    ASSERT_TRUE(exif);
    EXPECT_EQ(number(*exif, "PixelXDimension"), 80.0);
    EXPECT_EQ(number(*exif, "PixelYDimension"), 120.0);
    EXPECT_EQ(number(*exif, "FNumber"), 1.8);

    // A file without a turn gets none written, and keeps its own size.
    const QString plain = cameraFile(std::nullopt);
    const kiplo::Dict upright = kiplo::GalleryManager::makeJSONSafe(
        kiplo::lab::galleryImportMetadata(plain, kiplo::gpu::PlatformImage::fromFile(plain)));
    // The tag must be absent here, not merely 1, because the source had none.
    EXPECT_FALSE(upright.count("Orientation"));
    EXPECT_FALSE(upright.at("{TIFF}").asDict()->count("Orientation"));
    EXPECT_EQ(number(upright, "PixelWidth"), 120.0);
    EXPECT_EQ(number(*upright.at("{Exif}").asDict(), "PixelXDimension"), 120.0);
}

} // namespace
