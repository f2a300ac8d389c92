// What a start does with what a killed run left: every road finds the album's copy of a press by
// the press's id, so nothing is added twice; an entry that cannot be taken up goes when its photo
// is kept elsewhere and is set aside, with its warning, only when it is not.
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/LeftEntries.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/PressedShots.h"
#include "capture/SavePreviewActions.h"
#include "core/settings/CameraSettings.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/library/PhotoLibrary.h"
#include "platform/HomeLock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include "HostileFiles.h"
#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;
using kiplo::testing::galleryRecords;

namespace {

void setPhotoAccess(int status) { Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, status); }

std::shared_ptr<kiplo::testing::ScriptedDepth> loadedDepth()
{
    auto depth = std::make_shared<kiplo::testing::ScriptedDepth>();
    depth->state = kiplo::testing::ScriptedDepth::State::loaded;
    return depth;
}

// The capture's own processor, its depth model loaded and its render plain.
std::unique_ptr<CaptureEffectProcessor> plainProcessor()
{
    CaptureEffectProcessor::Parts parts;
    parts.depthModel = loadedDepth();
    parts.render = [](const gpu::Image& image) { return Kiplo_GpuContextHelper::shared().uiImage(image); };
    return std::make_unique<CaptureEffectProcessor>(parts);
}

CaptureProcessingQueue::Parts queueParts(CaptureEffectProcessor* processor)
{
    CaptureProcessingQueue::Parts parts;
    parts.effectProcessor = processor;
    parts.depthModel = loadedDepth();
    return parts;
}

// A start of the application over the test's home: the home's lock, the library's access, the
// lane and the queue.
struct Start {
    HomeLock lock;
    std::unique_ptr<CaptureEffectProcessor> processor = plainProcessor();
    InPlaceLane lane{InPlaceLane::Parts{processor.get(), {}, {}, {}}};
    CaptureProcessingQueue queue{queueParts(processor.get())};

    Start() { setPhotoAccess(PermissionStatus::authorized); }
};

CaptureSettings shotRecord(QDateTime taken = QDateTime::currentDateTime())
{
    return CaptureSettings(CaptureChoices{}, std::nullopt, std::nullopt, std::move(taken));
}

media::Album productAlbum()
{
    auto& library = media::PhotoLibrary::shared();
    if (auto album = library.fetchAlbum(PhotoLibraryWriter::kAlbumTitle))
        return *album;
    std::optional<media::Album> made;
    library.createAlbum(PhotoLibraryWriter::kAlbumTitle, [&](std::optional<media::Album> album, auto) {
        made = album.value_or(media::Album{});
    });
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return made.has_value(); }));
    return made.value_or(media::Album{});
}

// The album's copy of a press as an earlier run added it: other bytes, another date.
void albumHolds(const QUuid& press, const QByteArray& bytes, QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000))
{
    media::AssetCreationOptions options;
    options.albumIdentifier = productAlbum().localIdentifier;
    options.creationDate = date;
    options.pairKey = PhotoLibraryWriter::pairKey(press);
    bool done = false;
    media::PhotoLibrary::shared().addImageData(bytes, options, [&](auto asset, auto) {
        EXPECT_TRUE(asset);
        done = true;
    });
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return done; }));
}

// The album's assets of a press, of one type ("jpg", "dng").
int albumCopies(const QUuid& press, const QString& type)
{
    int n = 0;
    for (const auto& asset : media::PhotoLibrary::shared().fetchAssets(productAlbum().localIdentifier))
        n += asset.pairKey == PhotoLibraryWriter::pairKey(press) && QFileInfo(asset.filePath).suffix() == type;
    return n;
}

// The album's assets of no press at all.
int albumCopiesWithoutPress()
{
    int n = 0;
    for (const auto& asset : media::PhotoLibrary::shared().fetchAssets(productAlbum().localIdentifier))
        n += asset.pairKey.isEmpty();
    return n;
}

// The gallery record of a press as an earlier run saved it.
void galleryHoldsRecord(const QUuid& id)
{
    std::optional<bool> saved;
    InPlaceLane::saveToGalleryDatabase(gpu::PlatformImage(kiplo::testing::testPicture(32, 24, 1)), std::nullopt,
                                       shotRecord(), {}, [&](bool ok) { saved = ok; }, id);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
}

// A press kept on disk, waiting to be taken again.
void pressWaits(const QUuid& id)
{
    const QDir shots(PressedShots::shared().folder());
    ASSERT_TRUE(shots.mkpath(id.toString(QUuid::WithoutBraces)));
    ASSERT_TRUE(kiplo::testing::writeBytes(shots.filePath(id.toString(QUuid::WithoutBraces) + "/shot.json"), "{}"));
}

// The writer's pending entry of a save an earlier run began: its side file, and its bytes unless
// the save was cut before them.
QString pendingSave(const QUuid& press, const QByteArray& bytes, bool withBytes = true,
                    QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000000))
{
    const QDir pending(PhotoLibraryWriter::defaultPendingFolder());
    EXPECT_TRUE(pending.mkpath("."));
    const QString stem = QStringLiteral("000000000000100-000000-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject info{{"created", created.toMSecsSinceEpoch()}};
    if (!press.isNull()) {
        info["pair"] = PhotoLibraryWriter::pairKey(press);
        info["type"] = media::PhotoLibrary::imageExtension(bytes);
    }
    EXPECT_TRUE(kiplo::testing::writeBytes(pending.filePath(stem + ".json"), QJsonDocument(info).toJson()));
    if (withBytes) {
        EXPECT_TRUE(kiplo::testing::writeBytes(pending.filePath(stem + ".data"), bytes));
    }
    return stem;
}

QByteArray jpeg(int seed) { return kiplo::testing::jpegBytes(kiplo::testing::testPicture(64, 48, seed)); }

bool writerIdle() { return kiplo::testing::waitForWriter(PhotoLibraryWriter::shared()); }

} // namespace

TEST(LeftPhotosTest, AnEntryGoesWhenItsPhotoIsKeptElsewhereAndIsSetAsideOnlyWhenItIsNot)
{
    struct Row {
        LeftPhotoState state;
        LeftEntryFate fate;
    };
    const Row rows[] = {
        {{false, false, true, false}, LeftEntryFate::setAside},  // nowhere
        {{false, true, true, false}, LeftEntryFate::setAside},   // in the album alone
        {{true, false, true, false}, LeftEntryFate::setAside},   // in the gallery, its album copy lost
        {{true, false, false, false}, LeftEntryFate::remove},    // in the gallery, no album copy wanted
        {{true, true, true, false}, LeftEntryFate::remove},      // in the gallery and the album
        {{false, false, true, true}, LeftEntryFate::remove},     // taken again from its press
        {{true, false, true, true}, LeftEntryFate::remove},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "gallery " << row.state.inGallery << ", album " << row.state.inAlbum
                                          << ", album wanted " << row.state.albumWanted << ", on its road "
                                          << row.state.onItsRoad);
        EXPECT_EQ(leftEntryFate(row.state), row.fate);
    }
}

// Entries a kill cut short (no description, record or bytes) in each folder, beside every place
// their photo may stand.
TEST(LeftPhotosTest, AStartRemovesWhatAKillCutShortOfAKeptPhotoAndSetsAsideTheRest)
{
    Start start;
    InPlaceLane& lane = start.lane;
    CaptureProcessingQueue& queue = start.queue;
    const QByteArray dng = kiplo::testing::dngBytes();

    enum class Folder { lane, queue, writer };
    struct Case {
        const char* what;
        Folder folder;
        bool withDng; // the lane's entry holds the shot's DNG
        std::function<void(const QUuid&)> world;
        bool autoSave;
        bool removed;
    };
    const auto inGallery = [](const QUuid& id) { galleryHoldsRecord(id); };
    const auto inGalleryAndAlbum = [&](const QUuid& id) {
        galleryHoldsRecord(id);
        albumHolds(id, jpeg(7));
    };
    const auto nowhere = [](const QUuid&) {};
    const Case cases[] = {
        {"its press waits to be taken again", Folder::lane, true, pressWaits, true, true},
        {"in the gallery and the album", Folder::lane, false, inGalleryAndAlbum, true, true},
        {"a RAW shot in the gallery and the album, its DNG nowhere", Folder::lane, true, inGalleryAndAlbum, true, false},
        {"a RAW shot in the gallery and the album, its DNG kept by the writer", Folder::lane, true,
         [&](const QUuid& id) {
             inGalleryAndAlbum(id);
             pendingSave(id, dng);
         },
         true, true},
        {"in the gallery, its album copy nowhere", Folder::lane, false, inGallery, true, false},
        {"in the gallery with automatic saving off", Folder::lane, false, inGallery, false, true},
        {"nowhere", Folder::lane, false, nowhere, true, false},
        {"a capture taken again from its press", Folder::queue, false, pressWaits, true, true},
        {"a capture in the gallery and the album", Folder::queue, false, inGalleryAndAlbum, true, true},
        {"a capture nowhere", Folder::queue, false, nowhere, true, false},
        {"a save cut short whose photo the album holds", Folder::writer, false,
         [](const QUuid& id) { albumHolds(id, jpeg(7)); }, true, true},
        {"a save cut short whose press waits to be taken again", Folder::writer, false, pressWaits, true, true},
        {"a save cut short of a photo nowhere", Folder::writer, false, nowhere, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(c.autoSave));
        const QUuid id = QUuid::createUuid();
        c.world(id);
        // Entries are named by when they were made and the photo's id.
        const QString name =
            QStringLiteral("%1-000000-%2").arg(1700000000000 + ++n, 15, 10, QLatin1Char('0')).arg(id.toString(QUuid::WithoutBraces));
        QString root, entry, aside;
        kiplo::testing::LogCapture logs;
        if (c.folder == Folder::writer) {
            const QString stem = pendingSave(id, jpeg(8), false);
            root = PhotoLibraryWriter::defaultPendingFolder();
            entry = QDir(root).filePath(stem + ".json");
            aside = QDir(root).filePath("Unreadable/" + stem + ".json");
            PhotoLibraryWriter::shared().retryPending();
            ASSERT_TRUE(writerIdle());
        } else {
            // A kill fell before the description (the record) was written.
            root = c.folder == Folder::lane ? InPlaceLane::defaultRecoveryFolder() : CaptureProcessingQueue::defaultRecoveryFolder();
            entry = QDir(root).filePath(name);
            aside = QDir(root).filePath("Unreadable/" + name);
            ASSERT_TRUE(QDir().mkpath(entry));
            ASSERT_TRUE(kiplo::testing::writeBytes(
                QDir(entry).filePath(c.folder == Folder::lane ? "photo.jpg" : "original.jpg"), jpeg(9)));
            if (c.withDng) {
                ASSERT_TRUE(kiplo::testing::writeBytes(QDir(entry).filePath("album.data"), dng));
            }
            if (c.folder == Folder::lane) {
                lane.recoverPendingJobs();
                ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return lane.isIdle(); }));
            } else {
                queue.recoverPendingTasks();
                ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return queue.isIdle(); }));
            }
        }
        EXPECT_FALSE(QFile::exists(entry));
        EXPECT_EQ(QFile::exists(aside), !c.removed) << "set aside only when its photo is nowhere else";
        EXPECT_EQ(logs.contains("⚠️"), !c.removed) << "the warning only for what is lost";
        EXPECT_EQ(logs.contains("🧹"), c.removed) << "one plain line for what goes";
    }
    EXPECT_EQ(galleryRecords().size(), 6u) << "nothing was taken up twice";
}

// Each road an album copy of a press takes finds the one the album holds, whatever its bytes and
// date: a start after a kill never adds the press's photo twice.
TEST(LeftPhotosTest, EveryRoadFindsTheAlbumsCopyOfAPressByItsId)
{
    Start start;
    InPlaceLane& lane = start.lane;
    CaptureProcessingQueue& queue = start.queue;
    const QImage picture = kiplo::testing::testPicture(64, 48, 3);
    const QByteArray dng = kiplo::testing::dngBytes(5);
    const auto idle = [&] {
        return kiplo::testing::pumpUntil(
            [&] { return lane.isIdle() && queue.isIdle() && PhotoLibraryWriter::shared().isIdle(); },
            kiplo::testing::kWorkWait);
    };
    struct Road {
        const char* what;
        bool raw;
        std::function<void(const QUuid&)> take;
    };
    const Road roads[] = {
        {"the post-capture queue", false,
         [&](const QUuid& id) {
             queue.enqueue(gpu::Image::fromQImage(picture, true), gpu::PlatformImage(picture), shotRecord(), {},
                           PhotoHandoff{id, nullptr, false});
         }},
        {"the in-place lane", false,
         [&](const QUuid& id) {
             lane.enqueueChain({gpu::Image::fromQImage(picture, true), std::nullopt, shotRecord(), true, false, 1, id});
         }},
        {"a RAW shot's DNG and picture", true,
         [&](const QUuid& id) {
             lane.enqueueChain({gpu::Image::fromQImage(picture, true), std::nullopt, shotRecord(), true, true, 1, id, dng});
         }},
        {"the save preview", false,
         [&](const QUuid& id) {
             SavePreviewActions::direct(shotRecord(), id).savePhotoToAlbum(jpeg(4), [](auto) {});
         }},
        {"the writer's retry of its pending folder", false,
         [&](const QUuid& id) {
             pendingSave(id, jpeg(4));
             PhotoLibraryWriter::shared().retryPending();
         }},
        {"a shot taken again", true,
         [&](const QUuid& id) {
             galleryHoldsRecord(id);
             lane.enqueueChain(
                 {gpu::Image::fromQImage(picture, true), std::nullopt, shotRecord(), true, true, 1, id, dng, true});
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        const QUuid id = QUuid::createUuid();
        albumHolds(id, jpeg(1));
        if (road.raw)
            albumHolds(id, kiplo::testing::dngBytes(6));
        const std::size_t records = galleryRecords().size();
        road.take(id);
        ASSERT_TRUE(idle());
        EXPECT_EQ(albumCopies(id, "jpg"), 1);
        EXPECT_EQ(albumCopies(id, "dng"), road.raw ? 1 : 0);
        EXPECT_EQ(albumCopiesWithoutPress(), 0);
        EXPECT_LE(galleryRecords().size(), records + 1);
    }
    EXPECT_TRUE(QDir(PhotoLibraryWriter::defaultPendingFolder()).entryList(QDir::Files).isEmpty());
}

// The fault a kill campaign found: the restart takes a press again while the writer saves the
// JPEG the killed run left of it. The two copies have other bytes and moments; the album keeps one.
TEST(LeftPhotosTest, APressTakenAgainWhileTheWriterSavesItsLeftPhotoIsOnePhoto)
{
    Start start;
    InPlaceLane& lane = start.lane;
    const QImage picture = kiplo::testing::testPicture(64, 48, 11);
    const QDateTime pressed = QDateTime::fromMSecsSinceEpoch(1765000000000);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QUuid id = QUuid::createUuid();
        // The killed run: the gallery record, the JPEG in the writer's folder (its moment a
        // millisecond on, as its DNG took the press's own), and the DNG there too.
        galleryHoldsRecord(id);
        pendingSave(id, jpeg(20 + round), true, pressed.addMSecs(1));
        pendingSave(id, kiplo::testing::dngBytes(round), true, pressed);
        // The start: the writer's retry and the press taken again, at once.
        PhotoLibraryWriter::shared().retryPending();
        lane.enqueueChain({gpu::Image::fromQImage(picture, true), std::nullopt, shotRecord(pressed), true, true, 1, id,
                           kiplo::testing::dngBytes(round + 10), true});
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return lane.isIdle() && PhotoLibraryWriter::shared().isIdle(); },
                                              kiplo::testing::kWorkWait));
        EXPECT_EQ(albumCopies(id, "jpg"), 1);
        EXPECT_EQ(albumCopies(id, "dng"), 1);
    }
    EXPECT_EQ(galleryRecords().size(), 3u);
    EXPECT_EQ(kiplo::testing::libraryCopies(), 6u);
}
