// The end of a recording: the video saved to the library with or without the location by the
// known position and "key_location", the location written in the file's own container under its
// own name, a failed tagging leaving the file as it was and still saved, an unreadable recording,
// and the thumbnail with the camera screen's hand-over.
#include "capture/VideoRecordingSave.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "media/library/PhotoLibrary.h"
#include "media/video/Exporter.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>

#include "MovieTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::capture;

namespace {

// Runs finishVideoRecording on a short movie in the test's home and compares the file, the library
// and the report it leaves. Fixture writes the movie and owns a separate library; its finish
// method installs hooks that gather the results in a Finished and pumps events until the report
// arrives. The tagging switch and the known position are process-wide, so a test sets what it
// depends on before calling finish. This helper gives the bytes for before-and-after compares, and
// an empty array when the file can't be opened.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each field stays empty until its hook has run, so a test can tell a hook that was not called
// from one that was.
struct Finished {
    std::optional<RecordingSaveReport> report;
    std::optional<gpu::Image> thumbnail;
    std::optional<QString> handedOver;
};

struct Fixture {
    // The path is the same for each fixture, so the constructor writes the movie anew and a file
    // changed by an earlier case does not carry over.
    QString movie = QDir(kiplo::testing::homeDir()).filePath("recordedTemp.mov");
    // A library of its own for each fixture.
    QString folder = QDir(kiplo::testing::homeDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Must stay below folder: members are initialised in the order of their declaration, and both
    // paths are built from it.
    media::PhotoLibrary library{folder + "/Pictures", folder + "/library.sqlite"};

    Fixture()
    {
        Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::authorized);
        kiplo::testing::writeShortMovie(movie);
    }

    Finished finish(std::optional<gpu::Image> lastImage = gpu::Image::solid({1, 0, 0, 1}, {400, 300}),
                    FinishedRecordingHooks hooks = {}, std::optional<QDateTime> started = std::nullopt)
    {
        Finished out;
        // The library and the three result hooks are replaced whatever the caller passed; other
        // hooks, such as writeLocation, go through as given.
        hooks.library = &library;
        hooks.presentSavedVideoThumbnail = [&out](const gpu::Image& image) { out.thumbnail = image; };
        hooks.recordingFinished = [&out](const QString& url) { out.handedOver = url; };
        hooks.saved = [&out](const RecordingSaveReport& report) { out.report = report; };
        finishVideoRecording(movie, std::move(lastImage), std::move(hooks), started);
        // The report comes through an event, so the loop has to be pumped. An ASSERT can't be used
        // in a function that returns a value; on a timeout the report stays empty and the callers
        // check for that.
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return out.report.has_value(); }));
        return out;
    }

    std::vector<media::Asset> videos() const
    {
        std::vector<media::Asset> out;
        for (const media::Asset& a : library.fetchAssets({}))
            if (a.mediaType == media::AssetMediaType::video)
                out.push_back(a);
        return out;
    }
};

void setLocationTagging(const std::optional<Value>& value)
{
    if (value)
        UserDefaults::standard().set(camera_settings::kLocationKey, *value);
    else
        UserDefaults::standard().removeObject(camera_settings::kLocationKey);
}

Location at(double latitude, double longitude)
{
    Location l;
    l.coordinate = {latitude, longitude};
    return l;
}

} // namespace

TEST(FinishVideoRecordingTest, TheLocationIsWrittenOnlyWithTaggingOnAndAKnownPosition)
{
    struct Case {
        const char* name;
        std::optional<Location> known;
        std::optional<Value> tagging;
        std::optional<std::string> written;
    };
    // The expected text is a signed latitude, a signed longitude and a slash, with four decimals:
    // 126.978 becomes +126.9780. The negative row guards both signs. The text "yes" is no boolean
    // and counts as off.
    const Case cases[] = {
        {"known, on", at(37.5665, 126.9780), Value(true), "+37.5665+126.9780/"},
        {"south-west", at(-33.8568, -151.2153), Value(true), "-33.8568-151.2153/"},
        {"known, off", at(37.5665, 126.9780), Value(false), std::nullopt},
        {"known, absent", at(37.5665, 126.9780), std::nullopt, std::nullopt},
        {"known, text \"yes\"", at(37.5665, 126.9780), Value(std::string("yes")), std::nullopt},
        {"unknown, on", std::nullopt, Value(true), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Read before finish runs, since tagging rewrites the file under the same name.
        const QByteArray recorded = bytesOf(f.movie);
        setLocationTagging(c.tagging);
        LocationUpdateManager::shared().location = c.known;
        kiplo::testing::LogCapture log;
        const Finished done = f.finish();
        ASSERT_TRUE(done.report);
        EXPECT_TRUE(done.report->saved) << done.report->saveError;
        EXPECT_EQ(done.report->tagged, c.written.has_value());
        // The file keeps its name; tagged, it is the rewritten movie, else the recording itself.
        ASSERT_TRUE(QFile::exists(f.movie));
        // Both sides are optionals, so an untagged case passes only when the file has no location
        // at all.
        EXPECT_EQ(media::readLocation(f.movie.toStdString()), c.written);
        if (!c.written) {
            EXPECT_EQ(bytesOf(f.movie), recorded);
        }
        const auto videos = f.videos();
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_EQ(media::readLocation(videos[0].filePath.toStdString()), c.written) << "the library's copy";
        EXPECT_TRUE(videos[0].albumIdentifier.isEmpty()) << "outside any album";
        // The library entry has the position its file was tagged with.
        EXPECT_EQ(videos[0].location.has_value(), c.written.has_value());
        if (c.written && videos[0].location) {
            EXPECT_NEAR(videos[0].location->coordinate.latitude, c.known->coordinate.latitude, 1e-9);
            EXPECT_NEAR(videos[0].location->coordinate.longitude, c.known->coordinate.longitude, 1e-9);
        }
        // Where the user was stays out of the log.
        for (const std::string& line : log.lines()) {
            // The searched texts are the leading digits of 37.5665 and 33.8568, so a position
            // logged with fewer decimals is found too, with or without its sign.
            EXPECT_EQ(line.find("37.56"), std::string::npos) << line;
            EXPECT_EQ(line.find("33.85"), std::string::npos) << line;
        }
        // Drops the shared manager so that the position set here does not reach the next case.
        LocationUpdateManager::resetShared();
    }
}

TEST(FinishVideoRecordingTest, AFailedTaggingLeavesTheRecordingAsItWasAndStillSavesIt)
{
    Fixture f;
    const QByteArray recorded = bytesOf(f.movie);
    setLocationTagging(Value(true));
    LocationUpdateManager::shared().location = at(37.5665, 126.9780);
    FinishedRecordingHooks hooks;
    std::optional<media::ContainerType> container;
    // Stands in for the real writer: it notes the container it was given and fails without
    // touching the file, so a changed byte afterwards would come from finishVideoRecording itself.
    hooks.writeLocation = [&container](const std::string&, media::ContainerType c, const std::string&, std::string* error) {
        container = c;
        *error = "disk full";
        return false;
    };
    const Finished done = f.finish(gpu::Image::solid({1, 0, 0, 1}, {400, 300}), hooks);
    ASSERT_TRUE(done.report);
    EXPECT_EQ(container, media::ContainerType::QuickTimeMovie) << "the recording's own container";
    EXPECT_FALSE(done.report->tagged);
    EXPECT_EQ(done.report->tagError, "disk full");
    EXPECT_TRUE(done.report->saved);
    EXPECT_EQ(bytesOf(f.movie), recorded);
    ASSERT_EQ(f.videos().size(), 1u);
    EXPECT_FALSE(f.videos()[0].location) << "no position where the file has none";
}

TEST(FinishVideoRecordingTest, AnUnreadableRecordingReportsItsErrorsAndChangesNothing)
{
    Fixture f;
    QFile file(f.movie);
    // Overwrites the movie the fixture has just written. The file is closed before finish so that
    // the new bytes are on disk when it is read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a movie at all");
    file.close();
    setLocationTagging(Value(true));
    LocationUpdateManager::shared().location = at(37.5665, 126.9780);
    const Finished done = f.finish();
    // The report arrives even when both steps fail, and each step has its own error: a failed
    // tagging does not keep the save from being tried.
    ASSERT_TRUE(done.report);
    EXPECT_FALSE(done.report->tagged);
    EXPECT_FALSE(done.report->tagError.empty());
    EXPECT_FALSE(done.report->saved);
    EXPECT_FALSE(done.report->saveError.empty());
    EXPECT_EQ(bytesOf(f.movie), QByteArray("not a movie at all"));
    EXPECT_TRUE(f.videos().empty());
}

TEST(FinishVideoRecordingTest, TheThumbnailHasALongSideOf200AndTheScreenKeepsTheURL)
{
    setLocationTagging(Value(false));
    {
        Fixture f;
        const Finished done = f.finish(gpu::Image::solid({1, 0, 0, 1}, {400, 300}));
        ASSERT_TRUE(done.thumbnail);
        // The long side goes from 400 to 200, a factor of 0.5, which takes 300 to 150. Half a
        // pixel is allowed for rounding.
        EXPECT_NEAR(done.thumbnail->width(), 200, 0.5);
        EXPECT_NEAR(done.thumbnail->height(), 150, 0.5);
        EXPECT_EQ(done.handedOver, f.movie);
    }
    {
        // Without a last frame the video is still saved, without a thumbnail.
        Fixture f;
        const Finished done = f.finish(std::nullopt);
        EXPECT_FALSE(done.thumbnail);
        EXPECT_TRUE(done.report->saved);
        EXPECT_EQ(done.handedOver, f.movie);
    }
}

// A held-shutter movie is dated by the moment its recording started, not by its save: its
// library row, its name and (as the recorder wrote it) its file's creation time, with the location
// written in or without.
TEST(FinishVideoRecordingTest, TheVideoIsDatedByTheMomentItsRecordingStarted)
{
    // Lies 95 seconds back, so a date taken at the save would differ even in its minute. The fixed
    // 375 milliseconds show which places keep the fraction.
    const QDateTime started = QDateTime::fromMSecsSinceEpoch((QDateTime::currentSecsSinceEpoch() - 95) * 1000 + 375);
    for (const bool tagging : {false, true}) {
        SCOPED_TRACE(tagging ? "with its location" : "without a location");
        Fixture f;
        // Replaces the fixture's movie with one that carries the start as its creation time, as
        // the later check of the library's copy needs.
        kiplo::testing::writeShortMovie(f.movie, Qt::black, {64, 48},
                                        std::chrono::system_clock::time_point(std::chrono::milliseconds(started.toMSecsSinceEpoch())));
        setLocationTagging(Value(tagging));
        LocationUpdateManager::shared().location = at(37.5665, 126.9780);
        const Finished done = f.finish(std::nullopt, {}, started);
        ASSERT_TRUE(done.report && done.report->saved) << (done.report ? done.report->saveError : "");
        EXPECT_EQ(done.report->tagged, tagging);
        const auto videos = f.videos();
        ASSERT_EQ(videos.size(), 1u);
        // The row is compared to the millisecond, 375 included, while the file name and the
        // movie's creation time below are compared in whole seconds.
        EXPECT_EQ(videos[0].creationDate.toMSecsSinceEpoch(), started.toMSecsSinceEpoch()) << "the row's date";
        EXPECT_EQ(QFileInfo(videos[0].filePath).fileName(), started.toString("'VID_'yyyyMMdd_HHmmss'.mov'"));
        media::VideoReader copy;
        ASSERT_TRUE(copy.open(videos[0].filePath.toStdString())) << copy.error();
        ASSERT_TRUE(copy.info().creationTime) << "the library's copy keeps the file's creation time";
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(copy.info().creationTime->time_since_epoch()).count(),
                  started.toSecsSinceEpoch());
        LocationUpdateManager::resetShared();
    }
}
