// The product album saver over the photo library of the test's Pictures folder.

#include "TestSupport.h"
#include "core/album/KiploAlbumSaver.h"
#include "platform/Permissions.h"

#include <QFile>
#include <QImage>
#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Saves pictures through the album saver and checks the album, the library's index and the log. An
// album is made when first needed, kept on the saver for later saves, found again by another saver
// of the same name, and made anew once its row has gone from the index. The helper save() hands
// over one picture, pumps events until the callback has answered and returns the answer as an
// Outcome. Refused access has to end in error code 1, a library that cannot hold an album in code
// 2.
gpu::PlatformImage picture()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(120, 60, 30));
    return gpu::PlatformImage(img);
}

// What the callback delivered. The calls are counted, not just flagged, so that a save answered
// twice is told apart from one answered once.
struct Outcome {
    int calls = 0;
    bool success = false;
    std::optional<AlbumSaverError> error;
};

Outcome save(KiploAlbumSaver& saver)
{
    Outcome o;
    saver.saveImage(picture(), [&o](bool ok, std::optional<AlbumSaverError> e) {
        ++o.calls;
        o.success = ok;
        o.error = e;
    });
    // The callback writes to the local o by reference, so the answer has to arrive before this
    // function returns.
    pumpUntil([&] { return o.calls > 0; });
    // One more round of events gives a second, unwanted callback the chance to raise calls to 2.
    pumpEvents();
    return o;
}

} // namespace

TEST(KiploAlbumSaver, CreatesTheAlbumOnceAndSavesIntoIt)
{
    LogCapture log;
    KiploAlbumSaver& saver = KiploAlbumSaver::shared();
    EXPECT_EQ(saver.albumName, "KIPLO");
    // The album must not exist yet, or the save below would find one and log no creation.
    EXPECT_FALSE(saver.fetchAlbum());
    const Outcome first = save(saver);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.success);
    EXPECT_FALSE(first.error);
    EXPECT_TRUE(log.contains("Album created successfully: KIPLO"));
    ASSERT_TRUE(saver.album);
    EXPECT_EQ(media::PhotoLibrary::shared().fetchAssets(saver.album->localIdentifier).size(), 1u);

    // The second save uses the kept album.
    log.clear();
    EXPECT_TRUE(save(saver).success);
    // Both the "created" and the "already exists" lines hold the word "Album", so its absence
    // shows that the save went straight to the kept album.
    EXPECT_FALSE(log.contains("Album"));
    EXPECT_EQ(media::PhotoLibrary::shared().fetchAssets(saver.album->localIdentifier).size(), 2u);

    // A second saver finds the existing album.
    KiploAlbumSaver other("KIPLO");
    bool created = false;
    other.createAlbumIfNeeded([&](bool ok) { created = ok; });
    pumpUntil([&] { return created; });
    EXPECT_TRUE(log.contains("Album already exists: KIPLO"));
}

TEST(KiploAlbumSaver, RefusedAccessAndNoAlbumAreReported)
{
    // Each answer other than 3 counts as a refusal; 3 is the one the second half of this test uses
    // to get past the access check.
    for (int status : {0, 1, 2, 4}) {
        Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, status);
        KiploAlbumSaver saver("KIPLO");
        const Outcome o = save(saver);
        EXPECT_EQ(o.calls, 1) << status;
        EXPECT_FALSE(o.success);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->domain, "KiploAlbumSaver");
        EXPECT_EQ(o.error->code, 1);
        EXPECT_EQ(o.error->localizedDescription, "Photo library access not authorized");
        EXPECT_FALSE(saver.fetchAlbum()) << "no album is made without access";
    }

    // A Pictures "folder" that is a file: no album can be made.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, 3);
    Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, 3);
    const QString file = homeDir() + "/not-a-folder";
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    media::PhotoLibrary blocked(file, homeDir() + "/blocked.sqlite");
    KiploAlbumSaver saver("KIPLO", &blocked);
    LogCapture log;
    const Outcome o = save(saver);
    EXPECT_FALSE(o.success);
    ASSERT_TRUE(o.error);
    // Code 2 instead of 1 shows that access was granted and the album itself was what failed.
    EXPECT_EQ(o.error->code, 2);
    EXPECT_EQ(o.error->localizedDescription, "Unable to get or create album");
    EXPECT_TRUE(log.contains("Error creating album: "));
}

TEST(KiploAlbumSaver, AnIndexRowThatBlockedTheAlbumNoLongerStopsEverySave)
{
    // A row titled "KIPLO" whose folder leaves the Pictures folder: refused when read, it kept the
    // title taken and every save failed.
    const QString index = homeDir() + "/blocked-album.sqlite";
    const QString pictures = homeDir() + "/Pictures";
    // The library is destroyed at once, so the table exists and this library is gone before the
    // row is inserted by hand.
    std::make_unique<media::PhotoLibrary>(pictures, index).reset(); // makes the index
    {
        SQLite::Database db(index.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO albums (identifier, title, folder, created_ms) VALUES ('old', 'KIPLO', '/tmp', 0)");
    }
    media::PhotoLibrary library(pictures, index);
    KiploAlbumSaver saver("KIPLO", &library);
    // The first save has to get past the old row, the second has to work with the album that came
    // of it; together they leave two assets.
    for (int i = 0; i < 2; ++i) {
        const Outcome o = save(saver);
        EXPECT_TRUE(o.success) << (o.error ? o.error->localizedDescription : "");
    }
    ASSERT_TRUE(saver.album);
    EXPECT_EQ(saver.album->folderPath, pictures + "/KIPLO");
    EXPECT_EQ(library.fetchAssets(saver.album->localIdentifier).size(), 2u);
}

TEST(KiploAlbumSaver, AnAlbumDeletedSinceItWasKeptIsMadeAnewByTheNextSave)
{
    const QString index = homeDir() + "/deleted-album.sqlite";
    media::PhotoLibrary library(homeDir() + "/Pictures", index);
    KiploAlbumSaver saver("KIPLO", &library);
    ASSERT_TRUE(save(saver).success);
    ASSERT_TRUE(saver.album);
    const QString first = saver.album->localIdentifier;

    // The user deletes the album while the application runs.
    library.waitUntilIdle();
    // Removes the row through a separate connection, so the saver still holds an album that the
    // library no longer knows.
    SQLite::Database(index.toStdString(), SQLite::OPEN_READWRITE).exec("DELETE FROM albums");
    ASSERT_FALSE(library.fetchAlbumWithIdentifier(first));

    LogCapture log;
    const Outcome o = save(saver);
    EXPECT_TRUE(o.success) << (o.error ? o.error->localizedDescription : "");
    EXPECT_TRUE(log.contains("Album no longer in the library: KIPLO"));
    EXPECT_TRUE(log.contains("Album created successfully: KIPLO"));
    ASSERT_TRUE(saver.album);
    // A new identifier proves that the album was made again and the kept one was not reused.
    EXPECT_NE(saver.album->localIdentifier, first);
    ASSERT_TRUE(library.fetchAlbum("KIPLO"));
    EXPECT_EQ(library.fetchAlbum("KIPLO")->localIdentifier, saver.album->localIdentifier);
    // Only the picture saved after the deletion belongs to the new album, hence one and not two.
    EXPECT_EQ(library.fetchAssets(saver.album->localIdentifier).size(), 1u);
}
