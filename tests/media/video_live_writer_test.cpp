// A writer fed by a live source: the profile it signals and real-time appends that never wait.
#include "video_test_movies.h"

#include "media/video/VideoReader.h"

#include "MovieTestSupport.h"
#include "TestSupport.h"

namespace kiplo::media::testing {
namespace {

using VideoLiveWriterTest = VideoFolderTest;

TEST_F(VideoLiveWriterTest, TheProfileIsSignalledInTheStream)
{
    struct Case {
        ContainerType container;
        VideoCodec codec;
        VideoProfile profile;
        bool realTime;
        const char* tag;
        const char* signalled;
    };
    const Case cases[] = {
        {ContainerType::QuickTimeMovie, VideoCodec::Hevc, VideoProfile::hevcMain, true, "hvc1", "Main"},
        {ContainerType::QuickTimeMovie, VideoCodec::Hevc, VideoProfile::hevcMain, false, "hvc1", "Main"},
        {ContainerType::Mpeg4, VideoCodec::H264, VideoProfile::h264High, true, "avc1", "High"},
        {ContainerType::Mpeg4, VideoCodec::H264, VideoProfile::h264High, false, "avc1", "High"},
        // Without a profile the fastest preset leaves out every High tool.
        {ContainerType::Mpeg4, VideoCodec::H264, VideoProfile::automatic, true, "avc1", "Constrained Baseline"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = file("take" + std::to_string(n++) + ".mov");
        VideoWriter writer(path, c.container);
        VideoSettings settings = videoSettings(c.codec, 320, 240, 400000);
        settings.profile = c.profile;
        settings.realTime = c.realTime;
        ASSERT_TRUE(writer.setVideoSettings(settings)) << writer.error();
        ASSERT_TRUE(writer.startWriting()) << writer.error();
        writer.startSession(MediaTime::zero());
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return writer.isReadyForMoreMediaData(); }));
            ASSERT_TRUE(writer.appendVideo(patternFrame(320, 240, i), MediaTime(i, 30))) << writer.error();
        }
        ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

        VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        EXPECT_EQ(reader.info().codecTag, c.tag) << path;
        EXPECT_EQ(reader.info().profile, c.signalled) << path;
    }
}

TEST_F(VideoLiveWriterTest, AProfileOfAnotherCodecIsRefused)
{
    VideoWriter writer(file("x.mov"), ContainerType::QuickTimeMovie);
    VideoSettings settings = videoSettings(VideoCodec::H264, 320, 240);
    settings.profile = VideoProfile::hevcMain;
    EXPECT_FALSE(writer.setVideoSettings(settings));
    settings.codec = VideoCodec::Hevc;
    settings.profile = VideoProfile::h264High;
    EXPECT_FALSE(writer.setVideoSettings(settings));
    EXPECT_NE(writer.error(), "");
}

// An encoder slower than the camera: every append returns at once and a few frames wait beside
// the one being encoded; with every place taken a newer frame joins them and a waiting one is
// passed over. The frames kept are spread evenly over the take, the first and the last among
// them, and the sound is cut where the pictures end. Cases: an encoder steadily free only every
// 6th frame (2 frames a second of its own would keep 16 of 96), and one that keeps up but stalls
// for 12 frames at once (a busy machine): the stall is thinned around, not left as a hole of 12.
TEST_F(VideoLiveWriterTest, ASlowEncoderKeepsFramesSpreadOverTheTake)
{
    struct Case {
        const char* name;
        std::function<bool(int)> encoderFree; // after frame i is offered
        double largestGap;                    // in frame times, at most
    };
    constexpr int kFrames = 96, kEvery = 6, kStallFrom = 40, kStall = 12;
    const Case cases[] = {
        {"steady", [](int i) { return i % kEvery == 0; }, kEvery},
        {"stall", [](int i) { return i < kStallFrom || i >= kStallFrom + kStall; }, kStall / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string("live-") + c.name + ".mov");
        VideoWriter writer(path, ContainerType::QuickTimeMovie);
        VideoSettings settings = videoSettings(VideoCodec::Hevc, 320, 240, 400000);
        settings.realTime = true;
        ASSERT_TRUE(writer.setVideoSettings(settings));
        ASSERT_TRUE(writer.setAudioSettings({48000, 2, 128000}));
        kiplo::testing::EncoderGate gate;
        gate.install(writer);
        ASSERT_TRUE(writer.startWriting()) << writer.error();
        writer.startSession(MediaTime::zero());

        // The sound covers 0.5 s more than the frames.
        for (int64_t at = 0; at < 48000 * 37 / 10; at += 1024)
            ASSERT_TRUE(writer.appendAudio(sineBlock(48000, 2, at, 1024)));
        int passed = 0;
        bool full = false;
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(writer.appendVideo(patternFrame(320, 240, i), MediaTime(i, 30))) << "a live source never waits";
            if (i == 0)
                gate.waitHeld(1); // frame 0 is with the encoder
            full = full || !writer.isReadyForMoreMediaData();
            if (i > 0 && c.encoderFree(i)) {
                gate.passOne(); // the frame held is encoded, the oldest waiting one taken
                ++passed;
            }
            EXPECT_LE(writer.appendedVideoFrames() - writer.droppedVideoFrames() - passed, 5)
                << "the frame being encoded and a few waiting: " << i;
        }
        EXPECT_TRUE(full) << "with every waiting place taken, no more frames are asked for";
        gate.open();
        ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
        EXPECT_EQ(writer.appendedVideoFrames(), kFrames);
        EXPECT_GT(writer.droppedVideoFrames(), 0);

        VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        std::vector<int> inFile;
        double largestGap = 0, last = 0;
        while (auto f = reader.nextFrame()) {
            inFile.push_back(patternNumber(f->buffer));
            EXPECT_EQ(f->time, MediaTime(inFile.back(), 30).convertedTo(f->time.timescale));
            largestGap = std::max(largestGap, f->time.seconds() - last);
            last = f->time.seconds();
        }
        ASSERT_FALSE(inFile.empty());
        EXPECT_EQ(inFile.front(), 0);
        EXPECT_EQ(inFile.back(), kFrames - 1) << "the last frame offered is kept";
        EXPECT_TRUE(std::is_sorted(inFile.begin(), inFile.end()));
        EXPECT_EQ(int64_t(inFile.size()), kFrames - writer.droppedVideoFrames());
        EXPECT_LE(largestGap, c.largestGap / 30 + 1e-3) << "no hole in the picture";

        const auto sound = kiplo::testing::soundSpan(path);
        ASSERT_TRUE(sound);
        EXPECT_NEAR(sound->start, 0, 0.03);
        EXPECT_NEAR(sound->end, double(kFrames) / 30, 0.03) << "the sound ends with the last picture";
    }
}

// An encoder slow to take its first frame (its thread not yet run on a busy machine): the frame
// that opens the timeline still starts the picture, with the sound; later frames wait as usual.
TEST_F(VideoLiveWriterTest, TheFirstFrameIsKeptWhenTheEncoderIsSlowToTakeIt)
{
    const std::string path = file("first.mov");
    VideoWriter writer(path, ContainerType::Mpeg4);
    VideoSettings settings = videoSettings(VideoCodec::H264, 320, 240, 400000);
    settings.realTime = true;
    ASSERT_TRUE(writer.setVideoSettings(settings));
    ASSERT_TRUE(writer.setAudioSettings({48000, 2, 128000}));
    writer.setWorkerHeldForTesting(true);
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(MediaTime::zero());
    constexpr int kFrames = 6;
    for (int64_t at = 0; at < 48000 * kFrames / 30; at += 1024)
        ASSERT_TRUE(writer.appendAudio(sineBlock(48000, 2, at, 1024)));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(writer.appendVideo(patternFrame(320, 240, i), MediaTime(i, 30)));
    writer.setWorkerHeldForTesting(false);
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    std::vector<int> inFile;
    while (auto f = reader.nextFrame())
        inFile.push_back(patternNumber(f->buffer));
    ASSERT_GE(inFile.size(), 2u);
    EXPECT_EQ(inFile.front(), 0) << "the first frame opens the picture";
    EXPECT_EQ(inFile.back(), kFrames - 1) << "and the newest ends it";
    const auto sound = kiplo::testing::soundSpan(path);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->start, 0, 0.03);
}

// The encoder's pace is measured over the first frames of a live take: one line when it is below
// the source's rate, none when it holds it.
TEST_F(VideoLiveWriterTest, ALiveWriterSaysOnceWhenItsEncoderCannotHoldTheRate)
{
    struct Case {
        double frameRate;
        bool told;
    };
    for (const Case c : {Case{5000, true}, Case{0.01, false}}) {
        kiplo::testing::LogCapture log;
        VideoWriter writer(file("pace.mov"), ContainerType::QuickTimeMovie);
        VideoSettings settings = videoSettings(VideoCodec::Hevc, 320, 240, 400000);
        settings.frameRate = c.frameRate;
        settings.realTime = true;
        ASSERT_TRUE(writer.setVideoSettings(settings));
        ASSERT_TRUE(writer.startWriting()) << writer.error();
        writer.startSession(MediaTime::zero());
        EXPECT_EQ(writer.measuredEncodeRate(), 0) << "nothing measured before the first frames";
        for (int i = 0; i < 60; ++i) { // every frame encoded: each offered once none waits
            ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return writer.isReadyForMoreMediaData(); }));
            ASSERT_TRUE(writer.appendVideo(patternFrame(320, 240, i % 8), MediaTime(i, 30))) << writer.error();
        }
        ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
        EXPECT_GT(writer.measuredEncodeRate(), 0) << c.frameRate;
        size_t lines = 0;
        for (const std::string& line : log.lines())
            lines += line.find("[VideoWriter] libx265 (ultrafast, its fastest preset) encodes 320x240 at") != std::string::npos;
        EXPECT_EQ(lines, c.told ? 1u : 0u) << c.frameRate;
    }
}

TEST_F(VideoLiveWriterTest, AWriterThatIsNotRealTimeWaitsAndKeepsEveryFrame)
{
    VideoWriter writer(file("steady.mov"), ContainerType::QuickTimeMovie);
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::Hevc, 1280, 720, 4000000)));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    const gpu::PixelBuffer frame = patternFrame(1280, 720, 1);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(writer.appendVideo(frame, MediaTime(i, 30))) << i;
    EXPECT_EQ(writer.droppedVideoFrames(), 0);
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
    EXPECT_EQ(writer.appendedVideoFrames(), 40);
}

} // namespace
} // namespace kiplo::media::testing
