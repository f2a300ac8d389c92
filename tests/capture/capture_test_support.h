#pragma once
// Shared by the capture tests: a camera screen through the hooks, small pictures, the gallery's
// records and the album's copies, and waiting for the library writer.

#include "capture/CaptureEffectProcessor.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/CaptureScreenHooks.h"
#include "capture/PhotoLibraryWriter.h"
#include "gallery/store/AnyValue.h"
#include "gallery/store/GalleryStore.h"
#include "media/capture/Dng.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/SyntheticCamera.h"

#include <QBuffer>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

#include "HostileFiles.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

namespace kiplo {
// Failures show metadata values as text.
inline void PrintTo(const AnyValue& value, std::ostream* os) { *os << value.description().value_or("<opaque>"); }
} // namespace kiplo

namespace kiplo::testing {

// A camera screen's state with this position, ratio and device.
inline std::optional<capture::CameraScreenState> cameraScreen(int position, int screenSize,
                                                             std::shared_ptr<media::CaptureDevice> device = nullptr)
{
    return capture::CameraScreenState{position, screenSize, std::move(device)};
}

// The synthetic back camera.
inline std::shared_ptr<media::CaptureDevice> syntheticBackCamera()
{
    media::SyntheticCamera::use({});
    return media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                               media::DevicePosition::back);
}

// A small picture with some structure, so its encodings differ by content.
inline QImage testPicture(int w = 64, int h = 48, int seed = 0)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((seed * 47) % 360, 160, 200));
    QPainter p(&img);
    p.fillRect(QRect(seed % w, h / 4, w / 3, h / 2), QColor(20, 30, 40));
    return img;
}

inline QByteArray jpegBytes(const QImage& img, int quality = 95)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", quality);
    return out;
}

// A depth model whose loading state the test sets; loading starts on request.
class ScriptedDepth : public CaptureEffectProcessor::DepthModel {
public:
    using State = CaptureEffectProcessor::DepthModel::State;
    std::atomic<State> state{State::notLoaded};
    std::atomic<int> loads{0};
    mutable std::atomic<int> stateReads{0};
    State modelLoadingState() const override
    {
        ++stateReads;
        return state;
    }
    void loadModel() override
    {
        ++loads;
        State expected = State::notLoaded;
        state.compare_exchange_strong(expected, State::loading);
    }
    DepthResult depthImageSync(const gpu::PlatformImage& photo) override
    {
        return gpu::PlatformImage(testPicture(photo.bitmap().width(), photo.bitmap().height()));
    }
    void depthImage(const gpu::PlatformImage& photo, std::function<void(DepthResult)> completion) override
    {
        completion(depthImageSync(photo));
    }
};

// The bytes of an album file as they were given: the library writes the asset's date and place
// into a JPEG and its date into a DNG (PhotoLibrary::storedImageData), so a JPEG or a DNG is its
// pixels; any other file its bytes.
inline QByteArray asGiven(const QByteArray& file)
{
    if (file.startsWith("II*")) {
        const auto dng = media::decodeDng(std::vector<std::uint8_t>(file.begin(), file.end()));
        if (!dng)
            return file;
        QByteArray pixels;
        for (int y = 0; y < dng->image.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(dng->image.row(y)), qsizetype(dng->image.width()) * 4);
        return pixels;
    }
    if (!file.startsWith("\xFF\xD8\xFF"))
        return file;
    const QImage image = QImage::fromData(file, "JPEG").convertToFormat(QImage::Format_RGB32);
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
}

// Runs the main queue until the writer has reported everything.
inline bool waitForWriter(capture::PhotoLibraryWriter& writer)
{
    return pumpUntil([&] { return writer.isIdle(); });
}

// A small DNG; each seed gives other bytes.
inline QByteArray dngBytes(int seed = 0)
{
    gpu::PixelBuffer linear(32, 24, gpu::PixelFormat::RGBA32F);
    for (int y = 0; y < 24; ++y) {
        auto* row = reinterpret_cast<float*>(linear.row(y));
        for (int x = 0; x < 32 * 4; ++x)
            row[x] = float((x + y + seed) % 17) / 17.f;
    }
    const auto dng = media::encodeDng(linear, {});
    return QByteArray(reinterpret_cast<const char*>(dng.data()), qsizetype(dng.size()));
}

// The album's files of one type ("dng", "jpg").
inline std::size_t albumFilesOfType(const char* suffix)
{
    auto& library = media::PhotoLibrary::shared();
    std::size_t n = 0;
    if (const auto album = library.fetchAlbum("KIPLO"))
        for (const auto& asset : library.fetchAssets(album->localIdentifier))
            n += QFileInfo(asset.filePath).suffix() == QLatin1String(suffix);
    return n;
}

// Every record of the test home's gallery.
inline std::vector<std::shared_ptr<Photo>> galleryRecords()
{
    auto store = GalleryStore::open();
    if (!store)
        return {};
    return (*store)->makeContext()->fetchAll().value_or(std::vector<std::shared_ptr<Photo>>{});
}

// The photos in the product album.
inline std::size_t libraryCopies()
{
    auto& library = media::PhotoLibrary::shared();
    const auto album = library.fetchAlbum("KIPLO");
    return album ? library.fetchAssets(album->localIdentifier).size() : 0;
}

// When each photo of the product album says it was taken (its file's DateTimeOriginal), beside
// its asset's creation date; oldest first.
struct AlbumDates {
    QDateTime asset;
    std::optional<QDateTime> file;
};
inline std::vector<AlbumDates> albumDates()
{
    auto& library = media::PhotoLibrary::shared();
    std::vector<AlbumDates> out;
    if (const auto album = library.fetchAlbum("KIPLO"))
        for (const media::Asset& asset : library.fetchAssets(album->localIdentifier, false)) {
            std::optional<QDateTime> file;
            if (const auto properties = media::ImageMetadata::read(asset.filePath))
                file = media::photoOrigin(*properties).creationDate;
            out.push_back({asset.creationDate, file});
        }
    return out;
}

// A home of its own (with its Pictures folder) for each case of a table, the shared instances of
// the one before dropped: use(name) moves to <test home>/<name>.
class CaseHomes {
public:
    void use(const QString& name)
    {
        const QString caseHome = homeDir() + "/" + name;
        home_.set(caseHome.toUtf8().constData());
        pictures_.set((caseHome + "/Pictures").toUtf8().constData());
        resetSharedInstances();
    }

private:
    ScopedEnv home_{"KIPLO_HOME"}, pictures_{"KIPLO_PICTURES"};
};

// No room for a photo's album copies, as on a full disk: neither the library writer's pending
// folder nor the album's folder can be made (a file lies in each place) until room() takes the
// files away. For a test home whose album was never made.
class NoRoomForAlbumCopies {
public:
    NoRoomForAlbumCopies()
    {
        for (const QString& path : paths())
            blocked_ = blocked_ && QDir().mkpath(QFileInfo(path).absolutePath()) && writeBytes(path, "full");
    }
    ~NoRoomForAlbumCopies() { room(); }
    NoRoomForAlbumCopies(const NoRoomForAlbumCopies&) = delete;
    NoRoomForAlbumCopies& operator=(const NoRoomForAlbumCopies&) = delete;

    // Both places are taken.
    bool blocked() const { return blocked_; }

    void room()
    {
        for (const QString& path : paths())
            if (QFileInfo(path).isFile())
                QFile::remove(path);
    }

private:
    bool blocked_ = true;

    static QStringList paths()
    {
        return {capture::PhotoLibraryWriter::defaultPendingFolder(), media::PhotoLibrary::defaultPicturesFolder()};
    }
};

// Queue parts whose recovery entries cannot be made (the recovery folder's place is taken by a
// file), tried again for room every `retry` s.
inline CaptureProcessingQueue::Parts partsWithoutRoomForEntries(double retry = 0.3)
{
    const QString blocked = QDir(Paths::documents()).filePath("blocked");
    QFile file(blocked);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    CaptureProcessingQueue::Parts parts;
    parts.recoveryFolder = QDir(blocked).filePath("PendingCaptures");
    parts.roomRetryDelay = retry;
    return parts;
}

// The gallery refuses new records as a full disk does, until set back.
inline void setGalleryFull(bool full)
{
    // The queue may be writing a record meanwhile (a photo waiting for room is tried again): wait
    // for its lock rather than fail on it.
    SQLite::Database db(GalleryStore::defaultPath().toStdString(), SQLite::OPEN_READWRITE,
                        int(std::chrono::milliseconds(kWorkWait).count()));
    db.exec(full ? "CREATE TRIGGER full BEFORE INSERT ON Photo BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                 : "DROP TRIGGER full");
}

// Lets the work a halted queue or lane left on workers run out, as if its process had ended
// with it.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        pumpEvents();
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        DispatchQueue::global(QoS::defaultQoS).waitIdle();
        media::PhotoLibrary::shared().waitUntilIdle();
        pumpUntil([] { return capture::PhotoLibraryWriter::shared().isIdle(); });
    }
}

} // namespace kiplo::testing
