// The in-place lane: the effect chain fed with the shot's record, one job at a time in the order
// handed over, the in-place save (gallery record with the record's metadata, the album made when
// unknown), automatic saving off, and recovery of what a run left behind.
#include "capture/InPlaceLane.h"
#include "core/settings/CameraSettings.h"
#include "gallery/store/ImageFileManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/HomeLock.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "HostileFiles.h"
#include "JpegTables.h"
#include "ScopedEnv.h"
#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;
using kiplo::testing::galleryRecords;
using kiplo::testing::libraryCopies;
using Step = InPlaceLane::Step;

namespace {

CaptureChoices plainChoices(const std::string& film = "Nature.png", float opacity = 0)
{
    CaptureChoices c;
    c.filmFilterName = film;
    c.filmOpacity = opacity;
    return c;
}

CaptureSettings record(const CaptureChoices& choices = plainChoices(), std::optional<Location> location = std::nullopt,
                       std::optional<ExposureFacts> facts = std::nullopt)
{
    return CaptureSettings(choices, std::move(location), std::move(facts));
}

Location somewhere()
{
    Location l;
    l.coordinate = {37.5, 127.0};
    l.horizontalAccuracy = 5;
    l.timestamp = 1.7e9;
    return l;
}

// What the chain's render seam keeps. Shared with the seam: a render still on a worker when a
// test ends writes here, never into the test's stack.
struct RenderLog {
    struct Render {
        gpu::Image image;
        qint64 startNs = 0, endNs = 0;
    };
    std::mutex mutex;
    std::vector<Render> renders;
    std::function<std::optional<gpu::PlatformImage>(const gpu::Image&)> render; // default: plain
    std::atomic<int> renderMs{0};
    QElapsedTimer clock;
};

// A lane over the test's home whose chain renders through a recording seam.
struct LaneFixture {
    std::shared_ptr<RenderLog> seam = std::make_shared<RenderLog>();
    std::unique_ptr<CaptureEffectProcessor> processor;
    std::unique_ptr<InPlaceLane> lane;
    std::vector<InPlaceLane::Outcome> outcomes;
    Cancellable subscription;

    explicit LaneFixture(std::function<bool(Step)> stopAfter = {}, std::function<void()> beforeKeeping = {})
    {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
        seam->clock.start();
        CaptureEffectProcessor::Parts parts;
        auto depth = std::make_shared<kiplo::testing::ScriptedDepth>();
        depth->state = kiplo::testing::ScriptedDepth::State::loaded;
        parts.depthModel = depth;
        parts.render = [seam = seam](const gpu::Image& image) -> std::optional<gpu::PlatformImage> {
            const qint64 start = seam->clock.nsecsElapsed();
            if (const int ms = seam->renderMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::optional<gpu::PlatformImage> out =
                seam->render ? seam->render(image) : Kiplo_GpuContextHelper::shared().uiImage(image);
            std::lock_guard lock(seam->mutex);
            seam->renders.push_back({image, start, seam->clock.nsecsElapsed()});
            return out;
        };
        processor = std::make_unique<CaptureEffectProcessor>(parts);
        lane = std::make_unique<InPlaceLane>(
            InPlaceLane::Parts{processor.get(), {}, std::move(stopAfter), std::move(beforeKeeping)});
        subscription = lane->jobFinished.connect([this](const InPlaceLane::Outcome& o) { outcomes.push_back(o); });
    }

    std::vector<RenderLog::Render> renders()
    {
        std::lock_guard lock(seam->mutex);
        return seam->renders;
    }

    bool finish()
    {
        return kiplo::testing::pumpUntil([&] { return lane->isIdle() && PhotoLibraryWriter::shared().isIdle(); },
                                         kiplo::testing::kWorkWait);
    }

    void chain(const QImage& picture, CaptureSettings rec = record(), bool withFilter = true, bool rawShot = false,
               InPlaceLane::Hooks hooks = {}, std::optional<gpu::PlatformImage> original = std::nullopt)
    {
        lane->enqueueChain({gpu::Image::fromQImage(picture, true), std::move(original), std::move(rec), withFilter, rawShot, 1},
                           std::move(hooks));
    }

    QImage lastRendered()
    {
        const auto all = renders();
        return all.empty() ? QImage() : gpu::Context::create()->renderQImage(all.back().image);
    }
};

QStringList entries() { return QDir(InPlaceLane::defaultRecoveryFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

// The album's files of each shot by their name stem, each by its type ("jpg", "dng").
std::map<QString, std::map<QString, media::Asset>> albumShots()
{
    std::map<QString, std::map<QString, media::Asset>> shots;
    auto& library = media::PhotoLibrary::shared();
    if (const auto album = library.fetchAlbum("KIPLO"))
        for (const media::Asset& asset : library.fetchAssets(album->localIdentifier))
            shots[QFileInfo(asset.filePath).completeBaseName()][QFileInfo(asset.filePath).suffix()] = asset;
    return shots;
}

// Every DNG of the album beside its JPEG: one name stem, one date (rows and files).
void expectEveryDngBesideItsJpeg()
{
    for (const auto& [stem, files] : albumShots()) {
        if (!files.count("dng"))
            continue;
        SCOPED_TRACE(stem.toStdString());
        ASSERT_TRUE(files.count("jpg")) << "the DNG's JPEG has its name";
        const media::Asset& dng = files.at("dng");
        const media::Asset& jpeg = files.at("jpg");
        EXPECT_EQ(dng.creationDate.toMSecsSinceEpoch(), jpeg.creationDate.toMSecsSinceEpoch());
        const auto dngProperties = media::ImageMetadata::read(dng.filePath);
        const auto jpegProperties = media::ImageMetadata::read(jpeg.filePath);
        ASSERT_TRUE(dngProperties && jpegProperties);
        const auto dngTaken = media::photoOrigin(*dngProperties).creationDate;
        ASSERT_TRUE(dngTaken) << "the DNG carries DateTimeOriginal";
        EXPECT_EQ(dngTaken, media::photoOrigin(*jpegProperties).creationDate);
        EXPECT_EQ(dngTaken->toSecsSinceEpoch(), dng.creationDate.toSecsSinceEpoch());
    }
}

std::set<std::string> metadataParts(const std::shared_ptr<Photo>& photo)
{
    std::set<std::string> parts;
    if (const auto dict = photo->exifDictionary())
        for (const auto& [key, value] : *dict)
            parts.insert(key);
    return parts;
}

QImage picture(QRgb colour, int w = 8, int h = 6)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

} // namespace

TEST(InPlaceLaneTest, JobsRunOneAtATimeInTheOrderHandedOver)
{
    LaneFixture f;
    f.seam->renderMs = 40;
    const std::vector<QRgb> colours = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
    for (QRgb c : colours)
        f.chain(picture(c));
    ASSERT_TRUE(f.finish());
    const auto renders = f.renders();
    ASSERT_EQ(renders.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const QImage shown = gpu::Context::create()->renderQImage(renders[i].image);
        EXPECT_EQ(shown.pixel(0, 0), colours[i]) << "shot " << i;
        if (i > 0) {
            EXPECT_GE(renders[i].startNs, renders[i - 1].endNs) << "shot " << i << " overlapped the one before";
        }
    }
    ASSERT_EQ(f.outcomes.size(), 3u);
    for (const auto& o : f.outcomes) {
        EXPECT_TRUE(o.gallerySaved);
        EXPECT_TRUE(o.librarySaved);
        EXPECT_FALSE(o.failed);
    }
    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records)
        EXPECT_FALSE(r->isProcessing()) << "an in-place record is written complete";
    EXPECT_EQ(libraryCopies(), 3u);
    EXPECT_TRUE(entries().isEmpty()) << "nothing is left to recover";
}

TEST(InPlaceLaneTest, TheChainTakesItsChoicesFromTheShotsRecord)
{
    LaneFixture f;
    // Black and white at full strength turns the red grey; without the film it stays red.
    const CaptureSettings mono = record(plainChoices("KD TMax 100.jpg", 1));
    for (bool withFilter : {true, false}) {
        f.chain(picture(qRgb(220, 40, 40)), mono, withFilter);
        ASSERT_TRUE(f.finish());
        const QColor c = f.lastRendered().pixelColor(2, 2);
        if (withFilter) {
            EXPECT_LE(std::abs(c.red() - c.blue()), 12) << "film applied";
        } else {
            EXPECT_GT(c.red() - c.blue(), 120) << "film left out";
        }
    }

    // A RAW shot comes upright from its road, from either camera: the chain does not turn it.
    QImage marked = picture(qRgb(0, 0, 0), 4, 2);
    marked.setPixel(0, 0, qRgb(255, 255, 255));
    CaptureChoices front = plainChoices();
    front.cameraPosition = "front";
    f.chain(marked, record(front), false, true);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.lastRendered().pixel(0, 0), qRgb(255, 255, 255)) << "top left stays";
    f.chain(marked, record(plainChoices()), false, true);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.lastRendered().pixel(0, 0), qRgb(255, 255, 255));

    // With the selfie flip frozen on at the press, the front shot is mirrored.
    front.selfieFlip = true;
    f.chain(marked, record(front), false);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.lastRendered().pixel(3, 0), qRgb(255, 255, 255));
}

TEST(InPlaceLaneTest, WithAutomaticSavingOffThePreviewGetsThisShotsOriginal)
{
    UserDefaults::standard().set(camera_settings::kAutoSaveKey, Value(false));
    LaneFixture f;
    const gpu::PlatformImage original(picture(qRgb(9, 99, 199)));
    std::vector<std::pair<qint64, QSize>> offered;
    bool takeIt = true;
    std::function<void()> previewEnded;
    InPlaceLane::Hooks hooks;
    hooks.openSavePreview = [&](const std::optional<gpu::PlatformImage>& o, const gpu::PlatformImage& image,
                                const CaptureSettings&, std::function<void()> ended, const QUuid&) {
        offered.emplace_back(o ? o->bitmap().cacheKey() : 0, image.pixelSize());
        previewEnded = std::move(ended);
        return takeIt;
    };
    f.chain(picture(qRgb(1, 2, 3)), record(), true, false, hooks, original);
    ASSERT_TRUE(f.finish());
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].first, original.bitmap().cacheKey()) << "the original of the same shot";
    EXPECT_EQ(offered[0].second, QSize(8, 6));
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_TRUE(f.outcomes[0].previewed);
    EXPECT_TRUE(galleryRecords().empty()) << "the preview decides";
    // While the preview shows the photo its entry stays: a process ended now leaves it for later.
    EXPECT_EQ(entries().size(), 1);
    ASSERT_TRUE(previewEnded);
    previewEnded();
    previewEnded(); // once is enough
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return entries().isEmpty() && f.lane->isIdle(); }));

    // Nothing to preview it: the gallery keeps the photo, the library gets no copy.
    takeIt = false;
    f.chain(picture(qRgb(1, 2, 3)), record(), true, false, hooks, original);
    ASSERT_TRUE(f.finish());
    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]->originalFileName()) << "kept with its original";
    EXPECT_EQ(libraryCopies(), 0u);
    EXPECT_TRUE(f.outcomes.back().gallerySaved);
    EXPECT_FALSE(f.outcomes.back().librarySaved);
}

TEST(InPlaceLaneTest, TheSaveWritesTheAlbumItCreatesWithTheRecordsMetadata)
{
    ASSERT_FALSE(media::PhotoLibrary::shared().fetchAlbum("KIPLO")) << "no album yet";
    ExposureFacts facts;
    facts.iso = 200;
    facts.lensAperture = 1.8f;
    CaptureChoices tagging = plainChoices();
    tagging.locationTagging = true;
    struct Case {
        const char* what;
        std::optional<CaptureSettings> record;
        bool screenWithCamera;
        std::set<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"the shot's record, tagging on", record(tagging, somewhere(), facts), false, {"{Exif}", "{GPS}", "{TIFF}", "FilmRollCustomData"}, {}},
        {"the shot's record, tagging off", record(plainChoices(), somewhere(), facts), false, {"{Exif}"}, {"{GPS}"}},
        {"no record, no camera", std::nullopt, false, {"{TIFF}", "FilmRollCustomData"}, {"{Exif}", "{GPS}"}},
        {"no record, a camera", std::nullopt, true, {"{Exif}"}, {"{GPS}"}},
    };
    LaneFixture f;
    int shot = 0;
    std::set<QByteArray> given;
    for (const auto& c : cases) {
        InPlaceLane::Hooks hooks;
        if (c.screenWithCamera)
            hooks.cameraScreen = [] { return kiplo::testing::cameraScreen(1, 0, kiplo::testing::syntheticBackCamera()); };
        std::set<QUuid> before;
        for (const auto& r : galleryRecords())
            before.insert(r->id());
        // Each photo its own: the album takes identical bytes once.
        const gpu::PlatformImage photo(picture(qRgb(120, 60, 30 * ++shot)));
        given.insert(photo.jpegData(0.99));
        f.lane->enqueueSave(photo, std::nullopt, c.record, true, hooks);
        ASSERT_TRUE(f.finish()) << c.what;
        const auto records = galleryRecords();
        ASSERT_EQ(records.size(), before.size() + 1) << c.what;
        std::shared_ptr<Photo> newest;
        for (const auto& r : records)
            if (!before.count(r->id()))
                newest = r;
        ASSERT_TRUE(newest) << c.what;
        const auto parts = metadataParts(newest);
        for (const auto& key : c.present)
            EXPECT_TRUE(parts.count(key)) << c.what << ": " << key;
        for (const auto& key : c.absent)
            EXPECT_FALSE(parts.count(key)) << c.what << ": " << key;
    }
    // The first save made the album and every photo went into it, as JPEG 0.99.
    EXPECT_EQ(libraryCopies(), cases.size());
    auto& library = media::PhotoLibrary::shared();
    std::set<QByteArray> stored;
    for (const auto& asset : library.fetchAssets(library.fetchAlbum("KIPLO")->localIdentifier)) {
        QFile file(asset.filePath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Plain pictures decode alike at nearby qualities: the tables tell 0.99.
        EXPECT_EQ(kiplo::testing::quantisationTables(bytes), kiplo::testing::quantisationTables(*given.begin()));
        stored.insert(kiplo::testing::asGiven(bytes));
    }
    std::set<QByteArray> photos;
    for (const QByteArray& jpeg : given)
        photos.insert(kiplo::testing::asGiven(jpeg));
    EXPECT_EQ(stored, photos);
}

// A photo finished long after its press (a long exposure, a queue of chain jobs, a RAW shot):
// its gallery record, its album asset and the album file's DateTimeOriginal carry the press's
// moment, and its place is the record's.
TEST(InPlaceLaneTest, TheSaveCarriesTheMomentAndPlaceOfThePress)
{
    LaneFixture f;
    CaptureChoices tagging = plainChoices();
    tagging.locationTagging = true;
    const QDateTime pressed = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 42);
    f.chain(picture(qRgb(200, 100, 50), 64, 48), CaptureSettings(tagging, somewhere(), std::nullopt, pressed));
    ASSERT_TRUE(f.finish());
    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->createdDate().toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    const auto album = kiplo::testing::albumDates();
    ASSERT_EQ(album.size(), 1u);
    EXPECT_EQ(album[0].asset.toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    ASSERT_TRUE(album[0].file);
    EXPECT_EQ(album[0].file->toSecsSinceEpoch(), pressed.toSecsSinceEpoch());
    auto& library = media::PhotoLibrary::shared();
    const auto assets = library.fetchAssets(library.fetchAlbum("KIPLO")->localIdentifier);
    ASSERT_TRUE(assets[0].location);
    EXPECT_NEAR(assets[0].location->coordinate.latitude, 37.5, 1e-9);
}

TEST(InPlaceLaneTest, APhotoWhoseEffectsFailIsSavedAsTaken)
{
    LaneFixture f;
    f.seam->render = [](const gpu::Image&) { return std::optional<gpu::PlatformImage>(); };
    f.chain(picture(qRgb(10, 200, 10)));
    ASSERT_TRUE(f.finish());
    const auto records = galleryRecords();
    ASSERT_EQ(records.size(), 1u);
    const QImage saved(ImageFileManager::shared().pathFor(records[0]->imageFileName()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_NEAR(qGreen(saved.pixel(4, 3)), 200, 6);
    EXPECT_EQ(libraryCopies(), 1u);
}

TEST(InPlaceLaneTest, AJobStoppedAfterAnyStepEndsOnceInTheGalleryAndTheLibrary)
{
    // A RAW shot's job carries its DNG: it too reaches the album once, however the run ended.
    for (const bool raw : {false, true})
    for (Step stop : {Step::kept, Step::gallerySaved, Step::librarySaved, Step::albumDataHeld}) {
        if (!raw && stop == Step::albumDataHeld)
            continue;
        SCOPED_TRACE(std::to_string(int(stop)) + (raw ? " raw" : ""));
        const size_t recordsBefore = galleryRecords().size();
        const size_t copiesBefore = libraryCopies();
        const size_t dngsBefore = kiplo::testing::albumFilesOfType("dng");
        {
            LaneFixture f([stop](Step step) { return step == stop; });
            // A photo of its own each time: the album takes identical bytes once.
            f.lane->enqueueChain({gpu::Image::fromQImage(picture(qRgb(90, 90 + (raw ? 40 : 0), 50 * (int(stop) + 1))), true),
                                  gpu::PlatformImage(picture(qRgb(1, 1, 1))), record(), true, raw, 1, QUuid(),
                                  raw ? std::optional<QByteArray>(kiplo::testing::dngBytes(int(stop))) : std::nullopt});
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return entries().size() == 1 && !f.lane->isIdle(); }));
            // The lane halts at the step, as if the process ended there.
            kiplo::testing::settle();
        }
        kiplo::testing::settle();
        ASSERT_EQ(entries().size(), 1);
        {
            HomeLock lock;
            ASSERT_EQ(lock.state(), HomeLock::State::held);
            LaneFixture f;
            f.lane->recoverPendingJobs();
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.outcomes.size() == 1; }));
            ASSERT_TRUE(f.finish());
            EXPECT_TRUE(f.outcomes[0].recovered);
        }
        kiplo::testing::settle();
        const auto records = galleryRecords();
        EXPECT_EQ(records.size(), recordsBefore + 1) << "one record";
        EXPECT_EQ(libraryCopies(), copiesBefore + (raw ? 2 : 1)) << "one library copy, and the DNG";
        EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), dngsBefore + (raw ? 1 : 0));
        for (const auto& r : records)
            EXPECT_TRUE(r->originalFileName()) << "the original came back with it";
        EXPECT_TRUE(entries().isEmpty());
        expectEveryDngBesideItsJpeg();
    }
}

// A burst of RAW shots within one second: each shot's DNG takes its JPEG's name and date, dated
// by its press, whatever the order in which the two reach the album.
TEST(InPlaceLaneTest, ABurstOfRawShotsGivesEachDngItsJpegsNameAndThePressesMoment)
{
    LaneFixture f;
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 30);
    std::vector<QDateTime> presses;
    for (int i = 0; i < 5; ++i) {
        presses.push_back(second.addMSecs(150 * i + 20));
        // The DNG of a shot whose look renders slowly reaches the album well before its JPEG.
        f.seam->renderMs = i % 2 ? 120 : 0;
        f.lane->enqueueChain({gpu::Image::fromQImage(picture(qRgb(30 * i, 90, 160), 64, 48), true), std::nullopt,
                              CaptureSettings(plainChoices(), std::nullopt, std::nullopt, presses.back()), true, true, 1,
                              QUuid::createUuid(), kiplo::testing::dngBytes(40 + i)});
    }
    ASSERT_TRUE(f.finish());
    ASSERT_EQ(f.outcomes.size(), 5u);
    const auto shots = albumShots();
    ASSERT_EQ(shots.size(), 5u);
    std::set<qint64> dated;
    const QString stem = second.toString("'IMG_'yyyyMMdd_HHmmss");
    for (const auto& [name, files] : shots) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(stem));
        ASSERT_EQ(files.size(), 2u);
        dated.insert(files.at("dng").creationDate.toMSecsSinceEpoch());
    }
    std::set<qint64> pressed;
    for (const QDateTime& press : presses)
        pressed.insert(press.toMSecsSinceEpoch());
    EXPECT_EQ(dated, pressed) << "each shot dated by its own press";
    expectEveryDngBesideItsJpeg();
}

// A kill cut the writer's pending copy of a RAW shot's DNG after its side file, before its bytes:
// the job's own entry still holds the DNG, and the next start puts it in the album.
TEST(InPlaceLaneTest, ARawShotsDngCutFromThePendingSavesByAKillReachesTheAlbum)
{
    const QByteArray dng = kiplo::testing::dngBytes(7);
    {
        LaneFixture f([](Step step) { return step == Step::kept; });
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
        f.lane->enqueueChain({gpu::Image::fromQImage(picture(qRgb(120, 60, 30)), true), std::nullopt, record(), true,
                              true, 1, QUuid(), dng});
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return entries().size() == 1; }));
        kiplo::testing::settle();
    }
    kiplo::testing::settle();
    // The state the kill left: the side file alone, the entry without a note that the writer holds it.
    const QDir pending(PhotoLibraryWriter::shared().pendingFolder());
    const QStringList data = pending.entryList({"*.data"}, QDir::Files);
    ASSERT_EQ(data.size(), 1);
    ASSERT_TRUE(QFile::remove(pending.filePath(data[0])));
    ASSERT_EQ(entries().size(), 1);
    const QDir entry(QDir(InPlaceLane::defaultRecoveryFolder()).filePath(entries()[0]));
    QFile::remove(entry.filePath("album-data-held"));
    ASSERT_TRUE(entry.exists("album.data")) << "the job keeps the DNG itself";

    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
    kiplo::testing::LogCapture log;
    HomeLock lock;
    LaneFixture f;
    PhotoLibraryWriter::shared().retryPending();
    f.lane->recoverPendingJobs();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.outcomes.size() == 1; }));
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), 1u);
    EXPECT_EQ(galleryRecords().size(), 1u);
    EXPECT_TRUE(entries().isEmpty());
    // The lone side file goes and is never set aside: the job's entry held its DNG all along. The
    // writer's retry removes it with a plain line, unless the lane has handed the DNG over again
    // under the same name first (the retry then leaves that save its own).
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        return PhotoLibraryWriter::shared().isIdle() && pending.entryList({"*.data", "*.info"}, QDir::Files).isEmpty();
    }));
    EXPECT_FALSE(log.contains("set aside"));
    EXPECT_FALSE(QDir(pending.filePath("Unreadable")).exists());
}

// On a busy disk a RAW shot's gallery record can be saved before its job's entry is written.
// Until the entry is whole the shot is not told kept (its pressed entry stays for a later start)
// and its DNG is not handed to the writer, whose pending copy a kill could cut: the DNG is never
// where nothing keeps it. An entry that then cannot be written leaves both to the gallery and
// the writer, as a job without an entry does.
TEST(InPlaceLaneTest, ARawShotWhoseRecordComesBeforeItsEntryIsKeptOnlyOnceTheEntryIsWritten)
{
    const QString root = InPlaceLane::defaultRecoveryFolder();
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "the entry is written" : "the entry cannot be written");
        const std::size_t before = galleryRecords().size();
        // Holds the entry's write until opened (at the latest as the case ends).
        struct Gate {
            std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
            ~Gate() { *open = true; }
        } gate;
        LaneFixture f({}, [open = gate.open] {
            while (!*open)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        int kept = 0;
        InPlaceLane::Hooks hooks;
        hooks.kept = [&] { ++kept; };
        f.lane->enqueueChain({gpu::Image::fromQImage(picture(qRgb(40, 90, 150)), true), std::nullopt, record(), true,
                              true, 1, QUuid::createUuid(), kiplo::testing::dngBytes(9 + int(writable))},
                             std::move(hooks));
        ASSERT_TRUE(kiplo::testing::pumpUntil(
            [&] { return f.outcomes.size() == 1 && PhotoLibraryWriter::shared().isIdle(); }, kiplo::testing::kWorkWait));
        ASSERT_TRUE(f.outcomes[0].gallerySaved);
        EXPECT_EQ(galleryRecords().size(), before + 1);
        EXPECT_EQ(kept, 0) << "the shot is kept by its entry, not yet written";
        EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), before);
        EXPECT_TRUE(QDir(PhotoLibraryWriter::shared().pendingFolder()).entryList(QDir::Files).isEmpty())
            << "the DNG waits in the job for its entry";

        if (!writable) {
            QDir().rmdir(root);
            ASSERT_TRUE(kiplo::testing::writeBytes(root, "not a folder"));
        }
        *gate.open = true;
        ASSERT_TRUE(f.finish());
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), before + 1);
        EXPECT_EQ(galleryRecords().size(), before + 1);
        EXPECT_TRUE(entries().isEmpty());
        QFile::remove(root);
    }
}

// A job is told kept when its entry or the gallery holds its photo, and kept nowhere, once, when
// neither does once it has ended (nothing goes to the library here).
TEST(InPlaceLaneTest, AJobIsToldKeptOrKeptNowhereOnce)
{
    struct Case {
        bool entryBlocked;
        bool galleryBlocked;
        int kept, notKept;
    };
    const Case cases[] = {{false, false, 1, 0}, {true, false, 1, 0}, {false, true, 1, 0}, {true, true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entryBlocked ? "no entry" : "an entry") + ", " + (c.galleryBlocked ? "no gallery" : "a gallery"));
        const QString root = InPlaceLane::defaultRecoveryFolder();
        if (c.entryBlocked) {
            ASSERT_TRUE(kiplo::testing::writeBytes(root, "in the entries' place"));
        }
        if (c.galleryBlocked) {
            ASSERT_TRUE(QDir().mkpath(GalleryStore::defaultPath()));
        }
        LaneFixture f;
        int kept = 0, notKept = 0;
        InPlaceLane::Hooks hooks;
        hooks.kept = [&] { ++kept; };
        hooks.notKept = [&] { ++notKept; };
        f.lane->enqueueSave(gpu::PlatformImage(kiplo::testing::testPicture(48, 36)), std::nullopt, std::nullopt, false,
                            std::move(hooks));
        ASSERT_TRUE(f.finish());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(notKept, c.notKept);
        QFile::remove(root);
        QDir(root).removeRecursively();
        QDir(GalleryStore::defaultPath()).removeRecursively();
        QFile::remove(GalleryStore::defaultPath());
    }
}

// A RAW shot on a disk with room for its gallery record but not for its album copies (neither the
// album nor the writer's pending folder): its picture and its DNG wait in the writer's memory, and
// the shot is not given up as kept by its record alone. Its entry stays for a later start, which
// puts both in the album once there is room; without room for an entry either, the pressed shot
// is never told kept (it stays for the next start).
TEST(InPlaceLaneTest, AlbumCopiesThatWaitInMemoryKeepTheShotForALaterStart)
{
    kiplo::testing::CaseHomes homes;
    for (const bool withEntry : {true, false}) {
        SCOPED_TRACE(withEntry ? "its entry written" : "no room for its entry");
        homes.use(withEntry ? "entry" : "none");
        {
            kiplo::testing::NoRoomForAlbumCopies full;
            ASSERT_TRUE(full.blocked());
            if (!withEntry) {
                ASSERT_TRUE(kiplo::testing::writeBytes(InPlaceLane::defaultRecoveryFolder(), "in the entries' place"));
            }
            LaneFixture f;
            kiplo::testing::LogCapture logs;
            int kept = 0, notKept = 0, notSaved = 0;
            InPlaceLane::Hooks hooks;
            hooks.kept = [&] { ++kept; };
            hooks.notKept = [&] { ++notKept; };
            hooks.librarySaveDone = [&](bool saved) { notSaved += !saved; };
            f.lane->enqueueChain({gpu::Image::fromQImage(picture(qRgb(70, 120, 170)), true), std::nullopt, record(), true,
                                  true, 1, QUuid::createUuid(), kiplo::testing::dngBytes(12)},
                                 std::move(hooks));
            ASSERT_TRUE(kiplo::testing::pumpUntil(
                [&] { return f.outcomes.size() == 1 && f.lane->isIdle() && PhotoLibraryWriter::shared().isIdle(); },
                kiplo::testing::kWorkWait));
            EXPECT_TRUE(f.outcomes[0].gallerySaved);
            EXPECT_EQ(galleryRecords().size(), 1u);
            EXPECT_EQ(PhotoLibraryWriter::shared().waitingForRoom(), 2) << "the picture and the DNG";
            EXPECT_EQ(notSaved, 2) << "each copy reported";
            EXPECT_EQ(notKept, 0);
            EXPECT_EQ(kept, withEntry ? 1 : 0) << "kept by its entry, never by the record alone";
            EXPECT_EQ(entries().size(), withEntry ? 1 : 0);
            EXPECT_EQ(logs.contains("stays kept for a later start"), withEntry);
            // The process ends with both copies in memory.
            kiplo::testing::settle();
            resetSharedInstances();
            QFile::remove(InPlaceLane::defaultRecoveryFolder());
        }
        if (!withEntry)
            continue;
        // A later start, with room.
        HomeLock lock;
        LaneFixture f;
        f.lane->recoverPendingJobs();
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.outcomes.size() == 1; }, kiplo::testing::kWorkWait));
        ASSERT_TRUE(f.finish());
        EXPECT_EQ(kiplo::testing::albumFilesOfType("jpg"), 1u);
        EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), 1u);
        EXPECT_EQ(galleryRecords().size(), 1u);
        EXPECT_TRUE(entries().isEmpty());
        expectEveryDngBesideItsJpeg();
        kiplo::testing::settle();
        resetSharedInstances();
    }
}

// A RAW shot whose DNG the library cannot read (cut short): the DNG is set aside with the
// warning, once, and the shot's entry goes once the rest is done; no later start tries it again.
TEST(InPlaceLaneTest, ADngTheLibraryCannotReadIsSetAsideOnceAndTheEntryGoes)
{
    {
        LaneFixture f;
        kiplo::testing::LogCapture logs;
        f.lane->enqueueChain({gpu::Image::fromQImage(picture(qRgb(20, 140, 60)), true), std::nullopt, record(), true, true,
                              1, QUuid::createUuid(), kiplo::testing::dngBytes(13).left(300)});
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return f.outcomes.size() == 1; }, kiplo::testing::kWorkWait));
        ASSERT_TRUE(f.finish());
        EXPECT_TRUE(logs.contains("⚠️ [PhotoLibraryWriter] A photo kept for the library cannot be read ("));
        EXPECT_EQ(kiplo::testing::albumFilesOfType("jpg"), 1u);
        EXPECT_EQ(kiplo::testing::albumFilesOfType("dng"), 0u);
        EXPECT_EQ(kiplo::testing::albumFilesOfType("tif"), 0u);
        EXPECT_EQ(PhotoLibraryWriter::shared().waitingForRoom(), 0);
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return entries().isEmpty(); }));
    }
    const QDir aside(QDir(PhotoLibraryWriter::shared().pendingFolder()).filePath("Unreadable"));
    EXPECT_EQ(aside.entryList({"*.data"}, QDir::Files).size(), 1);
    kiplo::testing::settle();
    resetSharedInstances();
    HomeLock lock;
    kiplo::testing::LogCapture logs;
    LaneFixture f;
    EXPECT_EQ(PhotoLibraryWriter::shared().retryPending(), 0);
    f.lane->recoverPendingJobs();
    ASSERT_TRUE(f.finish());
    EXPECT_TRUE(f.outcomes.empty());
    EXPECT_FALSE(logs.contains("cannot be read"));
}

TEST(InPlaceLaneTest, EntriesThatCannotBeReadAreSetAsideAndOnlyTheHomesHolderRecovers)
{
    const QDir root(InPlaceLane::defaultRecoveryFolder());
    kiplo::testing::OutsideFolder outside;
    ASSERT_TRUE(root.mkpath("000000000000001-000000-bad"));
    ASSERT_TRUE(kiplo::testing::writeBytes(root.filePath("000000000000001-000000-bad/job.json"), "{\"kind\": \"chain\"}"));
    ASSERT_TRUE(root.mkpath("000000000000002-000000-deep"));
    ASSERT_TRUE(kiplo::testing::writeBytes(root.filePath("000000000000002-000000-deep/job.json"),
                                           kiplo::testing::deepJson(200000)));
    ASSERT_TRUE(QFile::link(outside.folder, root.filePath("000000000000003-000000-link")));
    LaneFixture f;
    f.lane->recoverPendingJobs();
    kiplo::testing::settle();
    EXPECT_EQ(entries().size(), 3) << "without the home's lock nothing is touched";
    kiplo::testing::LogCapture log;
    HomeLock lock;
    f.lane->recoverPendingJobs();
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(entries(), QStringList{"Unreadable"});
    EXPECT_EQ(QDir(root.filePath("Unreadable")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"000000000000001-000000-bad", "000000000000002-000000-deep", "000000000000003-000000-link"}));
    EXPECT_TRUE(log.contains("⚠️ [InPlaceLane] A photo left by an earlier run cannot be recovered (its description "
                             "cannot be read: The JSON nests deeper than 64 levels); set aside in Unreadable: "
                             "000000000000002-000000-deep"));
    EXPECT_TRUE(log.contains("(it is not a folder); set aside in Unreadable: 000000000000003-000000-link"));
    EXPECT_TRUE(outside.intact());
    EXPECT_TRUE(galleryRecords().empty());
}
