// The one photo-library writer: the pending copy, the album, retries, and what is never written
// twice or lost.
#include "capture/CaptureMetadata.h"
#include "capture/PhotoLibraryWriter.h"
#include "media/capture/Dng.h"
#include "media/library/LibraryAddSteps.h"
#include "media/library/PhotoLibrary.h"
#include "platform/HomeLock.h"
#include "platform/Permissions.h"
#include "platform/SharedInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "HostileFiles.h"
#include "capture_test_support.h"

using namespace kiplo;
using capture::LibrarySaveError;
using capture::PhotoLibraryWriter;

namespace {

media::PhotoLibrary& library() { return media::PhotoLibrary::shared(); }

QByteArray picture(const QByteArray& bytes) { return kiplo::testing::asGiven(bytes); }

std::vector<QByteArray> pictures(const std::vector<QByteArray>& files)
{
    std::vector<QByteArray> out;
    for (const QByteArray& file : files)
        out.push_back(picture(file));
    return out;
}

// The album's photos, oldest first, as picture() shows them.
std::vector<QByteArray> albumContents()
{
    std::vector<QByteArray> out;
    const auto album = library().fetchAlbum(PhotoLibraryWriter::kAlbumTitle);
    if (!album)
        return out;
    for (const auto& asset : library().fetchAssets(album->localIdentifier, false)) {
        QFile f(asset.filePath);
        out.push_back(picture(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()));
    }
    return out;
}

QStringList pendingFiles(const PhotoLibraryWriter& writer)
{
    return QDir(writer.pendingFolder()).entryList(QDir::Files, QDir::Name);
}

void setPhotoAccess(int status) { Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, status); }

struct Outcome {
    int calls = 0;
    std::optional<PhotoLibraryWriter::Result> result;
};

PhotoLibraryWriter::Completion record(Outcome& o)
{
    return [&o](PhotoLibraryWriter::Result r) {
        ++o.calls;
        o.result = std::move(r);
    };
}

} // namespace

TEST(PhotoLibraryWriterTest, BytesReachTheAlbumAsGivenAndNothingIsLeftPending)
{
    setPhotoAccess(PermissionStatus::authorized);
    auto& writer = PhotoLibraryWriter::shared();
    const QByteArray jpeg = kiplo::testing::jpegBytes(kiplo::testing::testPicture());
    const QByteArray dng = kiplo::testing::dngBytes();
    Location where;
    where.coordinate = {48.85, 2.35};
    Outcome first, second;
    writer.save(jpeg, where, record(first));
    writer.save(dng, std::nullopt, record(second));
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));

    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(first.result && *first.result) << describe(first.result->error());
    ASSERT_TRUE(second.result && *second.result) << describe(second.result->error());
    const auto contents = albumContents();
    ASSERT_EQ(contents.size(), 2u);
    // Each as its pixels: the library writes the date into the JPEG and the DNG alike.
    EXPECT_TRUE((contents[0] == picture(jpeg) && contents[1] == picture(dng))
                || (contents[0] == picture(dng) && contents[1] == picture(jpeg)));
    EXPECT_TRUE(pendingFiles(writer).isEmpty()) << pendingFiles(writer).join(", ").toStdString();

    const auto album = library().fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    int located = 0;
    for (const auto& asset : library().fetchAssets(album->localIdentifier))
        located += asset.location.has_value();
    EXPECT_EQ(located, 1) << "only the save given a location has one";
}

TEST(PhotoLibraryWriterTest, RacingSavesWithoutAnAlbumMakeOneAlbum)
{
    setPhotoAccess(PermissionStatus::authorized);
    ASSERT_FALSE(library().fetchAlbum("KIPLO"));
    auto& writer = PhotoLibraryWriter::shared();
    std::vector<Outcome> outcomes(4);
    for (int i = 0; i < 4; ++i)
        writer.save(kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, i)), std::nullopt, record(outcomes[size_t(i)]));
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    int albums = 0;
    for (const auto& album : library().albums())
        albums += album.title == "KIPLO";
    EXPECT_EQ(albums, 1);
    EXPECT_EQ(albumContents().size(), 4u);
    for (const auto& o : outcomes)
        EXPECT_EQ(o.calls, 1);
}

TEST(PhotoLibraryWriterTest, DeniedBytesWaitAndALaterStartSavesThemOnce)
{
    setPhotoAccess(PermissionStatus::denied);
    const QByteArray jpeg = kiplo::testing::jpegBytes(kiplo::testing::testPicture(80, 60, 3));
    {
        auto& writer = PhotoLibraryWriter::shared();
        Outcome denied;
        writer.save(jpeg, std::nullopt, record(denied));
        ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
        ASSERT_TRUE(denied.result);
        ASSERT_FALSE(*denied.result);
        EXPECT_EQ(denied.result->error().code, LibrarySaveError::Code::accessDenied);
        EXPECT_TRUE(denied.result->error().kept);
        EXPECT_EQ(pendingFiles(writer).size(), 2) << "the photo and its side file";

        // The folder and its files are the user's alone.
        const auto groupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                  | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_FALSE(QFileInfo(writer.pendingFolder()).permissions() & groupAndOthers);
        for (const QString& f : pendingFiles(writer)) {
            const auto permissions = QFileInfo(QDir(writer.pendingFolder()).filePath(f)).permissions();
            EXPECT_FALSE(permissions & groupAndOthers) << f.toStdString();
            EXPECT_FALSE(permissions & QFileDevice::ExeOwner) << f.toStdString();
        }

        // Without the home's lock nothing is retried.
        setPhotoAccess(PermissionStatus::authorized);
        EXPECT_EQ(writer.retryPending(), 0);
    }

    // The next start, holding the home.
    resetSharedInstances();
    setPhotoAccess(PermissionStatus::authorized);
    HomeLock lock;
    ASSERT_EQ(lock.state(), HomeLock::State::held);
    auto& writer = PhotoLibraryWriter::shared();
    EXPECT_EQ(writer.retryPending(), 1);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    EXPECT_EQ(albumContents(), pictures({jpeg}));
    EXPECT_TRUE(pendingFiles(writer).isEmpty());
    EXPECT_EQ(writer.retryPending(), 0);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    EXPECT_EQ(albumContents().size(), 1u);
}

// A caller that holds the bytes itself meanwhile: no pending copy when the save goes through,
// the same pending copy as any other save's when it fails.
TEST(PhotoLibraryWriterTest, BytesTheCallerHoldsAreKeptOnlyWhenTheSaveFails)
{
    auto& writer = PhotoLibraryWriter::shared();
    ASSERT_FALSE(QFileInfo::exists(writer.pendingFolder()));
    setPhotoAccess(PermissionStatus::authorized);
    const QByteArray saved = kiplo::testing::jpegBytes(kiplo::testing::testPicture(80, 60, 5));
    Outcome ok;
    writer.save(saved, std::nullopt, record(ok), PhotoLibraryWriter::Keeping::onFailure);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    ASSERT_TRUE(ok.result && *ok.result) << describe(ok.result->error());
    EXPECT_EQ(albumContents(), pictures({saved}));
    EXPECT_FALSE(QFileInfo::exists(writer.pendingFolder())) << "nothing was written to the pending folder";

    setPhotoAccess(PermissionStatus::denied);
    const QByteArray refused = kiplo::testing::jpegBytes(kiplo::testing::testPicture(80, 60, 6));
    Outcome denied;
    writer.save(refused, std::nullopt, record(denied), PhotoLibraryWriter::Keeping::onFailure);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    EXPECT_EQ(denied.calls, 1);
    ASSERT_TRUE(denied.result && !*denied.result);
    EXPECT_EQ(denied.result->error().code, LibrarySaveError::Code::accessDenied);
    EXPECT_TRUE(denied.result->error().kept);
    EXPECT_EQ(pendingFiles(writer).size(), 2) << "the photo and its side file";
    QFile kept(QDir(writer.pendingFolder()).filePath(pendingFiles(writer).filter(".data").value(0)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), refused);
}

TEST(PhotoLibraryWriterTest, AGivenMomentNamesThePhotoSoAnotherEncodingOfItIsNotAddedTwice)
{
    auto& writer = PhotoLibraryWriter::shared();
    setPhotoAccess(PermissionStatus::authorized);
    const QDateTime taken = QDateTime::fromMSecsSinceEpoch(1765000000123);
    // The photo as a first run saved it, then as a later run made it again (other bytes, same size).
    const QByteArray first = kiplo::testing::jpegBytes(kiplo::testing::testPicture(80, 60, 7));
    const QByteArray again = kiplo::testing::jpegBytes(kiplo::testing::testPicture(80, 60, 8));
    ASSERT_NE(first, again);
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QDateTime> taken;
        std::size_t copiesAfter;
    };
    const Case cases[] = {
        {"the first save", first, taken, 1},
        {"made again, the same moment", again, taken, 1},
        {"the same moment, another size", kiplo::testing::jpegBytes(kiplo::testing::testPicture(60, 80, 8)), taken, 2},
        {"another moment", again, taken.addMSecs(1), 3},
        {"no moment: the moment of the save", again, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome;
        writer.save(c.bytes, std::nullopt, record(outcome), PhotoLibraryWriter::Keeping::onFailure, c.taken);
        ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
        ASSERT_TRUE(outcome.result && *outcome.result);
        EXPECT_EQ(kiplo::testing::libraryCopies(), c.copiesAfter);
    }
    // The asset carries the given moment as its creation date.
    auto& library = media::PhotoLibrary::shared();
    const auto assets = library.fetchAssets(library.fetchAlbum("KIPLO")->localIdentifier);
    EXPECT_EQ(std::count_if(assets.begin(), assets.end(),
                            [&](const media::Asset& a) { return a.creationDate.toMSecsSinceEpoch() == taken.toMSecsSinceEpoch(); }),
              2);
}

TEST(PhotoLibraryWriterTest, RetriesGoOldestFirstSkipWhatTheAlbumHoldsAndSetAsideWhatCannotBeRead)
{
    setPhotoAccess(PermissionStatus::denied);
    std::vector<QByteArray> photos;
    {
        auto& writer = PhotoLibraryWriter::shared();
        for (int i = 0; i < 3; ++i) {
            photos.push_back(kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, 10 + i)));
            writer.save(photos.back(), std::nullopt);
            ASSERT_TRUE(kiplo::testing::waitForWriter(writer)); // one after another: three ages
        }
    }
    resetSharedInstances();
    setPhotoAccess(PermissionStatus::authorized);
    auto& writer = PhotoLibraryWriter::shared();
    QStringList files = pendingFiles(writer);
    ASSERT_EQ(files.size(), 6);
    // The second photo reached the album before the earlier run ended; the third's side file is
    // damaged; a side file whose photo never got written lies beside them.
    Outcome direct;
    {
        media::AssetCreationOptions options;
        bool done = false;
        library().createAlbum("KIPLO", [&](std::optional<media::Album> album, auto) {
            options.albumIdentifier = album->localIdentifier;
            // As the writer added it: with the date its pending entry keeps.
            QFile info(QDir(writer.pendingFolder()).filePath(files[3]));
            if (info.open(QIODevice::ReadOnly))
                options.creationDate = QDateTime::fromMSecsSinceEpoch(
                    QJsonDocument::fromJson(info.readAll()).object().value("created").toInteger());
            library().addImageData(photos[1], options, [&](auto, auto) { done = true; });
        });
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
    }
    {
        QFile damaged(QDir(writer.pendingFolder()).filePath(files[5]));
        ASSERT_TRUE(files[5].endsWith(".json"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{not json");
    }
    {
        QFile orphan(QDir(writer.pendingFolder()).filePath("000000000000001-000000-orphan.json"));
        ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
        orphan.write("{}");
    }
    // Bytes that are a link to a file elsewhere, and a side file nested far too deep.
    kiplo::testing::OutsideFolder outside;
    const QDir pending(writer.pendingFolder());
    ASSERT_TRUE(QFile::link(outside.file, pending.filePath("000000000000002-000000-linked.data")));
    ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath("000000000000002-000000-linked.json"), "{}"));
    ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath("000000000000003-000000-deep.data"), photos[0]));
    ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath("000000000000003-000000-deep.json"),
                                           kiplo::testing::deepJson(200000)));

    HomeLock lock;
    kiplo::testing::LogCapture logs;
    EXPECT_EQ(writer.retryPending(), 5);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    // Each dated when its save was asked for: the first before the second.
    EXPECT_EQ(albumContents(), pictures({photos[0], photos[1]})) << "oldest first, nothing twice";
    EXPECT_TRUE(pendingFiles(writer).isEmpty()) << pendingFiles(writer).join(", ").toStdString();
    const QDir aside(QDir(writer.pendingFolder()).filePath("Unreadable"));
    EXPECT_EQ(aside.entryList(QDir::Files | QDir::System).size(), 7) << "kept, not deleted";
    EXPECT_TRUE(logs.contains("(its bytes were never written); set aside in Unreadable: 000000000000001-000000-orphan"))
        << "a side file without its bytes is said, never dropped silently";
    EXPECT_TRUE(logs.contains("set aside"));
    EXPECT_TRUE(logs.contains("is not a regular file); set aside in Unreadable: 000000000000002-000000-linked"));
    EXPECT_TRUE(logs.contains("(its side file is malformed); set aside in Unreadable: 000000000000003-000000-deep"));
    EXPECT_TRUE(outside.intact());
}

// A press is the photo, not its bytes: a camera that remakes a scene may give two presses the
// same bytes (and, each press kept apart, the same moment), and a press made again gives other
// bytes. Bytes that say no press (an earlier version's) are still known by the file they make.
TEST(PhotoLibraryWriterTest, APressNamesThePhotoWhateverItsBytes)
{
    auto& writer = PhotoLibraryWriter::shared();
    setPhotoAccess(PermissionStatus::authorized);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QDateTime moment(QDate(2026, 5, 2), QTime(9, 30, 0), Qt::LocalTime);
    const QByteArray dng = kiplo::testing::dngBytes(1);
    struct Case {
        const char* what;
        QByteArray bytes;
        QUuid press;
        std::size_t dngsAfter;
    };
    const Case cases[] = {
        {"a press's DNG", dng, a, 1},
        {"another press of the very same bytes", dng, b, 2},
        {"the first press made again, other bytes", kiplo::testing::dngBytes(2), a, 2},
        {"the same bytes of no press", dng, QUuid(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome;
        writer.save(c.bytes, std::nullopt, record(outcome), PhotoLibraryWriter::Keeping::first, moment, {},
                    PhotoLibraryWriter::pairKey(c.press));
        ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
        ASSERT_TRUE(outcome.result && *outcome.result);
        EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), c.dngsAfter);
    }
    EXPECT_TRUE(pendingFiles(writer).isEmpty());
}

// Bytes the library cannot read (no picture at all, a DNG cut short anywhere) are no photo: never
// put in the album (not as a TIFF either), never deleted, but set aside with the warning, once;
// the caller hears they are settled.
TEST(PhotoLibraryWriterTest, BytesTheLibraryCannotReadAreSetAsideNeverPutInTheAlbumNorDeleted)
{
    setPhotoAccess(PermissionStatus::authorized);
    const QByteArray dng = kiplo::testing::dngBytes(3);
    struct Case {
        const char* what;
        QByteArray bytes;
        PhotoLibraryWriter::Keeping keeping;
    };
    const Case cases[] = {
        {"no picture", QByteArray("this is no picture"), PhotoLibraryWriter::Keeping::first},
        {"a DNG's first 8 bytes", dng.left(8), PhotoLibraryWriter::Keeping::first},
        {"a DNG's first 300 bytes", dng.left(300), PhotoLibraryWriter::Keeping::first},
        {"a DNG without its last byte", dng.left(dng.size() - 1), PhotoLibraryWriter::Keeping::first},
        {"a DNG cut short, the caller holding it", dng.left(120), PhotoLibraryWriter::Keeping::onFailure},
    };
    auto& writer = PhotoLibraryWriter::shared();
    const QDir aside(QDir(writer.pendingFolder()).filePath("Unreadable"));
    int setAside = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o;
        kiplo::testing::LogCapture logs;
        writer.save(c.bytes, std::nullopt, record(o), c.keeping, std::nullopt, {},
                    PhotoLibraryWriter::pairKey(QUuid::createUuid()));
        ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
        ASSERT_TRUE(o.result && !*o.result);
        EXPECT_EQ(o.result->error().code, LibrarySaveError::Code::unreadable);
        EXPECT_TRUE(o.result->error().setAside);
        EXPECT_FALSE(o.result->error().kept);
        EXPECT_TRUE(o.result->error().onDisk());
        EXPECT_EQ(writer.waitingForRoom(), 0);
        EXPECT_TRUE(logs.contains("⚠️ [PhotoLibraryWriter] A photo kept for the library cannot be read ("));
        EXPECT_FALSE(logs.contains("dropped"));
        ++setAside;
        // The bytes as given, with their side file, in Unreadable; nothing pending, nothing in the album.
        const QStringList data = aside.entryList({"*.data"}, QDir::Files);
        ASSERT_EQ(data.size(), setAside);
        EXPECT_EQ(aside.entryList({"*.json"}, QDir::Files).size(), setAside);
        bool found = false;
        for (const QString& name : data) {
            QFile f(aside.filePath(name));
            found = found || (f.open(QIODevice::ReadOnly) && f.readAll() == c.bytes);
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(pendingFiles(writer).isEmpty()) << pendingFiles(writer).join(", ").toStdString();
        EXPECT_TRUE(albumContents().empty());
    }
    // A later start finds nothing to take up: what was set aside is never tried again.
    resetSharedInstances();
    HomeLock lock;
    EXPECT_EQ(PhotoLibraryWriter::shared().retryPending(), 0);
}

// Bytes an earlier run left that the library cannot read: set aside once with the warning when
// nothing else holds their photo; removed with a line when the album holds that file of the shot.
TEST(PhotoLibraryWriterTest, UnreadableBytesAnEarlierRunLeftAreSetAsideOnceOrGoWhenTheAlbumHoldsThem)
{
    setPhotoAccess(PermissionStatus::authorized);
    const QUuid inAlbum = QUuid::createUuid(), nowhere = QUuid::createUuid();
    const QDateTime moment(QDate(2026, 5, 2), QTime(9, 30, 0), Qt::LocalTime);
    {
        auto& writer = PhotoLibraryWriter::shared();
        Outcome whole;
        writer.save(kiplo::testing::dngBytes(4), std::nullopt, record(whole), PhotoLibraryWriter::Keeping::first, moment,
                    {}, PhotoLibraryWriter::pairKey(inAlbum));
        ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
        ASSERT_TRUE(whole.result && *whole.result);
    }
    resetSharedInstances();
    auto& writer = PhotoLibraryWriter::shared();
    ASSERT_TRUE(QDir().mkpath(writer.pendingFolder()));
    const QDir pending(writer.pendingFolder());
    const QByteArray cut = kiplo::testing::dngBytes(5).left(200);
    for (const auto& [stem, press] : {std::pair{"000000000000001-000000-held", inAlbum}, std::pair{"000000000000002-000000-lone", nowhere}}) {
        ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath(QString(stem) + ".data"), cut));
        ASSERT_TRUE(kiplo::testing::writeBytes(
            pending.filePath(QString(stem) + ".json"),
            QByteArray("{\"created\": 1, \"pair\": \"") + PhotoLibraryWriter::pairKey(press).toUtf8() + "\", \"type\": \"dng\"}"));
    }
    HomeLock lock;
    kiplo::testing::LogCapture logs;
    EXPECT_EQ(writer.retryPending(), 2);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    EXPECT_TRUE(pendingFiles(writer).isEmpty()) << pendingFiles(writer).join(", ").toStdString();
    EXPECT_TRUE(logs.contains("🧹 [PhotoLibraryWriter] Removed a photo kept for the library that cannot be read ("));
    EXPECT_TRUE(logs.contains("; its photo is kept: 000000000000001-000000-held"));
    EXPECT_TRUE(logs.contains("); set aside in Unreadable: 000000000000002-000000-lone"));
    const QDir aside(pending.filePath("Unreadable"));
    EXPECT_EQ(aside.entryList(QDir::Files), (QStringList{"000000000000002-000000-lone.data", "000000000000002-000000-lone.json"}));
    EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), 1u);
    EXPECT_EQ(kiplo::testing::albumFilesOfType("tif"), 0u);
    // Once: a later start has nothing left to try.
    EXPECT_EQ(writer.retryPending(), 0);
}

// Bytes the library cannot read where nothing can be set aside either (a file lies where the
// Unreadable folder goes): they stay in the pending folder as they are, said once, and no fresh
// copy of them is written; a later start finds them there and leaves them so again.
TEST(PhotoLibraryWriterTest, UnreadableBytesThatCannotBeSetAsideStayWhereTheyLieSaidOnce)
{
    setPhotoAccess(PermissionStatus::authorized);
    auto& writer = PhotoLibraryWriter::shared();
    const QDir pending(writer.pendingFolder());
    ASSERT_TRUE(QDir().mkpath(pending.path()));
    ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath("Unreadable"), "not a folder"));
    const QByteArray cut = kiplo::testing::dngBytes(6).left(200);
    const auto said = [](const kiplo::testing::LogCapture& logs) {
        const auto lines = logs.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("cannot be read (") != std::string::npos && l.find("it stays, it cannot be set aside") != std::string::npos;
        });
    };
    {
        kiplo::testing::LogCapture logs;
        Outcome o;
        writer.save(cut, std::nullopt, record(o), PhotoLibraryWriter::Keeping::first, std::nullopt, {},
                    PhotoLibraryWriter::pairKey(QUuid::createUuid()));
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return o.calls == 1 && writer.isIdle(); }, kiplo::testing::kWorkWait));
        ASSERT_FALSE(*o.result);
        EXPECT_EQ(o.result->error().code, LibrarySaveError::Code::unreadable);
        EXPECT_TRUE(o.result->error().kept) << "on disk, where it was";
        EXPECT_FALSE(o.result->error().setAside);
        EXPECT_EQ(writer.waitingForRoom(), 0) << "nothing is tried again";
        EXPECT_EQ(said(logs), 1);
        EXPECT_FALSE(logs.contains("tried again every"));
    }
    const QStringList left = pending.entryList({"*.data", "*.json"}, QDir::Files);
    ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
    QFile data(pending.filePath(pending.entryList({"*.data"}, QDir::Files).value(0)));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), cut);
    EXPECT_TRUE(albumContents().empty());

    resetSharedInstances();
    HomeLock lock;
    kiplo::testing::LogCapture logs;
    auto& later = PhotoLibraryWriter::shared();
    EXPECT_EQ(later.retryPending(), 1);
    ASSERT_TRUE(kiplo::testing::waitForWriter(later));
    EXPECT_EQ(later.waitingForRoom(), 0);
    EXPECT_EQ(said(logs), 1);
    EXPECT_EQ(pending.entryList({"*.data", "*.json"}, QDir::Files), left);
}

// A side file that says another type than its bytes (JPEG bytes said to be a shot's DNG) does not
// describe them: they are set aside, never taken for the shot's picture, so the shot's own picture
// still reaches the album instead of being dropped as held already.
TEST(PhotoLibraryWriterTest, BytesOfAnotherTypeThanTheirSideFileSaysAreSetAsideAndTheShotsOwnFileLands)
{
    setPhotoAccess(PermissionStatus::authorized);
    const QString key = PhotoLibraryWriter::pairKey(QUuid::createUuid());
    const QByteArray stray = kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, 31));
    auto& writer = PhotoLibraryWriter::shared();
    const QDir pending(writer.pendingFolder());
    ASSERT_TRUE(QDir().mkpath(pending.path()));
    const QString stem = "000000000000001-000000-stray";
    ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath(stem + ".data"), stray));
    ASSERT_TRUE(kiplo::testing::writeBytes(pending.filePath(stem + ".json"),
                                           "{\"created\": 1, \"pair\": \"" + key.toUtf8() + "\", \"type\": \"dng\"}"));
    HomeLock lock;
    kiplo::testing::LogCapture logs;
    EXPECT_EQ(writer.retryPending(), 1);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    EXPECT_TRUE(logs.contains("cannot be read (its bytes are a JPG file, its side file says DNG); set aside in Unreadable: " + stem.toStdString()));
    EXPECT_EQ(QDir(pending.filePath("Unreadable")).entryList(QDir::Files), (QStringList{stem + ".data", stem + ".json"}));
    EXPECT_TRUE(albumContents().empty());

    const QByteArray own = kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, 32));
    Outcome o;
    writer.save(own, std::nullopt, record(o), PhotoLibraryWriter::Keeping::first,
                QDateTime(QDate(2026, 5, 3), QTime(8, 0), Qt::LocalTime), {}, key);
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    ASSERT_TRUE(o.result && *o.result);
    EXPECT_FALSE(logs.contains("The album holds this photo already"));
    EXPECT_EQ(albumContents(), pictures({own}));
}

// A Pictures folder named relative to the working folder: the shot's files still share one stem.
TEST(PhotoLibraryWriterTest, AShotsFilesShareTheirNameInAPicturesFolderNamedRelativeToTheWorkingFolder)
{
    setPhotoAccess(PermissionStatus::authorized);
    const QByteArray pictures = qgetenv("KIPLO_PICTURES");
    qputenv("KIPLO_PICTURES", QDir::current().relativeFilePath(QString::fromUtf8(pictures)).toUtf8());
    ASSERT_TRUE(QDir::isRelativePath(media::PhotoLibrary::defaultPicturesFolder()));
    resetSharedInstances();
    const QDateTime moment(QDate(2026, 5, 4), QTime(11, 0, 5), Qt::LocalTime);
    const QString key = PhotoLibraryWriter::pairKey(QUuid::createUuid());
    for (const QByteArray& bytes : {kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, 40)), kiplo::testing::dngBytes(40)}) {
        Outcome o;
        PhotoLibraryWriter::shared().save(bytes, std::nullopt, record(o), PhotoLibraryWriter::Keeping::first, moment, {}, key);
        ASSERT_TRUE(kiplo::testing::waitForWriter(PhotoLibraryWriter::shared()));
        ASSERT_TRUE(o.result && *o.result) << describe(o.result->error());
    }
    QStringList names;
    const auto album = library().fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    for (const media::Asset& asset : library().fetchAssets(album->localIdentifier, false)) {
        EXPECT_TRUE(QFileInfo(asset.filePath).isAbsolute()) << asset.filePath.toStdString();
        EXPECT_TRUE(QFileInfo(asset.filePath).isFile()) << asset.filePath.toStdString();
        names << QFileInfo(asset.filePath).fileName();
    }
    const QString stem = moment.toString("'IMG_'yyyyMMdd_HHmmss");
    EXPECT_EQ(names, (QStringList{stem + ".jpg", stem + ".dng"})) << names.join(", ").toStdString();
    resetSharedInstances();
    qputenv("KIPLO_PICTURES", pictures);
}

// Neither the pending folder nor the album has room: the bytes wait in memory (said once, however
// many tries), the caller hears they are not on disk, and once there is room they land without
// anyone handing them over again. Without access they land in the pending folder instead.
TEST(PhotoLibraryWriterTest, BytesNeitherTheDiskNorTheAlbumTakesWaitInMemoryUntilThereIsRoom)
{
    struct Case {
        const char* what;
        int access;
        std::size_t albumAfter, pendingAfter;
    };
    const Case cases[] = {
        {"access granted: the album takes them", PermissionStatus::authorized, 1, 0},
        {"access denied: the pending folder keeps them", PermissionStatus::denied, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSharedInstances();
        QDir(kiplo::testing::homeDir()).removeRecursively();
        QDir().mkpath(kiplo::testing::homeDir());
        setPhotoAccess(c.access);
        auto& writer = PhotoLibraryWriter::shared();
        kiplo::testing::NoRoomForAlbumCopies full;
        ASSERT_TRUE(full.blocked());
        kiplo::testing::LogCapture logs;
        Outcome o;
        writer.save(kiplo::testing::jpegBytes(kiplo::testing::testPicture(80, 60, 7)), std::nullopt, record(o),
                    PhotoLibraryWriter::Keeping::first, std::nullopt, {}, PhotoLibraryWriter::pairKey(QUuid::createUuid()));
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return o.calls == 1; }, kiplo::testing::kWorkWait));
        ASSERT_FALSE(*o.result);
        EXPECT_FALSE(o.result->error().onDisk());
        EXPECT_EQ(writer.waitingForRoom(), 1);
        // Bytes waiting for room leave the writer idle, also while a try of theirs is under way:
        // whoever waits for the writer does not wait for room.
        EXPECT_TRUE(writer.isIdle());
        std::atomic<int> triesSeen{0}, triesIdle{0};
        media::stopLibraryAddsAfterForTesting([&](media::LibraryAddStep step) {
            if (step == media::LibraryAddStep::written) {
                ++triesSeen;
                triesIdle += writer.isIdle() && writer.waitingForRoom() == 1;
            }
            return false;
        });
        full.room();
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return writer.waitingForRoom() == 0 && writer.isIdle(); },
                                              kiplo::testing::kWorkWait));
        media::stopLibraryAddsAfterForTesting({});
        EXPECT_EQ(triesSeen, int(c.albumAfter));
        EXPECT_EQ(triesIdle, triesSeen.load());
        EXPECT_EQ(o.calls, 1) << "the caller heard once";
        // Said once, however many times it was tried.
        const auto said = [&](const std::string& text) {
            const auto lines = logs.lines();
            return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_EQ(said("Could not keep the photo for a later retry"), 1);
        EXPECT_EQ(said("tried again every"), 1);
        EXPECT_EQ(said("A photo that waited in memory for room is"), 1);
        EXPECT_EQ(albumContents().size(), c.albumAfter);
        EXPECT_EQ(std::size_t(pendingFiles(writer).size()), c.pendingAfter);
    }
}

TEST(PhotoLibraryWriterTest, AccessNeverAskedIsAskedFirst)
{
    setPhotoAccess(PermissionStatus::notDetermined);
    Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, PermissionStatus::limited);
    auto& writer = PhotoLibraryWriter::shared();
    Outcome o;
    writer.save(kiplo::testing::jpegBytes(kiplo::testing::testPicture()), std::nullopt, record(o));
    ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
    ASSERT_TRUE(o.result && *o.result);
    EXPECT_EQ(Permissions::shared().requests(), std::vector<PermissionKind>{PermissionKind::photoLibrary});
    EXPECT_EQ(albumContents().size(), 1u);
}

TEST(PhotoLibraryWriterTest, SaveToPhotoLibraryWritesTheJpegAndLogsTheOutcome)
{
    struct Case {
        int access;
        const char* line;
        bool saved;
    };
    const Case cases[] = {
        {PermissionStatus::authorized, "✅ [CaptureProcessingQueue] Saved to Photo Library", true},
        {PermissionStatus::restricted, "❌ [CaptureProcessingQueue] Failed to save to Photo Library: Photo library access denied", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        setPhotoAccess(c.access);
        kiplo::testing::LogCapture logs;
        Outcome o;
        capture::saveToPhotoLibrary(gpu::PlatformImage(kiplo::testing::testPicture(120, 90)), std::nullopt, record(o));
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return o.calls == 1; }));
        EXPECT_EQ(bool(*o.result), c.saved);
        EXPECT_TRUE(logs.contains(c.line));
    }
    setPhotoAccess(PermissionStatus::authorized);
    const auto contents = albumContents();
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0], picture(gpu::PlatformImage(kiplo::testing::testPicture(120, 90)).jpegData(0.99)))
        << "the JPEG at quality 0.99";

    Outcome empty;
    kiplo::testing::LogCapture logs;
    capture::saveToPhotoLibrary(gpu::PlatformImage(), std::nullopt, record(empty));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return empty.calls == 1; }));
    EXPECT_EQ(empty.result->error().code, LibrarySaveError::Code::encodingFailed);
    EXPECT_TRUE(logs.contains("❌ [CaptureProcessingQueue] Failed to convert image to JPEG"));
}

TEST(PhotoLibraryWriterTest, APositionOutOfRangeIsLeftOffTheAssetNotThePhoto)
{
    setPhotoAccess(PermissionStatus::authorized);
    auto& writer = PhotoLibraryWriter::shared();
    const std::pair<double, double> positions[] = {{95, 10}, {10, 200}, {-90.5, 0}, {0, -180.5}};
    int seed = 0;
    for (const auto& [lat, lon] : positions) {
        Location where;
        where.coordinate = {lat, lon};
        Outcome o;
        kiplo::testing::LogCapture logs;
        writer.save(kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, ++seed)), where, record(o));
        ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
        ASSERT_TRUE(o.result && *o.result) << lat << "," << lon;
        EXPECT_TRUE(logs.contains("Location out of range, the photo is saved without it"));
    }
    const auto album = library().fetchAlbum("KIPLO");
    ASSERT_TRUE(album);
    const auto assets = library().fetchAssets(album->localIdentifier);
    ASSERT_EQ(assets.size(), 4u);
    for (const auto& asset : assets)
        EXPECT_FALSE(asset.location);
}

// A RAW shot's DNG and its picture, saved with the shot's moment and key, take one name stem and
// one date (their rows' and each file's DateTimeOriginal), in whichever order their saves land,
// whatever lands between them, and when one of them is saved by a later run.
TEST(PhotoLibraryWriterTest, AShotsRawFileAndPictureShareTheirNameAndDateInWhateverOrderTheyLand)
{
    enum class Save { picture, raw, otherPhoto, usersFile, pictureLeft, rawLeft, laterRun };
    struct Case {
        const char* name;
        std::vector<Save> saves;
        const char* stem; // after "IMG_<second>"
    };
    const Case cases[] = {
        {"the picture first", {Save::picture, Save::raw}, ""},
        {"the RAW file first", {Save::raw, Save::picture}, ""},
        {"another photo of the same second between them", {Save::picture, Save::otherPhoto, Save::raw}, ""},
        {"another photo of the same second first", {Save::otherPhoto, Save::raw, Save::picture}, "_1"},
        {"the stem taken by an unrelated file", {Save::usersFile, Save::raw, Save::picture}, "_1"},
        {"the RAW file left to a later run", {Save::rawLeft, Save::picture, Save::laterRun}, ""},
        {"the picture left to a later run, another photo first", {Save::pictureLeft, Save::otherPhoto, Save::raw, Save::laterRun},
         "_1"},
    };
    int seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++seed;
        const QDateTime moment(QDate(2026, 5, 1), QTime(10, 0, seed, 500), Qt::LocalTime);
        const QString key = QStringLiteral("shot-%1").arg(seed);
        const QString stem = moment.toString("'IMG_'yyyyMMdd_HHmmss");
        for (const Save save : c.saves) {
            setPhotoAccess(save == Save::rawLeft || save == Save::pictureLeft ? PermissionStatus::denied
                                                                             : PermissionStatus::authorized);
            if (save == Save::usersFile) {
                const auto album = library().fetchAlbum("KIPLO");
                ASSERT_TRUE(album) << "an earlier case made it";
                ASSERT_TRUE(kiplo::testing::writeBytes(album->folderPath + "/" + stem + ".jpg", "the user's"));
                continue;
            }
            if (save == Save::laterRun) {
                resetSharedInstances();
                setPhotoAccess(PermissionStatus::authorized);
                HomeLock lock;
                ASSERT_EQ(PhotoLibraryWriter::shared().retryPending(), 1);
                ASSERT_TRUE(kiplo::testing::waitForWriter(PhotoLibraryWriter::shared()));
                continue;
            }
            const bool raw = save == Save::raw || save == Save::rawLeft;
            const QByteArray bytes = raw ? kiplo::testing::dngBytes(seed)
                                         : kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, seed));
            Outcome o;
            auto& writer = PhotoLibraryWriter::shared();
            if (save == Save::otherPhoto)
                writer.save(kiplo::testing::jpegBytes(kiplo::testing::testPicture(48, 64, seed)), std::nullopt, record(o),
                            PhotoLibraryWriter::Keeping::first, moment.addMSecs(1));
            else
                writer.save(bytes, std::nullopt, record(o), PhotoLibraryWriter::Keeping::first, moment, QString(), key);
            ASSERT_TRUE(kiplo::testing::waitForWriter(writer));
            ASSERT_EQ(o.calls, 1);
        }
        setPhotoAccess(PermissionStatus::authorized);
        const auto album = library().fetchAlbum("KIPLO");
        ASSERT_TRUE(album);
        std::map<QString, media::Asset> shot; // by file type
        for (const media::Asset& asset : library().fetchAssets(album->localIdentifier))
            if (asset.pairKey == key)
                shot[QFileInfo(asset.filePath).suffix()] = asset;
        ASSERT_EQ(shot.size(), 2u);
        for (const auto& [type, asset] : shot) {
            SCOPED_TRACE(type.toStdString());
            EXPECT_EQ(QFileInfo(asset.filePath).fileName(), stem + c.stem + "." + type);
            EXPECT_EQ(asset.creationDate.toMSecsSinceEpoch(), moment.toMSecsSinceEpoch()) << "the row's date";
            const auto properties = media::ImageMetadata::read(asset.filePath);
            ASSERT_TRUE(properties);
            const auto taken = media::photoOrigin(*properties).creationDate;
            ASSERT_TRUE(taken) << "the file carries DateTimeOriginal";
            EXPECT_EQ(taken->toSecsSinceEpoch(), moment.toSecsSinceEpoch());
        }
        EXPECT_TRUE(pendingFiles(PhotoLibraryWriter::shared()).isEmpty());
    }
}
