// The product album: the type-level lookup by exact title with at most one creation under way,
// the screen's routine with its single fall-back to that lookup, and albums held from before
// that the library no longer knows.
#include "camera/ViewController.h"

#include "camera/shutter/ProductAlbum.h"
#include "core/album/KiploAlbumSaver.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Paths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <QDir>
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;

namespace {

// These tests drive two routines that find or make the album titled KIPLO: the type-level
// ViewController::albumCreateByTitle, which keeps its result in albumCollection(), and the
// screen's productAlbum.albumCreate, which keeps its own in assetCollection. Both adopt an
// existing album before they return, while a creation finishes later in the library and answers
// through the main queue. Tests therefore check adoption directly and call settle() before they
// judge a creation. Counting the library's albums by title shows whether a routine asked for one
// too many.
class ProductAlbumTest : public CameraScreenTest {
protected:
    media::PhotoLibrary& library() { return media::PhotoLibrary::shared(); }
    int albumsTitled(const QString& title)
    {
        // Each match adds 1. The comparison is case-sensitive, so "KIPLO" and "kiplo" are counted
        // apart.
        int n = 0;
        for (const auto& a : library().albums())
            n += a.title == title;
        return n;
    }
    // The library's submitted changes finished and their completions run.
    void settle()
    {
        // The wait comes first, so the completions of finished changes are already queued when the
        // main queue runs. In the other order they could be left undelivered.
        library().waitUntilIdle();
        kiplo::testing::runMainQueue();
    }
    std::optional<media::Album> makeAlbum(const QString& title)
    {
        std::optional<media::Album> made;
        // The completion writes to a local by reference, so settle() has to run before this
        // function returns. A failed creation leaves the result empty.
        library().createAlbum(title, [&](std::optional<media::Album> a, auto) { made = a; });
        settle();
        return made;
    }
    // Removes every album from the library's index, as a user deleting them would.
    void deleteAllAlbums()
    {
        // A creation still under way must reach the index first, or its row would appear after the
        // delete.
        library().waitUntilIdle();
        // This is a second connection to the library's own index file, so the deletion happens
        // without a call to the library. Without the create flag, SQLite throws if the file is
        // missing instead of making an empty one.
        SQLite::Database db(QDir(Paths::documents()).filePath("PhotoLibrary.sqlite").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM albums");
    }
};

} // namespace

TEST_F(ProductAlbumTest, AnAlbumWithExactlyTheTitleIsAdoptedWithoutACreation)
{
    const auto existing = makeAlbum("KIPLO");
    ASSERT_TRUE(existing);
    log.clear();
    ViewController::albumCreateByTitle();
    ASSERT_TRUE(ViewController::albumCollection());
    EXPECT_EQ(ViewController::albumCollection()->localIdentifier, existing->localIdentifier);
    // The first line is logged on entry, even when an album is already held; the second marks a
    // match by title. Its spelling has to equal the logged text.
    EXPECT_EQ(count("albumCreate extension"), 1);
    EXPECT_EQ(count("albumCreate extension aleady"), 1);
    // A creation requested by mistake would finish here and raise the count to 2.
    settle();
    EXPECT_EQ(albumsTitled("KIPLO"), 1);

    // Once held, a second call returns at once.
    log.clear();
    ViewController::albumCreateByTitle();
    // Comparing the whole log shows that the held case stops after the entry line, without a new
    // match by title.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"albumCreate extension"});
}

TEST_F(ProductAlbumTest, WithoutTheAlbumOneCreationIsAskedForAndALaterCallFindsIt)
{
    ASSERT_TRUE(makeAlbum("kiplo")) << "another title: not matched";
    ViewController::albumCreateByTitle();
    EXPECT_FALSE(ViewController::albumCollection()) << "the creation's answer holds nothing";
    // Nothing has been settled since the first call, so its completion has not been delivered
    // here. A second request would show up as two albums below.
    ViewController::albumCreateByTitle(); // a quick second call
    settle();
    EXPECT_EQ(albumsTitled("KIPLO"), 1);
    EXPECT_EQ(albumsTitled("kiplo"), 1);
    // By now the creation has finished, so the lookup by title has an album to find and fills the
    // holder.
    ViewController::albumCreateByTitle();
    ASSERT_TRUE(ViewController::albumCollection());
    EXPECT_EQ(ViewController::albumCollection()->title, "KIPLO");
}

TEST_F(ProductAlbumTest, AHeldAlbumTheLibraryNoLongerKnowsIsLookedUpAgain)
{
    const auto real = makeAlbum("KIPLO");
    ASSERT_TRUE(real);
    // Title and folder are those of the real album and only the identifier differs, so a check by
    // title alone would wrongly keep this one.
    media::Album gone{"deleted-identifier", "KIPLO", real->folderPath, real->creationDate};
    ViewController::albumCollection() = gone;
    ViewController::albumCreateByTitle();
    ASSERT_TRUE(ViewController::albumCollection());
    EXPECT_EQ(ViewController::albumCollection()->localIdentifier, real->localIdentifier);

    screen().parts().productAlbum.assetCollection = gone;
    screen().parts().productAlbum.albumCreate();
    ASSERT_TRUE(screen().parts().productAlbum.assetCollection);
    EXPECT_EQ(screen().parts().productAlbum.assetCollection->localIdentifier, real->localIdentifier);
    settle();
    EXPECT_EQ(albumsTitled("KIPLO"), 1);
}

TEST_F(ProductAlbumTest, ACreatedAlbumThatCannotBeFetchedFallsBackToTheTitleAndRetriesOnlyOnce)
{
    screen().parts().productAlbum.albumCreate();
    EXPECT_FALSE(screen().parts().productAlbum.assetCollection) << "the creation completes later";
    // Every album is gone again before each answer arrives.
    for (int round = 0; round < 6; ++round) {
        // The album's row goes after the library is idle but before the main queue delivers the
        // answer, so the answer names an album that can no longer be fetched. Six rounds are more
        // than the two permitted fall-backs need.
        deleteAllAlbums();
        kiplo::testing::runMainQueue();
    }
    settle();
    const int fallBacks = count("albumInit");
    EXPECT_GE(fallBacks, 1) << "the first answer finds nothing";
    EXPECT_LE(fallBacks, 2) << "and the single retry at most once more: the chain ends";
    EXPECT_FALSE(screen().parts().productAlbum.albumCreationPending);

    // A later call finds or makes the album again.
    screen().parts().productAlbum.albumCreate();
    settle();
    ASSERT_TRUE(screen().parts().productAlbum.assetCollection);
    EXPECT_EQ(screen().parts().productAlbum.assetCollection->title, "KIPLO");
    EXPECT_TRUE(screen().parts().productAlbum.albumFound);
    EXPECT_EQ(albumsTitled("KIPLO"), 1);
}

TEST_F(ProductAlbumTest, WithoutPhotoLibraryAccessNothingIsCreated)
{
    kiplo::testing::grantAll(PermissionStatus::denied);
    screen().parts().productAlbum.albumCreate();
    ViewController::albumCreateByTitle();
    settle();
    EXPECT_FALSE(screen().parts().productAlbum.assetCollection);
    EXPECT_FALSE(ViewController::albumCollection());
    EXPECT_EQ(albumsTitled("KIPLO"), 0);
    // Both routines were called, yet one line is expected, so only one of them reports the missing
    // access.
    EXPECT_EQ(count("albumCreate: no photo library access"), 1);
}

TEST_F(ProductAlbumTest, TheScreenAdoptsAnExistingAlbumAndRacingSavesMakeOneAlbum)
{
    // An existing album is taken at once: no creation is asked for.
    const auto existing = makeAlbum("KIPLO");
    ASSERT_TRUE(existing);
    screen().parts().productAlbum.albumCreate();
    ASSERT_TRUE(screen().parts().productAlbum.assetCollection);
    EXPECT_EQ(screen().parts().productAlbum.assetCollection->localIdentifier, existing->localIdentifier);
    EXPECT_FALSE(screen().parts().productAlbum.albumCreationPending);
    EXPECT_FALSE(screen().parts().productAlbum.albumFound) << "only a creation's answer sets it";
    deleteAllAlbums();

    // None: the screen's routine (twice) and the editors' saver race; one album.
    screen().parts().productAlbum.assetCollection.reset();
    screen().parts().productAlbum.albumCreate();
    screen().parts().productAlbum.albumCreate();
    bool saverDone = false;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // The saver is the third to want the album while the screen's creation is still unanswered.
    // The picture's content does not matter.
    KiploAlbumSaver::shared().saveImage(gpu::PlatformImage(picture), [&](bool, auto) { saverDone = true; });
    settle();
    // Saving goes on after the album exists, so one settle() may not be enough to reach the
    // saver's completion.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return saverDone; }));
    settle();
    EXPECT_EQ(albumsTitled("KIPLO"), 1);
    ASSERT_TRUE(screen().parts().productAlbum.assetCollection);
    EXPECT_TRUE(screen().parts().productAlbum.albumFound);
    ASSERT_TRUE(KiploAlbumSaver::shared().album);
    // Equal identifiers show that the saver and the screen hold the same album, which equal titles
    // alone would not.
    EXPECT_EQ(KiploAlbumSaver::shared().album->localIdentifier, screen().parts().productAlbum.assetCollection->localIdentifier);
}

TEST_F(ProductAlbumTest, AFailedCreationLeavesTheAlbumUnknownAndSaysSoInAlbumFound)
{
    // A file where the album's folder would go: the library cannot make the album.
    const QString pictures = media::PhotoLibrary::defaultPicturesFolder();
    QDir().mkpath(pictures);
    // An empty file is enough: a folder cannot be made at a path that a file already occupies.
    QFile blocker(QDir(pictures).filePath("KIPLO"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Starting from true makes the check meaningful: the false seen afterwards must come from the
    // failed creation.
    screen().parts().productAlbum.albumFound = true;
    screen().parts().productAlbum.albumCreate();
    settle();
    EXPECT_FALSE(screen().parts().productAlbum.albumFound);
    EXPECT_FALSE(screen().parts().productAlbum.assetCollection);
    EXPECT_FALSE(screen().parts().productAlbum.albumCreationPending) << "a later call may try again";
}
