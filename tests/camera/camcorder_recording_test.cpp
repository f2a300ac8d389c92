// The camcorder's recorder: its movie (H.264 High, AAC 44.1 kHz mono, header first, turned by
// the device orientation at the start), sound on the frames' capture clock, the end of a take
// and its failures (no file left, the state posted false), and the preview's recording switch.

#include "camera/camcorder/MetalImageToPixelBuffer.h"
#include "camera/camcorder/VideoRecordManager.h"
#include "media/capture/CaptureTypes.h"
#include "media/video/VideoReader.h"
#include "platform/BackgroundWork.h"
#include "platform/HomeLock.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include "MovieTestSupport.h"
#include "TestSupport.h"

#include <QDir>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kiplo {
namespace {

namespace fs = std::filesystem;
using kiplo::testing::LogCapture;
using kiplo::testing::runMainQueue;
using media::MediaTime;

constexpr int kWidth = 180, kHeight = 320; // a small portrait frame keeps the encoder quick
// Also the time at which the first written frame of a take stands, since the frame that starts a
// take is at zero and is not written.
const MediaTime kFrame(1, 30);
const MediaTime kCapture(5000, 1); // the capture clock is not the file's
// A quarter is exact in binary, so the time prints as 1718000000.25 and the movie's name can be
// spelled out in the tests.
constexpr double kNow = 1718000000.25;

gpu::PixelBuffer picture(uint8_t grey, int width = kWidth, int height = kHeight)
{
    gpu::PixelBuffer b(width, height, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.row(y) + 4 * x;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    return b;
}

// Noise, which the encoder cannot shrink much.
gpu::PixelBuffer noise(uint32_t seed)
{
    gpu::PixelBuffer b(kWidth, kHeight, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The multiplication is meant to wrap: unsigned arithmetic is modulo 2³². The channels
            // come from the upper bytes, because the lowest bits of such a generator repeat after
            // a short period.
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = b.row(y) + 4 * x;
            p[0] = uint8_t(seed >> 24), p[1] = uint8_t(seed >> 16), p[2] = uint8_t(seed >> 8), p[3] = 255;
        }
    return b;
}

// 48 kHz stereo sound from `from`, `frames` long, silent but for short clicks at `clicks`.
media::SampleBuffer sound(MediaTime from, int frames, const std::vector<MediaTime>& clicks = {})
{
    auto samples = std::make_shared<media::AudioBuffer>();
    samples->sampleRate = 48000;
    samples->channels = 2;
    samples->time = from;
    // Samples are interleaved, left then right, so frame i occupies the entries 2i and 2i + 1.
    samples->floats.assign(size_t(frames) * 2, 0.0f);
    for (MediaTime click : clicks) {
        // The click's place in this block, in samples: one 0.01 s after `from` is at 480. It may
        // be negative or beyond the end, and the check below writes only the samples that fall
        // inside. Callers can therefore pass the same clicks to every block, and a click across a
        // boundary is split correctly. Its 24 samples last half a millisecond.
        const auto at = std::llround((click - from).seconds() * 48000);
        for (auto i = at; i < at + 24; ++i)
            if (i >= 0 && i < frames)
                samples->floats[size_t(i) * 2] = samples->floats[size_t(i) * 2 + 1] = 0.9f;
    }
    return media::SampleBuffer::audio(samples, MediaTime(frames, 48000));
}

// The top-level boxes of an MPEG-4 file, in order.
std::vector<std::string> topLevelBoxes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> boxes;
    for (;;) {
        unsigned char header[8];
        if (!in.read(reinterpret_cast<char*>(header), 8))
            break;
        // A box starts with its size as a big-endian 32-bit number, followed by four letters for
        // its type. The size includes these 8 bytes, so a box of 32 is passed by skipping 24.
        uint64_t size = (uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        // Size 1 means that the real size follows the type as a 64-bit number. Sixteen bytes have
        // then been read, so that many are taken off the skip.
        if (size == 1) {
            unsigned char large[8];
            in.read(reinterpret_cast<char*>(large), 8);
            size = 0;
            for (unsigned char c : large)
                size = (size << 8) | c;
            in.seekg(std::streamoff(size - 16), std::ios::cur);
        } else if (size < 8) {
            // A size of 0 means that the box runs to the end of the file, and 2 to 7 can't be
            // valid. Either way there is nothing further to step to, but the type has already been
            // recorded.
            break;
        } else {
            in.seekg(std::streamoff(size - 8), std::ios::cur);
        }
    }
    return boxes;
}

// Files in `folder` whose names contain `part`.
int filesContaining(const QString& folder, const std::string& part)
{
    int n = 0;
    // With the error code a missing folder counts as zero files instead of throwing.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder.toStdString(), ec))
        n += e.path().filename().string().find(part) != std::string::npos;
    return n;
}

// Tests drive a recorder through its serial queue: work is handed in, waitIdle() lets the queue
// finish it, and runMainQueue() delivers what it posted to the main thread. The clock, folder and
// frame rate come from environment(), so names and paths are predictable.
class CamcorderRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiplo::testing::useManualScheduler();
        documents = QDir(kiplo::testing::homeDir()).filePath("Documents");
        states_ = NotificationCenter::defaultCenter().addObserver(VideoRecordManager::kRecordingStateChanged,
                                                                  [this](const Notification& n) {
                                                                      // The pointer form of any_cast gives null for
                                                                      // another type instead of throwing, so a notice
                                                                      // without a Boolean is recorded as "false".
                                                                      const bool* b = std::any_cast<bool>(&n.object);
                                                                      states.push_back(b && *b ? "true" : "false");
                                                                  });
    }

    VideoRecordManager::Environment environment()
    {
        VideoRecordManager::Environment e;
        // The folder is read from the fixture at each call, so a test can point `documents`
        // elsewhere and the recorder sees it at the next start. The closure holds `this`, so the
        // fixture must outlive its use.
        e.documents = [this] { return documents; };
        e.now = [] { return kNow; };
        e.frameRate = [] { return 30.0; };
        return e;
    }
    std::string moviePath() const { return QDir(documents).filePath("output_video_1718000000.25.mp4").toStdString(); }

    // Frame `i` of a take as the helper hands it on: on the take's timeline from its first frame
    // seen (one frame before the first written) and on the capture clock.
    static void appendFrame(VideoRecordManager& manager, int i, uint8_t grey = 40)
    {
        // Frame 0 is at 1/30 s on the take's timeline and at 5000 + 1/30 s on the capture clock.
        // The two differ by a constant, and sound is placed by the second one.
        const MediaTime time = kFrame + MediaTime(i, 30);
        manager.appendVideo(picture(grey), time, kCapture + time);
        // Waiting here means that the next readiness check already takes this frame into account.
        manager.recordingQueue().waitIdle();
    }
    // Frames 0…count-1, each offered when the writer has room; `white` at the given indices.
    static void appendFrames(VideoRecordManager& manager, int count, const std::vector<int>& white = {})
    {
        for (int i = 0; i < count; ++i) {
            // A frame offered while the writer is busy would be dropped, so waiting for room is
            // what lets the tests expect exact frame counts.
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return manager.isReadyForMoreMediaData(); }));
            appendFrame(manager, i, std::find(white.begin(), white.end(), i) != white.end() ? 250 : 40);
        }
    }
    // Ends the take and waits for its outcome.
    std::optional<std::string> stop(VideoRecordManager& manager)
    {
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // path. The return value merges them: both "not called" and "called without a movie" come
        // back as empty.
        std::optional<std::optional<std::string>> outcome;
        manager.stopRecording([&](std::optional<std::string> path) { outcome = path; });
        // The order matters: the queue has to finish the file first, and only then does the main
        // queue have an outcome and a state change to deliver.
        manager.recordingQueue().waitIdle();
        runMainQueue();
        return outcome.value_or(std::nullopt);
    }
    int countLines(const std::string& fragment) const
    {
        int n = 0;
        for (const auto& l : log.lines())
            n += l.find(fragment) != std::string::npos;
        return n;
    }

    QString documents;
    std::vector<std::string> states;
    LogCapture log;

private:
    // Declared last and so destroyed first, before the `states` vector that its observer writes
    // to.
    Cancellable states_;
};

TEST_F(CamcorderRecording, NamesTurnsAndSizesATake)
{
    // The seconds are printed with as many decimals as they need and at least one, so a whole
    // second ends in ".0".
    EXPECT_EQ(VideoRecordManager::fileName(1718000000.25), "output_video_1718000000.25.mp4");
    EXPECT_EQ(VideoRecordManager::fileName(1718000000.0), "output_video_1718000000.0.mp4");
    EXPECT_EQ(VideoRecordManager::fileName(1718000000.123456), "output_video_1718000000.123456.mp4");

    // Orientations without an upright direction, such as lying face up, leave the movie unturned.
    const std::pair<DeviceOrientation, int> turns[] = {
        {DeviceOrientation::portrait, 0},      {DeviceOrientation::portraitUpsideDown, 180},
        {DeviceOrientation::landscapeLeft, 270}, {DeviceOrientation::landscapeRight, 90},
        {DeviceOrientation::faceUp, 0},        {DeviceOrientation::unknown, 0},
    };
    for (const auto& [orientation, degrees] : turns)
        EXPECT_EQ(VideoRecordManager::transform(orientation).rotationDegrees(), degrees) << int(orientation);

    VideoRecordManager manager(environment());
    struct Size {
        double width, height;
        int expectedWidth, expectedHeight; // 0: no input
    };
    // Sizes lose their fraction and then go down to the next even number: 1081.7 becomes 1081 and
    // then 1080. A side of 1 would become 0 and gives no input. The upper limit is tested before
    // the rounding: 16385 is refused although its even neighbour 16384 is accepted.
    const Size sizes[] = {{1080, 1920, 1080, 1920}, {1081.7, 1921, 1080, 1920}, {3, 5, 2, 4},
                          {2, 2.9, 2, 2},           {16384, 1080, 16384, 1080}, {1, 8, 0, 0},
                          {16385, 1080, 0, 0},      {0, 1920, 0, 0},            {NAN, 1920, 0, 0}};
    for (const Size& s : sizes) {
        const auto video = manager.makeVideoInput(s.width, s.height);
        ASSERT_EQ(video.has_value(), s.expectedWidth != 0) << s.width << " x " << s.height;
        if (!video)
            continue;
        EXPECT_EQ(video->width, s.expectedWidth);
        EXPECT_EQ(video->height, s.expectedHeight);
        EXPECT_EQ(video->codec, media::VideoCodec::H264);
        EXPECT_EQ(video->profile, media::VideoProfile::h264High);
        EXPECT_EQ(video->averageBitRate, 8'000'000);
        EXPECT_EQ(video->maxKeyFrameInterval, 30);
        EXPECT_EQ(video->frameRate, 30);
        EXPECT_TRUE(video->realTime);
    }
    // The camera's frame rate, or 30 where it gives none a movie can carry.
    struct Rate {
        double given, expected;
    };
    // Zero, negative, NaN and infinite rates all give 30, so a camera without a usable rate can
    // still be recorded.
    for (const Rate r : {Rate{60, 60}, Rate{0, 30}, Rate{-24, 30}, Rate{NAN, 30}, Rate{INFINITY, 30}}) {
        auto e = environment();
        e.frameRate = [r] { return r.given; };
        manager.setEnvironment(e);
        const auto video = manager.makeVideoInput(1080, 1920);
        ASSERT_TRUE(video) << r.given;
        EXPECT_EQ(video->frameRate, r.expected) << r.given;
    }
    const auto audio = VideoRecordManager::makeAudioInput();
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.bitRate, 64000);
}

TEST_F(CamcorderRecording, AStoppedTakeIsAPlayableMovieAndAStopWithoutOneDoesNothing)
{
    // A file of the same name is replaced.
    QDir().mkpath(documents);
    std::ofstream(moviePath()) << "an older file";
    VideoRecordManager manager(environment());
    manager.startRecording(kWidth, kHeight);
    manager.startRecording(kWidth, kHeight); // a second start while recording
    // Both starts have been handled once the queue is idle, so the single log line belongs to the
    // second and the first take is still running.
    manager.recordingQueue().waitIdle();
    EXPECT_EQ(countLines("[VideoRecordManager] 이미 녹화 중입니다."), 1);
    EXPECT_TRUE(manager.isRecording());
    EXPECT_EQ(manager.videoURL(), moviePath());
    EXPECT_FALSE(fs::exists(moviePath())) << "the older file is gone at the start";
    appendFrames(manager, 30);
    // Sound covers the same second as the 30 pictures, on the capture clock, in blocks of 1024
    // samples. At 48 kHz a block lasts about 21.3 ms, which makes 47 blocks.
    for (MediaTime t = kCapture + kFrame; t < kCapture + MediaTime(31, 30); t = t + MediaTime(1024, 48000))
        manager.appendAudio(sound(t, 1024));
    const auto path = stop(manager);

    ASSERT_EQ(path, moviePath());
    EXPECT_EQ(states, (std::vector<std::string>{"true", "false"}));
    EXPECT_FALSE(manager.isRecording());
    // Each frame waited for room, so none may be missing or dropped.
    EXPECT_EQ(manager.framesWritten(), 30);
    EXPECT_EQ(manager.framesDropped(), 0);
    for (const char* line : {"[VideoRecordManager] writer.startWriting() OK.", "[VideoRecordManager] 세션 시작: ",
                             "[VideoRecordManager] Cleanup complete."})
        EXPECT_TRUE(log.contains(line)) << line;
    // The session starts at the time of the first written frame, 1/30 s, so the movie begins with
    // that picture and not with an empty gap.
    EXPECT_TRUE(log.contains("[VideoRecordManager] 세션 시작: " + toText(kFrame.seconds())));
    EXPECT_TRUE(log.contains("[VideoRecordManager] Recording finished: " + moviePath()));

    media::VideoReader reader;
    ASSERT_TRUE(reader.open(*path)) << reader.error();
    const media::VideoInfo& info = reader.info();
    EXPECT_EQ(info.codecName, "h264");
    EXPECT_EQ(info.profile, "High");
    EXPECT_EQ(info.naturalSize, (media::VideoSize{kWidth, kHeight}));
    EXPECT_EQ(info.rotation, 0) << "the desktop stands in portrait";
    EXPECT_NEAR(info.frameRate, 30, 0.5);
    // Thirty frames of 1/30 s. The 1/30 s before the session's start is not part of the length.
    EXPECT_NEAR(info.duration.seconds(), 1.0, 0.05);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.audioCodecName, "aac");
    EXPECT_EQ(info.audioSampleRate, 44100);
    EXPECT_EQ(info.audioChannels, 1);
    const auto boxes = topLevelBoxes(*path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_TRUE(moov != boxes.end() && mdat != boxes.end());
    // With the header in front of the media data a player can begin before it has the whole file.
    EXPECT_LT(moov, mdat) << "the movie header comes first";
    // The movie is written under a partial name first; none may remain beside the finished one.
    EXPECT_EQ(filesContaining(documents, ".part"), 0);

    // Without a take a stop does nothing.
    const size_t lines = log.lines().size();
    // An idle stop has to be silent: no path, no log line and no further state notice.
    EXPECT_EQ(stop(manager), std::nullopt);
    EXPECT_EQ(log.lines().size(), lines);
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(CamcorderRecording, AFinishedTakesSoundEndsWithItsPictures)
{
    // The sound of a moment reaches the recorder before its picture (which goes through the
    // preview's render): closed mid-take, the sound runs half a second past the last frame.
    VideoRecordManager manager(environment());
    manager.startRecording(kWidth, kHeight);
    manager.recordingQueue().waitIdle();
    // Sound runs to 2.52 s while the pictures end at 2 s, which leaves about half a second of
    // sound that the finished movie must not contain.
    const MediaTime first = kCapture + kFrame, soundEnd = first + MediaTime(2520, 1000);
    appendFrame(manager, 0); // the take's start: sound before it is dropped
    int frame = 1;
    for (MediaTime t = first; t < soundEnd; t = t + MediaTime(1024, 48000)) {
        // The same click is passed with every block; only the block that covers 1.9 s turns it
        // into samples.
        manager.appendAudio(sound(t, 1024, {first + MediaTime(1900, 1000)}));
        // Pictures half a second behind the sound, 60 of them (2 s).
        for (; frame < 60 && first + MediaTime(frame, 30) + MediaTime(1, 2) <= t; ++frame) {
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return manager.isReadyForMoreMediaData(); }));
            appendFrame(manager, frame);
        }
    }
    // Guards the set-up: the last block starts at about 2.517 s, just late enough for frame 59,
    // which is due at 59/30 + 0.5 = 2.467 s.
    ASSERT_EQ(frame, 60);
    const auto path = stop(manager);
    ASSERT_TRUE(path);
    EXPECT_EQ(manager.framesWritten(), 60);

    media::VideoReader reader;
    ASSERT_TRUE(reader.open(*path)) << reader.error();
    // Sixty frames make 2 s. If the surplus sound were kept, the audio track would be the longer
    // one and the movie would last about 2.5 s.
    EXPECT_NEAR(reader.info().duration.seconds(), 2.0, 0.05) << "the longer track's length";
    media::AudioTrackReader sound;
    ASSERT_TRUE(sound.open(*path)) << sound.error();
    int64_t samples = 0;
    float loudest = 0; // the click at 1.9 s, before the pictures' end, is kept
    while (auto block = sound.read()) {
        samples += block->frameCount();
        for (float v : block->floats)
            loudest = std::max(loudest, std::abs(v));
    }
    // The track is counted sample by sample as well, so the cut is checked in the sound itself and
    // not only in the stated length.
    EXPECT_NEAR(double(samples) / sound.sampleRate(), 2.0, 0.05);
    // The click goes in at 0.9; resampling, the mix to mono and the encoding lower such a short
    // peak, so the bar is well below that but far above silence.
    EXPECT_GT(loudest, 0.3f);
}

// A take stopped as the application quits (its screen closing with the window) is finished before
// the process's last step returns: the recorder's queue holds the end. Frames are still queued
// when the stop comes.
TEST_F(CamcorderRecording, ATakeStoppedAtAQuitIsFinishedBeforeTheProcessEnds)
{
    // In this style the child process runs the test binary anew up to this statement instead of
    // continuing from a bare fork, which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child and reports through its exit code and stderr. Twenty frames and
    // the stop are queued without any wait, so the take is unfinished when finishProcess() is
    // called. That call has to work off the queue before it returns the status 9, and only then is
    // the movie opened and checked. _Exit() then ends the child at once, without running
    // destructors.
    EXPECT_EXIT(
        {
            VideoRecordManager manager(environment());
            manager.startRecording(kWidth, kHeight);
            for (int i = 0; i < 20; ++i)
                manager.appendVideo(picture(40), kFrame + MediaTime(i, 30), kCapture + kFrame + MediaTime(i, 30));
            manager.stopRecording();
            MainQueue::setScheduler(nullptr);
            const int status = BackgroundWork::finishProcess(9, 60);
            media::VideoReader reader;
            const bool whole = reader.open(moviePath()) && reader.nextFrame().has_value();
            std::fprintf(stderr, "take whole: %s; partial files: %d\n", whole ? "yes" : "no",
                         filesContaining(documents, ".part"));
            std::fflush(stderr);
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(9), "take whole: yes; partial files: 0\n");
}

TEST_F(CamcorderRecording, PartialFilesOfTakesAnEarlierRunEndedAreRemovedOnceAnHourOldOrWhileThisProcessHoldsTheHome)
{
    ASSERT_TRUE(QDir().mkpath(documents));
    const auto make = [&](const std::string& name, bool old) { return kiplo::testing::writePartialFile(documents, name, old); };
    // A file goes only if its name has the full pattern of a take's partial file and it is old
    // enough. The third and fourth entries fail on the name, one for its prefix and one for its
    // short token; the second is too young.
    const struct {
        std::string name;
        bool old, removed;
    } cases[] = {
        {".output_video_1718000000.25.mp4.0123456789abcdef.part", true, true},
        {".output_video_1718000000.5.mp4.fedcba9876543210.part", false, false}, // a take may be running
        {".IMG_20240101_120000.jpg.0123456789abcdef.part", true, false},        // another writer's
        {".output_video_1718000000.25.mp4.0123.part", true, false},              // not a writer's name
        {"output_video_1718000000.25.mp4", true, false},                         // a finished take
    };
    for (const auto& c : cases)
        make(c.name, c.old);
    // A link in a partial file's name stays, and so does what it points at.
    const std::string target = make("elsewhere.bin", true);
    // The link's name fits the pattern, so it is spared for being a link and not for its name.
    const std::string link = QDir(documents).filePath(".output_video_1.0.mp4.00000000000000aa.part").toStdString();
    fs::create_symlink(target, link);

    // One of the files qualifies, and the return value counts the files removed, not those looked
    // at.
    EXPECT_EQ(VideoRecordManager::removeAbandonedTakes(documents), 1);
    for (const auto& c : cases) {
        const std::string path = QDir(documents).filePath(QString::fromStdString(c.name)).toStdString();
        EXPECT_EQ(fs::exists(path), !c.removed) << c.name;
        EXPECT_EQ(countLines("🧹 [VideoWriter] removed " + path + ","), c.removed ? 1 : 0) << c.name;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
    // A folder that does not exist is no error; there is simply nothing to remove.
    EXPECT_EQ(VideoRecordManager::removeAbandonedTakes(QDir(documents).filePath("missing")), 0);

    // While this process holds the home no other run can be writing a take: a new one goes too.
    const HomeLock lock;
    ASSERT_TRUE(HomeLock::heldByThisProcess());
    // Holding the lock waives the age only. The young partial file goes now, so the count is 1
    // again, while the names that don't match and the link still stay.
    EXPECT_EQ(VideoRecordManager::removeAbandonedTakes(documents), 1);
    EXPECT_FALSE(fs::exists(QDir(documents).filePath(QString::fromStdString(cases[1].name)).toStdString()));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(CamcorderRecording, TheMovieIsTurnedByTheOrientationAtTheStart)
{
    const std::pair<DeviceOrientation, int> cases[] = {{DeviceOrientation::landscapeRight, 90},
                                                       {DeviceOrientation::portrait, 0}};
    for (const auto& [orientation, rotation] : cases) {
        // Set before the start, because the recorder takes the orientation then and keeps it for
        // the whole take.
        MotionProvider::shared().setDeviceOrientation(orientation);
        VideoRecordManager manager(environment());
        manager.startRecording(kWidth, kHeight);
        manager.recordingQueue().waitIdle();
        // Changed only once the queue is idle, so the start has surely read the first value. If
        // the recorder read it again later, both cases would come out as 180.
        MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portraitUpsideDown); // later turns count not
        appendFrames(manager, 2);
        const auto path = stop(manager);
        ASSERT_TRUE(path);
        media::VideoReader reader;
        // The reader is told not to turn the pictures, so the rotation checked is the one stored
        // in the file.
        ASSERT_TRUE(reader.open(*path, {.applyRotation = false}));
        EXPECT_EQ(reader.info().rotation, rotation) << int(orientation);
    }
}

TEST_F(CamcorderRecording, FramesOfAnOddSizeMakeAMovieOfTheEvenSizeBelow)
{
    VideoRecordManager manager(environment());
    manager.startRecording(kWidth + 1, kHeight + 1);
    manager.recordingQueue().waitIdle();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return manager.isReadyForMoreMediaData(); }));
        const MediaTime time = kFrame + MediaTime(i, 30);
        // The buffers stay at 181 × 321 while the movie is 180 × 320, so each frame has to be
        // fitted to the smaller size instead of being refused for not matching.
        manager.appendVideo(picture(40, kWidth + 1, kHeight + 1), time, kCapture + time);
        manager.recordingQueue().waitIdle();
    }
    const auto path = stop(manager);
    ASSERT_TRUE(path);
    EXPECT_EQ(manager.framesWritten(), 3);
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(*path));
    EXPECT_EQ(reader.info().naturalSize, (media::VideoSize{kWidth, kHeight}));
}

// The first frame reaches the recorder through the preview's render, after the sound of its
// moment and of the moments that follow: that sound waits and the take's sound starts with its
// picture.
TEST_F(CamcorderRecording, SoundThatCameBeforeTheFirstFrameStartsWithThePicture)
{
    VideoRecordManager manager(environment());
    manager.startRecording(kWidth, kHeight);
    const MediaTime first = kCapture + kFrame;
    // Starts 0.2 s before the first picture and runs to 0.6 s after it, all handed over while no
    // frame has been seen. The part before the picture has to be dropped and the rest kept until
    // the take's start is known.
    MediaTime at = first - MediaTime(1, 5);
    for (; at < first + MediaTime(3, 5); at = at + MediaTime(1024, 48000))
        manager.appendAudio(sound(at, 1024));
    appendFrames(manager, 30);
    // The time goes on from where the first loop stopped, so the sound has no gap. It runs to 1.5
    // s, half a second past the end of the pictures, and that surplus must be cut.
    for (; at < first + MediaTime(3, 2); at = at + MediaTime(1024, 48000))
        manager.appendAudio(sound(at, 1024));
    const auto path = stop(manager);
    ASSERT_TRUE(path);

    const auto span = kiplo::testing::soundSpan(*path);
    ASSERT_TRUE(span);
    // If the waiting sound were lost, the track would begin at about 0.6 s; if the early part were
    // kept, the sound would lie 0.2 s off the picture.
    EXPECT_NEAR(span->start, 0, 0.1) << "the first sample with the first frame";
    EXPECT_NEAR(span->end, 1.0, 0.1) << "and the last with the end of the last";
}

TEST_F(CamcorderRecording, SoundKeepsTheFramesCaptureClockAcrossAHole)
{
    VideoRecordManager manager(environment());
    manager.startRecording(kWidth, kHeight);
    manager.recordingQueue().waitIdle();
    // The first frame of the file is at kCapture + kFrame; white frames 10 and 40 click.
    const MediaTime first = kCapture + kFrame;
    // The clicks are set at the capture times of the white frames, 10/30 and 40/30 s after the
    // first. One lies before the hole in the sound and one after it.
    const MediaTime white1 = first + MediaTime(10, 30), white2 = first + MediaTime(40, 30);
    manager.appendAudio(sound(first - MediaTime(1, 5), 1024)); // before any frame: waits, then dropped
    appendFrames(manager, 45, {10, 40});
    // Sound from 0.1 s before the first frame, with 0.5 s missing after 0.6 s.
    for (MediaTime t = first - MediaTime(1, 10); t < first + MediaTime(3, 2); t = t + MediaTime(1024, 48000)) {
        const double offset = (t - first).seconds();
        // Blocks between 0.6 and 1.1 s are left out. A recorder that joined the samples end to end
        // would play the second click about half a second early; one that goes by each block's own
        // time keeps it in place.
        if (offset > 0.6 && offset < 1.1)
            continue;
        manager.appendAudio(sound(t, 1024, {white1, white2}));
    }
    const auto path = stop(manager);
    ASSERT_TRUE(path);

    media::VideoReader reader;
    ASSERT_TRUE(reader.open(*path));
    // A picture counts as white by the green byte of its centre pixel. Another bright frame within
    // 0.1 s is taken as the same flash, so each flash is listed once, by its first frame.
    std::vector<double> whiteFrames;
    while (auto f = reader.nextFrame())
        if (f->buffer.row(f->buffer.height() / 2)[4 * (kWidth / 2) + 1] > 200 &&
            (whiteFrames.empty() || f->time.seconds() - whiteFrames.back() > 0.1))
            whiteFrames.push_back(f->time.seconds());
    ASSERT_EQ(whiteFrames.size(), 2u);
    EXPECT_NEAR(whiteFrames[0], 10.0 / 30, 1e-3);
    EXPECT_NEAR(whiteFrames[1], 40.0 / 30, 1e-3);

    media::AudioTrackReader audio;
    ASSERT_TRUE(audio.open(*path));
    std::optional<double> firstSound;
    std::vector<double> clicks;
    while (auto block = audio.read(1024)) {
        if (!firstSound)
            firstSound = block->time.seconds();
        for (int64_t i = 0; i < block->frameCount(); ++i) {
            // The time of each sample is that of its block plus its position at the block's rate,
            // so a gap between blocks stays visible in the measured times.
            const double t = block->time.seconds() + double(i) / block->sampleRate;
            // Only the first channel is looked at. Samples above the bar within 0.1 s of the last
            // click belong to the same one, as encoding can spread a click over neighbouring
            // samples.
            if (std::abs(block->floats[size_t(i) * size_t(block->channels)]) > 0.3f && (clicks.empty() || t - clicks.back() > 0.1))
                clicks.push_back(t);
        }
    }
    ASSERT_TRUE(firstSound);
    EXPECT_GE(*firstSound, -0.001) << "no sound before the first frame";
    ASSERT_EQ(clicks.size(), 2u);
    // Two milliseconds is far less than a frame's 33 ms, so being off by one picture or by one
    // sound block of 21 ms would fail.
    EXPECT_NEAR(clicks[0], whiteFrames[0], 0.002) << "the click sounds with its frame";
    EXPECT_NEAR(clicks[1], whiteFrames[1], 0.002) << "and still after the hole in the sound";
}

TEST_F(CamcorderRecording, AFailedTakeLeavesNoFileAndPostsItsEnd)
{
    struct Case {
        const char* name;
        std::function<void(QString& documents)> before; // makes it fail
        double width;
        int frames;
        std::vector<const char*> lines;
    };
    // The cases fail at different stages: the folder path is a plain file, a width of 1 rounds
    // down to no width, /proc takes no new files, no picture arrives before the stop, and a
    // non-empty purpose-made folder occupies the movie's name.
    const Case cases[] = {
        {"documents folder unusable",
         [](QString& folder) {
             folder = QDir(kiplo::testing::homeDir()).filePath("NotAFolder");
             std::ofstream(folder.toStdString()) << "a file in the way";
         },
         kWidth, 0, {"[VideoRecordManager] 문서 경로 실패: ", "[VideoRecordManager] writer.startWriting() 실패.", "Cleanup complete."}},
        {"no usable frame size", {}, 1, 0,
         {"[VideoRecordManager] 비디오 인풋 추가 실패", "[VideoRecordManager] writer.startWriting() 실패."}},
        {"a folder that takes no new file", [](QString& folder) { folder = "/proc"; }, kWidth, 0,
         {"[VideoRecordManager] AVAssetWriter 생성 실패: ", "[VideoRecordManager] writer.startWriting() 실패."}},
        {"stopped before a frame came", {}, kWidth, 0,
         {"[VideoRecordManager] writer.startWriting() OK.", "[VideoRecordManager] Writer error: No video frames were appended"}},
        {"a folder of the movie's name in the way",
         [](QString& folder) { QDir(folder).mkpath("output_video_1718000000.25.mp4"); }, kWidth, 0,
         {"[VideoRecordManager] 기존 파일 삭제 실패: ", "[VideoRecordManager] writer.startWriting() 실패."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        states.clear();
        // Set again for each case, since the case before may have pointed it somewhere else.
        documents = QDir(kiplo::testing::homeDir()).filePath("Documents");
        if (c.before)
            c.before(documents);
        const QString home = QDir(kiplo::testing::homeDir()).filePath("Documents");
        // Counted before the take, because the last case puts a folder with the movie's name there
        // itself. Only an increase would be something left behind.
        const int present = filesContaining(home, "output_video");
        VideoRecordManager manager(environment());
        manager.startRecording(c.width, kWidth * 16 / 9);
        manager.recordingQueue().waitIdle();
        EXPECT_EQ(stop(manager), std::nullopt);
        runMainQueue();
        for (const char* line : c.lines)
            EXPECT_TRUE(log.contains(line)) << line;
        // Even a take that fails during its start posts true and then false, so an observer that
        // switched its display on is always told to switch it off again.
        EXPECT_EQ(states, (std::vector<std::string>{"true", "false"}));
        EXPECT_FALSE(manager.isRecording());
        EXPECT_EQ(manager.videoURL(), "");
        EXPECT_EQ(filesContaining(home, "output_video"), present) << "nothing left but what was there";
    }
}

TEST_F(CamcorderRecording, AFullDiskMidTakeEndsItWithoutAFile)
{
    VideoRecordManager manager(environment());
    manager.startRecording(kWidth, kHeight);
    manager.recordingQueue().waitIdle();
    // The limit below is set only after the writer has started, so the failure falls in the middle
    // of a take and not at its start.
    ASSERT_TRUE(log.contains("writer.startWriting() OK."));
    // The disk fills: no file may grow past 48 KB from now on.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, which is what allows the old value to
    // be put back afterwards.
    small.rlim_cur = 48 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // Frames with their sound (the file interleaves the two) until the writer has failed and a
    // frame after that has seen it; the writer encodes on its own thread meanwhile.
    int i = 0;
    // Each turn hands in one noisy picture and 1600 samples, which at 48 kHz is the same 1/30 s of
    // sound. Noise compresses badly, so 48 KB are soon used up. The short sleep gives the writer's
    // own thread time to run into the limit, and the loop ends when the recorder has given the
    // take up.
    kiplo::testing::pumpUntil([&] {
        const MediaTime at = kCapture + MediaTime(i + 1, 30);
        manager.appendVideo(noise(uint32_t(i + 1)), kFrame + MediaTime(i, 30), at);
        manager.appendAudio(sound(at, 1600));
        manager.recordingQueue().waitIdle();
        ++i;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !manager.isRecording();
    });
    // The limit holds for the whole process, so it is lifted before anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    runMainQueue();
    EXPECT_FALSE(manager.isRecording());
    EXPECT_TRUE(log.contains("[VideoRecordManager] Writer error: ")) << "the failed writer is seen at the next frame";
    EXPECT_TRUE(log.contains("[VideoRecordManager] Cleanup complete."));
    EXPECT_EQ(states, (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(filesContaining(documents, "output_video"), 0) << "neither the movie nor its unfinished part";
}

// These tests go through VideoRecordHelper, which works on the shared recorder. That recorder is
// lent this fixture's environment for the length of one test.
class CamcorderRecordHelper : public CamcorderRecording {
protected:
    void SetUp() override
    {
        CamcorderRecording::SetUp();
        VideoRecordManager::shared().setEnvironment(environment());
    }
    // The shared recorder outlives the test: a take left running is finished and the test's
    // folders are handed back before the fixture goes.
    void TearDown() override
    {
        auto& manager = VideoRecordManager::shared();
        // Idle first, so that a start still in the queue has been carried out before isRecording()
        // is asked.
        manager.recordingQueue().waitIdle();
        if (manager.isRecording())
            stop(manager);
        // The environment's folder closure holds this fixture, so it is replaced before the
        // fixture is destroyed.
        manager.setEnvironment({});
    }
    // Camera frame `i` (1080 × 1920 like the camcorder's) as the preview hands it on.
    void frame(VideoRecordHelper& helper, int i)
    {
        // Built once and shared by all frames and tests, as filling two million pixels for each
        // frame would slow down the feeding that one test depends on.
        static const gpu::PixelBuffer pixels = picture(60, 1080, 1920);
        helper.recordFrame(gpu::Image::fromBuffer(pixels, true),
                           media::SampleBuffer::video(pixels, kCapture + MediaTime(i, 30), kFrame));
    }
};

TEST_F(CamcorderRecordHelper, TheFirstFrameOnlyStartsTheTakeAndAStopClearsTheSwitch)
{
    VideoRecordHelper helper;
    auto& manager = VideoRecordManager::shared();
    frame(helper, 0);
    EXPECT_FALSE(manager.isStartPending()) << "nothing while the switch is off";
    helper.start();
    frame(helper, 1);
    // The start time is known as soon as the frame is handed in, before the recorder's queue has
    // done anything.
    EXPECT_EQ(helper.startTime(), kCapture + MediaTime(1, 30));
    manager.recordingQueue().waitIdle();
    EXPECT_TRUE(manager.isRecording());
    EXPECT_FALSE(log.contains("세션 시작")) << "the first frame is not written";
    frame(helper, 2);
    manager.recordingQueue().waitIdle();
    // The second frame is one frame after the start, (2 − 1) / 30 s on the take's timeline, and
    // that is where the session begins.
    EXPECT_TRUE(log.contains("[VideoRecordManager] 세션 시작: " + toText(kFrame.seconds())));
    EXPECT_EQ(manager.framesWritten(), 1);

    std::optional<std::string> finished;
    helper.stop([&](std::optional<std::string> path) { finished = path; });
    // The switch and the start time are cleared at once by the stop, while the movie itself is
    // still being finished on the queue.
    EXPECT_FALSE(helper.isRecording());
    EXPECT_EQ(helper.startTime(), std::nullopt);
    manager.recordingQueue().waitIdle();
    runMainQueue();
    EXPECT_EQ(finished, moviePath());
    EXPECT_EQ(states, (std::vector<std::string>{"true", "false"}));

    // The next take starts anew: its own first frame sets its start.
    helper.start();
    frame(helper, 40);
    // A start time left over from the first take would give 1/30 here instead of 40/30.
    EXPECT_EQ(helper.startTime(), kCapture + MediaTime(40, 30));
}

TEST_F(CamcorderRecordHelper, ATakeThatFailsTurnsTheSwitchOffInsteadOfStartingAgain)
{
    // The folder path now names a plain file, so each attempt to start a take has to fail.
    documents = QDir(kiplo::testing::homeDir()).filePath("NotAFolder");
    std::ofstream(documents.toStdString()) << "a file in the way";
    VideoRecordHelper helper;
    helper.start();
    // Six frames are offered, each after the queue has settled. With the switch still on, any of
    // them could start a new take, and each failure would log its own line.
    for (int i = 0; i < 6; ++i) {
        frame(helper, i);
        VideoRecordManager::shared().recordingQueue().waitIdle();
    }
    runMainQueue();
    EXPECT_FALSE(helper.isRecording());
    EXPECT_EQ(countLines("문서 경로 실패"), 1) << "one attempt";
    EXPECT_EQ(states, (std::vector<std::string>{"true", "false"}));
}

TEST_F(CamcorderRecordHelper, FramesFasterThanTheWriterAreDroppedAndCountedNotQueued)
{
    VideoRecordHelper helper;
    helper.start();
    auto& manager = VideoRecordManager::shared();
    constexpr int kOffered = 40;
    // The loop offers 41 frames. The first only starts the take, so 40 are left to be either
    // written or dropped.
    for (int i = 0; i <= kOffered; ++i)
        frame(helper, i); // as fast as they come: the frame queue never waits for the writer
    manager.recordingQueue().waitIdle();
    // Read after the queue is idle, when every offered frame has been decided on and the two
    // counts no longer change.
    const int64_t written = manager.framesWritten(), dropped = manager.framesDropped();
    EXPECT_EQ(written + dropped, kOffered) << "every frame after the first is written or counted";
    EXPECT_GT(dropped, 0) << "the writer takes 1080 × 1920 frames slower than they were offered";
    EXPECT_LE(MetalImageToPixelBuffer::kAllocationThreshold, 5);
    std::optional<std::string> finished;
    helper.stop([&](std::optional<std::string> path) { finished = path; });
    manager.recordingQueue().waitIdle();
    runMainQueue();
    ASSERT_TRUE(finished);
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(*finished));
    int frames = 0;
    while (reader.nextFrame())
        ++frames;
    // Counts the pictures that can really be decoded from the movie, so a frame reported as
    // written but lost before the file was closed would show up here.
    EXPECT_EQ(frames, written);
}

} // namespace
} // namespace kiplo
