// A writer fed by a live source: the profile it signals and real-time appends that never wait.
#include "video_test_movies.h"

#include "media/video/VideoReader.h"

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
        for (int i = 0; i < 5; ++i)
            while (!writer.appendVideo(patternFrame(320, 240, i), MediaTime(i, 30)))
                ASSERT_EQ(writer.status(), WriterStatus::Writing) << writer.error(); // real time: again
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

// Frames offered faster than the encoder takes them: a real-time writer refuses and counts the
// ones that find the queue full instead of holding the caller, and writes all the others in order.
TEST_F(VideoLiveWriterTest, ARealTimeWriterRefusesFramesInsteadOfWaiting)
{
    const std::string path = file("live.mov");
    VideoWriter writer(path, ContainerType::QuickTimeMovie);
    VideoSettings settings = videoSettings(VideoCodec::Hevc, 1280, 720, 4000000);
    settings.realTime = true;
    ASSERT_TRUE(writer.setVideoSettings(settings));
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(MediaTime::zero());
    std::vector<gpu::PixelBuffer> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(patternFrame(1280, 720, i));
    constexpr int kOffered = 120;
    std::vector<int> accepted;
    for (int i = 0; i < kOffered; ++i)
        if (writer.appendVideo(frames[size_t(i % 8)], MediaTime(i, 30)))
            accepted.push_back(i);
    const int64_t refused = kOffered - int64_t(accepted.size());
    EXPECT_GT(refused, 0) << "an encoder at 720p takes frames slower than they are offered here";
    EXPECT_EQ(writer.droppedVideoFrames(), refused);
    EXPECT_EQ(writer.appendedVideoFrames(), int64_t(accepted.size()));
    EXPECT_EQ(writer.status(), WriterStatus::Writing);
    EXPECT_EQ(writer.error(), "") << "a refused frame is no failure";
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    size_t k = 0;
    while (auto f = reader.nextFrame()) {
        ASSERT_LT(k, accepted.size());
        EXPECT_EQ(f->time, MediaTime(accepted[k], 30).convertedTo(f->time.timescale)) << k;
        EXPECT_EQ(patternNumber(f->buffer), accepted[k] % 8) << k;
        ++k;
    }
    EXPECT_EQ(k, accepted.size());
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
        for (int i = 0; i < 60; ++i) // every frame taken: the appends wait for room
            while (!writer.appendVideo(patternFrame(320, 240, i % 8), MediaTime(i, 30)))
                ASSERT_EQ(writer.status(), WriterStatus::Writing) << writer.error();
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
