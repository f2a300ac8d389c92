// The gallery's image files: names, folders, thumbnails, loading and deleting.
#include "gallery/store/ImageFileManager.h"

#include <QFileInfo>
#include <QImageReader>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// Reads the size through QImageReader, without decoding the pixels. A file that cannot be read
// gives an invalid size, which matches none of the expected ones.
QSize thumbnailFileSize(const std::string& name)
{
    return QImageReader(ImageFileManager::shared().pathFor(name)).size();
}

} // namespace

TEST(ImageFileManager, CreatesItsThreeFoldersOnceWithOneLineEach)
{
    // The capture has to start before shared() is called, because the three lines are expected
    // from that call.
    LogCapture log;
    auto& files = ImageFileManager::shared();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📁 Created Images directory", "📁 Created Thumbnails directory",
                                                      "📁 Created Originals directory"}));
    EXPECT_TRUE(QFileInfo(files.imagesDirectory()).isDir());
    EXPECT_EQ(files.imagesDirectory(), kiplo::testing::homeDir() + "/Images");

    log.clear();
    // A second manager over the same home finds the folders in place, so it must log nothing.
    ImageFileManager again(kiplo::testing::homeDir());
    EXPECT_TRUE(log.lines().empty());
}

TEST(ImageFileManager, AFolderThatCannotBeMadeStopsTheRest)
{
    // "Blocked" becomes a plain file, so no folder can be made beneath it, and creating
    // "Blocked/Docs" has to fail.
    kiplo::testing::breakFolder("Blocked");
    LogCapture log;
    ImageFileManager files(kiplo::testing::homeDir() + "/Blocked/Docs");
    // Exactly one line shows that the first failure ends the work; trying the other folders as
    // well would log more.
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 tests for a prefix. The cause that follows it is left open.
    EXPECT_EQ(log.lines()[0].rfind("❌ Failed to create directories: ", 0), 0u);
    EXPECT_FALSE(QFileInfo::exists(files.thumbnailsDirectory()));
    // Later writes fail with their own line and no name.
    log.clear();
    // The manager can still be used after its folders failed: a save reports the failure through
    // an empty optional and a line of its own.
    EXPECT_FALSE(files.saveImage(kiplo::testing::testImage(8, 8), 0.9));
    EXPECT_TRUE(log.contains("❌ Failed to save image: "));
}

TEST(ImageFileManager, ThumbnailsHaveALongerSideOf300AndKeepTheAspect)
{
    struct Case {
        QSize source;
        QSize thumbnail;
    };
    // Both sides are scaled by 300 over the longer one: 4032x3024 gives 3024 * 300 / 4032 = 225.
    // Small sources are enlarged, as 100x50 shows. No side falls below one pixel: for 1x1000 the
    // short side would be 0.3 and becomes 1.
    const Case cases[] = {
        {{4032, 3024}, {300, 225}}, {{3024, 4032}, {225, 300}}, {{500, 500}, {300, 300}},
        {{100, 50}, {300, 150}},    {{1, 1000}, {1, 300}},      {{1000, 3}, {300, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.source.width()).arg(c.source.height()).toStdString());
        EXPECT_EQ(ImageFileManager::thumbnailSize(c.source), c.thumbnail);
    }
    // Written files, the large ones included.
    auto& files = ImageFileManager::shared();
    // Two large sources and one that has to be enlarged are really written. Every pass uses the
    // same name, so later passes also prove that an existing thumbnail can be replaced; its size
    // is checked before the next pass writes.
    for (const auto& c : {cases[0], cases[1], cases[3]}) {
        auto name = files.saveThumbnail(kiplo::testing::testImage(c.source.width(), c.source.height()),
                                        "0A1B2C3D-0000-4000-8000-00000000000A.jpg");
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, "thumb_0A1B2C3D-0000-4000-8000-00000000000A.jpg");
        EXPECT_EQ(thumbnailFileSize(*name), c.thumbnail);
    }
}

TEST(ImageFileManager, ThumbnailOfAnExifRotatedImageIsUpright)
{
    // Stored landscape with a red top-left mark, shown turned 90° clockwise: upright it is
    // portrait with the mark at its top right.
    const gpu::PlatformImage rotated(kiplo::testing::testBitmap(400, 200), 1.0, gpu::ImageOrientation::right);
    auto name = ImageFileManager::shared().saveThumbnail(rotated, "AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA.jpg");
    ASSERT_TRUE(name);
    const QImage thumb(ImageFileManager::shared().pathFor(*name));
    // The stored 400x200 picture is 200x400 when upright, which scales to 150x300. A thumbnail
    // that ignored the orientation would be 300x150.
    ASSERT_EQ(thumb.size(), QSize(150, 300));
    // The mark covers 100x50 stored pixels, so 50x100 when upright and about 37x75 in the
    // thumbnail, from x = 112 to the right edge. The point (140, 10) lies well inside it and (10,
    // 10) well outside. The colour limits are loose because JPEG does not keep exact values.
    const QColor topRight = thumb.pixelColor(140, 10);
    const QColor topLeft = thumb.pixelColor(10, 10);
    EXPECT_GT(topRight.red(), 200);
    EXPECT_LT(topRight.green(), 60);
    EXPECT_LT(topLeft.red(), 100);
}

TEST(ImageFileManager, AnEmptyImageGivesTheThumbnailFailureLine)
{
    LogCapture log;
    EXPECT_FALSE(ImageFileManager::shared().saveThumbnail(gpu::PlatformImage(), "0A1B2C3D-0000-4000-8000-00000000000A.jpg"));
    EXPECT_TRUE(log.contains("❌ Failed to create thumbnail data"));
    // Clearing between the calls keeps a line of one save from satisfying the check of the next.
    log.clear();
    EXPECT_FALSE(ImageFileManager::shared().saveImage(gpu::PlatformImage(), 0.9));
    EXPECT_TRUE(log.contains("❌ Failed to convert image to JPEG data"));
    log.clear();
    EXPECT_FALSE(ImageFileManager::shared().saveOriginal(gpu::PlatformImage(), 0.9));
    EXPECT_TRUE(log.contains("❌ Failed to convert original image to JPEG data"));
    // None of the three refused saves may leave a file behind, not even an empty one.
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
}

TEST(ImageFileManager, SavesNameFilesByNewUpperCaseUuidsAndLogTheirSize)
{
    auto& files = ImageFileManager::shared();
    const auto image = kiplo::testing::testImage(64, 48);
    LogCapture log;
    auto display = files.saveImage(image, 0.9);
    auto original = files.saveOriginal(image, 0.99);
    auto again = files.saveImage(image, 0.9);
    ASSERT_TRUE(display && original && again);
    // The same picture saved twice gets two names, so a name does not depend on the content and a
    // save does not replace an earlier one.
    EXPECT_NE(*display, *again);
    const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$");
    EXPECT_TRUE(uuid.match(QString::fromStdString(*display)).hasMatch()) << *display;
    ASSERT_EQ(original->rfind("orig_", 0), 0u);
    // The five characters skipped are the prefix "orig_"; the rest must have the same form as a
    // display name.
    EXPECT_TRUE(uuid.match(QString::fromStdString(original->substr(5))).hasMatch()) << *original;
    EXPECT_EQ(kiplo::testing::filesIn("Images").size(), 2);
    EXPECT_EQ(kiplo::testing::filesIn("Originals"), QStringList{QString::fromStdString(*original)});

    const QRegularExpression imageLine("^✅ Saved image: [0-9A-F-]{36}\\.jpg - Size: \\d+\\.\\d\\d MB$");
    const QRegularExpression originalLine(
        "^✅ Saved original image: orig_[0-9A-F-]{36}\\.jpg - Size: \\d+\\.\\d\\d MB \\(Compression: 0\\.99\\)$");
    // Reading lines by index relies on each save logging a single line, in call order.
    EXPECT_TRUE(imageLine.match(QString::fromStdString(log.lines().at(0))).hasMatch()) << log.lines().at(0);
    EXPECT_TRUE(originalLine.match(QString::fromStdString(log.lines().at(1))).hasMatch()) << log.lines().at(1);

    // Sizes: mebibytes for images, kibibytes for thumbnails, two decimals.
    const auto big = kiplo::testing::testImage(2400, 1800);
    // Emptied so that the indexes below count from the first of the three large saves.
    log.clear();
    auto bigImage = files.saveImage(big, 1.0);
    auto bigThumb = files.saveThumbnail(big, *bigImage);
    auto bigOriginal = files.saveOriginal(big, 1.0);
    // Computes the expected figure from the file on disk, so the logged size must be that of the
    // encoded bytes. With a unit of 1048576, a file of 1572864 bytes would read "1.50".
    auto size = [&](const std::string& name, double unit) {
        return QString::asprintf("%.2f", double(QFileInfo(files.pathFor(name)).size()) / unit).toStdString();
    };
    EXPECT_EQ(log.lines().at(0), "✅ Saved image: " + *bigImage + " - Size: " + size(*bigImage, 1048576) + " MB");
    EXPECT_EQ(log.lines().at(1), "✅ Saved thumbnail: " + *bigThumb + " - Size: " + size(*bigThumb, 1024) + " KB");
    EXPECT_EQ(log.lines().at(2), "✅ Saved original image: " + *bigOriginal + " - Size: " + size(*bigOriginal, 1048576)
                                     + " MB (Compression: 1.0)");

    // Quality 0…1 maps onto the encoder's 0…100; thumbnails are written at 0.7.
    auto low = files.saveImage(kiplo::testing::testImage(64, 48), 0.1);
    // The quantisation tables in a JPEG follow from the encoder's quality, so comparing them shows
    // which quality was used without comparing pixels.
    EXPECT_EQ(kiplo::testing::quantisationTablesOfFile(files.pathFor(*low)), kiplo::testing::quantisationTablesAt(0.1));
    // Guards the check above: 0.1 and 0.11 are neighbouring encoder steps, 10 and 11, and must
    // give different tables, or a quality off by one step would go unnoticed.
    EXPECT_NE(kiplo::testing::quantisationTablesAt(0.1), kiplo::testing::quantisationTablesAt(0.11));
    // The picture was saved at 1.0 just before, but its thumbnail still carries the tables of 0.7.
    EXPECT_EQ(kiplo::testing::quantisationTablesOfFile(files.pathFor(*bigThumb)),
              kiplo::testing::quantisationTablesAt(0.7));
}

TEST(ImageFileManager, LoadsFromTheNamedFolderAndReportsMissingFiles)
{
    auto& files = ImageFileManager::shared();
    const std::string display = *files.saveImage(kiplo::testing::testImage(40, 30), 0.9);
    const std::string thumb = *files.saveThumbnail(kiplo::testing::testImage(40, 30), display);
    const std::string original = *files.saveOriginal(kiplo::testing::testImage(40, 30), 0.9);
    EXPECT_EQ(files.loadImage(display).pixelSize(), QSize(40, 30));
    // The 40x30 source is enlarged for its thumbnail: 300 / 40 = 7.5 and 30 * 7.5 = 225.
    EXPECT_EQ(files.loadThumbnail(thumb).pixelSize(), QSize(300, 225));
    EXPECT_EQ(files.loadOriginal(original).pixelSize(), QSize(40, 30));

    struct Case {
        std::function<gpu::PlatformImage()> load;
        std::string line;
    };
    // Has the form of a store name but is never saved, so the loads meet a missing file and not a
    // malformed name.
    const std::string gone = "11111111-2222-4333-8444-555555555555.jpg";
    // An absent name is no error: the image is null and nothing is logged. A name without a file
    // also gives a null image, but with a line that names the kind of file looked for.
    const Case cases[] = {
        {[&] { return files.loadImage(std::nullopt); }, ""},
        {[&] { return files.loadThumbnail(std::nullopt); }, ""},
        {[&] { return files.loadOriginal(std::nullopt); }, ""},
        {[&] { return files.loadImage(gone); }, "⚠️ Image file doesn't exist: " + gone},
        {[&] { return files.loadThumbnail("thumb_" + gone); }, "⚠️ Thumbnail file doesn't exist: thumb_" + gone},
        {[&] { return files.loadOriginal("orig_" + gone); }, "⚠️ Original file doesn't exist: orig_" + gone},
        // A display image is not looked for among the originals.
        {[&] { return files.loadOriginal(display); }, "⚠️ Original file doesn't exist: " + display},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_TRUE(c.load().isNull());
        // An empty expected text stands for no line at all, so it has to become an empty list and
        // not a list holding one empty string.
        EXPECT_EQ(log.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST(ImageFileManager, UndecodableFileLoadsAsAbsentWithoutALine)
{
    auto& files = ImageFileManager::shared();
    const std::string name = "ABCDEF01-2345-4678-89AB-CDEF01234567.jpg";
    QFile f(files.imagesDirectory() + "/" + QString::fromStdString(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first bytes are those of a JPEG, so the file looks like an image at its start, but no
    // picture data follows.
    f.write("\xFF\xD8\xFF garbage");
    // Closing writes out the buffered bytes before loadImage opens the file.
    f.close();
    LogCapture log;
    EXPECT_TRUE(files.loadImage(name).isNull());
    // The caller gets the same null image as for a missing file, but here without a warning.
    EXPECT_TRUE(log.lines().empty());
}

TEST(ImageFileManager, DeleteFilesChoosesTheFolderByPrefixAndRefusesForeignNames)
{
    auto& files = ImageFileManager::shared();
    const auto image = kiplo::testing::testImage(20, 20);
    auto display = *files.saveImage(image, 0.9);
    auto thumb = *files.saveThumbnail(image, display);
    auto original = *files.saveOriginal(image, 0.9);
    // A file outside the store that a crafted name would reach.
    QFile outside(kiplo::testing::homeDir() + "/x.jpg");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep me");
    outside.close();

    struct Case {
        std::optional<std::string> name;
        std::string line;
    };
    // The order matters, as the cases share one store: the display image is deleted by its first
    // entry and therefore missing at its second. From the Images folder, "../x.jpg" would lead to
    // the file made above, so such a name must be refused before any path is touched.
    const Case cases[] = {
        {thumb, "🗑️ Deleted file: " + thumb},
        {original, "🗑️ Deleted file: " + original},
        {display, "🗑️ Deleted file: " + display},
        {display, "⚠️ File doesn't exist: " + display},
        {std::nullopt, ""},
        {"../x.jpg", "⚠️ Refused file name: ../x.jpg"},
        {"thumb_../../x.jpg", "⚠️ Refused file name: thumb_../../x.jpg"},
        {"orig_" + display + "/../../x.jpg", "⚠️ Refused file name: orig_" + display + "/../../x.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("(absent)"));
        LogCapture log;
        files.deleteFiles(c.name);
        EXPECT_EQ(log.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
    // The folder was chosen rightly for all three names, since nothing is left in any of them,
    // while the file beside the folders survives.
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(outside.fileName()));
}

TEST(ImageFileManager, OnlyTheThreeNameFormsAreStoreNames)
{
    // Mixes upper and lower case on purpose: saves write upper-case names, but the check accepts
    // hexadecimal digits in either case.
    const std::string uuid = "0a1b2c3d-EEEE-4fff-8000-00000000000a";
    struct Case {
        std::string name;
        bool accepted;
    };
    // The whole name has to match: one prefix at most, a single lower-case ".jpg", hyphens between
    // the groups and hexadecimal digits only, so the "g" in "0a1b2c3g" is enough to refuse a name.
    const Case cases[] = {
        {uuid + ".jpg", true},
        {"thumb_" + uuid + ".jpg", true},
        {"orig_" + uuid + ".jpg", true},
        {"thumb_orig_" + uuid + ".jpg", false},
        {uuid + ".JPG", false},
        {uuid + ".jpg.jpg", false},
        {"0a1b2c3d_EEEE-4fff-8000-00000000000a.jpg", false},
        {"0a1b2c3g-EEEE-4fff-8000-00000000000a.jpg", false},
        {"", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFileManager::isStoreFileName(c.name), c.accepted) << c.name;
}
