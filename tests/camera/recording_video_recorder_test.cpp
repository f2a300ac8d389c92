// The long-press video recorder on its own, fed with synthetic camera buffers on the manual
// clock, its movies read back.
#include "camera/preview/LiveLook.h"
#include "camera/recording/RecordingFileGate.h"
#include "camera/recording/VideoRecorder.h"
#include "media/capture/CaptureTypes.h"
#include "media/video/VideoReader.h"
#include "platform/BackgroundWork.h"
#include "platform/HomeLock.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"

#include "MovieTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kiplo {
namespace {

using kiplo::testing::advance;
using kiplo::testing::LogCapture;
using kiplo::testing::pumpUntil;
using kiplo::testing::runMainQueue;

constexpr int kCameraWidth = 640, kCameraHeight = 480; // landscape 4:3, scaled to 1920 by the recorder
const media::MediaTime kFrame(1, 24);
const media::MediaTime kStart(1000, 1); // the capture clock is not the file's

// A camera frame: dark grey with a red square at the top left, or all white.
gpu::PixelBuffer cameraPicture(bool white = false)
{
    gpu::PixelBuffer b(kCameraWidth, kCameraHeight, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < kCameraHeight; ++y)
        for (int x = 0; x < kCameraWidth; ++x) {
            uint8_t* p = b.row(y) + 4 * x;
            const bool marker = !white && x >= 100 && x < 200 && y < 120;
            const uint8_t grey = white ? 250 : 40;
            p[0] = marker ? 0 : grey, p[1] = marker ? 0 : grey, p[2] = marker ? 230 : grey, p[3] = 255;
        }
    return b;
}

media::SampleBuffer videoBuffer(int index, bool white = false)
{
    static const gpu::PixelBuffer plain = cameraPicture(), bright = cameraPicture(true);
    return media::SampleBuffer::video(white ? bright : plain, kStart + media::MediaTime(index, 24), kFrame);
}

// 48 kHz stereo sound from `from` for `frames` sample frames: silent, with a click at `click`.
media::SampleBuffer soundBuffer(media::MediaTime from, int frames, media::MediaTime click)
{
    auto samples = std::make_shared<media::AudioBuffer>();
    samples->sampleRate = 48000;
    samples->channels = 2;
    samples->time = from;
    samples->floats.assign(size_t(frames) * 2, 0.0f);
    const auto at = std::llround((click - from).seconds() * 48000);
    for (auto i = at; i < at + 24; ++i)
        if (i >= 0 && i < frames)
            samples->floats[size_t(i) * 2] = samples->floats[size_t(i) * 2 + 1] = 0.9f;
    return media::SampleBuffer::audio(samples, media::MediaTime(frames, 48000));
}

struct FakeIndicator : VideoRecorderDelegate {
    std::atomic<int> started{0};
    std::vector<RecordedMovie> finished;
    std::vector<std::string> failures;
    bool keepHolds = false;
    void recorderDidStartWriting() override { ++started; }
    void recorderDidFinishRecording(const RecordedMovie& movie) override
    {
        finished.push_back(movie);
        if (!keepHolds)
            finished.back().hold.reset();
    }
    void recorderDidFailRecording(const std::string& reason) override { failures.push_back(reason); }
};

class VideoRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }

    std::shared_ptr<VideoRecorder> makeRecorder(int screenSize = 0, int cameraOrientation = 4)
    {
        VideoRecorderHooks hooks;
        hooks.applyLiveLook = [screenSize](const gpu::Image& image) {
            const auto crop = preview::previewCrop(screenSize);
            return crop ? image.croppedFractions(*crop) : image;
        };
        hooks.showPreviewImage = [this](const gpu::Image&) { ++previews; };
        hooks.transform = [cameraOrientation] { return recordingTransform(cameraOrientation); };
        auto recorder = std::make_shared<VideoRecorder>(hooks);
        recorder->setDelegate(indicator);
        return recorder;
    }

    // A hold as the frame path feeds it: the first frame sets up, 0.1 s later recording starts,
    // then `frames` more, each offered when the writer can take it (`white` the one at that index).
    static void hold(VideoRecorder& recorder, double factor, int frames, int white = -1)
    {
        recorder.recordVideo(videoBuffer(0), factor);
        advance(0.1);
        ASSERT_TRUE(recorder.isRecording());
        for (int i = 1; i <= frames; ++i) {
            if (i > 1) {
                ASSERT_TRUE(pumpUntil([&] { return recorder.isReadyForMoreFrames(); }));
            }
            recorder.recordVideo(videoBuffer(i, i == white), factor);
        }
        recorder.videoQueue().waitIdle();
    }
    // Ends and waits for the movie (or the failure).
    void release(VideoRecorder& recorder)
    {
        const size_t before = indicator->finished.size() + indicator->failures.size();
        recorder.endVideoRecord();
        ASSERT_TRUE(pumpUntil([&] { return indicator->finished.size() + indicator->failures.size() > before; }));
    }

    std::shared_ptr<FakeIndicator> indicator = std::make_shared<FakeIndicator>();
    std::atomic<int> previews{0};
    LogCapture log;
};

TEST_F(VideoRecorderTest, RecordsAtTheRatiosSizeTurnedByTheCameraOrientation)
{
    struct Case {
        int screenSize;
        int height;
        int64_t bitRate;
        int cameraOrientation;
        int rotation;
    };
    const Case cases[] = {
        {0, 1440, 8'294'400, 1, 90},  {1, 1080, 6'220'800, 2, 270}, {2, 1920, 11'059'200, 3, 180},
        {3, 1280, 7'372'800, 4, 0},   {7, 1440, 8'294'400, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("screen size " + std::to_string(c.screenSize));
        const double factor = preview::recorderHeightFactor(c.screenSize);
        const auto format = VideoRecorder::movieFormat(factor);
        EXPECT_EQ(format.width, 1920);
        EXPECT_EQ(format.height, c.height);
        EXPECT_EQ(format.bitRate, c.bitRate);

        auto recorder = makeRecorder(c.screenSize, c.cameraOrientation);
        hold(*recorder, factor, 3);
        // The look's crop (1440 × 1440 for 1:1, 1920 × 1282 for 3:2) is rendered at the movie's size.
        const auto look = preview::previewCrop(c.screenSize);
        const gpu::Image cropped = look ? gpu::Image::fromBuffer(cameraPicture(), true)
                                              .resized({1920, 1440})
                                              .croppedFractions(*look)
                                        : gpu::Image::fromBuffer(cameraPicture(), true);
        const auto pixels = recorder->createPixelBuffer(cropped);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width(), 1920);
        EXPECT_EQ(pixels->height(), c.height);
        release(*recorder);
        ASSERT_EQ(indicator->finished.size(), 1u);
        const RecordedMovie movie = indicator->finished.back();
        indicator->finished.clear();
        EXPECT_EQ(movie.url, QDir(Paths::documents()).filePath("recordedTemp.mov").toStdString());
        ASSERT_TRUE(movie.lastImage);
        EXPECT_EQ(movie.lastImage->width(), 1920);

        media::VideoReader reader;
        ASSERT_TRUE(reader.open(movie.url, {.applyRotation = false})) << reader.error();
        const media::VideoInfo& info = reader.info();
        EXPECT_EQ(info.naturalSize, (media::VideoSize{1920, c.height}));
        EXPECT_EQ(info.codecTag, "hvc1");
        EXPECT_EQ(info.profile, "Main");
        EXPECT_EQ(info.rotation, c.rotation);
        EXPECT_NEAR(info.frameRate, 24, 0.01);
        int frames = 0;
        std::optional<media::VideoFrame> first;
        while (auto f = reader.nextFrame()) {
            if (!first)
                first = f;
            ++frames;
        }
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(recorder->framesWritten(), 3);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->time, media::MediaTime::zero()) << "the timeline starts at the first written frame";
        // The picture fills the movie: no band of black at the bottom, the camera's grey there.
        const uint8_t* bottom = first->buffer.row(c.height - 4) + 4 * 960;
        EXPECT_NEAR(bottom[1], 40, 12);
    }
    EXPECT_TRUE(log.contains("Frames delivered: 3, kept: 3, dropped: 0 (0 passed over for a newer frame while the "
                             "encoder was busy, 0 not rendered, 0 refused by the writer); the camera missed 0"));
}

// The movie is of the moment its recording started: the recorder hands that moment on with the
// file, whose header says it too.
TEST_F(VideoRecorderTest, TheMovieCarriesTheMomentItsRecordingStarted)
{
    auto recorder = makeRecorder();
    const QDateTime before = QDateTime::currentDateTime();
    hold(*recorder, preview::recorderHeightFactor(0), 2);
    const QDateTime after = QDateTime::currentDateTime();
    release(*recorder);
    ASSERT_EQ(indicator->finished.size(), 1u);
    const RecordedMovie movie = indicator->finished.back();
    ASSERT_TRUE(movie.started);
    EXPECT_GE(movie.started->toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
    EXPECT_LE(movie.started->toMSecsSinceEpoch(), after.toMSecsSinceEpoch()) << "before the release, not at the save";
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(movie.url)) << reader.error();
    ASSERT_TRUE(reader.info().creationTime);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(reader.info().creationTime->time_since_epoch()).count(),
              movie.started->toSecsSinceEpoch());
}

TEST_F(VideoRecorderTest, SoundKeepsItsCaptureTimeAndNothingComesBeforeThePicture)
{
    auto recorder = makeRecorder();
    hold(*recorder, 0.75, 10, /*white*/ 6);
    // The first written frame is frame 1; the white one is 5 frames later in the file.
    const media::MediaTime firstWritten = kStart + kFrame;
    const media::MediaTime whiteAt = kStart + media::MediaTime(6, 24);
    ASSERT_EQ(recorder->framesWritten(), 10);
    for (media::MediaTime t = firstWritten - media::MediaTime(3, 10); t < firstWritten + media::MediaTime(1, 2);
         t = t + media::MediaTime(1024, 48000))
        recorder->recordVideo(soundBuffer(t, 1024, whiteAt), 0.75);
    recorder->soundQueue().waitIdle();
    release(*recorder);
    ASSERT_EQ(indicator->finished.size(), 1u);
    const std::string path = indicator->finished[0].url;

    media::VideoReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.info().audioCodecName, "aac");
    EXPECT_EQ(reader.info().audioSampleRate, 48000);
    EXPECT_EQ(reader.info().audioChannels, 2);
    std::optional<media::MediaTime> whiteInFile;
    while (auto f = reader.nextFrame())
        if (!whiteInFile && f->buffer.row(f->buffer.height() / 2)[4 * 960 + 1] > 200)
            whiteInFile = f->time;
    ASSERT_TRUE(whiteInFile);
    EXPECT_NEAR(whiteInFile->seconds(), 5.0 / 24, 1e-3);

    media::AudioTrackReader audio;
    ASSERT_TRUE(audio.open(path));
    std::optional<double> firstSound, click;
    while (auto block = audio.read(1024)) {
        if (!firstSound)
            firstSound = block->time.seconds();
        for (int64_t i = 0; i < block->frameCount() && !click; ++i)
            if (std::abs(block->floats[size_t(i) * size_t(block->channels)]) > 0.3f)
                click = block->time.seconds() + double(i) / block->sampleRate;
    }
    ASSERT_TRUE(firstSound);
    EXPECT_GE(*firstSound, -0.001) << "no sound before the first picture";
    ASSERT_TRUE(click);
    EXPECT_NEAR(*click, whiteInFile->seconds(), 0.002) << "the click sounds with its frame";
}

TEST_F(VideoRecorderTest, AReleaseBeforeRecordingStartedWritesNothing)
{
    auto recorder = makeRecorder();
    recorder->recordVideo(videoBuffer(0), 0.75);
    EXPECT_FALSE(recorder->isRecording()) << "the frame path does not end it yet";
    advance(0.1);
    ASSERT_TRUE(recorder->isRecording());
    recorder->endVideoRecord(); // the next buffer after the release
    runMainQueue();
    EXPECT_TRUE(log.contains("endVideoRecord - Asset writer is not in writing status: 0"));
    EXPECT_FALSE(std::filesystem::exists(recorder->outputPath()));
    EXPECT_TRUE(indicator->finished.empty());
    EXPECT_TRUE(indicator->failures.empty()) << "a tap is no failure";
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(VideoRecorderTest, AnEndWhileIdleOnlySaysSo)
{
    auto recorder = makeRecorder();
    recorder->endVideoRecord();
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    EXPECT_EQ(line.rfind("[VideoRecorder.cpp:", 0), 0u) << line;
    EXPECT_NE(line.find("] endVideoRecord - Not recording, ignoring end record request"), std::string::npos) << line;
}

TEST_F(VideoRecorderTest, EndsRacingFromTheFrameQueueAndTheMainQueueFinishOnce)
{
    auto recorder = makeRecorder();
    hold(*recorder, 0.75, 3);
    std::atomic<bool> go{false};
    std::thread frameQueue([&] {
        while (!go) {
        }
        recorder->endVideoRecord();
    });
    go = true;
    recorder->endVideoRecord();
    frameQueue.join();
    ASSERT_TRUE(pumpUntil([&] { return !indicator->finished.empty(); }));
    advance(1.0);
    EXPECT_EQ(indicator->finished.size(), 1u);
    int finishedLines = 0, ignored = 0;
    for (const auto& l : log.lines()) {
        finishedLines += l.find("Recording finished successfully: ") != std::string::npos;
        ignored += l.find("Not recording, ignoring end record request") != std::string::npos;
    }
    EXPECT_EQ(finishedLines, 1);
    EXPECT_EQ(ignored, 1);
}

TEST_F(VideoRecorderTest, AFailedSetUpIsToldOnceAndTheNextHoldRecords)
{
    // The documents folder cannot be made: a file is in its way.
    const QString documents = QDir(kiplo::testing::homeDir()).filePath("Blocked");
    std::ofstream(documents.toStdString()) << "a file";
    VideoRecorderHooks hooks;
    hooks.applyLiveLook = [](const gpu::Image& image) { return image; };
    hooks.documents = documents.toStdString();
    auto recorder = std::make_shared<VideoRecorder>(hooks);
    recorder->setDelegate(indicator);

    for (int i = 0; i < 4; ++i)
        recorder->recordVideo(videoBuffer(i), 0.75);
    runMainQueue();
    advance(0.5);
    EXPECT_EQ(indicator->failures, std::vector<std::string>{"Failed to create AVAssetWriter"});
    int attempts = 0;
    for (const auto& l : log.lines())
        attempts += l.find("recordVideo - Failed to initialize recording: Failed to create AVAssetWriter") !=
                    std::string::npos;
    EXPECT_EQ(attempts, 1) << "one attempt per hold";
    EXPECT_FALSE(recorder->isAssetWriterStartCalled());
    EXPECT_TRUE(recorder->isRecording()) << "so the release reaches the recorder";
    recorder->endVideoRecord(); // the release
    EXPECT_FALSE(recorder->isRecording());

    std::filesystem::remove(documents.toStdString());
    hold(*recorder, 0.75, 2);
    release(*recorder);
    ASSERT_EQ(indicator->finished.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(QDir(documents).filePath("recordedTemp.mov").toStdString()));
}

TEST_F(VideoRecorderTest, AReleaseWithNoBufferComingEndsAfterAShortWhile)
{
    auto recorder = makeRecorder();
    hold(*recorder, 0.75, 2);
    recorder->endVideoRecordAfterRelease(); // the camera pauses: no buffer comes to end it
    advance(0.2);
    EXPECT_TRUE(recorder->isRecording());
    advance(0.15);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(pumpUntil([&] { return !indicator->finished.empty(); }));
    EXPECT_TRUE(std::filesystem::exists(recorder->outputPath()));

    // A release whose buffer ended the recording, then a new hold at once: the late end
    // leaves the new recording alone.
    recorder->endVideoRecordAfterRelease();
    hold(*recorder, 0.75, 1);
    advance(0.3);
    EXPECT_TRUE(recorder->isRecording());
}

// An encoder far slower than the camera (free every 6th frame), the sound running half a second
// ahead of the pictures as the frame path lags, and its first half second arriving before the
// first frame opens the movie's timeline. The frame queue never waits; a few frames wait for the
// encoder and older ones are passed over for newer, so the movie's frames are spread through the
// whole take (no gap longer than the encoder's pace) and the last frame is the last one offered;
// the sound starts and ends with the picture; the last line counts what happened.
TEST_F(VideoRecorderTest, ASlowEncoderKeepsTheNewestFramesAndTheSoundSpansThePicture)
{
    kiplo::testing::EncoderGate gate;
    VideoRecorderHooks hooks;
    hooks.applyLiveLook = [](const gpu::Image& image) { return image; };
    hooks.writerMade = [&](media::VideoWriter& writer) { gate.install(writer); };
    auto recorder = std::make_shared<VideoRecorder>(hooks);
    recorder->setDelegate(indicator);
    recorder->recordVideo(videoBuffer(0), 0.75);
    advance(0.1);
    ASSERT_TRUE(recorder->isRecording());

    constexpr int kLast = 40, kEvery = 6, kMissed = 3;
    const media::MediaTime lead(1, 2), block(1024, 48000);
    media::MediaTime soundAt = kStart + kFrame - media::MediaTime(1, 10);
    const auto soundUntil = [&](media::MediaTime end) {
        for (; soundAt < end; soundAt = soundAt + block)
            recorder->recordVideo(soundBuffer(soundAt, 1024, kStart - media::MediaTime(100, 1)), 0.75);
    };
    soundUntil(kStart + kFrame + lead); // before the first frame reaches the writer
    int passes = 0;
    for (int i = 1; i <= kLast; ++i) {
        const int index = i == kLast ? i + kMissed : i; // the camera missed three before the last
        recorder->recordVideo(videoBuffer(index, i == kLast), 0.75);
        if (i == 1)
            gate.waitHeld(1);
        else if (i % kEvery == 1) {
            gate.passOne();
            ++passes;
        }
        soundUntil(kStart + media::MediaTime(index, 24) + lead);
    }
    gate.open();
    recorder->soundQueue().waitIdle();
    release(*recorder);
    ASSERT_EQ(indicator->finished.size(), 1u);
    const std::string path = indicator->finished[0].url;

    media::VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    std::vector<double> times;
    bool lastIsWhite = false;
    while (auto f = reader.nextFrame()) {
        times.push_back(f->time.seconds());
        lastIsWhite = f->buffer.row(f->buffer.height() / 2)[4 * 960 + 1] > 200;
    }
    // The first, one each time the encoder was free, and those waiting at the end, the last among them.
    ASSERT_GE(times.size(), size_t(passes + 2));
    ASSERT_LE(times.size(), size_t(passes + 5));
    EXPECT_TRUE(lastIsWhite) << "the newest frame is kept";
    EXPECT_EQ(times.front(), 0);
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_LE(times[k] - times[k - 1], double(kEvery) / 24 + 1e-3) << "no hole in the picture, " << k;
    const double pictureEnd = times.back() + 1.0 / 24;

    const auto sound = kiplo::testing::soundSpan(path);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->start, 0, 0.1) << "the sound that came before the first frame starts with it";
    EXPECT_NEAR(sound->end, pictureEnd, 0.1) << "the sound ends with the picture";

    const VideoRecorder::FrameCounts counts = recorder->frameCounts();
    EXPECT_EQ(counts.delivered, kLast);
    EXPECT_EQ(counts.kept, int64_t(times.size()));
    EXPECT_EQ(counts.passedOver, kLast - counts.kept);
    EXPECT_EQ(counts.cameraMissed, kMissed);
    EXPECT_TRUE(log.contains("Frames delivered: " + std::to_string(kLast) + ", kept: " + std::to_string(times.size()) +
                             ", dropped: " + std::to_string(kLast - int(times.size())) + " (" +
                             std::to_string(kLast - int(times.size())) +
                             " passed over for a newer frame while the encoder was busy, 0 not rendered, 0 refused by "
                             "the writer); the camera missed 3"));
    EXPECT_EQ(indicator->started, 1) << "the writing-started notice comes once";
}

// Sound that comes before the first frame opens the movie waits, only its last two seconds: a
// movie whose first frame was late by 2.5 s of sound starts its sound half a second in.
TEST_F(VideoRecorderTest, SoundBeforeTheFirstFrameWaitsOnlyItsLastTwoSeconds)
{
    auto recorder = makeRecorder();
    recorder->recordVideo(videoBuffer(0), 0.75);
    advance(0.1);
    ASSERT_TRUE(recorder->isRecording());
    const media::MediaTime first = kStart + kFrame, block(1024, 48000);
    media::MediaTime soundAt = first;
    const auto soundUntil = [&](media::MediaTime end) {
        for (; soundAt < end; soundAt = soundAt + block)
            recorder->recordVideo(soundBuffer(soundAt, 1024, kStart - media::MediaTime(100, 1)), 0.75);
        recorder->soundQueue().waitIdle();
    };
    soundUntil(first + media::MediaTime(5, 2));
    // Frames sparse enough to span the sound (the camera's gaps between them); the sound goes on.
    for (const int index : {1, 20, 40, 62}) {
        if (index > 1) {
            ASSERT_TRUE(pumpUntil([&] { return recorder->isReadyForMoreFrames(); }));
        }
        recorder->recordVideo(videoBuffer(index), 0.75);
        recorder->videoQueue().waitIdle();
        soundUntil(kStart + media::MediaTime(index + 1, 24));
    }
    recorder->videoQueue().waitIdle();
    release(*recorder);
    ASSERT_EQ(indicator->finished.size(), 1u);
    const auto sound = kiplo::testing::soundSpan(indicator->finished[0].url);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->start, 0.5, 0.03) << "the first half second of sound went";
}

// Frames that say no length are counted against the camera's rate: two missing between the
// second and the third.
TEST_F(VideoRecorderTest, FramesWithoutALengthCountTheCamerasGapsByItsRate)
{
    auto recorder = makeRecorder();
    recorder->recordVideo(videoBuffer(0), 0.75);
    advance(0.1);
    ASSERT_TRUE(recorder->isRecording());
    static const gpu::PixelBuffer picture = cameraPicture();
    for (const int index : {1, 2, 5}) {
        if (index > 1) {
            ASSERT_TRUE(pumpUntil([&] { return recorder->isReadyForMoreFrames(); }));
        }
        recorder->recordVideo(media::SampleBuffer::video(picture, kStart + media::MediaTime(index, 24), media::MediaTime()),
                              0.75);
    }
    recorder->videoQueue().waitIdle();
    EXPECT_EQ(recorder->frameCounts().cameraMissed, 2);
    release(*recorder);
}

// Sound comes on the main queue and lags the frames on a busy machine: what arrives after the
// release still ends the movie's sound with its picture, and a take whose last sound never
// comes is finished after a short grace with the sound it has.
TEST_F(VideoRecorderTest, SoundThatLagsTheFramesAtTheReleaseStillEndsWithThePicture)
{
    const media::MediaTime block(1024, 48000);
    struct Case {
        const char* name;
        bool lateSoundComes;
        double soundEndFromPictureEnd; // expected, seconds
    };
    for (const Case c : {Case{"late sound arrives", true, 0.0}, Case{"late sound never comes", false, -0.5}}) {
        SCOPED_TRACE(c.name);
        auto recorder = makeRecorder();
        media::MediaTime soundAt = kStart;
        const auto soundUntil = [&](media::MediaTime end) {
            for (; soundAt < end; soundAt = soundAt + block)
                recorder->recordVideo(soundBuffer(soundAt, 1024, kStart - media::MediaTime(100, 1)), 0.75);
        };
        recorder->recordVideo(videoBuffer(0), 0.75);
        advance(0.1);
        ASSERT_TRUE(recorder->isRecording());
        constexpr int kFrames = 36; // 1.5 s
        for (int i = 1; i <= kFrames; ++i) {
            if (i > 1) {
                ASSERT_TRUE(pumpUntil([&] { return recorder->isReadyForMoreFrames(); }));
            }
            recorder->recordVideo(videoBuffer(i), 0.75);
            // The sound lags half a second behind the pictures.
            soundUntil(kStart + media::MediaTime(i, 24) - media::MediaTime(1, 2));
        }
        recorder->videoQueue().waitIdle();
        recorder->soundQueue().waitIdle();
        const size_t before = indicator->finished.size();
        recorder->endVideoRecord();
        runMainQueue();
        if (c.lateSoundComes) {
            EXPECT_EQ(indicator->finished.size(), before) << "the movie waits for its last sound";
            soundUntil(kStart + media::MediaTime(kFrames + 6, 24));
        } else {
            advance(0.6);
        }
        ASSERT_TRUE(pumpUntil([&] { return indicator->finished.size() > before; }));
        const std::string path = indicator->finished.back().url;
        media::VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        double last = -1;
        while (auto f = reader.nextFrame())
            last = f->time.seconds();
        const double pictureEnd = last + 1.0 / 24;
        EXPECT_NEAR(pictureEnd, kFrames / 24.0, 1e-3);
        const auto sound = kiplo::testing::soundSpan(path);
        ASSERT_TRUE(sound);
        EXPECT_NEAR(sound->end, pictureEnd + c.soundEndFromPictureEnd, 0.06);
    }
}

TEST_F(VideoRecorderTest, TheNewMovieReplacesTheOldOnlyOnceTheOldOnesSaveLetGo)
{
    const std::string path = makeRecorder()->outputPath();
    indicator->keepHolds = true;
    auto first = makeRecorder();
    hold(*first, 0.75, 2);
    release(*first);
    ASSERT_EQ(indicator->finished.size(), 1u);
    const auto firstSize = std::filesystem::file_size(path);

    // The save of the first still copies it when the second ends.
    auto second = makeRecorder(2); // 1:1: another size, another file
    hold(*second, 1.0, 4);
    second->endVideoRecord();
    advance(0.5);
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    runMainQueue();
    EXPECT_EQ(indicator->finished.size(), 1u) << "the second waits";
    EXPECT_EQ(std::filesystem::file_size(path), firstSize) << "the first stays in place";
    EXPECT_TRUE(RecordingFileGate::shared().isHeld());

    indicator->finished[0].hold.reset(); // the library has its copy
    ASSERT_TRUE(pumpUntil([&] { return indicator->finished.size() == 2; }));
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.info().naturalSize, (media::VideoSize{1920, 1920}));
    // Only the movie is left in the folder: no part of a writer's work.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        entries += e.path().filename().string().find("recordedTemp") != std::string::npos;
    EXPECT_EQ(entries, 1);
}

// From its end until the library has its copy (the hold goes), a take holds the process's end:
// with the sound lagging (its wait on the main queue), while the movie is finished, and while the
// library copies it.
TEST_F(VideoRecorderTest, AnEndedTakeHoldsTheProcessEndUntilTheLibraryHasItsCopy)
{
    indicator->keepHolds = true;
    auto recorder = makeRecorder();
    recorder->recordVideo(videoBuffer(0), 0.75);
    advance(0.1);
    for (int i = 1; i <= 6; ++i) {
        if (i > 1) {
            ASSERT_TRUE(pumpUntil([&] { return recorder->isReadyForMoreFrames(); }));
        }
        recorder->recordVideo(videoBuffer(i), 0.75);
        // Sound a quarter second behind the pictures: the end waits for it.
        recorder->recordVideo(soundBuffer(kStart + media::MediaTime(i - 6, 24), 2000, kStart), 0.75);
    }
    recorder->videoQueue().waitIdle();
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
    recorder->endVideoRecord();
    EXPECT_EQ(BackgroundWork::namedInProgress(), std::vector<std::string>{VideoRecorder::kOnItsWay});
    // Waiting for the sound.
    advance(0.4);
    EXPECT_TRUE(indicator->finished.empty());
    EXPECT_EQ(BackgroundWork::namedInProgress(), std::vector<std::string>{VideoRecorder::kOnItsWay});
    advance(0.2);
    ASSERT_TRUE(pumpUntil([&] { return !indicator->finished.empty(); }));
    EXPECT_EQ(BackgroundWork::namedInProgress(), std::vector<std::string>{VideoRecorder::kOnItsWay})
        << "the library has no copy yet";
    indicator->finished.back().hold.reset();
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
}

// A start removes what recordings an earlier run could not finish left: while this process holds
// the home every such partial file goes, however new, with a line saying a recording was lost;
// without the home's lock only those an hour old (another run may be writing).
TEST_F(VideoRecorderTest, AStartRemovesThePartialFilesOfRecordingsAnEarlierRunCouldNotFinish)
{
    namespace fs = std::filesystem;
    const QString documents = Paths::documents();
    ASSERT_TRUE(QDir().mkpath(documents));
    const struct {
        std::string name;
        bool old;
        bool removedWithoutTheLock, removedWithIt;
    } cases[] = {
        {".recordedTemp.mov.0123456789abcdef.part", false, false, true},
        {".recordedTemp.mov.fedcba9876543210.part", true, true, true},
        {".output_video_1718000000.25.mp4.0123456789abcdef.part", false, false, false}, // the camcorder's
        {"recordedTemp.mov", false, false, false},                                      // the last movie
    };
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "this process holds the home" : "no lock held");
        for (const auto& c : cases)
            kiplo::testing::writePartialFile(documents, c.name, c.old);
        std::optional<HomeLock> lock;
        if (locked) {
            lock.emplace();
            ASSERT_TRUE(HomeLock::heldByThisProcess());
        }
        log.clear();
        int expected = 0;
        for (const auto& c : cases)
            expected += locked ? c.removedWithIt : c.removedWithoutTheLock;
        EXPECT_EQ(VideoRecorder::removeAbandonedTakes(), expected);
        for (const auto& c : cases)
            EXPECT_EQ(fs::exists(QDir(documents).filePath(QString::fromStdString(c.name)).toStdString()),
                      !(locked ? c.removedWithIt : c.removedWithoutTheLock))
                << c.name;
        EXPECT_TRUE(log.contains("A recording that an earlier run ended before it was finished is lost"));
    }
}

TEST_F(VideoRecorderTest, WithoutTheScreensLookNothingIsShownOrWritten)
{
    auto recorder = std::make_shared<VideoRecorder>();
    recorder->setDelegate(indicator);
    recorder->recordVideo(videoBuffer(0), 0.75);
    advance(0.1);
    for (int i = 1; i <= 3; ++i)
        recorder->recordVideo(videoBuffer(i), 0.75);
    recorder->videoQueue().waitIdle();
    EXPECT_EQ(recorder->framesWritten(), 0);
    EXPECT_EQ(previews, 0);
}

} // namespace
} // namespace kiplo
