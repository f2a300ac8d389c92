// Movies written by VideoWriter and read back by the readers.
#include "video_test_movies.h"

#include "media/video/Exporter.h"
#include "media/video/VideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <fstream>

namespace kiplo::media::testing {
namespace {

// One movie to write and what must be read back from it. The rotation is given twice because the
// writer takes radians of either sign while the reader reports clockwise degrees from 0 up: -π/2
// goes in and 270 comes out.
struct RoundTripCase {
    const char* name;
    ContainerType container;
    VideoCodec codec;
    double rotationRadians;
    int expectedRotation;
    const char* codecName;
};

// Each parameter set runs as a test of its own, with its own scratch folder from VideoFolderTest.
class VideoRoundTripTest : public VideoFolderTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Writes one 60-frame movie with sound, then checks the folder, the header facts and each decoded
// frame in turn. The number drawn into a picture has to match its position, so a dropped, repeated
// or swapped frame shows up at once.
TEST_P(VideoRoundTripTest, WritesAMovieThatReadsBackFrameByFrame)
{
    const RoundTripCase& c = GetParam();
    const std::string path = file(c.container == ContainerType::Mpeg4 ? "take.mp4" : "take.mov");
    MovieSpec plan;
    plan.container = c.container;
    plan.codec = c.codec;
    plan.rotationRadians = c.rotationRadians;
    writeMovie(path, plan);
    // A failed ASSERT inside writeMovie only returns from that helper. This check is what stops
    // the test from going on with a broken movie.
    ASSERT_FALSE(HasFatalFailure());
    // The listing includes hidden entries, so a temporary file the writer failed to remove or
    // rename would make this comparison fail.
    EXPECT_EQ(entries(), std::vector<std::string>{std::filesystem::path(path).filename().string()})
        << "only the finished movie is left in the folder";

    if (c.codec == VideoCodec::Hevc) { // players want the parameter sets in the sample entry
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(bytes.find("hvc1"), std::string::npos);
        EXPECT_EQ(bytes.find("hev1"), std::string::npos);
    }

    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    const VideoInfo& info = reader.info();
    EXPECT_EQ(info.codecName, c.codecName);
    EXPECT_EQ(info.naturalSize, (VideoSize{320, 240}));
    EXPECT_EQ(info.rotation, c.expectedRotation);
    // 90 and 270 both leave a remainder of 90, so width and height swap; 0 and 180 leave none and
    // the size stays 320 by 240.
    const bool quarter = c.expectedRotation % 180 != 0;
    EXPECT_EQ(info.displaySize, quarter ? (VideoSize{240, 320}) : (VideoSize{320, 240}));
    // 60 frames at 30 per second make 2 s, but the sound cannot end exactly there: 96000 samples
    // are 93.75 AAC packets of 1024. The tolerance leaves room for about two such packets of 21
    // ms.
    EXPECT_NEAR(info.duration.seconds(), 2.0, 0.05);
    EXPECT_NEAR(info.frameRate, 30.0, 0.01);
    EXPECT_EQ(info.frameCountEstimate, 60);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.audioSampleRate, 48000);
    EXPECT_EQ(info.audioChannels, 2);
    EXPECT_EQ(info.audioCodecName, "aac");

    int count = 0;
    // An empty result ends the loop both at the end of the movie and on a decoding error, so
    // atEnd() and error() are checked afterwards to tell the two apart.
    while (auto frame = reader.nextFrame()) {
        EXPECT_EQ(frame->buffer.width(), info.displaySize.width);
        EXPECT_EQ(frame->buffer.height(), info.displaySize.height);
        // Times count from zero although writeMovie starts its session at 123.456 s, so this also
        // proves that the session start is subtracted from the timestamps.
        EXPECT_EQ(frame->time, MediaTime(count, 30)) << "frame " << count;
        // The reader has already turned the picture upright for display, so the decoder needs the
        // rotation to find where each block went. An unreadable block gives -1, which matches no
        // count.
        EXPECT_EQ(patternNumber(frame->buffer, c.expectedRotation), count) << "frame " << count;
        ++count;
    }
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(count, 60);
}

// The four cases cover both codecs in both containers and use each quarter turn once. The lambda
// turns the case name into the test name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Movies, VideoRoundTripTest,
    ::testing::Values(RoundTripCase{"HevcMovPortrait", ContainerType::QuickTimeMovie, VideoCodec::Hevc, M_PI / 2, 90, "hevc"},
                      RoundTripCase{"H264Mp4", ContainerType::Mpeg4, VideoCodec::H264, 0, 0, "h264"},
                      RoundTripCase{"H264MovUpsideDown", ContainerType::QuickTimeMovie, VideoCodec::H264, M_PI, 180, "h264"},
                      RoundTripCase{"HevcMp4Left", ContainerType::Mpeg4, VideoCodec::Hevc, -M_PI / 2, 270, "hevc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a fresh default movie at path_: HEVC in a QuickTime file, 320 by 240, 60 frames
// at 30 per second, unrotated, with a 48 kHz stereo tone. Tests that need something else write
// further files beside it.
class VideoReadBackTest : public VideoFolderTest {
protected:
    void SetUp() override
    {
        // The base class has to run first because it creates the folder that file() builds paths
        // in.
        VideoFolderTest::SetUp();
        path_ = file("pattern.mov");
        writeMovie(path_);
    }
    std::string path_;
};

// The frame shown at a time is the last one that started at or before it, held within the movie.
// 511/1000 s is 15.33 frames and gives 15, 1990/1000 s is 59.7 and gives 59, not 60; times before
// the start give 0 and times past the end give 59.
TEST_F(VideoReadBackTest, FrameAtATimeIsTheExactFrameShownThen)
{
    // HEVC in order, and H.264 with reordered (B) frames, whose key frames are harder to seek to.
    MovieSpec h264;
    h264.container = ContainerType::Mpeg4;
    h264.codec = VideoCodec::H264;
    writeMovie(file("pattern.mp4"), h264);
    for (const std::string& path : {path_, file("pattern.mp4")}) {
        // One grabber serves the whole list, so decoder state left over from one request would
        // spoil the next.
        FrameGrabber grabber(path);
        ASSERT_TRUE(grabber.isValid()) << grabber.error();
        // Requests in an order that makes the grabber seek back and forth and step forward.
        const struct {
            MediaTime time;
            int frame;
        } cases[] = {
            {MediaTime::zero(), 0},      {MediaTime(1, 30), 1},       {MediaTime(15, 30), 15},
            {MediaTime(509, 1000), 15},  {MediaTime(511, 1000), 15},  {MediaTime(16, 30), 16},
            {MediaTime(1990, 1000), 59}, {MediaTime(5, 1), 59},       {MediaTime(2, 30), 2},
            {MediaTime(1, 2), 15},       {MediaTime(45, 30), 45},     {MediaTime(44, 30), 44},
            {MediaTime(-1, 1), 0},       {MediaTime(999, 30000), 0},  {MediaTime(1001, 30000), 1},
            {MediaTime(31, 30), 31},     {MediaTime(29, 30), 29},     {MediaTime(30, 30), 30},
        };
        // The pairs around a frame boundary matter most: 999/30000 s is 0.999 of a frame and must
        // still give frame 0, while 1001/30000 s is just past it and must give frame 1. Rounding
        // to the nearest frame would fail the first.
        for (const auto& c : cases) {
            MediaTime actual;
            auto image = grabber.copyImage(c.time, &actual);
            ASSERT_TRUE(image) << path << " " << c.time.toString() << ": " << grabber.error();
            EXPECT_EQ(patternNumber(*image), c.frame) << path << " at " << c.time.toString();
            // The time handed back is the start of the frame found, not the time asked for:
            // 509/1000 s comes back as 15/30 s.
            EXPECT_EQ(actual, MediaTime(c.frame, 30)) << path << " at " << c.time.toString();
        }
    }
}

// frameAt and nextFrame share one position in the movie. After frame 40 was fetched by time,
// reading goes on with 41, neither repeating 40 nor returning to where reading was before.
TEST_F(VideoReadBackTest, SequentialReadingContinuesAfterAFrameAtATime)
{
    VideoReader reader;
    ASSERT_TRUE(reader.open(path_)) << reader.error();
    auto f = reader.frameAt(MediaTime(40, 30));
    ASSERT_TRUE(f);
    EXPECT_EQ(patternNumber(f->buffer), 40);
    for (int expected = 41; expected < 45; ++expected) {
        auto next = reader.nextFrame();
        ASSERT_TRUE(next);
        EXPECT_EQ(patternNumber(next->buffer), expected);
    }
    // Rewinding has to discard frames still waiting in the decoder too, or the next picture would
    // be 45 instead of 0.
    ASSERT_TRUE(reader.rewind());
    auto first = reader.nextFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(patternNumber(first->buffer), 0);
}

// 150 frames are two and a half passes over a 60-frame movie. The reader wraps before frames 60
// and 120, which gives a loop count of 2, and frame times start from zero again on each pass
// instead of growing.
TEST_F(VideoReadBackTest, LoopingReaderWrapsToTheStart)
{
    LoopingVideoReader reader;
    ASSERT_TRUE(reader.open(path_)) << reader.error();
    for (int i = 0; i < 150; ++i) {
        auto f = reader.nextFrame();
        ASSERT_TRUE(f) << "frame " << i << ": " << reader.error();
        EXPECT_EQ(patternNumber(f->buffer), i % 60) << "frame " << i;
        EXPECT_EQ(f->time, MediaTime(i % 60, 30));
    }
    EXPECT_EQ(reader.loopCount(), 2);
}

// With rotation switched off the buffer keeps its stored width of 320 and the pattern decodes as
// upright, yet info() still reports 90 so that a caller can turn the picture itself.
TEST_F(VideoReadBackTest, RotationCanBeLeftUnapplied)
{
    const std::string rotatedPath = file("portrait.mov");
    MovieSpec plan;
    plan.frames = 3;
    plan.audio = false;
    plan.rotationRadians = M_PI / 2;
    writeMovie(rotatedPath, plan);
    VideoReader reader;
    ASSERT_TRUE(reader.open(rotatedPath, {.applyRotation = false}));
    auto f = reader.nextFrame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->buffer.width(), 320);
    EXPECT_EQ(patternNumber(f->buffer, 0), 0);
    EXPECT_EQ(reader.info().rotation, 90);
}

// Runs one to four frames through both codecs, with sound for the even counts only. Every round
// writes to the same name, so the writer also has to replace a finished movie that is already
// there.
TEST_F(VideoReadBackTest, VeryShortTakesComplete)
{
    // A tap on the shutter records a handful of frames; encoders are least tested there.
    for (VideoCodec codec : {VideoCodec::Hevc, VideoCodec::H264})
        for (int frames = 1; frames <= 4; ++frames) {
            const std::string path = file("short.mp4");
            MovieSpec plan;
            plan.container = ContainerType::Mpeg4;
            plan.codec = codec;
            plan.frames = frames;
            plan.audio = frames % 2 == 0;
            writeMovie(path, plan);
            // Checked inside the loop so that the message names the frame count that failed.
            ASSERT_FALSE(HasFatalFailure()) << frames << " frames";
            VideoReader reader;
            ASSERT_TRUE(reader.open(path)) << reader.error();
            int count = 0;
            while (auto f = reader.nextFrame())
                EXPECT_EQ(patternNumber(f->buffer), count++);
            EXPECT_EQ(count, frames);

            LoopingVideoReader looping;
            ASSERT_TRUE(looping.open(path));
            // Two full passes and one frame more force two wraps even for a single-frame movie:
            // with one frame, three reads all give picture 0 and the loop count ends at 2.
            for (int i = 0; i < 2 * frames + 1; ++i) {
                auto f = looping.nextFrame();
                ASSERT_TRUE(f) << looping.error();
                EXPECT_EQ(patternNumber(f->buffer), i % frames);
            }
            EXPECT_EQ(looping.loopCount(), 2);
        }
}

// A player can start on a streamed movie before it has all arrived only if the index (moov) comes
// ahead of the media data (mdat).
TEST_F(VideoReadBackTest, NetworkOptimisedMovieHasItsHeaderFirst)
{
    const std::string path = file("streamable.mp4");
    VideoWriter writer(path, ContainerType::Mpeg4);
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::H264, 320, 240)));
    writer.setShouldOptimizeForNetworkUse(true);
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(MediaTime::zero());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writer.appendVideo(patternFrame(320, 240, i), MediaTime(i, 30)));
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // A missing moov gives npos, the largest possible value, so the comparison fails then as well.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    // Sample positions in the index depend on where the media data lies. Fetching the last frame
    // shows that they still point to the right bytes with the header in front.
    FrameGrabber grabber(path);
    auto image = grabber.copyImage(MediaTime(9, 30));
    ASSERT_TRUE(image) << grabber.error();
    EXPECT_EQ(patternNumber(*image), 9);
    // The location remux works from such a file too.
    std::string error;
    // Source and target are the same path, so the remux has to read the whole movie before it
    // replaces it. The location string must come back character for character.
    ASSERT_TRUE(remuxWithLocation(path, path, ContainerType::Mpeg4, "+37.5665+126.9780/", &error)) << error;
    EXPECT_EQ(readLocation(path), "+37.5665+126.9780/");
}

TEST_F(VideoReadBackTest, ColoursSurviveTheRoundTrip)
{
    // Quadrants of saturated colours: a matrix or range mismatch between writer and reader
    // shifts them far more than the compression does.
    const uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {128, 128, 128}}; // RGB
    gpu::PixelBuffer frame(320, 240, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The two comparisons form an index from 0 to 3, row first: pixel (200, 150) is in the
            // lower right and gives 1 * 2 + 1 = 3, the grey.
            const uint8_t* c = colours[(y >= 120) * 2 + (x >= 160)];
            uint8_t* px = frame.row(y) + 4 * x;
            // The table is in RGB order and the buffer in BGRA, so red and blue change places here
            // and again when the result is compared.
            px[0] = c[2];
            px[1] = c[1];
            px[2] = c[0];
            px[3] = 255;
        }
    for (VideoCodec codec : {VideoCodec::Hevc, VideoCodec::H264}) {
        const std::string path = file(codec == VideoCodec::Hevc ? "colours.mov" : "colours.mp4");
        VideoWriter writer(path, codec == VideoCodec::Hevc ? ContainerType::QuickTimeMovie : ContainerType::Mpeg4);
        ASSERT_TRUE(writer.setVideoSettings(videoSettings(codec, 320, 240, 4'000'000)));
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(MediaTime::zero());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer.appendVideo(frame, MediaTime(i, 30)));
        ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

        FrameGrabber grabber(path);
        auto image = grabber.copyImage(MediaTime(1, 30));
        ASSERT_TRUE(image) << grabber.error();
        for (int q = 0; q < 4; ++q) {
            // Samples the centre of each quadrant, for example row 180 and column 240 for quadrant
            // 3. Near the borders, shared chroma samples and compression mix neighbouring colours.
            const uint8_t* px = image->row(60 + 120 * (q / 2)) + 4 * (80 + 160 * (q % 2));
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(px[2 - ch], colours[q][ch], 6) << path << " quadrant " << q << " channel " << ch;
            EXPECT_EQ(px[3], 255);
        }
    }
}

// The movie is SDR already, so the standard conversion must leave it alone down to the last bit.
// Rows are compared one at a time, 320 pixels of 4 bytes each, which keeps any padding between
// rows out of it.
TEST_F(VideoReadBackTest, ColourConversionNoneGivesTheSameSdrPictures)
{
    VideoReader standard, raw;
    ASSERT_TRUE(standard.open(path_));
    ASSERT_TRUE(raw.open(path_, {.colour = ColourConversion::None}));
    for (int i = 0; i < 3; ++i) {
        auto a = standard.nextFrame();
        auto b = raw.nextFrame();
        ASSERT_TRUE(a && b);
        for (int y = 0; y < 240; ++y)
            ASSERT_TRUE(std::equal(a->buffer.row(y), a->buffer.row(y) + 320 * 4, b->buffer.row(y))) << "row " << y;
    }
}

// A 10-bit HEVC movie in BT.2020 with an HDR transfer, each frame two flat grey halves with
// the given signal levels (0…1 of the studio range).
void writeHdrMovie(const std::string& path, AVColorTransferCharacteristic transfer, double left, double right)
{
    // Uses the FFmpeg libraries directly to set the transfer and 10-bit format by hand. A failed
    // ASSERT returns from this helper only, so callers check HasFatalFailure() afterwards.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    ASSERT_TRUE(codec);
    AVFormatContext* oc = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, "mov", path.c_str()), 0);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 64;
    c->height = 64;
    c->time_base = {1, 30};
    c->pix_fmt = AV_PIX_FMT_YUV420P10;
    c->color_primaries = AVCOL_PRI_BT2020;
    c->color_trc = transfer;
    c->colorspace = AVCOL_SPC_BT2020_NCL;
    c->color_range = AVCOL_RANGE_MPEG;
    // The mov container keeps the parameter sets in its header, so the encoder must supply them as
    // extradata. This has to be set before the encoder is opened.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    // Lossless coding keeps the grey levels exact, so any difference seen later comes from the
    // colour conversion. Without B frames the packets leave in display order.
    av_dict_set(&opts, "x265-params", "log-level=error:bframes=0:lossless=1", 0);
    ASSERT_GE(avcodec_open2(c, codec, &opts), 0);
    av_dict_free(&opts);
    AVStream* st = avformat_new_stream(oc, nullptr);
    // Copied only after avcodec_open2, since the extradata exists from then on.
    avcodec_parameters_from_context(st->codecpar, c);
    st->time_base = c->time_base;
    ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(oc, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = 64;
    frame->height = 64;
    frame->color_primaries = c->color_primaries;
    frame->color_trc = c->color_trc;
    frame->colorspace = c->colorspace;
    frame->color_range = c->color_range;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    // Writes out the packets that are ready and stops when the encoder wants more input or has
    // finished. Timestamps are rescaled because writing the header may change the stream's time
    // base. The write call takes over the packet's data and leaves pkt empty for reuse.
    auto drain = [&] {
        while (avcodec_receive_packet(c, pkt) == 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = 0;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    for (int i = 0; i < 3; ++i) {
        for (int y = 0; y < 64; ++y) {
            // linesize counts bytes while the samples are 16 bits wide, so the row address is
            // worked out before the cast.
            auto* luma = reinterpret_cast<uint16_t*>(frame->data[0] + y * frame->linesize[0]);
            for (int x = 0; x < 64; ++x)
                luma[x] = uint16_t(std::lround(64 + (x < 32 ? left : right) * 876));
        }
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < 32; ++y) {
                // The chroma planes are half the size in both directions, and 512 is the neutral
                // value in 10 bits, which makes the picture grey.
                auto* chroma = reinterpret_cast<uint16_t*>(frame->data[p] + y * frame->linesize[p]);
                std::fill_n(chroma, 32, uint16_t(512));
            }
        frame->pts = i;
        avcodec_send_frame(c, frame);
        drain();
    }
    // A null frame tells the encoder that no more input comes; the drain after it fetches the
    // packets it still holds. Both must happen before the trailer is written.
    avcodec_send_frame(c, nullptr);
    drain();
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(oc);
}

// The raw expectations are the signal times 255: 0.75 gives 191, 0.5 gives 128 and 0.5806 gives
// 148. The standard ones are the tone-mapped values, which differ between the two transfers
// although both whites land at 242.
TEST_F(VideoReadBackTest, HdrIsBroughtToSdrUnlessConversionIsOff)
{
    // Reference white (75 % HLG, 203 cd/m² PQ ≈ 58 %) lands near SDR white after the highlight
    // roll-off; half an HLG signal is a mid tone. Without conversion the signal passes as is.
    const struct {
        const char* name;
        AVColorTransferCharacteristic transfer;
        double left, right;
        int standardLeft, standardRight, rawLeft, rawRight;
    } cases[] = {
        {"hlg.mov", AVCOL_TRC_ARIB_STD_B67, 0.75, 0.5, 242, 152, 191, 128},
        {"pq.mov", AVCOL_TRC_SMPTE2084, 0.5806, 0.0, 242, 0, 148, 0},
    };
    for (const auto& c : cases) {
        writeHdrMovie(file(c.name), c.transfer, c.left, c.right);
        ASSERT_FALSE(HasFatalFailure());
        for (ColourConversion mode : {ColourConversion::Standard, ColourConversion::None}) {
            VideoReader reader;
            ASSERT_TRUE(reader.open(file(c.name), {.colour = mode})) << reader.error();
            auto f = reader.nextFrame();
            ASSERT_TRUE(f) << reader.error();
            const bool standard = mode == ColourConversion::Standard;
            // Columns 8 and 56 lie well inside the two halves, which meet at column 32.
            const uint8_t* l = f->buffer.row(32) + 4 * 8;
            const uint8_t* r = f->buffer.row(32) + 4 * 56;
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(l[ch], standard ? c.standardLeft : c.rawLeft, 6) << c.name << " standard " << standard;
                EXPECT_NEAR(r[ch], standard ? c.standardRight : c.rawRight, 6) << c.name << " standard " << standard;
            }
        }
    }
}

// Checks the timing block by block first, then the whole tone by length, pitch and loudness.
TEST_F(VideoReadBackTest, AudioTrackReadsBackAsTheTone)
{
    AudioTrackReader audio;
    ASSERT_TRUE(audio.open(path_)) << audio.error();
    EXPECT_EQ(audio.sampleRate(), 48000);
    EXPECT_EQ(audio.channels(), 2);
    auto first = audio.read(4096);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->time.seconds(), 0.0, 0.03);
    // Each block must start exactly where the one before it ended, so a gap or overlap of even one
    // sample fails. Only the first block's own start is allowed some slack, a little over one AAC
    // packet.
    MediaTime expected = first->time + MediaTime(first->frameCount(), 48000);
    while (auto block = audio.read(4096)) {
        EXPECT_EQ(block->time, expected) << "blocks follow each other";
        expected = block->time + MediaTime(block->frameCount(), 48000);
    }
    EXPECT_TRUE(audio.atEnd());

    const std::vector<float> left = readFirstChannel(path_);
    EXPECT_NEAR(double(left.size()), 96000.0, 2048.0);
    // 440 Hz over 2 s: 1760 zero crossings; RMS of a 0.5 sine ≈ 0.354.
    EXPECT_NEAR(zeroCrossings(left), 1760, 40);
    EXPECT_NEAR(rms(left), 0.354, 0.03);
}

TEST_F(VideoReadBackTest, CameraAudioIsConvertedToTheTrackFormat)
{
    // 48 kHz stereo from the microphone into a 44.1 kHz mono AAC track.
    const std::string path = file("mono.mp4");
    VideoWriter writer(path, ContainerType::Mpeg4);
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::H264, 64, 48)));
    ASSERT_TRUE(writer.setAudioSettings({44100, 1, 64000}));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    // All the video goes in before any sound, unlike in writeMovie, so the writer has to cope with
    // one track running 2 s ahead of the other.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(writer.appendVideo(patternFrame(64, 48, i), MediaTime(i, 30)));
    // 100 blocks of 960 samples, 20 ms each, make up 2 s. The running offset keeps the sine
    // continuous from block to block.
    for (int64_t at = 0; at < 96000; at += 960)
        ASSERT_TRUE(writer.appendAudio(sineBlock(48000, 2, at, 960)));
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    VideoReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.info().audioSampleRate, 44100);
    EXPECT_EQ(reader.info().audioChannels, 1);
    const std::vector<float> pcm = readFirstChannel(path);
    EXPECT_NEAR(double(pcm.size()), 88200.0, 2048.0);
    // Both input channels carry the same sine, so adding them up would double the level to about
    // 0.707.
    EXPECT_NEAR(rms(pcm), 0.354, 0.04) << "the two channels are mixed, not summed";
    EXPECT_NEAR(zeroCrossings(pcm), 1760, 40) << "the pitch survives the rate change";
}

// Here the file stays 48 kHz stereo and the reader converts while reading; 2 s at 44.1 kHz are
// 88200 sample frames.
TEST_F(VideoReadBackTest, AudioTrackCanBeResampledToMono)
{
    AudioTrackReader audio;
    ASSERT_TRUE(audio.open(path_, 44100, 1)) << audio.error();
    int64_t frames = 0;
    while (auto block = audio.read()) {
        EXPECT_EQ(block->channels, 1);
        EXPECT_EQ(block->sampleRate, 44100);
        frames += block->frameCount();
    }
    EXPECT_NEAR(double(frames), 88200.0, 2048.0);
}

} // namespace
} // namespace kiplo::media::testing
