// The GPU video composition: its drawing into the render size, the player showing what it makes
// (on its render queue, never on the main thread), its export frame handler, and a movie that
// stops decoding while it plays.
#include "video_test_movies.h"

#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "media/video/Exporter.h"
#include "media/video/GpuVideoComposition.h"
#include "media/video/MovieAsset.h"
#include "media/video/Player.h"
#include "media/video/VideoReader.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace kiplo::media::testing {
namespace {

using kiplo::testing::LogCapture;
using kiplo::testing::pumpUntil;

// Channels in the order of their bytes in memory, without alpha. They are ints so that a failed
// check prints numbers; gtest prints uint8_t values as characters.
struct Bgra {
    int b, g, r;
};

// Takes a buffer of four bytes a pixel and does no bounds check: x and y must lie inside it.
Bgra pixelAt(const gpu::PixelBuffer& buffer, int x, int y)
{
    const uint8_t* p = buffer.row(y) + 4 * x;
    return {p[0], p[1], p[2]};
}

// Leaves room for the small errors of drawing and of lossy video: 7, 7, 7 still counts as black,
// while a single channel of 8 does not.
bool isBlack(Bgra p)
{
    return p.b < 8 && p.g < 8 && p.r < 8;
}

// Each line is reached through row(y), so nothing here depends on how far apart the lines lie in
// memory. Alpha is 255, fully opaque.
gpu::PixelBuffer solidBuffer(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    gpu::PixelBuffer buffer(w, h, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = buffer.row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    return buffer;
}

// The picture is scaled by the smaller of the two side ratios and centred. For 320 x 240 into 100
// x 200 the ratios are 0.3125 and 0.83, so it becomes 100 x 75 with 62.5 lines of black above and
// below. The taller case asks for a height of 568.9 and must come out as 569 whole lines.
TEST(GpuVideoCompositionDrawing, PicturesAreDrawnWholeIntoTheRenderSizeOnBlack)
{
    auto context = gpu::Context::create();
    ASSERT_TRUE(context);
    const gpu::Image green = gpu::Image::fromBuffer(solidBuffer(320, 240, 0, 200, 0), true);
    struct Case {
        const char* what;
        gpu::Size into;
        VideoSize out;
        bool barsTopBottom, barsLeftRight;
    };
    const Case cases[] = {
        {"the same size", {320, 240}, {320, 240}, false, false},
        {"a taller render size: letter-boxed", {320, 320.0 * 16 / 9}, {320, 569}, true, false},
        {"a wider render size: pillar-boxed", {640, 240}, {640, 240}, false, true},
        {"the same aspect, larger: scaled up", {640, 480}, {640, 480}, false, false},
        {"smaller, another aspect", {100, 200}, {100, 200}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const gpu::PixelBuffer out = context->render(drawnInto(green, c.into), gpu::PixelFormat::BGRA8);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.width(), c.out.width);
        EXPECT_EQ(out.height(), c.out.height);
        const Bgra centre = pixelAt(out, out.width() / 2, out.height() / 2);
        EXPECT_GT(centre.g, 180) << "the picture is in the middle";
        // The middle of the top edge and the middle of the left edge tell the two kinds of bars
        // apart; where no bar is expected, the green must reach the very edge.
        EXPECT_EQ(isBlack(pixelAt(out, out.width() / 2, 0)), c.barsTopBottom);
        EXPECT_EQ(isBlack(pixelAt(out, 0, out.height() / 2)), c.barsLeftRight);
        // Centred: the bars on either side are as wide as each other.
        int top = 0, bottom = 0, left = 0, right = 0;
        // Counts black pixels inwards from each edge along the centre lines. The size check ends
        // the loop if the whole line is black.
        while (top < out.height() && isBlack(pixelAt(out, out.width() / 2, top)))
            ++top;
        while (bottom < out.height() && isBlack(pixelAt(out, out.width() / 2, out.height() - 1 - bottom)))
            ++bottom;
        while (left < out.width() && isBlack(pixelAt(out, left, out.height() / 2)))
            ++left;
        while (right < out.width() && isBlack(pixelAt(out, out.width() - 1 - right, out.height() / 2)))
            ++right;
        // A difference of one is allowed because bars can come out at half a pixel, as the 62.5
        // lines of the last case do.
        EXPECT_LE(std::abs(top - bottom), 1) << top << " above, " << bottom << " below";
        EXPECT_LE(std::abs(left - right), 1) << left << " left, " << right << " right";
    }
    // An equal identity means the very same image came back, with no extra drawing step added to
    // it.
    EXPECT_EQ(drawnInto(green, {320, 240}).identity(), green.identity()) << "nothing drawn at its own size";
    // An empty image still gives a picture of the full size asked for, so whoever shows it need
    // not treat it apart.
    const gpu::PixelBuffer none = context->render(drawnInto(gpu::Image(), {64, 48}), gpu::PixelFormat::BGRA8);
    ASSERT_EQ(none.width(), 64);
    EXPECT_TRUE(isBlack(pixelAt(none, 32, 24))) << "no picture: black";
    // A size with a zero side gives an empty image instead of a black one.
    EXPECT_TRUE(drawnInto(green, {0, 10}).isEmpty());
}

TEST(GpuVideoCompositionDrawing, MadePicturesAreScaledDownToFitTheView)
{
    const gpu::PixelBuffer pixels = solidBuffer(320, 240, 0, 200, 0);
    const std::pair<VideoSize, VideoSize> cases[] = {
        {{}, {320, 240}},             // no view: as made
        {{160, 160}, {160, 120}},     // the aspect kept
        {{1000, 1000}, {320, 240}},   // never enlarged
        {{100, 1000}, {100, 75}},     // the narrow side decides
    };
    for (const auto& [box, size] : cases) {
        const gpu::PixelBuffer out = scaledToFit(pixels, box);
        EXPECT_EQ((VideoSize{out.width(), out.height()}), size) << box.width << "x" << box.height;
        EXPECT_EQ(pixelAt(out, out.width() / 2, out.height() / 2).g, 200);
        // Pictures that keep their size must share memory with the input, so no copy is paid for;
        // the scaled ones must have pixels of their own.
        EXPECT_EQ(out.sharesMemoryWith(pixels), (size == VideoSize{320, 240})) << "the same pixels when they fit";
    }
}

// Gives each test a fresh silent movie of 20 pictures, 160 x 120 at 10 a second, so picture i lies
// at i / 10 s and the last at 1.9 s. Handlers made through compose() note the thread, source width
// and export flag of every request, for the tests to check afterwards.
class CompositionTest : public VideoFolderTest {
protected:
    // Set as a member, so it is in force before SetUp and before any test body makes a Player.
    kiplo::testing::ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    void SetUp() override
    {
        VideoFolderTest::SetUp();
        movie_ = file("take.mov");
        writeMovie(movie_, {.width = 160, .height = 120, .frames = 20, .fps = 10, .audio = false});
        auto asset = MovieAsset::load(movie_);
        ASSERT_TRUE(asset) << asset.error().message;
        asset_ = *asset;
    }

    // A composition whose handler records what it is asked and answers with `answer`.
    std::shared_ptr<GpuVideoComposition> compose(std::function<gpu::Image(const GpuVideoComposition::Request&)> answer)
    {
        // Reads asset_ at the time of the call, so a test that wants another movie must replace
        // asset_ first. The lambda keeps a plain pointer to the fixture, which must outlive the
        // composition.
        auto made = GpuVideoComposition::make(asset_, context_, queue_, [this, answer](const auto& request) {
            {
                std::lock_guard lock(mutex_);
                threads_.insert(std::this_thread::get_id());
                if (request.sourceFrame)
                    sourceWidths_.insert(request.sourceFrame->pixelWidth());
                exports_.insert(request.isExport);
            }
            // Called after the lock is given up: some answers block until the test lets them go,
            // and must not hold mutex_ meanwhile.
            return answer(request);
        });
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a pointer.
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? *made : nullptr;
    }

    std::string movie_;
    std::shared_ptr<const MovieAsset> asset_;
    std::shared_ptr<gpu::Context> context_ = gpu::Context::create();
    std::shared_ptr<DispatchQueue> queue_ = std::make_shared<DispatchQueue>("test.render");
    // Guards the three sets below, which are filled on the thread the handler runs on and read by
    // the test.
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
    std::set<int> sourceWidths_;
    std::set<bool> exports_;
};

// Each call leaves out one argument and keeps the others good, so the missing one alone explains
// the refusal; the same four together are then accepted.
TEST_F(CompositionTest, MakingRefusesWhatCannotBeDrawn)
{
    auto handler = [](const GpuVideoComposition::Request&) { return GpuVideoComposition::blackImage(); };
    EXPECT_FALSE(GpuVideoComposition::make(nullptr, context_, queue_, handler));
    EXPECT_FALSE(GpuVideoComposition::make(asset_, nullptr, queue_, handler));
    EXPECT_FALSE(GpuVideoComposition::make(asset_, context_, nullptr, handler));
    EXPECT_FALSE(GpuVideoComposition::make(asset_, context_, queue_, nullptr));

    const auto made = GpuVideoComposition::make(asset_, context_, queue_, handler);
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->renderSize(), (gpu::Size{160, 120})) << "the upright size at first";
}

TEST_F(CompositionTest, PicturesOfMoreThan8192PixelsOnASideAreRefused)
{
    LogCapture logs;
    // Answers 8200 x 16 whatever the source, 8 pixels over the limit.
    auto handler = [](const GpuVideoComposition::Request&) {
        return gpu::Image::solid({0, 1, 0, 1}, {8200, 16});
    };
    // A movie made elsewhere (the writer keeps to 8192).
    auto wide = MovieAsset::load(kiplo::testing::sourcePath("tests/media/fixtures/wide_8200x16.mp4").toStdString());
    ASSERT_TRUE(wide) << wide.error().message;
    const auto refused = GpuVideoComposition::make(*wide, context_, queue_, handler);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("8192"), std::string::npos) << refused.error().message;

    // A handler's picture that large comes out black, said once.
    const auto made = GpuVideoComposition::make(asset_, context_, queue_, handler);
    ASSERT_TRUE(made);
    for (int i = 0; i < 2; ++i) {
        // Both the source and the handler's answer are green, so a black centre shows that the
        // oversized answer was replaced. The result keeps the render width of 160.
        const VideoFrame out = (*made)->composeFrame(VideoFrame{solidBuffer(160, 120, 0, 200, 0), MediaTime(i, 10)},
                                                     MediaTime(i, 10), {});
        ASSERT_EQ(out.buffer.width(), 160);
        EXPECT_TRUE(isBlack(pixelAt(out.buffer, 80, 60)));
    }
    int lines = 0;
    // Adds 1 for each line that has the text. Two pictures were refused by the same composition,
    // yet only one line may be there.
    for (const std::string& line : logs.lines())
        lines += line.find("8200 x 16 pixels is refused") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(CompositionTest, APlayerShowsWhatTheCompositionMakesOnItsQueue)
{
    // With the manual scheduler the clock moves only when a test calls advance(), so the results
    // do not hang on how fast the machine is.
    kiplo::testing::useManualScheduler();
    // The handler answers with the left half of each picture.
    auto composition = compose([](const GpuVideoComposition::Request& request) {
        return gpu::Image(request.sourceFrame->cropped({0, 0, 80, 120}));
    });
    auto item = std::make_shared<PlayerItem>(asset_);
    item->setVideoComposition(composition->videoComposition());
    Player player(item);
    ASSERT_TRUE(pumpUntil([&] { return player.currentFrame().has_value(); }));
    const gpu::PixelBuffer shown = player.currentFrame()->buffer;
    // The 80 x 120 answer fits the 160 x 120 render size unscaled and covers x = 40 to 119, with
    // 40 black columns on either side. That is why columns 2 and 157 are black and column 80 is
    // not.
    EXPECT_EQ(shown.width(), 160) << "drawn into the render size";
    EXPECT_EQ(shown.height(), 120);
    EXPECT_TRUE(isBlack(pixelAt(shown, 2, 60)));
    EXPECT_TRUE(isBlack(pixelAt(shown, 157, 60)));
    EXPECT_FALSE(isBlack(pixelAt(shown, 80, 100))) << "the half picture in the middle";

    // A new render size and a new video composition: the pictures made afterwards take it.
    composition->setRenderSize({80, 120});
    item->setVideoComposition(composition->videoComposition());
    player.setVideoFitSize({40, 40}); // decoded again at once
    // 80 x 120 fitted into 40 x 40 is scaled by 1/3: 26.7 x 40, rounded to a width of 27.
    ASSERT_TRUE(pumpUntil([&] { return player.currentFrame()->buffer.width() == 27; }));
    EXPECT_EQ(player.currentFrame()->buffer.height(), 40) << "made at 80 x 120, then fitted into the view";
    std::lock_guard lock(mutex_);
    // The width stays 160 even after the view shrank to 40, so fitting happens after the handler
    // and not when decoding.
    EXPECT_EQ(sourceWidths_, std::set<int>{160}) << "the handler always gets whole pictures";
    EXPECT_FALSE(threads_.count(std::this_thread::get_id())) << "never on the main thread";
    EXPECT_EQ(threads_.size(), 1u) << "on the one render queue";
    EXPECT_GE(composition->composedFrames(), 2);
}

TEST_F(CompositionTest, PicturesAlreadyBehindTheClockAreDroppedSoPlaybackKeepsTime)
{
    kiplo::testing::useManualScheduler();
    // The handler holds the picture at 0.3 s until the test lets it go.
    std::atomic<bool> held{true};
    auto composition = compose([&held](const GpuVideoComposition::Request& request) {
        while (request.compositionTime >= MediaTime(3, 10) && request.compositionTime < MediaTime(4, 10) && held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return *request.sourceFrame;
    });
    auto item = std::make_shared<PlayerItem>(asset_);
    item->setVideoComposition(composition->videoComposition());
    Player player(item);
    bool started = false;
    // The period of 10 s is longer than the 2 s movie, so the call waited for here is the one made
    // as playback starts.
    const TimeObserverToken token = player.addPeriodicTimeObserver(MediaTime(10, 1), [&](MediaTime) { started = true; });
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return started; }));
    player.removeTimeObserver(token);
    // Brings the clock to 0.2 s in two steps, each taken once the pictures up to 0.2 s are ready,
    // so the held one at 0.3 s is next.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pumpUntil([&] { return player.bufferedUntil().seconds() >= 0.2; }));
        kiplo::testing::advance(0.1);
    }
    // The clock jumps from 0.2 to 1.2 s while the handler is stuck. Once it is let go, the
    // pictures from 0.4 to 1.1 s are already late; at least six of these eight have to be skipped.
    kiplo::testing::advance(1.0); // the picture at 0.3 s is still being made
    held = false;
    ASSERT_TRUE(pumpUntil([&] { return player.bufferedUntil().seconds() >= 1.3; }));
    kiplo::testing::advance(0.05);
    kiplo::testing::runMainQueue();
    // The clock is now at 1.25 s, so the picture on show should be the one of 1.2 s.
    EXPECT_NEAR(player.currentFrame()->time.seconds(), player.currentTime().seconds(), 0.15) << "caught up";
    EXPECT_GE(player.skippedFrames(), 6) << "the pictures behind the clock were not made";
    EXPECT_LE(composition->composedFrames(), 10) << "and the work of making them was saved";
}

TEST_F(CompositionTest, PicturesRenderedSideBySideAreShownInTheirOrderEachOnce)
{
    kiplo::testing::useManualScheduler();
    auto composition = compose([](const GpuVideoComposition::Request& request) { return *request.sourceFrame; });
    auto item = std::make_shared<PlayerItem>(asset_);
    item->setVideoComposition(composition->videoComposition());
    Player player(item);
    std::vector<std::pair<double, int>> shown; // (picture's time, the number it shows)
    // Stores both the time a frame claims and the number drawn in its pixels, so a frame that
    // carries another frame's picture is found even when the times are in order.
    Cancellable output = player.addVideoOutput([&](const VideoFrame& frame) {
        shown.emplace_back(frame.time.seconds(), patternNumber(frame.buffer));
    });
    bool ended = false;
    Cancellable end = NotificationCenter::defaultCenter().addObserver(kPlayerItemDidPlayToEndTime,
                                                                      [&](const Notification&) { ended = true; });
    player.play();
    // The clock moves by one picture once every picture the player makes ahead is made.
    for (int turn = 0; turn < 40 && !ended; ++turn) {
        // Waits for three pictures beyond the clock: at 0.5 s, for 0.8 s. Near the end the wait is
        // held at 1.9 s, the last picture's time, since nothing later will ever be buffered.
        const double wanted = std::min(1.9, player.currentTime().seconds() + 0.3);
        ASSERT_TRUE(pumpUntil([&] { return player.bufferedUntil().seconds() >= wanted - 1e-6 || ended; }));
        kiplo::testing::advance(0.1);
        kiplo::testing::runMainQueue();
    }
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    // Fatal on failure, and exact: a picture shown twice or left out changes the count.
    ASSERT_EQ(shown.size(), 20u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].first, 0.1 * double(i), 1e-3) << i;
        EXPECT_EQ(shown[i].second, int(i)) << "the picture made from its own frame";
    }
    EXPECT_EQ(player.skippedFrames(), 0);
    EXPECT_EQ(composition->composedFrames(), 20) << "each made once";
}

TEST_F(CompositionTest, AChainSlowerThanThePicturesShowsFewerPicturesButOnTime)
{
    kiplo::testing::useManualScheduler();
    const std::string longer = file("longer.mov");
    writeMovie(longer, {.width = 160, .height = 120, .frames = 40, .fps = 10, .audio = false});
    // Must come before compose(), which builds the composition from asset_. The longer movie has
    // 40 pictures and lasts 4 s.
    asset_ = *MovieAsset::load(longer);
    // Each picture takes 0.25 s of the clock to make, two and a half pictures' times: the test
    // moves the clock while the handler waits for its turn to end, once the pictures let go
    // before are made (they render after their handler, beside the next one's).
    std::mutex gate;
    std::condition_variable changed;
    // Tickets: each handler call takes the next number from entered and waits until released has
    // reached it. Both are guarded by gate, as are times and finished.
    int entered = 0, released = 0;
    bool finished = false;
    std::vector<double> times; // of the pictures the handler was asked for, in order
    auto composition = compose([&](const GpuVideoComposition::Request& request) {
        std::unique_lock lock(gate);
        times.push_back(request.compositionTime.seconds());
        const int mine = ++entered;
        // The second condition lets every waiting and later call through at the end of the test,
        // when nobody raises released any more.
        changed.wait(lock, [&] { return released >= mine || finished; });
        return *request.sourceFrame;
    });
    auto item = std::make_shared<PlayerItem>(asset_);
    item->setVideoComposition(composition->videoComposition());
    Player player(item);
    std::vector<std::pair<double, double>> shown; // (picture's time, how late it showed)
    Cancellable output = player.addVideoOutput([&](const VideoFrame& frame) {
        // Lateness is the clock's time at the moment of showing less than the picture's own: a
        // picture of 1.0 s shown at 1.05 s is 0.05 s late.
        shown.emplace_back(frame.time.seconds(), player.currentTime().seconds() - frame.time.seconds());
    });
    player.play();
    // Lies before every picture's time, so the first turn has no released picture to wait for.
    double lastReleased = -1;
    for (int turn = 0; turn < 200 && player.currentTime().seconds() < 3.5; ++turn) {
        // True when a handler call is waiting for its release. After 100 ms without one, the
        // player is taken to have enough pictures made.
        const bool making = pumpUntil(
            [&] {
                std::lock_guard lock(gate);
                return entered > released;
            },
            std::chrono::milliseconds(100));
        // The result is not used: if the picture does not turn up in the buffer, the turn goes on
        // after 100 ms.
        pumpUntil([&] { return player.bufferedUntil().seconds() >= lastReleased - 1e-6; },
                  std::chrono::milliseconds(100));
        // Nothing being made: the pictures made wait for the clock.
        kiplo::testing::advance(making ? 0.25 : 0.05);
        std::lock_guard lock(gate);
        released = entered;
        // times and entered grow together under gate, so ticket n has its time at index n - 1;
        // with nothing released yet there is no such entry.
        if (released > 0)
            lastReleased = times[size_t(released - 1)];
        changed.notify_all();
    }
    {
        std::lock_guard lock(gate);
        finished = true;
        changed.notify_all();
    }
    // An empty block run in turn on the queue returns only after the work queued ahead of it, so
    // calls just let go have finished by then.
    queue_->sync([] {});
    std::vector<double> lateness;
    for (const auto& [time, late] : shown)
        if (time >= 1.5)
            lateness.push_back(late);
    ASSERT_GE(lateness.size(), 5u) << "about one picture in three is shown";
    for (double late : lateness)
        EXPECT_LE(late, 0.1 + 1e-6) << "shown within a picture's time of its own";
    EXPECT_GE(player.skippedFrames(), 10) << "the others were not made";
}

TEST_F(CompositionTest, AnExportTakesTheHandlersFramesAtTheGivenSize)
{
    // Shares its recorder with playback, so the export flag of each request ends up in exports_
    // for the check below.
    auto composition = compose([](const GpuVideoComposition::Request& request) {
        return gpu::saturation(*request.sourceFrame, 0); // grey, the frame number kept
    });
    const std::string out = file("out.mp4");
    Exporter exporter(movie_, out, {.container = ContainerType::Mpeg4, .codec = VideoCodec::H264, .size = {200, 120}});
    exporter.setFrameHandler(composition->exportFrameHandler({200, 120}));
    ASSERT_TRUE(exporter.run()) << exporter.error();
    VideoReader reader;
    ASSERT_TRUE(reader.open(out));
    int frames = 0;
    while (auto frame = reader.nextFrame()) {
        ASSERT_EQ(frame->buffer.width(), 200);
        ASSERT_EQ(frame->buffer.height(), 120);
        // 160 x 120 fits 200 x 120 unscaled with 20 black columns on each side, and column 5 lies
        // in the left one. The margin in isBlack matters here, as the frames have been through
        // H.264.
        EXPECT_TRUE(isBlack(pixelAt(frame->buffer, 5, 60))) << "pillar-boxed";
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    std::lock_guard lock(mutex_);
    // The set holds true alone, so no request of this export was marked as playback.
    EXPECT_EQ(exports_, std::set<bool>{true});
    // The size given to exportFrameHandler holds for that handler only; playback would still be
    // drawn at 160 x 120.
    EXPECT_EQ(composition->renderSize(), (gpu::Size{160, 120})) << "the render size is left alone";
}

TEST_F(CompositionTest, AMovieThatStopsDecodingFailsItsItemWithABlackPicture)
{
    kiplo::testing::useManualScheduler();
    LogCapture logs;
    // The asset is already loaded, so the item can still be made and the fault shows only on
    // decoding. The unnamed stream closes at the end of this statement, which puts the bytes in
    // the file before the player opens it.
    std::ofstream(movie_, std::ios::trunc) << std::string(4096, 'x'); // gone bad after it loaded
    int ended = 0;
    Cancellable watch = NotificationCenter::defaultCenter().addObserver(kPlayerItemDidPlayToEndTime,
                                                                        [&](const Notification&) { ++ended; });
    auto item = std::make_shared<PlayerItem>(asset_);
    Player player(item);
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return item->status.value() == PlayerItemStatus::failed; }));
    EXPECT_NE(item->error(), "");
    EXPECT_TRUE(logs.contains("Playback of " + movie_ + " failed")) << "one line says why";
    ASSERT_TRUE(player.currentFrame());
    // The black picture has the movie's own width, so the view keeps its shape when playback
    // fails.
    EXPECT_EQ(player.currentFrame()->buffer.width(), 160);
    EXPECT_TRUE(isBlack(pixelAt(player.currentFrame()->buffer, 80, 60)));
    EXPECT_EQ(player.rate.value(), 0) << "paused";
    // Longer than the whole 2 s movie: a clock still running would pass the end now and post the
    // notification.
    kiplo::testing::advance(3.0);
    EXPECT_EQ(ended, 0) << "a failure is no end";
}

} // namespace
} // namespace kiplo::media::testing
