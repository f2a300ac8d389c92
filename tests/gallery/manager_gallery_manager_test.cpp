// The gallery manager: the two-step capture save, the one-step save, and failures at each step.
#include "gallery/store/GalleryManager.h"

#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;
using kiplo::testing::await;

namespace {

class GalleryManagerTest : public ::testing::Test {
protected:
    // Opens the store and gives each test one working context. Checks that must see what was
    // really stored use a new context from the same store instead, since this one may hold changes
    // that were never saved.
    void SetUp() override
    {
        auto opened = GalleryStore::open();
        ASSERT_TRUE(opened);
        store = *opened;
        context = store->makeContext();
        files = &ImageFileManager::shared();
    }

    // The result has two layers: an empty optional means the callback did not come in time, and
    // the Result inside tells success from failure. A successful photo is therefore reached with
    // two dereferences. The manager is a local, which works because await returns only after the
    // callback or the timeout.
    std::optional<GalleryManager::Result<std::shared_ptr<Photo>>> fastSave(std::optional<AnyDictionary> metadata = {},
                                                                           std::optional<std::string> recipe = "Bloom")
    {
        GalleryManager manager(context);
        return await<std::shared_ptr<Photo>>([&](auto done) {
            manager.saveOriginalFast(kiplo::testing::testImage(400, 300), recipe, metadata, done);
        });
    }

    // Success carries no value; the update changes the Photo passed in. The green picture lets a
    // test tell the processed image from the first one.
    std::optional<GalleryManager::Result<void>> update(const std::shared_ptr<Photo>& photo)
    {
        GalleryManager manager(context);
        return await<void>([&](auto done) {
            manager.updateWithProcessedImage(photo, kiplo::testing::testImage(400, 300, Qt::green), done);
        });
    }

    // Passing a null PlatformImage as the original means there is none to store. As no photo is
    // returned, callers fetch the record from the context.
    std::optional<GalleryManager::Result<void>> oneStep(gpu::PlatformImage original, std::optional<AnyDictionary> metadata)
    {
        GalleryManager manager(context);
        return await<void>([&](auto done) {
            manager.savePhotoWithExif(kiplo::testing::testImage(400, 300), original, "Cross", metadata, done);
        });
    }

    // Makes the database refuse writes by adding triggers through a second connection to the same
    // file. They block each later insert and update on Photo, not just the next one, and stay for
    // the rest of the test, so records a test needs must be saved first. A second call in the same
    // test would fail because the triggers already exist.
    void failNextInsert()
    {
        SQLite::Database db(store->path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER full BEFORE INSERT ON Photo BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
                "CREATE TRIGGER fullToo BEFORE UPDATE ON Photo BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }

    // Counts through a new context, so a photo that is merely pending in the test's own context is
    // not what gets counted.
    std::int64_t storedCount() { return *store->makeContext()->fetchCount(); }

    std::shared_ptr<GalleryStore> store;
    std::shared_ptr<ModelContext> context;
    ImageFileManager* files = nullptr;
};

bool exists(const QString& path) { return QFileInfo::exists(path); }

} // namespace

// The first step of a capture: the unprocessed picture becomes visible at once, marked as
// processing, and updateWithProcessedImage later replaces its display files.
TEST_F(GalleryManagerTest, FastSaveStoresAProcessingRecordWithThreeFiles)
{
    LogCapture log;
    const auto metadata = kiplo::testing::captureMetadataFixture();
    auto result = fastSave(metadata);
    ASSERT_TRUE(result && *result) << (result ? describe(result->error()) : "timeout");
    auto photo = **result;
    EXPECT_TRUE(photo->isProcessing());
    EXPECT_EQ(photo->effectRecipe(), "Bloom");
    // The thumbnail name is derived from the image name, while the original gets a name of its
    // own. Cutting the five characters of "orig_" shows that what remains is not the image name.
    EXPECT_EQ(photo->thumbnailFileName(), "thumb_" + photo->imageFileName());
    ASSERT_TRUE(photo->originalFileName());
    EXPECT_EQ(photo->originalFileName()->rfind("orig_", 0), 0u);
    EXPECT_NE(photo->originalFileName()->substr(5), photo->imageFileName());
    for (const auto& name : {photo->imageFileName(), photo->thumbnailFileName(), *photo->originalFileName()})
        EXPECT_TRUE(exists(files->pathFor(name))) << name;
    // The metadata is kept in its JSON-safe form.
    EXPECT_EQ(photo->exifDictionary(), GalleryManager::makeJSONSafe(metadata));
    // Allows five seconds either way, since the date is taken from the real clock during the save.
    EXPECT_LE(std::abs(photo->createdDate().secsTo(QDateTime::currentDateTimeUtc())), 5);

    // Fetched through a separate context to show that the record, its mark and its metadata
    // reached the store, and are not just set on the returned object.
    auto stored = *store->makeContext()->fetch(photo->id());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isProcessing());
    EXPECT_EQ(stored->exifData(), photo->exifData());

    const auto lines = log.lines();
    EXPECT_EQ(lines.front(), "📸 [GalleryManager] Saving original image only (fast save)...");
    EXPECT_EQ(lines.back(), "✅ [GalleryManager] Original photo saved with ID: " + uuidText(photo->id())
                                + " (isProcessing: true)");
}

// A caller may fix the record's id in advance, so that it can refer to the photo before the save
// has finished. The id must appear both on the returned photo and in the store.
TEST_F(GalleryManagerTest, FastSaveTakesTheCapturesOwnIdWhenGiven)
{
    const QUuid id = QUuid::createUuid();
    GalleryManager manager(context);
    auto result = await<std::shared_ptr<Photo>>([&](auto done) {
        manager.saveOriginalFast(kiplo::testing::testImage(40, 30), std::nullopt, std::nullopt, done, id);
    });
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((**result)->id(), id);
    auto stored = *store->makeContext()->fetch(id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isProcessing());
}

TEST_F(GalleryManagerTest, UpdateReplacesTheDisplayFilesAndKeepsTheOriginal)
{
    auto photo = **fastSave();
    // The names are copied first because the update overwrites them in this same Photo object.
    const std::string oldImage = photo->imageFileName(), oldThumb = photo->thumbnailFileName();
    const auto original = photo->originalFileName();
    const auto exif = photo->exifData();
    LogCapture log;
    auto result = update(photo);
    ASSERT_TRUE(result && *result);
    EXPECT_FALSE(photo->isProcessing());
    // The processed image goes into a new file under a new name instead of overwriting the old
    // one. That keeps the old files usable until the store has accepted the change, which the
    // failure tests below depend on.
    EXPECT_NE(photo->imageFileName(), oldImage);
    EXPECT_EQ(photo->thumbnailFileName(), "thumb_" + photo->imageFileName());
    EXPECT_EQ(photo->originalFileName(), original);
    EXPECT_EQ(photo->exifData(), exif);
    EXPECT_EQ(photo->effectRecipe(), "Bloom");
    EXPECT_FALSE(exists(files->pathFor(oldImage)));
    EXPECT_FALSE(exists(files->pathFor(oldThumb)));
    EXPECT_TRUE(exists(files->pathFor(*original)));
    // One display image, one thumbnail and one original: the two replaced files must be gone, or
    // each update would leave two behind.
    EXPECT_EQ(kiplo::testing::storedFileCount(), 3);
    // The processed picture is the one on display now.
    EXPECT_GT(files->loadImage(photo->imageFileName()).bitmap().pixelColor(5, 5).green(), 200);
    auto stored = *store->makeContext()->fetch(photo->id());
    EXPECT_FALSE(stored->isProcessing());
    EXPECT_EQ(stored->imageFileName(), photo->imageFileName());
    EXPECT_EQ(log.lines().front(), "📸 [GalleryManager] Updating photo with processed image...");
    EXPECT_EQ(log.lines().back(), "✅ [GalleryManager] Photo updated with processed image (isProcessing: false)");
}

// Given the original's JPEG, the display image and the original are one file written once: its
// bytes as given, and the original keeps them when the processed photo replaces the display image.
TEST_F(GalleryManagerTest, AGivenOriginalJpegIsWrittenOnceForTheDisplayImageAndTheOriginal)
{
    const gpu::PlatformImage image = kiplo::testing::testImage(400, 300);
    const QByteArray jpeg = image.jpegData(0.99);
    GalleryManager manager(context);
    auto result = await<std::shared_ptr<Photo>>([&](auto done) {
        // The last argument supplies the encoded original on demand. With it, the save must store
        // those bytes as they are, without encoding the image again.
        manager.saveOriginalFast(image, std::nullopt, std::nullopt, done, std::nullopt, [jpeg] { return jpeg; });
    });
    ASSERT_TRUE(result && *result);
    const auto photo = **result;
    ASSERT_TRUE(photo->originalFileName());
    const auto bytesOf = [&](const std::string& name) {
        QFile f(files->pathFor(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Returns 0 when the file cannot be examined. Two failures would then compare as equal, so the
    // test first checks that the display image has a nonzero inode.
    const auto inode = [&](const std::string& name) {
        struct stat st {};
        return ::stat(QFile::encodeName(files->pathFor(name)).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    EXPECT_EQ(bytesOf(photo->imageFileName()), jpeg);
    EXPECT_EQ(bytesOf(*photo->originalFileName()), jpeg);
    EXPECT_NE(inode(photo->imageFileName()), ino_t(0));
    // Equal inodes mean that both names are hard links to one file, so the picture takes up disk
    // space once. Equal contents alone would not show this, as two copies would pass as well.
    EXPECT_EQ(inode(photo->imageFileName()), inode(*photo->originalFileName()));
    const std::string shown = photo->imageFileName();
    const auto updated = update(photo);
    ASSERT_TRUE(updated && *updated);
    // Deleting the display name removes only one link; the data stays for as long as the
    // original's name refers to it. The processed image must go to a new file, since writing into
    // the shared one would alter the original too.
    EXPECT_FALSE(exists(files->pathFor(shown)));
    EXPECT_EQ(bytesOf(*photo->originalFileName()), jpeg);
    EXPECT_EQ(kiplo::testing::storedFileCount(), 3);
}

TEST_F(GalleryManagerTest, AFailedFastSaveLeavesNoFileAndNoRecord)
{
    // Each folder fails in turn, so whatever was written to the other two before the failure has
    // to be removed again. Here a failed original fails the whole save, unlike in the one-step
    // save.
    for (const char* folder : {"Images", "Thumbnails", "Originals"}) {
        SCOPED_TRACE(folder);
        kiplo::testing::breakFolder(folder);
        auto result = fastSave();
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(describe(result->error()), kiplo::testing::brokenFolderFailure(folder));
        // The folder is repaired before counting, so the count and the next pass work on usable
        // folders.
        kiplo::testing::repairFolder(folder);
        EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
        EXPECT_EQ(storedCount(), 0);
    }
    // Comes after the loop because the triggers stay in place. At this point all files are written
    // and only the record is refused, so the cleanup has to cover all three.
    failNextInsert();
    auto result = fastSave();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_NE(std::get<StoreError>(result->error()).description.find("disk is full"), std::string::npos);
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
    // The refused photo must also leave the context; otherwise the next save on it would try to
    // insert a record whose files are gone.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(GalleryManagerTest, AFailedUpdateLeavesTheRecordAndItsFilesAsTheyWere)
{
    auto photo = **fastSave();
    const std::string image = photo->imageFileName(), thumb = photo->thumbnailFileName();
    // A snapshot of the names in all three folders. Comparing names catches a new file left in
    // place of an old one, which a plain count would miss.
    const QStringList before = kiplo::testing::filesIn("Images") + kiplo::testing::filesIn("Thumbnails")
                               + kiplo::testing::filesIn("Originals");

    // No display image written: nothing changes.
    kiplo::testing::breakFolder("Images");
    auto result = update(photo);
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(describe(result->error()), kiplo::testing::brokenFolderFailure("Images"));
    kiplo::testing::repairFolder("Images");
    EXPECT_EQ(photo->imageFileName(), image);
    EXPECT_TRUE(photo->isProcessing());

    // The store refuses the save: the new files go, the record keeps its values and mark.
    failNextInsert();
    result = update(photo);
    ASSERT_TRUE(result && !*result);
    EXPECT_TRUE(std::holds_alternative<StoreError>(result->error()));
    // The update has to put back the values it had set on the object, so that the photo in memory,
    // the stored record and the files on disk still agree and the update can be tried again.
    EXPECT_EQ(photo->imageFileName(), image);
    EXPECT_EQ(photo->thumbnailFileName(), thumb);
    EXPECT_TRUE(photo->isProcessing());
    EXPECT_EQ(kiplo::testing::filesIn("Images") + kiplo::testing::filesIn("Thumbnails")
                  + kiplo::testing::filesIn("Originals"),
              before);
    auto stored = *store->makeContext()->fetch(photo->id());
    EXPECT_EQ(stored->imageFileName(), image);
    EXPECT_TRUE(stored->isProcessing());
}

// A thumbnail is not worth losing a processed photo for: the failure is logged and the update goes
// on. The record then keeps its old thumbnail name, which no longer matches "thumb_" plus the
// image name, so code must read the stored name and not derive it.
TEST_F(GalleryManagerTest, AFailedThumbnailKeepsTheOldOneAndTheUpdateCompletes)
{
    auto photo = **fastSave();
    const std::string oldImage = photo->imageFileName(), thumb = photo->thumbnailFileName();
    kiplo::testing::breakFolder("Thumbnails");
    LogCapture log;
    auto result = update(photo);
    kiplo::testing::repairFolder("Thumbnails");

    ASSERT_TRUE(result && *result);
    EXPECT_TRUE(log.contains("❌ Failed to save thumbnail: "));
    // The old thumbnail may be deleted only once a new one has replaced it; otherwise the record
    // would point to a file that is gone.
    EXPECT_FALSE(log.contains("🗑️ Deleted file: " + thumb));
    EXPECT_NE(photo->imageFileName(), oldImage);
    EXPECT_EQ(photo->thumbnailFileName(), thumb);
    EXPECT_FALSE(photo->isProcessing());
    EXPECT_EQ(kiplo::testing::filesIn("Images"), QStringList{QString::fromStdString(photo->imageFileName())});
    EXPECT_EQ(kiplo::testing::filesIn("Thumbnails"), QStringList{QString::fromStdString(thumb)});
}

TEST_F(GalleryManagerTest, OneStepSaveStoresAFinishedRecordWithItsSafeMetadata)
{
    auto metadata = kiplo::testing::captureMetadataFixture();
    // One date among the values: the record still gets all of its metadata.
    metadata["{Exif}"] = AnyValue(AnyDictionary{{"When", QDateTime(QDate(2024, 5, 17), QTime(5, 3, 21), QTimeZone::utc())}});
    LogCapture log;
    // The original is 4 by 3 while the display image is 400 by 300, so the size read back shows
    // which of the two pictures was stored as the original.
    auto result = oneStep(kiplo::testing::testImage(4, 3), metadata);
    ASSERT_TRUE(result && *result);
    auto all = *context->fetchAll();
    ASSERT_EQ(all.size(), 1u);
    auto photo = all[0];
    EXPECT_FALSE(photo->isProcessing());
    EXPECT_EQ(photo->effectRecipe(), "Cross");
    ASSERT_TRUE(photo->originalFileName());
    EXPECT_EQ(files->loadOriginal(photo->originalFileName()).pixelSize(), QSize(4, 3));
    auto exif = photo->exifDictionary();
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->at("{Exif}"), Value(Dict{{"When", "2024-05-17T05:03:21Z"}}));
    EXPECT_EQ(*exif, GalleryManager::makeJSONSafe(metadata));

    EXPECT_TRUE(log.contains("📸 [GalleryManager] Attempting to save original image..."));
    EXPECT_TRUE(log.contains("  - Original image dimensions: 4.0 x 3.0"));
    EXPECT_TRUE(log.contains("📸 [GalleryManager] Successfully saved original image"));
    EXPECT_TRUE(log.contains("📍 [GalleryManager] GPS data found: [\"Altitude\", \"AltitudeRef\", \"DateStamp\", "
                             "\"Latitude\", \"LatitudeRef\", \"Longitude\", \"LongitudeRef\", \"TimeStamp\"]"));
    // The position is logged to 0.01° only.
    EXPECT_TRUE(log.contains("📍 [GalleryManager] Location: 37.57, 126.98"));
    EXPECT_FALSE(log.contains("37.5665"));
    EXPECT_TRUE(log.contains("📸 [GalleryManager] EXIF data size: "));
    EXPECT_TRUE(log.contains("📸 [GalleryManager] Setting EXIF data on Photo model"));
    // The keys are listed in byte order, in which capital letters come before the opening brace.
    EXPECT_TRUE(log.contains("  - EXIF keys: [\"FilmRollCustomData\", \"{Exif}\", \"{GPS}\", \"{TIFF}\"]"));
    EXPECT_TRUE(log.contains("  - FilmRollCustomData: [EffectRecipe: None, FilterClass: KD Ektar 100]"));
}

TEST_F(GalleryManagerTest, OneStepSaveWithoutMetadataOrOriginal)
{
    LogCapture log;
    // Neither argument is required: the save still succeeds, leaves both fields unset and writes
    // just the display image and its thumbnail, hence two files.
    auto result = oneStep(gpu::PlatformImage(), std::nullopt);
    ASSERT_TRUE(result && *result);
    auto photo = (*context->fetchAll())[0];
    EXPECT_FALSE(photo->exifData());
    EXPECT_FALSE(photo->originalFileName());
    EXPECT_TRUE(log.contains("📸 [GalleryManager] No original image provided to save"));
    EXPECT_TRUE(log.contains("⚠️ [GalleryManager] No EXIF data provided"));
    EXPECT_TRUE(log.contains("⚠️ [GalleryManager] No EXIF data to set on Photo model"));
    EXPECT_EQ(kiplo::testing::storedFileCount(), 2);
}

TEST_F(GalleryManagerTest, OneStepFailuresLeaveNoOrphans)
{
    // A failed original is only logged.
    kiplo::testing::breakFolder("Originals");
    // In this road the original is optional even when one is supplied: the record is saved without
    // it, whereas the fast save fails on the same broken folder.
    auto result = oneStep(kiplo::testing::testImage(8, 8), std::nullopt);
    kiplo::testing::repairFolder("Originals");
    ASSERT_TRUE(result && *result);
    EXPECT_FALSE((*context->fetchAll())[0]->originalFileName());
    // Removes the record and its files again, so that the counts of 0 below measure only what the
    // failing saves leave behind.
    context->remove((*context->fetchAll())[0]);
    ASSERT_TRUE(context->save());
    for (auto& name : kiplo::testing::filesIn("Images") + kiplo::testing::filesIn("Thumbnails"))
        files->deleteFiles(name.toStdString());

    for (const char* folder : {"Images", "Thumbnails"}) {
        SCOPED_TRACE(folder);
        kiplo::testing::breakFolder(folder);
        result = oneStep(kiplo::testing::testImage(8, 8), std::nullopt);
        kiplo::testing::repairFolder(folder);
        ASSERT_TRUE(result && !*result);
        EXPECT_EQ(describe(result->error()), kiplo::testing::brokenFolderFailure(folder));
        EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
    }
    failNextInsert();
    result = oneStep(kiplo::testing::testImage(8, 8), kiplo::testing::captureMetadataFixture());
    ASSERT_TRUE(result && !*result);
    EXPECT_TRUE(std::holds_alternative<StoreError>(result->error()));
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(GalleryManagerTest, FilesAreWrittenAtTheQualitiesOfEachRoad)
{
    using kiplo::testing::quantisationTablesAt;
    // A JPEG file carries the quantisation tables it was encoded with, and these follow from the
    // quality setting. Comparing them reveals the quality used without comparing pixels.
    auto tables = [&](const std::string& name) { return kiplo::testing::quantisationTablesOfFile(files->pathFor(name)); };
    auto photo = **fastSave();
    // The first display image is temporary and gets 0.95, while the original, which is kept, gets
    // 0.99. The processed image that replaces it is written at 0.99 as well.
    EXPECT_EQ(tables(photo->imageFileName()), quantisationTablesAt(0.95));
    EXPECT_EQ(tables(photo->thumbnailFileName()), quantisationTablesAt(0.7));
    EXPECT_EQ(tables(*photo->originalFileName()), quantisationTablesAt(0.99));
    ASSERT_TRUE(*update(photo));
    EXPECT_EQ(tables(photo->imageFileName()), quantisationTablesAt(0.99));

    ASSERT_TRUE(*oneStep(kiplo::testing::testImage(8, 8), std::nullopt));
    auto finished = (*context->fetchAll())[0];
    EXPECT_EQ(tables(finished->imageFileName()), quantisationTablesAt(0.99));
    EXPECT_EQ(tables(*finished->originalFileName()), quantisationTablesAt(0.99));
}

TEST_F(GalleryManagerTest, ErrorsDescribeThemselves)
{
    EXPECT_EQ(describe(GalleryError::imageDataConversionFailed), "Failed to convert image to data");
    EXPECT_EQ(describe(GalleryError::photoNotFound), "Photo not found");
    // A store error is described by its text alone; the code 10 does not appear.
    EXPECT_EQ(describe(GalleryFailure(StoreError{"disk I/O error", 10})), "disk I/O error");
    // A null photo is reported through the callback as an ordinary failure, so callers need no
    // separate path for it.
    auto result = await<void>([&](auto done) {
        GalleryManager(context).updateWithProcessedImage(nullptr, kiplo::testing::testImage(8, 8), done);
    });
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(std::get<GalleryError>(result->error()), GalleryError::photoNotFound);
}

TEST_F(GalleryManagerTest, WithTheMainContextTheRecordIsWrittenOnTheMainThread)
{
    auto main = store->mainContext();
    // Created before the save, so it has to pick up the new record by itself.
    auto query = main->makePhotoQuery();
    GalleryManager manager(main);
    auto result = await<std::shared_ptr<Photo>>([&](auto done) {
        // Wraps the callback to check its thread, then hands the result on; without that last call
        // await would run into its timeout.
        manager.saveOriginalFast(kiplo::testing::testImage(40, 30), std::nullopt, std::nullopt, [done](auto r) {
            EXPECT_TRUE(MainQueue::isMainThread());
            done(std::move(r));
        });
    });
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(query->photos().size(), 1u);
    // Compares shared pointers: the query must hold the very object the save returned, not a
    // second copy of the same record.
    EXPECT_EQ(query->photos()[0], **result);
}
