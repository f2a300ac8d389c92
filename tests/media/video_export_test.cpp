// Re-encoding with a per-frame handler, and the location remux.
#include "EndGate.h"
#include "video_test_movies.h"

#include "media/video/Exporter.h"
#include "media/video/VideoReader.h"
#include "platform/Dispatch.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace kiplo::media::testing {
namespace {

// Returns a string so that find() can look for box names; zero bytes inside the file are kept. A
// file that can't be opened gives an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether any video packet is shown before one decoded earlier (reordered pictures).
bool hasReorderedPictures(const std::string& path)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(in, nullptr);
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    // Starts at the lowest value so that the first packet can't count as reordered.
    int64_t latest = INT64_MIN;
    bool reordered = false;
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
            // Packets come in decoding order, so a display time below the highest one so far means
            // a picture was decoded ahead of its turn. Times 0, 3, 1, 2 are reordered at the 1;
            // times 0, 1, 2, 3 are not.
            reordered |= packet->pts < latest;
            latest = std::max(latest, packet->pts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&in);
    return reordered;
}

// Gives the export and remux tests a shared source movie whose pictures are stored sideways with a
// rotation, so that they can tell turning the pixels from keeping the rotation.
class VideoExportTest : public VideoFolderTest {
protected:
    void SetUp() override
    {
        VideoFolderTest::SetUp();
        source_ = file("source.mov");
        MovieSpec plan;
        plan.rotationRadians = M_PI / 2; // portrait: exported frames come out upright
        writeMovie(source_, plan);
    }
    std::string source_;
};

TEST_F(VideoExportTest, ReencodesEveryFrameThroughTheHandler)
{
    const std::string out = file("edited.mp4");
    Exporter exporter(source_, out);
    std::vector<int64_t> seen;
    exporter.setFrameHandler([&](const gpu::PixelBuffer& frame, MediaTime time) {
        seen.push_back(time.convertedTo(30).value);
        // The time was pushed just before, so size minus one is the index of this frame: a
        // skipped, repeated or swapped frame shows here. The 90 accounts for the pattern having
        // been turned with the picture.
        EXPECT_EQ(patternNumber(frame, 90), int(seen.size()) - 1);
        // Invert the picture: the export must carry the handler's frame, not the source's.
        gpu::PixelBuffer inverted = frame.clone();
        // Four bytes make a pixel. The fourth, alpha, is left alone so that the inverted picture
        // stays opaque.
        for (int y = 0; y < inverted.height(); ++y)
            for (int x = 0; x < inverted.width() * 4; ++x)
                if (x % 4 != 3)
                    inverted.row(y)[x] = uint8_t(255 - inverted.row(y)[x]);
        return inverted;
    });
    std::vector<double> progress;
    ASSERT_TRUE(exporter.run([&](double f) { progress.push_back(f); })) << exporter.error();
    EXPECT_EQ(exporter.status(), ExportStatus::Completed);
    ASSERT_EQ(seen.size(), 60u);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.front(), 0.0);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Together with the first and last values, this requires progress to run from 0 to 1 without
    // stepping back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    VideoReader reader;
    ASSERT_TRUE(reader.open(out)) << reader.error();
    EXPECT_EQ(reader.info().codecName, "h264");
    // The rotation has gone into the pixels: the size is now 240 by 320 and no rotation is left.
    // Keeping both would make players turn the picture twice.
    EXPECT_EQ(reader.info().rotation, 0);
    EXPECT_EQ(reader.info().naturalSize, (VideoSize{240, 320}));
    EXPECT_EQ(reader.info().audioSampleRate, 44100);
    EXPECT_NEAR(reader.info().duration.seconds(), 2.0, 0.06);
    int count = 0;
    while (auto f = reader.nextFrame()) {
        // Inverted blocks read back as the complement of the frame number.
        EXPECT_EQ(patternNumber(f->buffer, 90), 255 - count) << "frame " << count;
        ++count;
    }
    EXPECT_EQ(count, 60);
}

TEST_F(VideoExportTest, ExportsAtAnotherSizeAndCodec)
{
    const std::string out = file("small.mov");
    ExportSettings settings;
    settings.container = ContainerType::QuickTimeMovie;
    settings.codec = VideoCodec::Hevc;
    settings.size = {160, 213}; // odd height is rounded down to an even one
    settings.includeAudio = false;
    Exporter exporter(source_, out, settings);
    ASSERT_TRUE(exporter.run()) << exporter.error();
    VideoReader reader;
    ASSERT_TRUE(reader.open(out));
    EXPECT_EQ(reader.info().codecName, "hevc");
    EXPECT_EQ(reader.info().naturalSize, (VideoSize{160, 212}));
    EXPECT_FALSE(reader.info().hasAudio);
    auto f = reader.frameAt(MediaTime(30, 30));
    ASSERT_TRUE(f);
    EXPECT_EQ(patternNumber(f->buffer, 90), 30);
}

// Runs both settings because the default must show reordering. Without that half, a detector that
// found nothing would let the low-memory half pass.
TEST_F(VideoExportTest, LowMemoryEncodesWithoutReorderedPictures)
{
    for (const bool lowMemory : {false, true}) {
        SCOPED_TRACE(lowMemory);
        const std::string out = file(lowMemory ? "low.mp4" : "default.mp4");
        ExportSettings settings;
        settings.lowMemory = lowMemory;
        Exporter exporter(source_, out, settings);
        ASSERT_TRUE(exporter.run()) << exporter.error();
        EXPECT_EQ(hasReorderedPictures(out), !lowMemory);
        VideoReader reader;
        ASSERT_TRUE(reader.open(out));
        int count = 0;
        while (auto f = reader.nextFrame())
            EXPECT_EQ(patternNumber(f->buffer, 90), count++);
        EXPECT_EQ(count, 60);
    }
    // Pins the default, so that turning low memory on stays a choice of the caller.
    EXPECT_FALSE(ExportSettings{}.lowMemory);
}

TEST_F(VideoExportTest, FastStartPutsTheMovieHeaderBeforeTheMediaData)
{
    for (const bool fastStart : {true, false}) {
        SCOPED_TRACE(fastStart);
        const std::string out = file(fastStart ? "fast.mp4" : "plain.mp4");
        ExportSettings settings;
        settings.fastStart = fastStart;
        Exporter exporter(source_, out, settings);
        ASSERT_TRUE(exporter.run()) << exporter.error();
        const std::string bytes = fileBytes(out);
        const size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
        // Both names must be present before their positions are compared; npos is the largest
        // size_t and would make a missing box look like a late one.
        ASSERT_NE(moov, std::string::npos);
        ASSERT_NE(mdat, std::string::npos);
        EXPECT_EQ(moov < mdat, fastStart);
    }
    EXPECT_TRUE(ExportSettings{}.fastStart) << "on unless asked otherwise";
}

TEST_F(VideoExportTest, RunsOnItsOwnThreadAndCanBeCancelled)
{
    const std::string out = file("cancelled.mp4");
    Exporter exporter(source_, out);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    ExportStatus final = ExportStatus::Unknown;
    const auto caller = std::this_thread::get_id();
    // The handler runs on the export's thread, so cancel() is called from the thread it is meant
    // to stop and must not wait for it. Frames 0 to 9 pass first, which means the cancel arrives
    // with output already under way.
    exporter.setFrameHandler([&](const gpu::PixelBuffer& frame, MediaTime time) {
        EXPECT_NE(std::this_thread::get_id(), caller);
        if (time >= MediaTime(10, 30))
            exporter.cancel();
        return frame;
    });
    exporter.start({}, [&](ExportStatus s, const std::string&) {
        std::lock_guard lock(m);
        final = s;
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    // The predicate handles a completion that came before the wait, and the 60 s limit keeps a
    // lost one from hanging the test run.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    EXPECT_EQ(final, ExportStatus::Cancelled);
    // A cancelled export must not look complete to someone who watches just the progress.
    EXPECT_LT(exporter.progress(), 1.0);
    EXPECT_EQ(entries(), std::vector<std::string>{"source.mov"}) << "a cancelled export leaves nothing";
}

// In a process of its own: an export whose frame handler waits at the gate as the process ends.
// The end cancels it as it begins and waits for it: once the end returns, the completion has
// heard of the cancel and the folder holds only the source (EndGate: 9 when not).
[[noreturn]] void endWhileExporting(const std::string& source, const std::string& out,
                                    const std::function<std::vector<std::string>()>& entries)
{
    const kiplo::testing::EndGate gate;
    auto* exporter = new Exporter(source, out); // the process ends with it
    // These objects are allocated and not freed, and the handler copies the pointers. They remain
    // valid while the process is ending, when the export's thread may still use them.
    auto* first = new std::once_flag;
    auto* handling = new DispatchSemaphore;
    exporter->setFrameHandler([=, work = gate.gatedWork()](const gpu::PixelBuffer& frame, MediaTime) {
        // Just the first frame signals and waits at the gate. Later frames go straight through, so
        // the export can notice the cancel and come to an end.
        std::call_once(*first, [&] {
            // Signalled before the wait at the gate, otherwise the main thread would not learn
            // that the export is running and the two would block each other.
            handling->signal();
            work();
        });
        return frame;
    });
    auto* heard = new std::atomic<ExportStatus>(ExportStatus::Unknown);
    exporter->start({}, [heard](ExportStatus s, const std::string&) { *heard = s; });
    handling->wait(); // the export is under way
    gate.end(6, [&] { return *heard == ExportStatus::Cancelled && entries() == std::vector<std::string>{"source.mov"}; });
}

TEST_F(VideoExportTest, TheProcessEndCancelsARunningExportAndWaitsForIt)
{
    // This style runs the test binary afresh for the child instead of continuing from a fork,
    // which matters because the child starts threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 6 is the one given to gate.end() above, so another code means the process ended
    // some other way.
    EXPECT_EXIT(endWhileExporting(source_, file("ended.mp4"), [this] { return entries(); }),
                ::testing::ExitedWithCode(6), "the end's wait returned");
}

// First a missing source, then a missing destination folder. In both cases the folder may hold
// just the source movie afterwards.
TEST_F(VideoExportTest, BadSourceOrDestinationFailsWithoutOutput)
{
    const std::pair<std::string, std::string> cases[] = {
        {file("none.mov"), file("out.mp4")},
        {source_, file("missing/out.mp4")},
    };
    for (const auto& [from, to] : cases) {
        Exporter exporter(from, to);
        EXPECT_FALSE(exporter.run()) << to;
        EXPECT_EQ(exporter.status(), ExportStatus::Failed);
        EXPECT_NE(exporter.error(), "");
        EXPECT_EQ(entries(), std::vector<std::string>{"source.mov"});
    }
}

TEST(VideoLocationText, IsIso6709WithFourDecimals)
{
    // Latitude is padded to two whole digits and longitude to three, both with a sign, so that
    // 126.978 becomes +126.9780. Zero takes a plus sign.
    EXPECT_EQ(iso6709Location(37.5665, 126.978), "+37.5665+126.9780/");
    EXPECT_EQ(iso6709Location(-33.8688, -151.2093), "-33.8688-151.2093/");
    EXPECT_EQ(iso6709Location(0, 0), "+00.0000+000.0000/");
}

// One container to remux into. name becomes the end of the test's name, and file is the output
// name with the matching extension.
struct RemuxCase {
    const char* name;
    ContainerType container;
    const char* file;
};

class VideoRemuxTest : public VideoExportTest, public ::testing::WithParamInterface<RemuxCase> {};

TEST_P(VideoRemuxTest, KeepsTheStreamsAndAddsTheLocation)
{
    const RemuxCase& c = GetParam();
    const std::string out = file(c.file);
    std::string error;
    ASSERT_TRUE(remuxWithLocation(source_, out, c.container, "+37.5665+126.9780/", &error)) << error;
    EXPECT_EQ(readLocation(out), "+37.5665+126.9780/");
    EXPECT_EQ(readLocation(source_), std::nullopt);
    // The items as other players look for them: '©xyz' (size, type, text length, English, text)
    // and, in a QuickTime movie, the metadata key.
    const std::string bytes = fileBytes(out);
    // The length 30 is given because the text contains zero bytes, at which a plain literal would
    // end. It is also the item's own size, 0x1e: 4 + 4 + 2 + 2 bytes ahead of 18 characters
    // (0x12).
    EXPECT_NE(bytes.find(std::string("\0\0\0\x1e\xa9xyz\0\x12\x15\xc7+37.5665+126.9780/", 30)), std::string::npos);
    EXPECT_EQ(bytes.find("com.apple.quicktime.location.ISO6709") != std::string::npos,
              c.container == ContainerType::QuickTimeMovie);

    VideoReader before, after;
    ASSERT_TRUE(before.open(source_));
    ASSERT_TRUE(after.open(out)) << after.error();
    EXPECT_EQ(after.info().codecName, before.info().codecName);
    // A remux leaves the pictures as they are, so the rotation has to be carried over. An export
    // turns the pixels instead and reports 0.
    EXPECT_EQ(after.info().rotation, 90);
    EXPECT_EQ(after.info().naturalSize, before.info().naturalSize);
    EXPECT_EQ(after.info().frameCountEstimate, 60);
    EXPECT_TRUE(after.info().hasAudio);
    EXPECT_NEAR(after.info().duration.seconds(), before.info().duration.seconds(), 0.03);
    int count = 0;
    while (auto f = after.nextFrame()) {
        // Times are compared exactly: frame 30 must sit at 30/30 s, so copying may not round or
        // shift them.
        EXPECT_EQ(f->time, MediaTime(count, 30));
        EXPECT_EQ(patternNumber(f->buffer, 90), count);
        ++count;
    }
    EXPECT_EQ(count, 60);
    // Tagging in place replaces the movie only once the copy is complete.
    ASSERT_TRUE(remuxWithLocation(out, out, c.container, "-33.8688-151.2093/", &error)) << error;
    EXPECT_EQ(readLocation(out), "-33.8688-151.2093/");
    EXPECT_EQ(fileBytes(out).find("+37.5665"), std::string::npos) << "the old location is gone";
    // Just the source and the tagged movie remain, so the working copy of the in-place run is
    // gone.
    EXPECT_EQ(entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoRemuxTest,
                         ::testing::Values(RemuxCase{"QuickTime", ContainerType::QuickTimeMovie, "tagged.mov"},
                                           RemuxCase{"Mpeg4", ContainerType::Mpeg4, "tagged.mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoExportTest, RemuxFailuresLeaveNothingBehind)
{
    std::string error;
    EXPECT_FALSE(remuxWithLocation(file("none.mov"), file("out.mp4"), ContainerType::Mpeg4, "+1+2/", &error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(remuxWithLocation(source_, file("missing/out.mp4"), ContainerType::Mpeg4, "+1+2/", &error));
    // The message must name the destination that failed. The word comes from the folder in the
    // path, so a general text would not pass.
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{"source.mov"});
}

} // namespace
} // namespace kiplo::media::testing
