/*
 * Runs a photo library that keeps image and video files in a Pictures folder and their rows in an
 * SQLite index, both under the test home directory. Adds and album requests are asynchronous, so
 * helpers start them, pump the main thread until the completion has run, and hand back what it
 * delivered for comparison with the index, the folder and the log. Several tests drop the library,
 * change the index or folder by hand, and open a new library over the same paths to see what its
 * start repairs, removes or refuses. A hook that belongs to no library object stops an add after a
 * given step, so it has to be cleared before a later add may finish. The last test ends a real
 * child process while a photo is still being added.
 */
#include "EndGate.h"
#include "HostileFiles.h"
#include "HostilePhotos.h"
#include "TestSupport.h"
#include "library_test_files.h"
#include "media/library/LibraryAddSteps.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Permissions.h"
#include "video_test_movies.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

using namespace kiplo::media;
using kiplo::testing::homeDir;
using kiplo::testing::pumpUntil;
using kiplo::testing::testJpeg;

namespace {

// A QuickTime-shaped file that does not decode.
QString fakeMovie(const QString& name)
{
    // The first box is whole: its length field 0x14 is 20, the size of the literal. The length is
    // passed because the literal holds zero bytes, and the string is split after \x14 because the
    // f of ftyp would otherwise be read as another hex digit. The filler then reads as a box of
    // 0x01010101 bytes, far more than the 4096 that follow.
    return kiplo::testing::writeTestFile(name, QByteArray("\x00\x00\x00\x14" "ftypqt  \x00\x00\x02\x00qt  ", 20) +
                                                     QByteArray(4096, '\x01'));
}

// What one createAlbum completion delivered. The field done stays false until the completion has
// run, so a result with neither album nor error can be told from one still on its way.
struct AlbumResult {
    bool done = false;
    std::optional<Album> album;
    std::optional<PhotoLibraryError> error;
    // Taken inside the completion, since that is the one place where the calling thread can be
    // seen.
    bool onMainThread = false;
};

// The same for an add; it does not record the thread.
struct AssetResult {
    bool done = false;
    std::optional<Asset> asset;
    std::optional<PhotoLibraryError> error;
};

// Gives each test a library over its own root and index paths. Tests may reset and rebuild the
// library member to imitate a new start, as long as they pass the same two paths again.
class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The permission object is shared by the whole process, so a status set by an earlier test
        // would still hold here. Setting it first makes each test start with access.
        kiplo::Permissions::shared().setStatusForTesting(kiplo::PermissionKind::photoLibrary,
                                                         kiplo::PermissionStatus::authorized);
        root = homeDir() + "/Pictures";
        library = std::make_unique<PhotoLibrary>(root, homeDir() + "/PhotoLibrary.sqlite");
    }

    // Asks the fixture's library for an album and waits for the answer, whether it is an album or
    // an error. The completion writes into a local variable, so the helper has to stay in the pump
    // until done is set.
    AlbumResult requestAlbum(const QString& title)
    {
        AlbumResult r;
        library->createAlbum(title, [&](std::optional<Album> a, std::optional<PhotoLibraryError> e) {
            r = {true, a, e, QThread::currentThread() == qApp->thread()};
        });
        EXPECT_TRUE(pumpUntil([&] { return r.done; }));
        return r;
    }

    // For tests that need an album as their starting point. A failure is reported here and an
    // empty Album returned, whose empty identifier would make later adds go to no album at all.
    Album createAlbum(const QString& title)
    {
        AlbumResult r = requestAlbum(title);
        EXPECT_TRUE(r.album) << (r.error ? r.error->description.toStdString() : "");
        return r.album.value_or(Album{});
    }

    // Takes a callable that receives the completion and starts the add, so that image data, images
    // and video files share one way of waiting. The completion refers to a local result, hence the
    // pump before returning.
    template <class Add>
    AssetResult add(Add&& start)
    {
        AssetResult r;
        start([&](std::optional<Asset> a, std::optional<PhotoLibraryError> e) { r = {true, a, e}; });
        EXPECT_TRUE(pumpUntil([&] { return r.done; }));
        return r;
    }

    // Builds the options for an add into an album. With in(album) alone, both date and place stay
    // unset and the library picks the creation date itself.
    AssetCreationOptions in(const Album& album, QDateTime date = {}, std::optional<kiplo::Location> loc = {})
    {
        AssetCreationOptions o;
        o.albumIdentifier = album.localIdentifier;
        // A default QDateTime is invalid; storing it would hand the library a date that is none,
        // instead of leaving the choice to it.
        if (date.isValid())
            o.creationDate = date;
        o.location = loc;
        return o;
    }

    QString root;
    std::unique_ptr<PhotoLibrary> library;
};

} // namespace

TEST_F(PhotoLibraryTest, OneAlbumPerTitleUnderConcurrentRequests)
{
    // Two libraries over the same index (as two parts of the app or two processes would be),
    // asked from the main thread and from worker threads at once.
    PhotoLibrary other(root, homeDir() + "/PhotoLibrary.sqlite");
    // Sized before any request starts: each completion writes to its own slot by index, and a
    // vector that grew meanwhile would move the slots away.
    std::vector<AlbumResult> results(24);
    std::vector<std::thread> threads;
    for (int i = 0; i < 24; ++i) {
        // Odd requests go to the second library. Titles follow i % 3, so Holiday is asked for 8
        // times and KIPLO 16 times, and both libraries get both titles: Holiday comes to the first
        // at i = 0 and to the other at i = 3.
        PhotoLibrary& lib = i % 2 ? other : *library;
        const QString title = i % 3 == 0 ? QStringLiteral("Holiday") : QStringLiteral("KIPLO");
        auto completion = [&results, i](std::optional<Album> a, std::optional<PhotoLibraryError> e) {
            results[i] = {true, a, e, QThread::currentThread() == qApp->thread()};
        };
        // Six requests (0, 4, 8, 12, 16, 20) start on the main thread, the other 18 on threads of
        // their own.
        if (i % 4 == 0)
            lib.createAlbum(title, completion);
        else
            threads.emplace_back([&lib, title, completion] { lib.createAlbum(title, completion); });
    }
    // Joining ends the calls, not the requests: the completions are expected on the main thread,
    // so they can arrive only once the pump below runs its events.
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(results.begin(), results.end(), [](const AlbumResult& r) { return r.done; });
    }));

    // A set of identifiers for each title: had two requests made an album each for KIPLO, its set
    // would hold two entries instead of one.
    std::map<QString, std::set<QString>> idsByTitle;
    for (const auto& r : results) {
        ASSERT_TRUE(r.album) << (r.error ? r.error->description.toStdString() : "");
        EXPECT_TRUE(r.onMainThread);
        idsByTitle[r.album->title].insert(r.album->localIdentifier);
    }
    EXPECT_EQ(idsByTitle.size(), 2u);
    EXPECT_EQ(idsByTitle["KIPLO"].size(), 1u);
    EXPECT_EQ(idsByTitle["Holiday"].size(), 1u);
    EXPECT_EQ(library->albums().size(), 2u);
    // QDir sorts by name unless told otherwise, so the expected list is in alphabetical order. A
    // second folder for either title would show up here even if the index had lost track of it.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"Holiday", "KIPLO"}));

    // Lookups by exact title and by identifier.
    auto kiplo = library->fetchAlbum("KIPLO");
    ASSERT_TRUE(kiplo);
    EXPECT_EQ(kiplo->localIdentifier, *idsByTitle["KIPLO"].begin());
    // Titles match to the letter: neither another case nor a trailing space finds the album.
    EXPECT_FALSE(library->fetchAlbum("kiplo"));
    EXPECT_FALSE(library->fetchAlbum("KIPLO "));
    EXPECT_EQ(other.fetchAlbumWithIdentifier(kiplo->localIdentifier)->title, "KIPLO");
    EXPECT_FALSE(library->fetchAlbumWithIdentifier("nope"));
}

TEST_F(PhotoLibraryTest, AddListAndLoad)
{
    const Album album = createAlbum("KIPLO");
    // The dates run against the order of adding: first at t0, second at t0 + 60 s, third at t0 +
    // 30 s. Newest first therefore gives second, third, first, which a list in insertion order
    // could not produce.
    const QDateTime t0(QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC);
    kiplo::Location seoul;
    seoul.coordinate = {37.5665, 126.978};
    seoul.altitude = 38;
    kiplo::Location sydney;
    sydney.coordinate = {-33.86, 151.21};
    sydney.verticalAccuracy = -1; // no altitude

    auto first = add([&](auto done) { library->addImageData(testJpeg(200, 100), in(album, t0, seoul), done); });
    ASSERT_TRUE(first.asset) << first.error->description.toStdString();
    QImage img(80, 120, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    auto second = add([&](auto done) { library->addImage(img, in(album, t0.addSecs(60), sydney), done); });
    ASSERT_TRUE(second.asset);
    // A short H.264 movie shot in portrait: stored 64 × 48, shown 48 × 64.
    const QString movie = homeDir() + "/clip.mov";
    kiplo::media::testing::MovieSpec shape;
    shape.codec = kiplo::media::VideoCodec::H264;
    shape.width = 64;
    shape.height = 48;
    shape.frames = 3;
    // A quarter turn in the track's rotation swaps the sides when shown, so the 64 × 48 frames
    // have to be reported as 48 × 64.
    shape.rotationRadians = M_PI / 2;
    shape.audio = false;
    kiplo::media::testing::writeMovie(movie.toStdString(), shape);
    auto third = add([&](auto done) { library->addVideoFile(movie, in(album, t0.addSecs(30)), done); });
    ASSERT_TRUE(third.asset) << third.error->description.toStdString();
    // Default options name no album, which puts the file directly in the Pictures folder and
    // leaves the asset's album identifier empty.
    auto loose = add([&](auto done) { library->addImageData(testJpeg(10, 10), AssetCreationOptions{}, done); });
    ASSERT_TRUE(loose.asset);

    // Newest first within the album; the loose asset lives outside any album.
    auto assets = library->fetchAssets(album.localIdentifier);
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0].localIdentifier, second.asset->localIdentifier);
    EXPECT_EQ(assets[1].localIdentifier, third.asset->localIdentifier);
    EXPECT_EQ(assets[2].localIdentifier, first.asset->localIdentifier);
    // Passing false turns the order round: the oldest asset comes first.
    EXPECT_EQ(library->fetchAssets(album.localIdentifier, false).front().localIdentifier, first.asset->localIdentifier);
    // An empty album identifier lists across albums and includes assets of none: three in the
    // album and the loose one make four.
    EXPECT_EQ(library->fetchAssets({}).size(), 4u);
    EXPECT_TRUE(loose.asset->albumIdentifier.isEmpty());
    EXPECT_EQ(QFileInfo(loose.asset->filePath).absolutePath(), QFileInfo(root).absoluteFilePath());

    const Asset& a = assets[2];
    EXPECT_EQ(a.mediaType, AssetMediaType::image);
    EXPECT_EQ(a.creationDate, t0);
    EXPECT_EQ(QSize(a.pixelWidth, a.pixelHeight), QSize(200, 100));
    ASSERT_TRUE(a.location);
    EXPECT_DOUBLE_EQ(a.location->coordinate.latitude, 37.5665);
    EXPECT_DOUBLE_EQ(a.location->coordinate.longitude, 126.978);
    EXPECT_DOUBLE_EQ(a.location->altitude, 38);
    // The asset at 0 is the one placed in Sydney with a vertical accuracy of -1. A value of zero
    // or less marks the altitude as not given, and that mark has to survive the index.
    EXPECT_LE(assets[0].location->verticalAccuracy, 0) << "no altitude was given";
    EXPECT_FALSE(assets[1].location);
    EXPECT_EQ(assets[1].mediaType, AssetMediaType::video);
    EXPECT_TRUE(assets[1].filePath.endsWith(".mov"));
    EXPECT_EQ(QSize(assets[1].pixelWidth, assets[1].pixelHeight), QSize(48, 64));
    // The movie is stored at its full length, so the library's copy has as many bytes as the file
    // it came from.
    EXPECT_EQ(QFileInfo(assets[1].filePath).size(), QFileInfo(movie).size());
    for (const auto& asset : assets) {
        EXPECT_EQ(QFileInfo(asset.filePath).absolutePath(), QFileInfo(album.folderPath).absoluteFilePath());
        EXPECT_EQ(library->assetForFile(asset.filePath)->localIdentifier, asset.localIdentifier);
    }
    EXPECT_EQ(library->fetchAsset(first.asset->localIdentifier)->filePath, first.asset->filePath);

    // Images at a target size.
    struct SizeCase {
        QSize target;
        ImageContentMode mode;
        QSize expected;
    };
    // The photo is 200 × 100. Fit takes the smaller scale, min(50/200, 50/100) = 0.25, giving 50 ×
    // 25; fill takes the larger, 0.5, giving 100 × 50. A 400 × 400 target would scale by 2 and is
    // held at 1, and an invalid QSize asks for the full size.
    const SizeCase sizes[] = {
        {QSize(50, 50), ImageContentMode::aspectFit, QSize(50, 25)},
        {QSize(50, 50), ImageContentMode::aspectFill, QSize(100, 50)},
        {QSize(400, 400), ImageContentMode::aspectFit, QSize(200, 100)}, // never enlarged
        {QSize(), ImageContentMode::aspectFit, QSize(200, 100)},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(library->loadImage(a, s.target, s.mode).size(), s.expected) << s.target.width();
    // A video gives its first frame, upright.
    EXPECT_EQ(library->loadImage(assets[1], QSize(24, 24), ImageContentMode::aspectFit).size(), QSize(18, 24));
    // The fit above scales the upright 48 × 64 frame by min(24/48, 24/64) = 0.375, which gives 18
    // × 24. Without a target the frame keeps its shown size, not the stored 64 × 48.
    EXPECT_EQ(library->loadImage(assets[1], QSize(), ImageContentMode::aspectFit).size(), QSize(48, 64));

    QImage requested;
    bool done = false;
    // The completion writes to locals of this test, so the test may not go on before it has run.
    // The expected 20 × 10 comes from the scale min(20/200, 20/100) = 0.1.
    library->requestImage(a, QSize(20, 20), ImageContentMode::aspectFit, [&](QImage i) {
        requested = i;
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(requested.size(), QSize(20, 10));

    // The index outlives the library object.
    library.reset();
    PhotoLibrary reopened(root, homeDir() + "/PhotoLibrary.sqlite");
    // The three assets of the album come from the file on disk, as the first library object is
    // gone by now; the loose one is not counted.
    EXPECT_EQ(reopened.fetchAssets(album.localIdentifier).size(), 3u);
}

TEST_F(PhotoLibraryTest, UnsafeAlbumTitlesStayInsideThePicturesFolder)
{
    // Titles that would leave the folder, hide it or break its name if used as they stand.
    // Replacing the slash of "KIPLO/" by an underscore would give the name of the next title, so
    // the two need different folders. The last title is 300 characters but 600 bytes in UTF-8.
    const QString titles[] = {
        "../evil",
        "/etc/passwd",
        "a/../../b",
        "..",
        ".",
        ".hidden",
        "tab\there\nnewline\x01",
        "back\\slash",
        "x' OR '1'='1",
        "KIPLO/",
        "KIPLO_",
        QString(300, QChar(u'é')),
    };
    // Collects the folder names; a name used twice would leave fewer entries than there are
    // titles.
    std::set<QString> folders;
    const QString canonicalRoot = QFileInfo(root).absoluteFilePath();
    for (const QString& title : titles) {
        const Album album = createAlbum(title);
        ASSERT_FALSE(album.localIdentifier.isEmpty()) << title.toStdString();
        // The album keeps the title exactly as given; only the folder name is adapted.
        EXPECT_EQ(album.title, title);
        const QFileInfo folder(album.folderPath);
        EXPECT_TRUE(folder.isDir()) << title.toStdString();
        // The parent has to be the Pictures folder itself, so a nested folder would fail here as
        // well as one outside.
        EXPECT_EQ(folder.absolutePath(), canonicalRoot) << title.toStdString();
        const QString name = folder.fileName();
        // Refusing a leading dot covers ".", ".." and hidden names in one test.
        EXPECT_FALSE(name.contains('/') || name.contains('\\') || name.startsWith('.')) << name.toStdString();
        // Counted in UTF-8 bytes, because common file systems limit a name to 255 bytes, not
        // characters.
        EXPECT_LE(name.toUtf8().size(), 255);
        // Characters below 0x20 are control characters, such as the tab, newline and \x01 in one
        // of the titles.
        for (QChar c : name)
            EXPECT_GE(c.unicode(), 0x20) << title.toStdString();
        folders.insert(name);
        EXPECT_EQ(library->fetchAlbum(title)->localIdentifier, album.localIdentifier) << title.toStdString();
    }
    EXPECT_EQ(folders.size(), std::size(titles)) << "every album has a folder of its own";
    // These are the places the plain titles would lead to: Pictures/../evil is evil in the home
    // folder, and Pictures/a/../../b is b there.
    EXPECT_FALSE(QFileInfo::exists(homeDir() + "/evil"));
    EXPECT_FALSE(QFileInfo::exists(homeDir() + "/b"));
    // A title that reads like SQL matches only itself.
    EXPECT_FALSE(library->fetchAlbum("anything' OR '1'='1"));

    // A title of spaces alone counts as empty and is refused as bad input, not turned into a
    // folder name.
    AlbumResult empty = requestAlbum("  ");
    EXPECT_FALSE(empty.album);
    EXPECT_EQ(empty.error->code, PhotoLibraryError::invalidInput);
}

TEST_F(PhotoLibraryTest, IndexRowsThatLeaveThePicturesFolderAreSkippedAndNeverWrittenTo)
{
    const Album trip = createAlbum("Trip");
    // The braces set the first field of the options, the album identifier, and leave the rest at
    // their defaults.
    const AssetResult kept = add([&](auto done) { library->addImageData(testJpeg(32, 32), {trip.localIdentifier}, done); });
    ASSERT_TRUE(kept.asset);
    library.reset(); // the index as another program might leave it
    const QString outside = homeDir() + "/elsewhere";
    // Folder values that do not name a folder directly inside Pictures: steps to a parent, an
    // absolute path, steps that begin in a real album, backslashes, a folder within an album, and
    // nothing at all.
    const QString escapes[] = {"../elsewhere", "../../elsewhere", outside, "Trip/../../elsewhere", "..", "a\\..\\b",
                               "Trip/sub", ""};
    {
        // The block closes this connection before a library opens the same index again.
        SQLite::Database db((homeDir() + "/PhotoLibrary.sqlite").toStdString(), SQLite::OPEN_READWRITE);
        // Counts along with the array, so that "bad-3" belongs to escapes[3]; the loop further
        // down builds the identifiers the same way.
        int n = 0;
        for (const QString& folder : escapes) {
            SQLite::Statement album(db, "INSERT INTO albums (identifier, title, folder, created_ms) VALUES (?, ?, ?, 0)");
            album.bind(1, "bad-" + std::to_string(n));
            album.bind(2, "Bad " + std::to_string(n));
            album.bind(3, folder.toStdString());
            album.exec();
            // A bad file path as well, in a row of no album, so that it would be listed among the
            // assets unless its own path were checked. For an empty folder the file is empty too.
            SQLite::Statement asset(db, "INSERT INTO assets (identifier, album, file, media_type, created_ms) "
                                        "VALUES (?, NULL, ?, 1, 0)");
            asset.bind(1, "bad-asset-" + std::to_string(n));
            asset.bind(2, (folder.isEmpty() ? QString() : folder + "/x.jpg").toStdString());
            asset.exec();
            ++n;
        }
        // An absolute file path, which would name a system file if it were taken as it stands.
        SQLite::Statement absolute(db, "INSERT INTO assets (identifier, album, file, media_type, created_ms) "
                                       "VALUES ('abs', NULL, '/etc/passwd', 1, 0)");
        absolute.exec();
    }
    // Made before the library, so that messages logged while it opens the index are captured too.
    kiplo::testing::LogCapture logs;
    library = std::make_unique<PhotoLibrary>(root, homeDir() + "/PhotoLibrary.sqlite");

    const auto albums = library->albums();
    ASSERT_EQ(albums.size(), 1u) << "only the album inside the Pictures folder";
    EXPECT_EQ(albums[0].title, "Trip");
    // An empty identifier asks for assets whatever their album, so the rows inserted with a NULL
    // album would appear here if they were accepted.
    const auto assets = library->fetchAssets(QString());
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].localIdentifier, kept.asset->localIdentifier);
    EXPECT_FALSE(library->fetchAsset("abs"));
    EXPECT_TRUE(logs.contains("skipped an index row: its file \"/etc/passwd\" is not inside"));
    EXPECT_TRUE(logs.contains("skipped an index row: its album folder \"../elsewhere\" is not inside"));

    for (size_t n = 0; n < std::size(escapes); ++n) {
        const std::string id = "bad-" + std::to_string(n);
        EXPECT_FALSE(library->fetchAlbumWithIdentifier(QString::fromStdString(id))) << escapes[n].toStdString();
        // A refused album must be as good as absent for writing too: adding to it gives notFound,
        // the same answer as for an identifier that was never in the index.
        const AssetResult r = add([&](auto done) {
            library->addImageData(testJpeg(32, 32), {QString::fromStdString(id)}, done);
        });
        EXPECT_FALSE(r.asset) << escapes[n].toStdString();
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, PhotoLibraryError::notFound);
    }
    EXPECT_FALSE(QFileInfo::exists(outside)) << "nothing was written outside";
    EXPECT_FALSE(QFileInfo::exists(root + "/Trip/sub"));
}

TEST_F(PhotoLibraryTest, ARefusedRowHoldingTheTitleIsSetAsideSoTheAlbumCanBeMadeAgain)
{
    // The fixture's library has already made the index and its tables; the INSERT below relies on
    // them, and the library is dropped first so that the row is in place when the next one opens.
    library.reset();
    {
        SQLite::Database db((homeDir() + "/PhotoLibrary.sqlite").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO albums (identifier, title, folder, created_ms) VALUES ('escaped', 'KIPLO', '../elsewhere', 0)");
    }
    library = std::make_unique<PhotoLibrary>(root, homeDir() + "/PhotoLibrary.sqlite");
    kiplo::testing::LogCapture log;
    // The refused row still holds the title KIPLO. The request has to move that row out of the way
    // and then make a new album with an identifier and folder of its own.
    const AlbumResult made = requestAlbum("KIPLO");
    ASSERT_TRUE(made.album) << (made.error ? made.error->description.toStdString() : "");
    EXPECT_NE(made.album->localIdentifier, "escaped");
    EXPECT_EQ(made.album->folderPath, root + "/KIPLO");
    // The new title is the old one followed by the row's identifier, so it can be traced back to
    // the row that was refused.
    EXPECT_TRUE(log.contains("⚠️ [PhotoLibrary] set aside the index row of the album \"KIPLO\": its folder "
                             "\"../elsewhere\" is not inside " + root.toStdString()
                             + "; the row is now titled \"KIPLO (set aside escaped)\""));
    // Saves reach the new album; the refused row is kept, under its new title, and still refused.
    const AssetResult saved = add([&](auto done) { library->addImageData(testJpeg(16, 16), in(*made.album), done); });
    ASSERT_TRUE(saved.asset);
    EXPECT_TRUE(saved.asset->filePath.startsWith(root + "/KIPLO/"));
    // Asking once more finds the album just made, so setting aside happens once and no third row
    // appears.
    EXPECT_EQ(requestAlbum("KIPLO").album->localIdentifier, made.album->localIdentifier);
    EXPECT_FALSE(library->fetchAlbum("KIPLO (set aside escaped)"));
    // SQLiteCpp opens read-only by default, so this look at the raw row cannot change the index
    // the library still has open.
    SQLite::Database db((homeDir() + "/PhotoLibrary.sqlite").toStdString());
    EXPECT_EQ(db.execAndGet("SELECT title FROM albums WHERE identifier = 'escaped'").getString(), "KIPLO (set aside escaped)");
    EXPECT_FALSE(QFileInfo::exists(homeDir() + "/elsewhere"));
}

// Runs a table of refused adds and then looks for leftovers in the index, the album folder and the
// Pictures folder. A last add shows that the library still works afterwards.
TEST_F(PhotoLibraryTest, BadInputIsRefusedAndLeavesNothingBehind)
{
    const Album album = createAlbum("KIPLO");
    const QByteArray jpeg = testJpeg(64, 64);
    const QByteArray camera = kiplo::testing::cameraJpeg(QSize(320, 240));
    const QByteArray cutCamera = camera.left(camera.size() / 2);
    const QByteArray dng = kiplo::testing::smallDng();
    const QString undecodable = fakeMovie("broken.mov");
    const QString notAMovie = homeDir() + "/notes.mov";
    {
        // The block closes the file, so the text has reached the disk before the library is asked
        // to read it.
        QFile f(notAMovie);
        f.open(QIODevice::WriteOnly);
        f.write("just some text, not a movie");
    }
    // The add is held as a function, so cases can call different methods of the library; the loop
    // starts them one after another through the fixture's add.
    struct Case {
        const char* name;
        std::function<void(PhotoLibrary::AssetCompletion)> start;
        PhotoLibraryError::Code code;
    };
    // The first cases have a right beginning or none at all and stop at different depths: eight
    // bytes hold little more than a signature, and a DNG short by one byte still has its whole
    // directory. The claimed 60000 × 60000 is 3.6 billion pixels, about 14.4 GB at four bytes
    // each, in a file made from a 64 × 64 photo.
    const Case cases[] = {
        {"empty data", [&](auto d) { library->addImageData(QByteArray(), in(album), d); }, PhotoLibraryError::invalidInput},
        {"garbage", [&](auto d) { library->addImageData(QByteArray(4000, 'z'), in(album), d); }, PhotoLibraryError::invalidInput},
        {"jpeg header only", [&](auto d) { library->addImageData(jpeg.left(8), in(album), d); }, PhotoLibraryError::invalidInput},
        {"DNG header only", [&](auto d) { library->addImageData(dng.left(8), in(album), d); }, PhotoLibraryError::invalidInput},
        {"DNG cut in its directory", [&](auto d) { library->addImageData(dng.left(300), in(album), d); },
         PhotoLibraryError::invalidInput},
        {"DNG without its last byte", [&](auto d) { library->addImageData(dng.left(dng.size() - 1), in(album), d); },
         PhotoLibraryError::invalidInput},
        {"camera jpeg cut in half",
         [&](auto d) { library->addImageData(cutCamera, in(album), d); },
         PhotoLibraryError::invalidInput},
        {"header claiming 60000 x 60000",
         [&](auto d) { library->addImageData(kiplo::testing::withJpegSize(jpeg, QSize(60000, 60000)), in(album), d); },
         PhotoLibraryError::invalidInput},
        {"null image", [&](auto d) { library->addImage(QImage(), in(album), d); }, PhotoLibraryError::invalidInput},
        {"missing video", [&](auto d) { library->addVideoFile(homeDir() + "/none.mov", in(album), d); }, PhotoLibraryError::invalidInput},
        {"text as video", [&](auto d) { library->addVideoFile(notAMovie, in(album), d); }, PhotoLibraryError::invalidInput},
        {"undecodable video", [&](auto d) { library->addVideoFile(undecodable, in(album), d); }, PhotoLibraryError::invalidInput},
        {"unknown album",
         [&](auto d) {
             // The photo itself is good here, so the error can come only from the album, and its
             // code is notFound rather than invalidInput.
             AssetCreationOptions o;
             o.albumIdentifier = "no-such-album";
             library->addImageData(jpeg, o, d);
         },
         PhotoLibraryError::notFound},
        {"bad location",
         [&](auto d) {
             kiplo::Location l;
             // Latitudes end at 90 degrees, so 123 cannot be a place on Earth.
             l.coordinate = {123.0, 0.0};
             library->addImageData(jpeg, in(album, {}, l), d);
         },
         PhotoLibraryError::invalidInput},
    };
    for (const auto& c : cases) {
        auto r = add(c.start);
        EXPECT_FALSE(r.asset) << c.name;
        // Asserted, not just expected, because the next lines read the error and would have
        // nothing to read.
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->code, c.code) << c.name;
        EXPECT_FALSE(r.error->description.isEmpty()) << c.name;
    }
    // The table compares codes, which are the same for many causes. This checks that a cut photo
    // is also told apart in words.
    EXPECT_EQ(add([&](auto d) { library->addImageData(cutCamera, in(album), d); }).error->description,
              "The photo is incomplete");
    EXPECT_TRUE(library->fetchAssets({}).empty());
    // Hidden entries are listed too, because a photo is first written under a hidden name and a
    // refused add must not leave that file behind.
    EXPECT_TRUE(QDir(album.folderPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // A photo whose file went missing loads as a null image instead of failing hard.
    auto ok = add([&](auto done) { library->addImageData(jpeg, in(album), done); });
    ASSERT_TRUE(ok.asset);
    // Removes the file behind the library's back; the asset value still names its path.
    QFile::remove(ok.asset->filePath);
    EXPECT_TRUE(library->loadImage(*ok.asset, QSize(10, 10), ImageContentMode::aspectFit).isNull());
}

TEST_F(PhotoLibraryTest, AlbumFolderRemovedByTheUserIsMadeAgain)
{
    const Album album = createAlbum("KIPLO");
    // Only the folder goes. The album's row stays in the index, so its identifier is still
    // accepted and the add has to make the folder again before it can write.
    ASSERT_TRUE(QDir(album.folderPath).removeRecursively());
    auto r = add([&](auto done) { library->addImageData(testJpeg(8, 8), in(album), done); });
    ASSERT_TRUE(r.asset) << r.error->description.toStdString();
    EXPECT_TRUE(QFileInfo::exists(r.asset->filePath));
}

TEST_F(PhotoLibraryTest, AnIndexThatCannotBeMadeSaysTheSystemsReason)
{
    // No index file can be made there (as in a read-only home): saves fail naming why, not only
    // that SQLite could not open the file.
    kiplo::testing::LogCapture log;
    // The name is 307 bytes long, above the usual limit of 255, so the system refuses it with
    // "File name too long". Unlike a read-only folder, this also stops a user whose rights
    // override file permissions.
    PhotoLibrary unmade(root, homeDir() + "/" + QString(300, u'x') + ".sqlite");
    AlbumResult r;
    // Written out because the fixture's helpers ask the fixture's library, whose index is fine.
    // The failure arrives through the completion, not from the constructor.
    unmade.createAlbum("KIPLO", [&](std::optional<Album> a, std::optional<PhotoLibraryError> e) { r = {true, a, e}; });
    ASSERT_TRUE(pumpUntil([&] { return r.done; }));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, PhotoLibraryError::storageFailed);
    // The text is built from three parts: what is unavailable, SQLite's message, and the system's
    // reason for it.
    EXPECT_EQ(r.error->description.toStdString(),
              "The photo library index is not available: unable to open database file: File name too long");
}

TEST_F(PhotoLibraryTest, WithoutAccessNothingIsReadOrWritten)
{
    // Made while access is granted, so that its absence in the loop below can only come from the
    // missing permission.
    const Album album = createAlbum("KIPLO");
    for (int status : {kiplo::PermissionStatus::denied, kiplo::PermissionStatus::restricted,
                       kiplo::PermissionStatus::notDetermined}) {
        kiplo::Permissions::shared().setStatusForTesting(kiplo::PermissionKind::photoLibrary, status);
        // The library's status and the permission status use the same numbers, which is what makes
        // this comparison as int valid.
        EXPECT_EQ(int(PhotoLibrary::authorizationStatus()), status);
        AlbumResult r = requestAlbum("Other");
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, PhotoLibraryError::accessDenied);
        auto added = add([&](auto done) { library->addImageData(testJpeg(8, 8), in(album), done); });
        EXPECT_EQ(added.error->code, PhotoLibraryError::accessDenied);
        // Reads have no error to return, so without access they answer as if there were no albums,
        // though KIPLO is in the index.
        EXPECT_FALSE(library->fetchAlbum("KIPLO"));
        EXPECT_TRUE(library->albums().empty());
    }
    EXPECT_FALSE(QFileInfo::exists(root + "/Other"));

    // Limited access is enough for reading, and the album made at the start is found again:
    // refusing access hid it without removing anything.
    kiplo::Permissions::shared().setStatusForTesting(kiplo::PermissionKind::photoLibrary,
                                                     kiplo::PermissionStatus::limited);
    EXPECT_TRUE(library->fetchAlbum("KIPLO"));
}

TEST_F(PhotoLibraryTest, SharedLibraryLivesInThePicturesFolderOfTheEnvironment)
{
    EXPECT_EQ(PhotoLibrary::defaultPicturesFolder(), qEnvironmentVariable("KIPLO_PICTURES"));
    // The folder is compared in its cleaned form, so a trailing slash or a "." step in the
    // variable makes no difference.
    EXPECT_EQ(PhotoLibrary::shared().picturesFolder(), QDir::cleanPath(qEnvironmentVariable("KIPLO_PICTURES")));

    // Starts from an undecided status, so that the answer and the status read afterwards both have
    // to come from the request.
    kiplo::Permissions::shared().setStatusForTesting(kiplo::PermissionKind::photoLibrary,
                                                     kiplo::PermissionStatus::notDetermined);
    // Empty until the callback runs, which keeps "not answered yet" apart from every real status.
    std::optional<PhotoAuthorizationStatus> answer;
    PhotoLibrary::requestAuthorization([&](PhotoAuthorizationStatus s) { answer = s; });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::authorized);
}

TEST_F(PhotoLibraryTest, ImageDataKeepsItsFileType)
{
    // A whole little-endian TIFF of one 2 × 1 strip whose directory holds `tag` too (the DNG
    // version tag makes it a DNG).
    auto tiff = [](quint16 tag) {
        // Low byte first, as a little-endian TIFF needs: 0xC612 becomes 12 C6. The 32-bit form
        // below writes its low half first in the same way.
        const auto u16 = [](quint32 v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); };
        const auto u32 = [&](quint32 v) { return u16(v & 0xffff) + u16(v >> 16); };
        // Width, height and strip length in bytes, by their TIFF tag numbers. TIFF wants directory
        // entries in ascending order of tag, which the map gives without further sorting.
        std::map<quint16, quint32> entries = {{256, 2}, {257, 1}, {279, 6}};
        // The plain TIFF passes 0x0100, which is 256, the width tag already present; emplace
        // leaves the existing value 2 alone, so that file gets no extra entry. 0xC612 is new and
        // is added.
        entries.emplace(tag, 1);
        // Header, entry count, 12 bytes an entry and the link to a next directory come before the
        // strip. The + 1 counts the strip offset entry added on the next line. For the DNG that is
        // 8 + 2 + 5 × 12 + 4 = 74, for the TIFF 8 + 2 + 4 × 12 + 4 = 62.
        const quint32 stripAt = 8 + 2 + quint32(entries.size() + 1) * 12 + 4;
        entries[273] = stripAt;
        // The length is given because the literal contains zero bytes. Its last four bytes say
        // that the directory starts at 8, right after this header.
        QByteArray d("II*\0\x08\0\0\0", 8);
        d += u16(quint32(entries.size()));
        // Field type 4 is a 32-bit number. One such value fits in the entry's last four bytes, so
        // it is stored there directly: 2 + 2 + 4 + 4 = 12 bytes an entry.
        for (const auto& [t, value] : entries)
            d += u16(t) + u16(4) + u32(1) + u32(value);
        // A link of zero ends the chain of directories.
        d += u32(0);
        return d + QByteArray(6, '\x40');
    };
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QImage(30, 20, QImage::Format_RGB32).save(&buf, "PNG");
    }
    struct Case {
        const char* name;
        QByteArray data;
        const char* suffix;
        QSize size;
    };
    // A size of 0 × 0 means that the photo is accepted without its size being known. The HEIC is
    // no more than a 24-byte type box (0x18), recognised by its brands, with no picture in it to
    // measure.
    const Case cases[] = {
        {"jpeg", testJpeg(40, 30), ".jpg", QSize(40, 30)},
        {"png", png, ".png", QSize(30, 20)},
        {"dng", tiff(0xC612), ".dng", QSize(0, 0)},
        {"tiff", tiff(0x0100), ".tif", QSize(0, 0)},
        {"heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), ".heic", QSize(0, 0)},
    };
    const Album album = createAlbum("KIPLO");
    for (const auto& c : cases) {
        auto r = add([&](auto done) { library->addImageData(c.data, in(album), done); });
        ASSERT_TRUE(r.asset) << c.name;
        EXPECT_TRUE(r.asset->filePath.endsWith(c.suffix)) << r.asset->filePath.toStdString();
        EXPECT_EQ(QSize(r.asset->pixelWidth, r.asset->pixelHeight), c.size) << c.name;
        QFile f(r.asset->filePath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A JPEG's only metadata is its asset's (below), a DNG's or TIFF's its date at its end
        // (every byte it had in place); the rest is stored unchanged.
        const bool dated = QString(c.suffix) == ".jpg" || QString(c.suffix) == ".dng" || QString(c.suffix) == ".tif";
        // No date was passed, so the library chose one; the expected bytes can be worked out only
        // from the date on the returned asset.
        const QByteArray expected = dated ? PhotoLibrary::storedImageData(c.data, r.asset->creationDate, std::nullopt)
                                          : c.data;
        const QByteArray stored = f.readAll();
        EXPECT_EQ(stored, expected) << "stored unchanged: " << c.name;
        if (QString(c.suffix) == ".dng" || QString(c.suffix) == ".tif") {
            EXPECT_GT(stored.size(), c.data.size()) << c.name;
            // The first eight bytes are left out because they hold the directory's offset, which
            // may change when the date is written at the end. For the 68-byte TIFF the other 60
            // bytes are compared.
            EXPECT_EQ(stored.mid(8, c.data.size() - 8), c.data.mid(8)) << c.name;
        }
    }

    // Two photos of the same second get files of their own.
    const QDateTime when(QDate(2024, 1, 1), QTime(12, 0, 0));
    // Both names are built from the same second, so the second photo has to take another name
    // instead of replacing the first.
    auto a = add([&](auto done) { library->addImageData(testJpeg(8, 8), in(album, when), done); });
    auto b = add([&](auto done) { library->addImageData(testJpeg(9, 9), in(album, when), done); });
    ASSERT_TRUE(a.asset && b.asset);
    EXPECT_NE(a.asset->filePath, b.asset->filePath);
    // The sizes 8 and 9 show which photo each file holds, which different paths alone would not
    // prove.
    EXPECT_EQ(QImage(a.asset->filePath).size(), QSize(8, 8));
    EXPECT_EQ(QImage(b.asset->filePath).size(), QSize(9, 9));
}

TEST_F(PhotoLibraryTest, AJpegCarriesItsAssetsDateAndPlace)
{
    // A photo arriving with metadata of its own, among it another date.
    ImageProperties own;
    // The make and the ISO value have to survive the save, while the 2001 date has to give way to
    // the date of the asset.
    own.dictionaries[prop::TIFFDictionary] = {{prop::TIFFMake, "Kiplo"}};
    own.dictionaries[prop::ExifDictionary] = {{prop::ExifISOSpeedRatings, MetadataValue::Array{100}},
                                              {prop::ExifDateTimeOriginal, "2001:01:01 00:00:00"}};
    const auto given = ImageMetadata::writeData(testJpeg(40, 30), own);
    ASSERT_TRUE(given);

    const Album album = createAlbum("KIPLO");
    const QDateTime when(QDate(2024, 7, 1), QTime(9, 30, 15));
    kiplo::Location seoul;
    seoul.coordinate = {37.5665, 126.978};
    seoul.timestamp = double(when.toSecsSinceEpoch());
    // A negative altitude, because Exif stores the height without a sign and puts the direction in
    // a separate reference: -12.5 becomes 12.5 with reference 1.
    seoul.altitude = -12.5;
    struct Case {
        const char* name;
        std::optional<kiplo::Location> location;
        double verticalAccuracy;
        bool altitude;
    };
    // The second case has an altitude value too, but a vertical accuracy of -1 declares it
    // unknown, so no altitude may be written to the file.
    const Case cases[] = {{"no place", std::nullopt, 5, false},
                          {"place without a vertical reading", seoul, -1, false},
                          {"place with an altitude", seoul, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the case is const and the accuracy has to be filled in for this run.
        std::optional<kiplo::Location> location = c.location;
        if (location)
            location->verticalAccuracy = c.verticalAccuracy;
        const AssetResult r = add([&](auto done) { library->addImageData(*given, in(album, when, location), done); });
        ASSERT_TRUE(r.asset);
        const auto read = ImageMetadata::read(r.asset->filePath);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->root.at(prop::Orientation).toInt(), 1);
        EXPECT_EQ(QImage(r.asset->filePath).size(), QSize(40, 30));
        const MetadataDictionary* exif = read->dictionary(prop::ExifDictionary);
        ASSERT_TRUE(exif);
        // The date is written as local time, with its distance from UTC in a field beside it;
        // together they name one moment in whatever zone the test runs.
        const QDateTime local = when.toLocalTime();
        const int offset = local.offsetFromUtc() / 60;
        EXPECT_EQ(exif->at(prop::ExifDateTimeOriginal).toString(), local.toString("yyyy:MM:dd HH:mm:ss").toStdString())
            << "the asset's date, not the photo's own";
        // The sign is taken from the whole offset, and hours and minutes from its absolute value.
        // An offset of -210 minutes gives -03:30; without abs both parts would carry a minus of
        // their own.
        EXPECT_EQ(exif->at("OffsetTimeOriginal").toString(),
                  QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60)
                      .toStdString());
        EXPECT_TRUE(exif->count(prop::ExifISOSpeedRatings)) << "the photo's own metadata stays";
        ASSERT_TRUE(read->dictionary(prop::TIFFDictionary));
        EXPECT_EQ(read->dictionary(prop::TIFFDictionary)->at(prop::TIFFMake).toString(), "Kiplo");
        const MetadataDictionary* gps = read->dictionary(prop::GPSDictionary);
        // Without a place the GPS dictionary has to be missing altogether, not present and empty.
        ASSERT_EQ(gps != nullptr, location.has_value());
        if (!gps)
            continue;
        // Compared with a tolerance because Exif stores coordinates as fractions; 1e-4 degrees of
        // latitude is about 11 metres.
        EXPECT_NEAR(gps->at(prop::GPSLatitude).toDouble().value_or(0), 37.5665, 1e-4);
        EXPECT_EQ(gps->at(prop::GPSLatitudeRef).toString(), "N");
        EXPECT_NEAR(gps->at(prop::GPSLongitude).toDouble().value_or(0), 126.978, 1e-4);
        EXPECT_EQ(gps->at(prop::GPSLongitudeRef).toString(), "E");
        EXPECT_EQ(gps->count(prop::GPSAltitude) == 1, c.altitude);
        if (c.altitude) {
            EXPECT_NEAR(gps->at(prop::GPSAltitude).toDouble().value_or(0), 12.5, 1e-3);
            EXPECT_EQ(gps->at(prop::GPSAltitudeRef).toInt(), 1) << "below sea level";
        }
    }

    // Pixels stored turned keep the orientation that shows them upright, small photos and large
    // ones (stored as their headers and their own compressed data): the file holds exactly the
    // bytes the library says it stores.
    QImage noise(700, 500, QImage::Format_RGB32);
    // A fixed seed gives the same noise in each run. The arithmetic wraps at 32 bits by
    // definition, and the shift leaves the upper 24 bits for the three colour channels. Noise
    // compresses badly, which makes the JPEG large for its size.
    uint32_t seed = 11;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    QByteArray large;
    QBuffer buffer(&large);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "JPEG", 95));
    for (const QByteArray& photo : {testJpeg(40, 30), large}) {
        ImageProperties turned;
        // Orientation 6 asks the viewer to turn the picture a quarter clockwise, so width and
        // height change places when it is shown.
        turned.root[prop::Orientation] = 6;
        const auto sideways = ImageMetadata::writeData(photo, turned);
        ASSERT_TRUE(sideways);
        const QSize size = QImage::fromData(photo).size();
        const AssetResult r = add([&](auto done) { library->addImageData(*sideways, in(album, when), done); });
        ASSERT_TRUE(r.asset);
        EXPECT_EQ(ImageMetadata::read(r.asset->filePath)->root.at(prop::Orientation).toInt(), 6);
        // The asset reports the size as shown: the 40 × 30 photo counts as 30 × 40, and the 700 ×
        // 500 one as 500 × 700.
        EXPECT_EQ(QSize(r.asset->pixelWidth, r.asset->pixelHeight), size.transposed());
        QFile stored(r.asset->filePath);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), PhotoLibrary::storedImageData(*sideways, when, std::nullopt));
        // QImage does not apply the orientation by itself, so equal images mean that the pixels
        // were kept as they lay in the file, neither turned nor compressed again.
        EXPECT_EQ(QImage(r.asset->filePath), QImage::fromData(photo));
    }
}

// An add ended by a kill after any of its steps: after the next start and its saver's retry
// (which adds the photo unless the album holds an asset of its date) the album holds the photo
// once, its file under its own name and indexed, nothing hidden left.
TEST_F(PhotoLibraryTest, AnAddEndedByAKillAfterAnyStepLeavesThePhotoOnceAfterTheNextStart)
{
    const Album album = createAlbum("KIPLO");
    const QByteArray photo = testJpeg(40, 30);
    const QDir folder(album.folderPath);
    // Each round gets a second of its own and with it a separate name and date, so files left by
    // one round cannot be counted in the next.
    int second = 0;
    for (const auto step : {LibraryAddStep::written, LibraryAddStep::indexed, LibraryAddStep::named}) {
        SCOPED_TRACE("stopped after step " + std::to_string(int(step)));
        const QDateTime when(QDate(2026, 2, 1), QTime(9, 0, ++second), Qt::LocalTime);
        // The name the library is expected to give, for example IMG_20260201_090001.jpg in the
        // first round.
        const QString name = when.toString("'IMG_'yyyyMMdd_HHmmss'.jpg'");
        // Returning true ends the add right after that step, leaving on disk and in the index what
        // a kill at that point would leave. The completion still runs, without an asset, so the
        // fixture's add does not hang.
        stopLibraryAddsAfterForTesting([step](LibraryAddStep at) { return at == step; });
        EXPECT_FALSE(add([&](auto done) { library->addImageData(photo, in(album, when), done); }).asset);
        // Cleared before the new start, as the retry below would otherwise stop at the same step.
        stopLibraryAddsAfterForTesting({});

        library.reset();
        library = std::make_unique<PhotoLibrary>(root, homeDir() + "/PhotoLibrary.sqlite");
        // The new library tidies up in the background; looking at the album before that is done
        // could find it half repaired.
        library->waitUntilIdle();
        // Finds the photo by its date, as its saver does when deciding whether to try again.
        const auto held = [&] {
            std::vector<Asset> of;
            for (const Asset& asset : library->fetchAssets(album.localIdentifier))
                if (asset.creationDate == when)
                    of.push_back(asset);
            return of;
        };
        // The start may have completed the add or dropped it, depending on the step reached. The
        // retry runs only in the second case, and either way one asset must result.
        if (held().empty()) {
            ASSERT_TRUE(add([&](auto done) { library->addImageData(photo, in(album, when), done); }).asset);
        }
        const auto assets = held();
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].filePath, folder.filePath(name));
        QFile stored(assets[0].filePath);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), PhotoLibrary::storedImageData(photo, when, std::nullopt));
        // Cutting off ".jpg" leaves the stem, and the wildcards on both sides also catch a hidden
        // part file before it or a numbered copy such as IMG_20260201_090001_1.jpg.
        EXPECT_EQ(folder.entryList({"*" + name.chopped(4) + "*"}, QDir::Files | QDir::Hidden), QStringList{name})
            << "one file of the photo, under its own name";
    }
}

TEST_F(PhotoLibraryTest, TheAlbumNeverShowsAPartWrittenFileAndWhatAKillLeftGoesAtTheNextStart)
{
    const Album album = createAlbum("KIPLO");
    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 10, 10), Qt::LocalTime);
    // A file of the user's holds the first name: the new photo takes the next, never replacing it.
    const QString taken = album.folderPath + "/IMG_20260101_101010.jpg";
    ASSERT_TRUE(kiplo::testing::writeBytes(taken, "the user's"));
    auto saved = add([&](auto done) { library->addImageData(testJpeg(32, 24), in(album, t0), done); });
    ASSERT_TRUE(saved.asset);
    EXPECT_EQ(saved.asset->filePath, album.folderPath + "/IMG_20260101_101010_1.jpg");
    EXPECT_EQ(QDir(album.folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"IMG_20260101_101010.jpg", "IMG_20260101_101010_1.jpg"}))
        << "the hidden file it was written under is gone";
    QFile kept(taken);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's");

    // What writes cut short by a kill leave, and what is not theirs.
    qint64 deadPid = 0;
    // Signal 0 sends nothing and only checks the process. Only ESRCH proves that it does not
    // exist; a permission error would mean that it does. The search goes down from high numbers
    // until it finds an unused one.
    for (qint64 pid = 4194303; pid > 1 && !deadPid; --pid)
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            deadPid = pid;
    ASSERT_GT(deadPid, 1);
    kiplo::testing::OutsideFolder outside;
    const QDir folder(album.folderPath);
    // A part file's name is a dot, the final name, the id of the writing process, a random part
    // and ".part". The id lets a later start tell whether the writer may still be at work.
    const QString dead = QStringLiteral(".IMG_20260101_101011.jpg.%1-0123abcd.part").arg(deadPid);
    // Bears this process's own id. Although the process runs, the file is expected to go at the
    // next start, unlike the one of process 1 below.
    const QString running = QStringLiteral(".IMG_20260101_101012.jpg.%1-0123abcd.part").arg(::getpid());
    const QString living = QStringLiteral(".IMG_20260101_101013.jpg.1-0123abcd.part"); // a process that runs
    // An empty file under a photo's name and without a row in the index is taken for a placeholder
    // and removed.
    const QString placeholder = "IMG_20260101_101014.jpg";
    // These names carry no process id, so age has to decide: the one set back two hours is
    // removed, the fresh one might still be being written and stays.
    const QString oldTemporary = "VID_20260101_101015.mov.aB3dE9";
    const QString newTemporary = "VID_20260101_101016.mov.aB3dE9";
    for (const QString& name : {dead, running, living, oldTemporary, newTemporary})
        ASSERT_TRUE(kiplo::testing::writeBytes(folder.filePath(name), "part of a photo"));
    ASSERT_TRUE(kiplo::testing::writeBytes(folder.filePath(placeholder), ""));
    ASSERT_TRUE(kiplo::testing::writeBytes(folder.filePath("IMG_20260101_101017.jpg"), "")) << "a user's empty file";
    // A link to a file outside the folder: both the link and what it points to have to be left as
    // they are.
    ASSERT_TRUE(QFile::link(outside.file, folder.filePath("IMG_20260101_101018.jpg")));
    const auto twoHoursAgo = QDateTime::currentDateTime().addSecs(-7200);
    QFile old(folder.filePath(oldTemporary));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Set after the content was written, because writing would move the modification time back to
    // now.
    ASSERT_TRUE(old.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
    old.close();
    // The user's empty file is an asset of the index: not a placeholder.
    {
        SQLite::Database db((homeDir() + "/PhotoLibrary.sqlite").toStdString(), SQLite::OPEN_READWRITE);
        // The path is relative to the Pictures folder, as in the library's own rows. This row is
        // the one thing that sets the user's empty file apart from the placeholder.
        db.exec("INSERT INTO assets (identifier, album, file, media_type, created_ms) VALUES "
                "('USER/L0/001', '" + album.localIdentifier.toStdString() + "', 'KIPLO/IMG_20260101_101017.jpg', 1, 0)");
    }

    library.reset();
    // In place before the new library is made, as the removals are logged during its start.
    kiplo::testing::LogCapture log;
    library = std::make_unique<PhotoLibrary>(root, homeDir() + "/PhotoLibrary.sqlite");
    library->waitUntilIdle();
    // Six entries remain, listed by name, with the leading dot of the living process's file
    // putting it first.
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({living, "IMG_20260101_101010.jpg", "IMG_20260101_101010_1.jpg", "IMG_20260101_101017.jpg",
                           "IMG_20260101_101018.jpg", newTemporary}));
    for (const QString& gone : {dead, running, placeholder, oldTemporary})
        EXPECT_TRUE(log.contains("🧹 [PhotoLibrary] removed " + folder.filePath(gone).toStdString()
                                 + ", which a save cut short left"))
            << gone.toStdString();
    EXPECT_TRUE(outside.intact());
}

// The files of one shot (a RAW file and its picture, one pair key) take one name stem: the first
// stored takes a stem no file of any image type holds, the other takes its stem, whichever comes
// first and whatever is stored between them. Each file's row keeps the shot's moment.
TEST_F(PhotoLibraryTest, TheFilesOfAPairShareOneNameStemWhicheverIsStoredFirst)
{
    const QByteArray dng = kiplo::testing::smallDng();
    struct Step {
        enum Kind { jpeg, raw, usersFile } kind;
        const char* pair;  // empty: a file of no pair; a user's file: its name's ending
        const char* named; // the name it takes, after "IMG_<second>"
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the case with two pairs, A's RAW file takes the plain stem; B's picture finds that stem
    // held and takes _1, which B's RAW file follows; A's picture then still gets the plain stem,
    // as only its own partner holds it. In the last case the user's .dng blocks the partner's
    // name, so the RAW file takes _1 instead of replacing it.
    const Case cases[] = {
        {"the picture first", {{Step::jpeg, "A", ".jpg"}, {Step::raw, "A", ".dng"}}},
        {"the RAW file first", {{Step::raw, "A", ".dng"}, {Step::jpeg, "A", ".jpg"}}},
        {"another photo of the second between them",
         {{Step::jpeg, "A", ".jpg"}, {Step::jpeg, "", "_1.jpg"}, {Step::raw, "A", ".dng"}}},
        {"a RAW file of no pair between them", {{Step::jpeg, "A", ".jpg"}, {Step::raw, "", "_1.dng"}, {Step::raw, "A", ".dng"}}},
        {"another pair between them",
         {{Step::raw, "A", ".dng"}, {Step::jpeg, "B", "_1.jpg"}, {Step::raw, "B", "_1.dng"}, {Step::jpeg, "A", ".jpg"}}},
        {"the stem held by a user's file of the other type",
         {{Step::usersFile, ".dng", ".dng"}, {Step::jpeg, "A", "_1.jpg"}, {Step::raw, "A", "_1.dng"}}},
        {"the pair's name taken between them: the second file gets a name of its own",
         {{Step::jpeg, "A", ".jpg"}, {Step::usersFile, ".dng", ".dng"}, {Step::raw, "A", "_1.dng"}}},
    };
    const Album album = createAlbum("KIPLO");
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File names go down to the second only, so the 250 milliseconds can be kept nowhere but
        // in the row; they are compared below. Each case has its own second.
        const QDateTime moment(QDate(2026, 4, 2), QTime(15, 30, ++second, 250), Qt::LocalTime);
        const QString stem = album.folderPath + moment.toString("'/IMG_'yyyyMMdd_HHmmss");
        // Each case its own keys: the index remembers every pair.
        const auto key = [&](const char* pair) { return *pair ? QString("%1-%2").arg(pair).arg(second) : QString(); };
        int jpegs = 0;
        for (const Step& step : c.steps) {
            if (step.kind == Step::usersFile) {
                // For a user's file the pair field holds the ending, so this writes the file
                // directly and bypasses the library.
                ASSERT_TRUE(kiplo::testing::writeBytes(stem + step.pair, "the user's"));
                continue;
            }
            AssetCreationOptions options = in(album, moment);
            options.pairKey = key(step.pair);
            // The counter makes the bytes differ within a case: pictures are 17, 18 and so on
            // pixels wide, and a RAW file gets a digit appended. No two files of a case can be
            // taken for the same photo by their content.
            const QByteArray data = step.kind == Step::jpeg ? testJpeg(16 + ++jpegs, 12) : dng + QByteArray::number(jpegs++);
            const auto r = add([&](auto done) { library->addImageData(data, options, done); });
            ASSERT_TRUE(r.asset) << (r.error ? r.error->description.toStdString() : "");
            EXPECT_EQ(r.asset->filePath, stem + step.named);
            EXPECT_EQ(r.asset->creationDate.toMSecsSinceEpoch(), moment.toMSecsSinceEpoch());
            EXPECT_EQ(r.asset->pairKey, options.pairKey);
            // Read from the index again, because the asset handed to the completion could carry
            // the key without its having been stored.
            const auto row = library->assetForFile(r.asset->filePath);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->pairKey, options.pairKey) << "the key is kept in the index";
        }
    }
}

// One shot is one file of each type in an album, whatever bytes or date a later add gives it: the
// add finds the asset the album holds and writes nothing; the key is the album's, the shot's and
// the type's.
TEST_F(PhotoLibraryTest, AnAlbumHoldsOneFileOfEachTypeOfAShot)
{
    const Album album = createAlbum("KIPLO");
    const Album other = createAlbum("Other");
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0, 0), Qt::LocalTime);
    // A one-entry little-endian TIFF directory holding the DNG version tag.
    const QByteArray dng = kiplo::testing::smallDng();
    struct Case {
        const char* what;
        const Album& album;
        QByteArray data;
        QDateTime date;
        QString key;
        bool added; // false: the asset of the shot's first add of that type is given back
    };
    // The order matters: a row with added set to false repeats the shot, album and type of an
    // earlier one. Its bytes and date differ, so only the key can lead to the asset already held.
    // Without a key the same photo is stored twice.
    const Case cases[] = {
        {"the picture of a shot", album, testJpeg(40, 30), t0, "A", true},
        {"the same picture again: other bytes, another date", album, testJpeg(50, 20), t0.addSecs(7), "A", false},
        {"its DNG", album, dng, t0, "A", true},
        {"its DNG again", album, dng + QByteArray(4, '\0'), t0.addSecs(1), "A", false},
        {"the same shot in another album", other, testJpeg(40, 30), t0, "A", true},
        {"another shot of the same bytes and date", album, testJpeg(40, 30), t0, "B", true},
        {"no shot", album, testJpeg(40, 30), t0, "", true},
        {"no shot again", album, testJpeg(40, 30), t0, "", true},
    };
    std::map<QString, QString> firstOf; // album, key and type: the first add's identifier
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before and after, in the index and in the album's folder, so a file written
        // without a row would be noticed as well as a row without a file.
        const qsizetype before = library->fetchAssets({}).size();
        const qsizetype files = QDir(c.album.folderPath).entryList(QDir::Files | QDir::Hidden).size();
        AssetCreationOptions options = in(c.album, c.date);
        options.pairKey = c.key;
        const auto r = add([&](auto done) { library->addImageData(c.data, options, done); });
        ASSERT_TRUE(r.asset) << (r.error ? r.error->description.toStdString() : "");
        EXPECT_EQ(r.asset->pairKey, c.key);
        EXPECT_EQ(qsizetype(library->fetchAssets({}).size()), before + (c.added ? 1 : 0));
        EXPECT_EQ(QDir(c.album.folderPath).entryList(QDir::Files | QDir::Hidden).size(), files + (c.added ? 1 : 0));
        if (c.key.isEmpty())
            continue;
        // The type is read from the bytes, so the lookup does not depend on the name the library
        // gave the file.
        const QString type = PhotoLibrary::imageExtension(c.data);
        const auto found = library->fetchAssetOfPair(c.album.localIdentifier, c.key, type);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->localIdentifier, r.asset->localIdentifier);
        // For a key seen before, emplace inserts nothing and returns the entry of the first add.
        // Its flag therefore has to match the added column, and its value is the identifier a
        // repeat must give back.
        const auto [first, isFirst] = firstOf.emplace(c.album.localIdentifier + c.key + type, r.asset->localIdentifier);
        EXPECT_EQ(isFirst, c.added);
        EXPECT_EQ(r.asset->localIdentifier, first->second) << "the asset it holds";
    }
    EXPECT_FALSE(library->fetchAssetOfPair(album.localIdentifier, "C", "jpg"));
    // B has a picture but no RAW file: the type is part of the lookup, not just the shot.
    EXPECT_FALSE(library->fetchAssetOfPair(album.localIdentifier, "B", "dng"));

    // An add ended by a kill once its row is in the index: the next start gives the file its
    // name, and the shot's next add of that type finds it.
    stopLibraryAddsAfterForTesting([](LibraryAddStep at) { return at == LibraryAddStep::indexed; });
    // The picture is stored as 30 × 30 by the interrupted add. The next one offers 31 × 30 with a
    // date one second later, so the size shows which of the two the album kept.
    AssetCreationOptions options = in(album, t0.addSecs(60));
    options.pairKey = "D";
    EXPECT_FALSE(add([&](auto done) { library->addImageData(testJpeg(30, 30), options, done); }).asset);
    stopLibraryAddsAfterForTesting({});
    library.reset();
    library = std::make_unique<PhotoLibrary>(root, homeDir() + "/PhotoLibrary.sqlite");
    library->waitUntilIdle();
    options.creationDate = t0.addSecs(61);
    const auto again = add([&](auto done) { library->addImageData(testJpeg(31, 30), options, done); });
    ASSERT_TRUE(again.asset);
    EXPECT_EQ(QImage(again.asset->filePath).size(), QSize(30, 30)) << "the photo the killed add stored";
    // Counted over the whole album, as a second row for the shot could exist beside the one
    // returned.
    int ofD = 0;
    for (const Asset& asset : library->fetchAssets(album.localIdentifier))
        ofD += asset.pairKey == "D";
    EXPECT_EQ(ofD, 1);
}

// An index written by an earlier version has no pair column: it is added, the rows it held stay
// readable, and new files of a pair share their stem in it.
TEST_F(PhotoLibraryTest, AnIndexOfAnEarlierVersionGainsPairsAndKeepsItsRows)
{
    // The fixture's library has made a current index at this path; it is closed and removed so
    // that the older layout can be written in its place.
    library.reset();
    const QString index = homeDir() + "/PhotoLibrary.sqlite";
    ASSERT_TRUE(QFile::remove(index));
    ASSERT_TRUE(QDir(root).mkpath("KIPLO"));
    ASSERT_TRUE(kiplo::testing::writeBytes(root + "/KIPLO/IMG_20200101_000000.jpg", testJpeg(8, 8)));
    {
        SQLite::Database db(index.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The tables without a pair column, and one row in each. The date 1577836800000 ms is
        // 2020-01-01 00:00 UTC, and the file path is relative to the Pictures folder.
        db.exec("CREATE TABLE albums (identifier TEXT PRIMARY KEY, title TEXT NOT NULL UNIQUE, folder TEXT NOT NULL "
                "UNIQUE, created_ms INTEGER NOT NULL);"
                "CREATE TABLE assets (identifier TEXT PRIMARY KEY, album TEXT, file TEXT NOT NULL UNIQUE, media_type "
                "INTEGER NOT NULL, created_ms INTEGER NOT NULL, latitude REAL, longitude REAL, altitude REAL, width "
                "INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0);"
                "INSERT INTO albums VALUES ('OLD/L0/040', 'KIPLO', 'KIPLO', 1);"
                "INSERT INTO assets (identifier, album, file, media_type, created_ms, width, height) VALUES "
                "('OLD/L0/001', 'OLD/L0/040', 'KIPLO/IMG_20200101_000000.jpg', 1, 1577836800000, 8, 8);");
    }
    library = std::make_unique<PhotoLibrary>(root, index);
    const auto album = library->fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    const auto old = library->fetchAssets(album->localIdentifier);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].pixelWidth, 8);
    // A row from before the column reads as belonging to no pair.
    EXPECT_TRUE(old[0].pairKey.isEmpty());

    const QDateTime moment(QDate(2026, 4, 3), QTime(8, 0, 0), Qt::LocalTime);
    AssetCreationOptions options = in(*album, moment);
    options.pairKey = "shot";
    const QByteArray dng = kiplo::testing::smallDng();
    const auto raw = add([&](auto done) { library->addImageData(dng, options, done); });
    const auto picture = add([&](auto done) { library->addImageData(testJpeg(8, 8), options, done); });
    ASSERT_TRUE(raw.asset && picture.asset);
    // Compares the names without their endings, which is the part the two files of a shot have in
    // common.
    EXPECT_EQ(QFileInfo(raw.asset->filePath).completeBaseName(), QFileInfo(picture.asset->filePath).completeBaseName());

    // Opened again, as by a later start: the column is there once, and the shot's picture added
    // again is the one it holds.
    library.reset();
    library = std::make_unique<PhotoLibrary>(root, index);
    // The old photo and the two files just added.
    EXPECT_EQ(library->fetchAssets(album->localIdentifier).size(), 3u);
    // Offers a 9 × 8 picture for a shot that already has one. The count stays at 3 and the earlier
    // asset comes back, which shows that the key was read from the reopened index.
    const auto again = add([&](auto done) { library->addImageData(testJpeg(9, 8), options, done); });
    ASSERT_TRUE(again.asset);
    EXPECT_EQ(again.asset->localIdentifier, picture.asset->localIdentifier);
    EXPECT_EQ(library->fetchAssets(album->localIdentifier).size(), 3u);
}

namespace {

// In a process of its own: a photo handed to the shared library whose add waits, its file written
// under a hidden name, at a gate that opens once the process end's wait has returned or a moment
// later. The end waits for the library's changes: once it returns, the photo is in the index and
// on disk under its own name (EndGate: 9 when not).
[[noreturn]] void endWithAPhotoBeingAdded()
{
    // This runs in a child process outside the fixture, so nothing has granted access there yet.
    kiplo::Permissions::shared().setStatusForTesting(kiplo::PermissionKind::photoLibrary,
                                                     kiplo::PermissionStatus::authorized);
    PhotoLibrary& library = PhotoLibrary::shared();
    library.waitUntilIdle(); // its start's tidying up
    const kiplo::testing::EndGate gate;
    // The gate is captured by value, so the hook has a copy of its own. It only holds the add up
    // at the first step and then returns false, which lets the add go on to its end.
    stopLibraryAddsAfterForTesting([gate](LibraryAddStep step) {
        if (step == LibraryAddStep::written)
            gate.pass();
        return false;
    });
    const QByteArray photo = testJpeg(40, 30);
    AssetCreationOptions options;
    options.creationDate = QDateTime(QDate(2026, 2, 1), QTime(9, 0, 0), Qt::LocalTime);
    // No completion is passed: the result is judged from the index and the file, not from a
    // callback that a closing process might not deliver.
    library.addImageData(photo, options, {});
    // The check runs after the wait has returned and decides the exit code, 7 when the photo is
    // complete.
    gate.end(7, [&] {
        const auto assets = library.fetchAssets({});
        QFile stored(assets.empty() ? QString() : assets[0].filePath);
        // The count is tested first, so with an empty index the nameless file is not opened and
        // the check simply fails.
        return assets.size() == 1 && stored.open(QIODevice::ReadOnly) &&
               stored.readAll() == PhotoLibrary::storedImageData(photo, *options.creationDate, std::nullopt);
    });
}

} // namespace

TEST(PhotoLibraryDeathTest, TheProcessEndWaitsForAPhotoBeingAddedToTheLibrary)
{
    // In this style GoogleTest starts the test program afresh for the child instead of only
    // forking. A fork copies just the calling thread, which would leave a library that works on
    // background threads without them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Needs both the exit code 7 and the message on standard error, so a child that ends early
    // with another code or without reaching the wait fails the test.
    EXPECT_EXIT(endWithAPhotoBeingAdded(), ::testing::ExitedWithCode(7), "the end's wait returned");
}
