// The gallery model: keeping a finished image in the gallery store and the photo library.
#include "gallery/GalleryModel.h"

#include "media/library/PhotoLibrary.h"
#include "platform/Permissions.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// Follows a finished image from the model into the places it may land: a row in the gallery store,
// files on disk and an asset in the photo library. SetUp opens a real store for each test, and a
// test then gives its model a context of that store, or none. add() turns the model's callback
// into a return value and lets the library finish, so the checks after it see a settled state. The
// permission status is shared by the whole process, which is why the helper that reads the library
// puts it back afterwards.
class GalleryModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = GalleryStore::open();
        ASSERT_TRUE(opened);
        store = *opened;
    }

    // An empty outer optional means the callback did not come in time; a failure the model
    // reported arrives as an Expected holding an error. The result sits behind a shared pointer,
    // so a callback that comes after the wait was given up still writes to live memory.
    std::optional<Expected<void, GalleryFailure>> add(GalleryModel& model, std::optional<std::string> recipe = std::nullopt)
    {
        auto result = std::make_shared<std::optional<Expected<void, GalleryFailure>>>();
        model.addPhoto(kiplo::testing::testImage(320, 240), recipe, 0.9,
                       [result](Expected<void, GalleryFailure> r) { result->emplace(r); });
        if (!kiplo::testing::pumpUntil([&] { return result->has_value(); }))
            return std::nullopt;
        // The callback is not taken as the end of the library's work: without this wait, a check
        // of the assets or of the log could run too early.
        media::PhotoLibrary::shared().waitUntilIdle();
        kiplo::testing::pumpEvents();
        return *result;
    }

    std::vector<media::Asset> libraryAssets()
    {
        // Reading needs access even when the case under test has denied it. In the denied case the
        // status goes denied, authorized, denied again, so the read does not alter what the test
        // set up.
        const int status = Permissions::shared().status(PermissionKind::photoLibrary);
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
        auto assets = media::PhotoLibrary::shared().fetchAssets({});
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, status);
        return assets;
    }

    std::shared_ptr<GalleryStore> store;
};

} // namespace

TEST_F(GalleryModelTest, AssigningTheSameContextAnnouncesNothing)
{
    GalleryModel model;
    int announced = 0;
    auto token = model.observeModelContext([&](const auto&) { ++announced; });
    // A new model has no context, so assigning null is no change.
    model.setModelContext(nullptr);
    EXPECT_EQ(announced, 0);
    auto context = store->mainContext();
    model.setModelContext(context);
    model.setModelContext(context);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(model.modelContext(), context);
    // Another context of the same store still counts as a new one, and so does going back to null:
    // 1 + 1 + 1 = 3.
    model.setModelContext(store->makeContext());
    model.setModelContext(nullptr);
    EXPECT_EQ(announced, 3);
}

TEST_F(GalleryModelTest, WithoutAContextNothingIsWritten)
{
    GalleryModel model;
    auto result = add(model);
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    // The missing context is reported by this error although the image itself is sound. std::get
    // would throw if the failure held a StoreError instead.
    EXPECT_EQ(std::get<GalleryError>(result->error()), GalleryError::imageDataConversionFailed);
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
    EXPECT_TRUE(libraryAssets().empty());
}

TEST_F(GalleryModelTest, KeepsAFinishedRecordAndAddsTheImageToTheLibrary)
{
    // A record is expected in each case; the flag tells only whether the library gains an asset
    // too.
    struct Case {
        int status;
        bool added;
    };
    const Case cases[] = {
        {PermissionStatus::notDetermined, true}, // asked, and granted on the desktop
        {PermissionStatus::authorized, true},
        {PermissionStatus::limited, true},
        {PermissionStatus::denied, false},
        {PermissionStatus::restricted, false},
    };
    GalleryModel model;
    model.setModelContext(store->mainContext());
    auto query = store->mainContext()->makePhotoQuery();
    // Running totals, as the store and the library carry over from case to case: after the fifth,
    // 5 records and 3 assets.
    size_t records = 0, assets = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, c.status);
        LogCapture log;
        auto result = add(model, "Print");
        ASSERT_TRUE(result && *result);
        ++records;
        assets += c.added ? 1 : 0;
        ASSERT_EQ(query->photos().size(), records);
        auto photo = query->photos()[0];
        EXPECT_FALSE(photo->isProcessing());
        EXPECT_FALSE(photo->originalFileName());
        EXPECT_FALSE(photo->exifData());
        EXPECT_EQ(photo->effectRecipe(), "Print");
        EXPECT_EQ(photo->thumbnailFileName(), "thumb_" + photo->imageFileName());
        // JPEG quantisation tables follow from the encoding quality, so equal tables show that the
        // file was written at the 0.9 passed in add().
        EXPECT_EQ(kiplo::testing::quantisationTablesOfFile(ImageFileManager::shared().pathFor(photo->imageFileName())),
                  kiplo::testing::quantisationTablesAt(0.9));
        EXPECT_EQ(libraryAssets().size(), assets);
        // A refused permission is no failure: the library is passed over without this message.
        EXPECT_FALSE(log.contains("Failed to save to Photos app"));
    }
    // A fresh context counts what was committed, not what the main context may still hold as
    // pending.
    EXPECT_EQ(*store->makeContext()->fetchCount(), int64_t(records));
    EXPECT_TRUE(kiplo::testing::filesIn("Originals").isEmpty());
}

TEST_F(GalleryModelTest, AFailedLibraryChangeIsLoggedAndTheRecordKept)
{
    // The Pictures folder is a plain file: the library cannot store anything.
    QFile pictures(kiplo::testing::homeDir() + "/Pictures");
    ASSERT_TRUE(pictures.open(QIODevice::WriteOnly));
    pictures.write("x");
    pictures.close();
    GalleryModel model;
    model.setModelContext(store->makeContext());
    LogCapture log;
    auto result = add(model);
    // The model reports success although the library failed; the log is the one place where that
    // shows.
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE(log.contains("Failed to save to Photos app: "));
    EXPECT_EQ(*store->makeContext()->fetchCount(), 1);
}

TEST_F(GalleryModelTest, AFailedStoreSaveIsReportedAndTouchesNothingElse)
{
    {
        // The inner scope closes this connection before the model writes. The trigger stops
        // insertions only, so the store can still be read.
        SQLite::Database db(store->path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER full BEFORE INSERT ON Photo BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    GalleryModel model;
    model.setModelContext(store->makeContext());
    auto result = add(model);
    ASSERT_TRUE(result && !*result);
    EXPECT_TRUE(std::holds_alternative<StoreError>(result->error()));
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
    EXPECT_TRUE(libraryAssets().empty());
    // The rejected record must not stay pending, or the next save of this context would try to
    // write it again.
    EXPECT_FALSE(model.modelContext()->hasChanges());

    // A file that cannot be written is the store's failure, with its cause.
    kiplo::testing::breakFolder("Thumbnails");
    // The trigger is still in place, yet the folder's failure is the one reported: the files are
    // written before the row.
    result = add(model);
    // Repaired before the assertions, since a failing ASSERT leaves the test at once and would
    // skip it.
    kiplo::testing::repairFolder("Thumbnails");
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(describe(result->error()), kiplo::testing::brokenFolderFailure("Thumbnails"));
    EXPECT_EQ(kiplo::testing::storedFileCount(), 0);
}

TEST_F(GalleryModelTest, TheSharedModelIsBoundToTheApplicationStore)
{
    EXPECT_FALSE(GalleryModel::shared().modelContext());
    bindGalleryModelToApplicationStore();
    auto application = applicationGalleryStore();
    ASSERT_TRUE(application);
    // Compares pointers: the model must hold the application store's own main context, not merely
    // one on the same file.
    EXPECT_EQ(GalleryModel::shared().modelContext(), (*application)->mainContext());
    EXPECT_EQ(QString::fromStdString((*application)->path()), GalleryStore::defaultPath());
}
