#pragma once
// Shared helpers of the gallery tests: test pictures, waiting for asynchronous saves, the
// capture metadata fixture, and breaking the store's folders the way a full or read-only disk
// would.

#include "gallery/store/AnyValue.h"
#include "gallery/store/GalleryManager.h"
#include "gallery/store/ImageFileManager.h"
#include "gallery/store/GalleryStore.h"
#include "gpu/PlatformImage.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStringList>
#include <QTimeZone>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <optional>

#include "JpegTables.h"
#include "TestSupport.h"

namespace kiplo::testing {

// A picture with a gradient and a mark in its top left corner, so orientation shows.
inline QImage testBitmap(int w, int h, QColor mark = Qt::red)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(230, 200, 90));
    p.fillRect(img.rect(), g);
    p.fillRect(QRect(0, 0, std::max(1, w / 4), std::max(1, h / 4)), mark);
    return img;
}

inline gpu::PlatformImage testImage(int w, int h, QColor mark = Qt::red)
{
    return gpu::PlatformImage(testBitmap(w, h, mark));
}

// A picture of one colour.
inline QImage solidBitmap(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Lets the workers' image loads end and their answers reach the main thread.
inline void settleWorkers()
{
    for (int i = 0; i < 3; ++i) {
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        pumpEvents();
    }
}

// Whether the store folder `folder` holds the file `name`.
inline bool storedFile(const QString& folder, const std::optional<std::string>& name)
{
    return name && QFileInfo::exists(QDir(homeDir()).filePath(folder + "/" + QString::fromStdString(*name)));
}

// A test over the application's store file in the test's home and its main context; the
// workers' loads end before the next test.
class MainContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = GalleryStore::open();
        ASSERT_TRUE(opened);
        store = *opened;
        context = store->mainContext();
    }
    void TearDown() override { settleWorkers(); }

    // Makes every later deletion and update in the store fail, as a full disk does.
    void failSaves()
    {
        SQLite::Database db(store->path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER noDelete BEFORE DELETE ON Photo BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
                "CREATE TRIGGER noUpdate BEFORE UPDATE ON Photo BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }

    std::shared_ptr<GalleryStore> store;
    std::shared_ptr<ModelContext> context;
};

// The files of one store folder ("Images", "Thumbnails", "Originals"), sorted.
inline QStringList filesIn(const QString& folder)
{
    return QDir(QDir(homeDir()).filePath(folder)).entryList(QDir::Files, QDir::Name);
}

inline int storedFileCount()
{
    return int(filesIn("Images").size() + filesIn("Thumbnails").size() + filesIn("Originals").size());
}

// Puts a plain file in place of a folder (its contents moved aside): every later write into it
// fails, as on a broken disk. repairFolder() brings the folder and its contents back.
inline void breakFolder(const QString& folder)
{
    const QString path = QDir(homeDir()).filePath(folder);
    if (QFileInfo(path).isDir()) {
        ASSERT_TRUE(QDir().rename(path, path + ".aside"));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a folder");
}

// What a save reports when `folder` cannot take its file (broken by breakFolder): the store's
// failure, with the cause.
inline std::string brokenFolderFailure(const QString& folder)
{
    const std::string path = QDir(homeDir()).filePath(folder).toStdString();
    return "The photo's file cannot be written: cannot create " + path + ": " + path + " is not a folder";
}

inline void repairFolder(const QString& folder)
{
    const QString path = QDir(homeDir()).filePath(folder);
    QFile::remove(path);
    if (QFileInfo(path + ".aside").isDir())
        QDir().rename(path + ".aside", path);
    else
        QDir().mkpath(path);
}

inline QByteArray quantisationTablesOfFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? quantisationTables(f.readAll()) : QByteArray();
}

// The tables of a file written at `quality` (0…1).
inline QByteArray quantisationTablesAt(double quality)
{
    return quantisationTables(testImage(16, 16).jpegData(quality));
}

// Runs an asynchronous gallery call and waits (pumping the main queue) for its result.
template <class T>
std::optional<GalleryManager::Result<T>> await(const std::function<void(GalleryManager::Completion<T>)>& start)
{
    auto result = std::make_shared<std::optional<GalleryManager::Result<T>>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    start([result, done](GalleryManager::Result<T> r) {
        result->emplace(std::move(r));
        *done = true;
    });
    if (!pumpUntil([&] { return done->load(); }, kiplo::testing::kWorkWait))
        return std::nullopt;
    return *result;
}

// The metadata that the capture code hands over for one capture, with the kinds it uses: the
// TIFF camera facts and time, EXIF exposure facts (ISO as a list of one integer, exposure time
// as a double, f-number and bias as single-precision numbers) and times, the GPS position as
// magnitudes with their references and stamps, and the film and lens names. Its JSON form is
// tests/gallery/fixtures/capture_metadata.json.
inline AnyDictionary captureMetadataFixture()
{
    return AnyDictionary{
        {"{TIFF}", AnyDictionary{{"Make", "Apple"},
                                 {"Model", "iPhone"},
                                 {"Software", "Kiplo"},
                                 {"DateTime", "2024:05:17 14:03:21"}}},
        {"{Exif}", AnyDictionary{{"ISOSpeedRatings", AnyArray{AnyValue(100)}},
                                 {"ExposureTime", 0.008},
                                 {"FNumber", 1.8f},
                                 {"ExposureBiasValue", -0.7f},
                                 {"DateTimeOriginal", "2024:05:17 14:03:21"},
                                 {"DateTimeDigitized", "2024:05:17 14:03:21"}}},
        {"{GPS}", AnyDictionary{{"Latitude", 37.5665},
                                {"LatitudeRef", "N"},
                                {"Longitude", 126.978},
                                {"LongitudeRef", "E"},
                                {"Altitude", 38.2},
                                {"AltitudeRef", 0},
                                {"DateStamp", "2024:05:17"},
                                {"TimeStamp", "14:03:20"}}},
        {"FilmRollCustomData", AnyDictionary{{"FilterClass", "KD Ektar 100"}, {"EffectRecipe", "None"}}},
    };
}

} // namespace kiplo::testing
