// Bad input and misuse: clear errors, no crash, nothing half-written left behind.
#include "video_test_movies.h"

#include "FileSizeLimit.h"

#include "media/video/Exporter.h"
#include "media/video/VideoReader.h"

#include <atomic>
#include <condition_variable>
#include <thread>
#include <fstream>
#include <mutex>
#include <random>
#include <cmath>
#include <algorithm>

namespace kiplo::media::testing {
namespace {

using ::kiplo::testing::FileSizeLimit;

// Reads the file byte for byte into memory. A file that can't be opened gives an empty vector
// instead of an error, so callers notice a missing file through its content or size.
std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so a shorter content leaves no tail of an earlier file at the same path.
void writeAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Tests here start from one well-formed movie, good_, and derive broken copies from its bytes
// under other names. good_ itself is read but not altered, so a failure comes from the damage and
// not from the starting movie.
class VideoBadInputTest : public VideoFolderTest {
protected:
    void SetUp() override
    {
        VideoFolderTest::SetUp();
        good_ = file("good.mov");
        writeMovie(good_);
    }

    // Opens `path` and decodes all it can; returns the frames decoded, -1 when it did not open.
    static int decodeAll(const std::string& path, std::string& error)
    {
        VideoReader reader;
        if (!reader.open(path)) {
            error = reader.error();
            return -1;
        }
        int frames = 0;
        while (reader.nextFrame())
            ++frames;
        // The loop above stops at the first empty result, whatever the cause. The reader's text is
        // handed on so that a caller can tell an ordinary end from a failure; a return of 0 means
        // opened but nothing decoded, unlike -1.
        error = reader.error();
        return frames;
    }

    std::string good_;
};

// Runs four kinds of bad path through the four ways of reading a movie. Besides failing to open,
// the objects must stay usable afterwards: later calls return an empty result instead of touching
// state that was not set up.
TEST_F(VideoBadInputTest, UnreadableFilesGiveAnError)
{
    writeAll(file("notes.mov"), {'h', 'e', 'l', 'l', 'o', '\n'});
    std::filesystem::create_directory(file("folder.mov"));
    auto moovless = readAll(good_);
    moovless.resize(moovless.size() / 2); // the header sits at the end and is cut off
    writeAll(file("truncated.mov"), moovless);
    const struct {
        std::string path;
        // Just a fragment of the message is compared, so the rest of the wording can change
        // without breaking the test.
        std::string errorContains;
    } cases[] = {
        {file("missing.mov"), "not found"},
        {file("notes.mov"), "Cannot open"},
        {file("folder.mov"), "Not a file"},
        {file("truncated.mov"), "Cannot"},
    };
    for (const auto& c : cases) {
        VideoReader reader;
        EXPECT_FALSE(reader.open(c.path)) << c.path;
        EXPECT_NE(reader.error().find(c.errorContains), std::string::npos) << c.path << ": " << reader.error();
        EXPECT_FALSE(reader.isOpen());
        EXPECT_FALSE(reader.nextFrame());
        EXPECT_FALSE(reader.frameAt(MediaTime::zero()));

        // The grabber takes its path in the constructor, which has no return value, so a failed
        // open has to show through isValid() and error().
        FrameGrabber grabber(c.path);
        EXPECT_FALSE(grabber.isValid());
        EXPECT_FALSE(grabber.copyImage(MediaTime::zero()));
        EXPECT_NE(grabber.error(), "");

        LoopingVideoReader looping;
        EXPECT_FALSE(looping.open(c.path));
        EXPECT_FALSE(looping.nextFrame());

        AudioTrackReader audio;
        EXPECT_FALSE(audio.open(c.path));
        EXPECT_FALSE(audio.read());
    }
}

TEST_F(VideoBadInputTest, UnknownCodecIsReportedByName)
{
    auto bytes = readAll(good_);
    // The four-character code that names the HEVC sample format in the movie header. The search
    // relies on writeMovie producing HEVC for its default plan.
    const std::string entry = "hvc1";
    auto it = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
    // Must stop the test here: the copy below writes four bytes through the iterator, which would
    // be out of bounds at end().
    ASSERT_NE(it, bytes.end());
    // Four bytes replace four bytes, so the sizes and offsets stored in the file still hold and
    // the codec name is the one thing that no longer makes sense.
    std::copy_n("zzzz", 4, it);
    writeAll(file("odd.mov"), bytes);
    std::string error;
    EXPECT_EQ(decodeAll(file("odd.mov"), error), -1);
    EXPECT_NE(error.find("Unsupported codec"), std::string::npos) << error;
}

TEST_F(VideoBadInputTest, DamagedMediaDataDecodesWhatItCanWithoutCrashing)
{
    auto bytes = readAll(good_);
    const std::string mdat = "mdat";
    // Offset of the letters of the box type, not of the box. When the letters are absent the
    // search yields bytes.size(), which the size check below turns into a test failure.
    const auto start = size_t(std::search(bytes.begin(), bytes.end(), mdat.begin(), mdat.end()) - bytes.begin());
    const std::string moov = "moov";
    const auto end = size_t(std::search(bytes.begin(), bytes.end(), moov.begin(), moov.end()) - bytes.begin());
    // Demands that the media data comes before the header and is long enough to damage. It also
    // stops the test if "mdat" was not found, since start would then be the file size.
    ASSERT_LT(start + 100, end);
    // The fixed seed gives the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Overwrites one byte in three, beginning 64 bytes after the box type. Most bytes survive, so
    // the decoder gets plausible data with errors spread through it instead of plain garbage.
    for (size_t i = start + 64; i < end; i += 3)
        bytes[i] = char(rng());
    writeAll(file("damaged.mov"), bytes);
    std::string error;
    const int frames = decodeAll(file("damaged.mov"), error);
    // decodeAll returns -1 when the open fails, so this requires the damaged movie to open still.
    // How many frames decode is left free, from none up to the 60 that were written.
    EXPECT_GE(frames, 0) << error;
    EXPECT_LE(frames, 60);

    FrameGrabber grabber(file("damaged.mov"));
    // Grabs at frames 0, 7, 14 and so on up to 56, so the decoder is also entered at scattered
    // points of the damaged data and not just read from front to back.
    for (int i = 0; i < 60; i += 7)
        grabber.copyImage(MediaTime(i, 30)); // must not crash; the image may be missing
}

// The file itself is good; the audio reader must refuse it because there is nothing for it to
// read, and say so in its message.
TEST_F(VideoBadInputTest, MovieWithoutAudioHasNoAudioTrackToRead)
{
    MovieSpec plan;
    plan.audio = false;
    plan.frames = 2;
    writeMovie(file("silent.mp4"), plan);
    AudioTrackReader audio;
    EXPECT_FALSE(audio.open(file("silent.mp4")));
    EXPECT_NE(audio.error().find("No audio track"), std::string::npos) << audio.error();
}

// ---- writer

VideoSettings smallVideo()
{
    // Both sides are even, which matters: SettingsAreCheckedBeforeStarting shows that a width of
    // 65 is refused. The small size keeps encoding quick.
    return videoSettings(VideoCodec::H264, 64, 48);
}

using VideoWriterErrorTest = VideoFolderTest;

// Three reasons a destination can't be written: its folder is missing, its parent is a plain file,
// or a folder already has its name. Settings are still accepted for such a path; startWriting() is
// where the failure must appear.
TEST_F(VideoWriterErrorTest, UnwritableDestinationsFailAtStart)
{
    writeAll(file("plain-file"), {'x'});
    std::filesystem::create_directory(file("taken.mov"));
    const std::string paths[] = {
        file("no-such-folder/take.mov"),
        file("plain-file/take.mov"),
        file("taken.mov"),
    };
    for (const auto& path : paths) {
        VideoWriter writer(path, ContainerType::QuickTimeMovie);
        ASSERT_TRUE(writer.setVideoSettings(smallVideo()));
        EXPECT_FALSE(writer.startWriting()) << path;
        EXPECT_EQ(writer.status(), WriterStatus::Failed) << path;
        EXPECT_NE(writer.error(), "") << path;
        // Failed is a final state: appending and finishing both return false, and the status does
        // not change to something else.
        EXPECT_FALSE(writer.appendVideo(patternFrame(64, 48, 0), MediaTime::zero()));
        EXPECT_FALSE(writer.finishWritingAndWait());
        EXPECT_EQ(writer.status(), WriterStatus::Failed);
    }
    // Just the two entries made by the test may remain, so a failed start must not leave a working
    // file or create the missing folder.
    EXPECT_EQ(entries(), (std::vector<std::string>{"plain-file", "taken.mov"}));
}

TEST_F(VideoWriterErrorTest, LongestFileNameIsWritable)
{
    // 251 letters plus the 4 of ".mov" make 255. The movie is first written under another name
    // beside the destination, so a working name formed by lengthening this one would pass the
    // limit and make startWriting() fail.
    const std::string name = std::string(251, 'n') + ".mov"; // the file-system limit: 255
    VideoWriter writer(file(name), ContainerType::QuickTimeMovie);
    ASSERT_TRUE(writer.setVideoSettings(smallVideo()));
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    writer.startSession(MediaTime::zero());
    ASSERT_TRUE(writer.appendVideo(patternFrame(64, 48, 0), MediaTime::zero()));
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
    EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(VideoWriterErrorTest, SettingsAreCheckedBeforeStarting)
{
    VideoWriter writer(file("a.mov"), ContainerType::QuickTimeMovie);
    VideoSettings odd = smallVideo();
    // One odd side is enough for a refusal, even though 65 is otherwise a reasonable width.
    odd.width = 65;
    EXPECT_FALSE(writer.setVideoSettings(odd));
    VideoSettings empty = smallVideo();
    empty.height = 0;
    EXPECT_FALSE(writer.setVideoSettings(empty));
    // Zero channels here and a zero bit rate on the next line; the other values are usable, so the
    // zero alone causes the refusal.
    EXPECT_FALSE(writer.setAudioSettings({48000, 0, 128000}));
    EXPECT_FALSE(writer.setAudioSettings({48000, 2, 0}));
    // The refused settings above must not have been stored. The writer still has none, and
    // starting fails for that reason.
    EXPECT_FALSE(writer.startWriting()) << "no video settings";
    EXPECT_EQ(writer.status(), WriterStatus::Failed);
    EXPECT_NE(writer.error().find("video settings"), std::string::npos) << writer.error();
    EXPECT_TRUE(entries().empty());
}

// Walks through the calls a writer turns down before starting, before the session and during it. A
// refusal is reported by the return value alone and must not move the writer to Failed, so good
// frames can still follow.
TEST_F(VideoWriterErrorTest, RefusedAppendsLeaveTheWriterWriting)
{
    const std::string path = file("take.mp4");
    VideoWriter writer(path, ContainerType::Mpeg4);
    ASSERT_TRUE(writer.setVideoSettings(smallVideo()));
    EXPECT_FALSE(writer.appendVideo(patternFrame(64, 48, 0), MediaTime::zero())) << "before start";
    ASSERT_TRUE(writer.startWriting()) << writer.error();
    EXPECT_FALSE(writer.setVideoSettings(smallVideo())) << "settings are fixed once started";
    EXPECT_FALSE(writer.appendVideo(patternFrame(64, 48, 0), MediaTime::zero())) << "before the session";
    // The session starts at 10 s, so the times below are on the caller's clock and 10 s becomes
    // the start of the movie.
    writer.startSession(MediaTime(10, 1));
    EXPECT_TRUE(writer.isReadyForMoreMediaData());

    // Returning true here means handled, not written: the frame at 9 s is dropped. Its number, 99,
    // would show up in the read-back below if it were kept.
    EXPECT_TRUE(writer.appendVideo(patternFrame(64, 48, 99), MediaTime(9, 1))) << "before the session: skipped";
    EXPECT_TRUE(writer.appendVideo(patternFrame(64, 48, 0), MediaTime(10, 1)));
    // A second frame at 10 s is refused, since a frame's time has to move past the one before it.
    EXPECT_FALSE(writer.appendVideo(patternFrame(64, 48, 1), MediaTime(10, 1))) << "same time twice";
    // Size and time are fine here, so the refusal comes from the pixel format. The next line does
    // the same with an empty buffer.
    EXPECT_FALSE(writer.appendVideo(gpu::PixelBuffer(64, 48, gpu::PixelFormat::RGBA32F), MediaTime(11, 1)));
    EXPECT_FALSE(writer.appendVideo(gpu::PixelBuffer(), MediaTime(11, 1)));
    EXPECT_FALSE(writer.appendAudio(sineBlock(48000, 2, 0, 1024))) << "no audio track configured";
    // A larger frame is scaled to the track's size.
    EXPECT_TRUE(writer.appendVideo(patternFrame(128, 96, 1), MediaTime(301, 30)));
    EXPECT_EQ(writer.status(), WriterStatus::Writing);
    // Counts the frames at 10 s and at 301/30 s, about 10.03 s. The skipped frame is not included
    // although its append returned true.
    EXPECT_EQ(writer.appendedVideoFrames(), 2);
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    VideoReader reader;
    ASSERT_TRUE(reader.open(path));
    std::vector<int> numbers;
    while (auto f = reader.nextFrame())
        numbers.push_back(patternNumber(f->buffer));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1}));
}

TEST_F(VideoWriterErrorTest, FinishingUnstartedOrTwiceIsHandled)
{
    VideoWriter unstarted(file("never.mov"), ContainerType::QuickTimeMovie);
    ASSERT_TRUE(unstarted.setVideoSettings(smallVideo()));
    // Finishing a writer that was not started is an error and not a quiet no-op: the status goes
    // to Failed with a message.
    EXPECT_FALSE(unstarted.finishWritingAndWait());
    EXPECT_EQ(unstarted.status(), WriterStatus::Failed);
    EXPECT_NE(unstarted.error(), "");

    VideoWriter twice(file("twice.mov"), ContainerType::QuickTimeMovie);
    ASSERT_TRUE(twice.setVideoSettings(smallVideo()));
    ASSERT_TRUE(twice.startWriting());
    twice.startSession(MediaTime::zero());
    ASSERT_TRUE(twice.appendVideo(patternFrame(64, 48, 0), MediaTime::zero()));
    EXPECT_TRUE(twice.finishWritingAndWait());
    // The second call repeats the outcome of the first without writing the movie again or turning
    // Completed into Failed.
    EXPECT_TRUE(twice.finishWritingAndWait());
    twice.cancelWriting(); // too late: the movie stays
    EXPECT_EQ(twice.status(), WriterStatus::Completed);
    EXPECT_EQ(entries(), std::vector<std::string>{"twice.mov"});
}

// A session without a single frame can't become a movie. Finishing reports a failure, and the
// working file opened by startWriting() has to be gone.
TEST_F(VideoWriterErrorTest, NothingAppendedFailsAndLeavesNoFile)
{
    VideoWriter writer(file("empty.mov"), ContainerType::QuickTimeMovie);
    ASSERT_TRUE(writer.setVideoSettings(smallVideo()));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    EXPECT_FALSE(writer.finishWritingAndWait());
    EXPECT_EQ(writer.status(), WriterStatus::Failed);
    EXPECT_NE(writer.error(), "");
    EXPECT_TRUE(entries().empty());
}

TEST_F(VideoWriterErrorTest, CancellingKeepsAnEarlierMovieAtTheDestination)
{
    const std::string path = file("take.mov");
    // Three bytes are enough for an earlier movie, because the test compares bytes and does not
    // play the file.
    writeAll(path, {'o', 'l', 'd'});
    {
        VideoWriter writer(path, ContainerType::QuickTimeMovie);
        ASSERT_TRUE(writer.setVideoSettings(smallVideo()));
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(MediaTime::zero());
        ASSERT_TRUE(writer.appendVideo(patternFrame(64, 48, 0), MediaTime::zero()));
        EXPECT_EQ(entries().size(), 2u) << "the movie is written beside the destination";
        writer.cancelWriting();
        EXPECT_EQ(writer.status(), WriterStatus::Cancelled);
        EXPECT_FALSE(writer.appendVideo(patternFrame(64, 48, 1), MediaTime(1, 30)));
    }
    {
        // Leaving this scope destroys the writer while it is still writing. The destructor has to
        // clean up as cancelWriting() does, leaving the destination alone and removing the working
        // file.
        VideoWriter abandoned(path, ContainerType::QuickTimeMovie); // released while writing
        ASSERT_TRUE(abandoned.setVideoSettings(smallVideo()));
        ASSERT_TRUE(abandoned.startWriting());
        abandoned.startSession(MediaTime::zero());
        ASSERT_TRUE(abandoned.appendVideo(patternFrame(64, 48, 0), MediaTime::zero()));
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"take.mov"});
    EXPECT_EQ(readAll(path), (std::vector<char>{'o', 'l', 'd'}));
}

TEST_F(VideoWriterErrorTest, FinishingCompletesOnTheWritersThreadAndReplacesTheDestination)
{
    const std::string path = file("take.mov");
    writeAll(path, {'o', 'l', 'd'});
    // Held by pointer so that the completion can destroy the writer before the test function ends.
    auto writer = std::make_unique<VideoWriter>(path, ContainerType::QuickTimeMovie);
    ASSERT_TRUE(writer->setVideoSettings(smallVideo()));
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime::zero());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(writer->appendVideo(patternFrame(64, 48, i), MediaTime(i, 30)));

    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    WriterStatus seen = WriterStatus::Unknown;
    writer->finishWriting([&] {
        std::lock_guard lock(m);
        // Has to be read before the reset on the next line, after which there is no writer to ask.
        seen = writer->status();
        // This destroys the writer from inside its own callback, so the writer must not wait there
        // for its own thread or touch its members once the callback returns.
        writer.reset(); // a completion may release its writer
        done = true;
        // Notified with the mutex held: the waiting test can't wake fully, return and destroy cv
        // until this call is over.
        cv.notify_all();
    });
    std::unique_lock lock(m);
    // The predicate covers a completion that ran before the wait began. The time limit turns a
    // lost completion into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    EXPECT_EQ(seen, WriterStatus::Completed);
    EXPECT_EQ(entries(), std::vector<std::string>{"take.mov"});
    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    EXPECT_EQ(reader.info().frameCountEstimate, 5);
}

// Random bytes barely compress, so the encoder produces large frames and the file grows quickly.
// The generator is passed by reference so that successive frames differ.
gpu::PixelBuffer noiseFrame(std::mt19937& rng)
{
    gpu::PixelBuffer frame(320, 240, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320 * 4; ++x)
            frame.row(y)[x] = uint8_t(rng());
    return frame;
}

TEST_F(VideoWriterErrorTest, AFullDiskFailsTheMovieAndLeavesNothing)
{
    const std::string path = file("big.mp4");
    std::mt19937 rng(3);
    VideoWriter writer(path, ContainerType::Mpeg4);
    // At 30 frames a second, 50,000,000 bits a second allow about 208 KB a frame, so a few noise
    // frames are enough to pass the 256 KiB limit below.
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::H264, 320, 240, 50'000'000)));
    {
        // Limits file size in place of filling a disk. The braces end the limit before the results
        // are checked.
        FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(writer.startWriting()) << writer.error();
        writer.startSession(MediaTime::zero());
        // Encoding and buffering can delay a write error past the append that caused it. So the
        // loop watches the status, ignores single results, and lets finishing bring out an error
        // that is still pending.
        for (int i = 0; i < 60 && writer.status() == WriterStatus::Writing; ++i)
            writer.appendVideo(noiseFrame(rng), MediaTime(i, 30));
        writer.finishWritingAndWait();
    }
    EXPECT_EQ(writer.status(), WriterStatus::Failed);
    EXPECT_NE(writer.error(), "");
    EXPECT_TRUE(entries().empty());
}

TEST_F(VideoWriterErrorTest, AFullDiskFailsTheLocationRemuxAndKeepsTheSource)
{
    const std::string path = file("take.mp4");
    std::mt19937 rng(5);
    VideoWriter writer(path, ContainerType::Mpeg4);
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::H264, 320, 240, 50'000'000)));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writer.appendVideo(noiseFrame(rng), MediaTime(i, 30)));
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
    const auto original = readAll(path);
    // The source must be over twice the 256 KiB limit, otherwise the copy might fit and the remux
    // would succeed.
    ASSERT_GT(original.size(), 512u * 1024u);

    std::string error;
    {
        FileSizeLimit limit(256 * 1024);
        // Source and destination are the same path, the case where writing directly to the
        // destination would destroy the only copy when space runs out.
        EXPECT_FALSE(remuxWithLocation(path, path, ContainerType::Mpeg4, "+37.5665+126.9780/", &error));
    }
    EXPECT_NE(error, "");
    EXPECT_EQ(entries(), std::vector<std::string>{"take.mp4"});
    EXPECT_TRUE(readAll(path) == original) << "the untagged movie is kept as it was";
}

// Encoding may still be going on when appendVideo() returns. If the writer merely kept a reference
// to the canvas, later drawings would appear in earlier frames and the numbers read back would be
// wrong.
TEST_F(VideoWriterErrorTest, OneBufferRedrawnForEveryFrameKeepsEachFrame)
{
    const std::string path = file("reused.mp4");
    VideoWriter writer(path, ContainerType::Mpeg4);
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::H264, 320, 240)));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    gpu::PixelBuffer canvas(320, 240, gpu::PixelFormat::BGRA8);
    for (int i = 0; i < 20; ++i) {
        const gpu::PixelBuffer drawn = patternFrame(320, 240, i);
        // Copies row by row, since the two buffers need not have the same distance between rows,
        // and into the existing canvas so that its memory is reused.
        for (int y = 0; y < 240; ++y)
            std::copy_n(drawn.row(y), 320 * 4, canvas.row(y));
        ASSERT_TRUE(writer.appendVideo(canvas, MediaTime(i, 30)));
    }
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
    VideoReader reader;
    ASSERT_TRUE(reader.open(path));
    for (int i = 0; i < 20; ++i) {
        auto f = reader.nextFrame();
        ASSERT_TRUE(f);
        EXPECT_EQ(patternNumber(f->buffer), i);
    }
}

TEST_F(VideoWriterErrorTest, VideoAndAudioFromTwoThreads)
{
    const std::string path = file("two-threads.mov");
    VideoWriter writer(path, ContainerType::QuickTimeMovie);
    ASSERT_TRUE(writer.setVideoSettings(videoSettings(VideoCodec::Hevc, 320, 240)));
    ASSERT_TRUE(writer.setAudioSettings({48000, 2, 128000}));
    ASSERT_TRUE(writer.startWriting());
    // A start far from zero shows that both tracks are measured from the session and stay aligned
    // with each other.
    const MediaTime origin(77, 1);
    writer.startSession(origin);
    // Both threads count refusals, so the counter is atomic. The check itself waits until they are
    // joined.
    std::atomic<int> refused{0};
    std::thread video([&] {
        for (int i = 0; i < 60; ++i)
            if (!writer.appendVideo(patternFrame(320, 240, i), origin + MediaTime(i, 30)))
                ++refused;
    });
    std::thread audio([&] {
        // 94 blocks: the last starts at 95232 and ends at 96256, the sample count expected below.
        for (int64_t at = 0; at < 96000; at += 1024) {
            AudioSamples s = sineBlock(48000, 2, at, 1024);
            s.time = origin + MediaTime(at, 48000);
            if (!writer.appendAudio(s))
                ++refused;
        }
    });
    // Both threads must be done before the writer is finished, or an append could arrive after the
    // end and be refused.
    video.join();
    audio.join();
    EXPECT_EQ(refused, 0);
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    VideoReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    int count = 0;
    while (auto f = reader.nextFrame())
        EXPECT_EQ(patternNumber(f->buffer), count++);
    EXPECT_EQ(count, 60);
    const std::vector<float> pcm = readFirstChannel(path);
    EXPECT_NEAR(double(pcm.size()), 96256.0, 2048.0);
    // Two seconds of a 440 Hz tone cross zero twice a cycle: 2 × 440 × 2 = 1760. Lost or swapped
    // blocks would break the wave and shift the count.
    EXPECT_NEAR(zeroCrossings(pcm), 1760, 40) << "blocks in order, none lost";
}

TEST_F(VideoWriterErrorTest, AudioGapsBecomeSilenceAndEarlySamplesAreDropped)
{
    const std::string path = file("gap.mov");
    VideoWriter writer(path, ContainerType::QuickTimeMovie);
    ASSERT_TRUE(writer.setVideoSettings(smallVideo()));
    ASSERT_TRUE(writer.setAudioSettings({48000, 1, 96000}));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime(5, 1));
    for (int i = 0; i < 45; ++i)
        ASSERT_TRUE(writer.appendVideo(patternFrame(64, 48, i), MediaTime(5, 1) + MediaTime(i, 30)));
    // Half a second before the session (dropped), then 0…0.5 s, a gap, and 1.0…1.5 s, as int16.
    AudioSamples early = sineBlock(48000, 1, 0, 24000);
    // 4.5 s plus 24000 samples at 48000 Hz ends exactly at 5 s, so the whole block lies before the
    // session. The append still returns true.
    early.time = MediaTime(9, 2);
    ASSERT_TRUE(writer.appendAudio(early));
    for (double start : {0.0, 1.0}) {
        AudioSamples s = sineBlock(48000, 1, 0, 24000);
        s.int16s.resize(s.floats.size());
        // Scaling by 32767 keeps a full-scale sample of 1.0 within int16. The floats are cleared
        // afterwards so that the block carries its samples in one form.
        for (size_t k = 0; k < s.floats.size(); ++k)
            s.int16s[k] = int16_t(s.floats[k] * 32767);
        s.floats.clear();
        s.time = MediaTime(5, 1) + MediaTime::fromSeconds(start, 48000);
        ASSERT_TRUE(writer.appendAudio(s)) << writer.error();
    }
    ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();

    const std::vector<float> pcm = readFirstChannel(path);
    // 1.5 s at 48000 Hz: 24000 samples of tone, 24000 of silence and 24000 of tone. Without the
    // filling there would be about 48000.
    EXPECT_NEAR(double(pcm.size()), 72000.0, 2048.0);
    auto at = [](double seconds) { return size_t(seconds * 48000); };
    // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354. The windows stay 0.05 s away
    // from the edges, where the codec blurs tone into silence.
    EXPECT_NEAR(rms(pcm, at(0.05), at(0.45)), 0.354, 0.04);
    EXPECT_LT(rms(pcm, at(0.55), at(0.95)), 0.01) << "the gap is silent";
    EXPECT_NEAR(rms(pcm, at(1.05), at(1.45)), 0.354, 0.04);
}

} // namespace
} // namespace kiplo::media::testing
