// The movie asset, the player item and the player on the manual scheduler's clock (no sound).
#include "video_test_movies.h"

#include "media/video/MovieAsset.h"
#include "media/video/Player.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include <cmath>
#include <fstream>

namespace kiplo::media::testing {
namespace {

using kiplo::testing::advance;
using kiplo::testing::pumpUntil;
using kiplo::testing::runMainQueue;

// A missing picture becomes -2, which is no frame number expected here, so a comparison fails with
// a readable value instead of dereferencing an empty optional.
int numberOf(const std::optional<VideoFrame>& frame)
{
    return frame ? patternNumber(frame->buffer) : -2;
}

// Gives each test a fresh movie and a clock that moves only when the test advances it. Pictures
// are still decoded in real time, so tests pump until the decoding has caught up before they move
// the clock.
class VideoPlayerTest : public VideoFolderTest {
protected:
    // As a member this is set before SetUp runs and stays for the whole test, so it is in place
    // before any player is made.
    kiplo::testing::ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    void SetUp() override
    {
        VideoFolderTest::SetUp();
        kiplo::testing::useManualScheduler();
        movie_ = file("take.mov");
        // At 10 frames a second picture n is due at n/10 seconds: the last one, 29, at 2.9, and
        // the movie ends at 3.0. The times and picture numbers in the tests rest on this.
        writeMovie(movie_, {.width = 160, .height = 120, .frames = 30, .fps = 10});
    }

    // A player of `path`, ready and showing its first picture.
    std::unique_ptr<Player> readyPlayer(const std::string& path)
    {
        auto player = std::make_unique<Player>(std::make_shared<PlayerItem>(path));
        // ASSERT cannot be used in a function that returns a value, so after a timeout the caller
        // still gets the player, without a picture.
        EXPECT_TRUE(pumpUntil([&] { return player->currentFrame().has_value(); }));
        return player;
    }
    // Plays, and waits until the clock runs (the periodic observers are told at the start).
    static void startPlaying(Player& player)
    {
        bool started = false;
        // The observer is added before play() so that it cannot miss the call made at the start.
        const TimeObserverToken token = player.addPeriodicTimeObserver(MediaTime(1, 1), [&](MediaTime) {
            started = true;
        });
        player.play();
        EXPECT_TRUE(pumpUntil([&] { return started; }));
        // The callback holds a reference to the local variable started, so it must be removed
        // before this function returns.
        player.removeTimeObserver(token);
    }
    // Waits until the pictures up to `seconds` (or to the end) are decoded, then moves the clock.
    static void step(Player& player, double seconds)
    {
        // The wait is capped at 2.9, where the last picture of the 30-frame movie starts: a step
        // from 2.9 to 3.0 would otherwise wait for a picture that does not exist. Moving the clock
        // without this wait would make pictures late and have them skipped.
        const double until = player.currentTime().seconds() + seconds;
        ASSERT_TRUE(pumpUntil([&] { return player.bufferedUntil().seconds() >= std::min(until, 2.9); }));
        advance(seconds);
    }

    std::string movie_;
};

TEST_F(VideoPlayerTest, TheAssetTellsTheMoviesFacts)
{
    struct Case {
        double rotation;
        bool audio;
        VideoSize size;
        int degrees;
    };
    // A quarter turn swaps the shown size to 120x160 while the natural size stays 160x120. The
    // degrees also keep the two file names apart.
    for (const Case& c : {Case{0, true, {160, 120}, 0}, Case{M_PI / 2, false, {120, 160}, 90}}) {
        const std::string path = file("facts" + std::to_string(c.degrees) + ".mov");
        writeMovie(path, {.width = 160, .height = 120, .frames = 20, .fps = 10, .rotationRadians = c.rotation,
                          .audio = c.audio});
        const auto asset = MovieAsset::load(path);
        ASSERT_TRUE(asset) << asset.error().message;
        const MovieAsset& a = **asset;
        EXPECT_NEAR(a.duration().seconds(), 2.0, 0.05);
        EXPECT_EQ(a.naturalSize(), (VideoSize{160, 120}));
        EXPECT_EQ(a.size(), c.size);
        EXPECT_EQ(a.rotation(), c.degrees);
        EXPECT_NEAR(a.frameRate(), 10, 0.01);
        // This has to be an ASSERT, because the lines below index into the tracks.
        ASSERT_EQ(a.tracks().size(), c.audio ? 2u : 1u);
        EXPECT_EQ(a.tracks()[0].kind, MovieTrack::Kind::video);
        EXPECT_EQ(a.tracks()[0].codec, "hevc");
        if (c.audio) {
            EXPECT_EQ(a.tracks()[1].kind, MovieTrack::Kind::audio);
            EXPECT_EQ(a.tracks()[1].sampleRate, 48000);
            EXPECT_EQ(a.tracks()[1].channels, 2);
        }
    }
}

TEST_F(VideoPlayerTest, UnplayableFilesFailWithTheReason)
{
    std::ofstream(file("notes.mov")) << "not a movie";
    {
        // Makes a file that begins like a real movie but stops after at most 600 bytes. The
        // temporary stream closes at the end of its statement, so the data is on disk before the
        // file is loaded.
        std::ifstream in(movie_, std::ios::binary);
        std::vector<char> head(600);
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(file("cut.mov"), std::ios::binary).write(head.data(), in.gcount());
    }
    std::filesystem::create_directory(file("folder.mov"));
    for (const std::string& path : {std::string(), file("missing.mov"), file("notes.mov"), file("cut.mov"),
                                    file("folder.mov")}) {
        const auto asset = MovieAsset::load(path);
        EXPECT_FALSE(asset) << path;
        // EXPECT goes on after a failure, so the error is read only when there is one.
        if (!asset) {
            EXPECT_NE(asset.error().message, "") << path;
        }
    }
}

TEST_F(VideoPlayerTest, AnItemLoadsOnAWorkerAndTurnsReadyOrFailed)
{
    std::ofstream(file("notes.mov")) << "not a movie";
    PlayerItem good(movie_), bad(file("notes.mov"));
    // Nothing has been pumped yet, so the item must still read as unknown however quickly the
    // worker is done.
    EXPECT_EQ(good.status.value(), PlayerItemStatus::unknown);
    EXPECT_FALSE(good.duration().isValid());
    ASSERT_TRUE(pumpUntil([&] {
        return good.status.value() != PlayerItemStatus::unknown && bad.status.value() != PlayerItemStatus::unknown;
    }));
    EXPECT_EQ(good.status.value(), PlayerItemStatus::readyToPlay);
    ASSERT_TRUE(good.asset());
    EXPECT_NEAR(good.duration().seconds(), 3.0, 0.05);
    EXPECT_EQ(bad.status.value(), PlayerItemStatus::failed);
    EXPECT_EQ(bad.asset(), nullptr);
    EXPECT_NE(bad.error(), "");
}

TEST_F(VideoPlayerTest, PlaysByTheSchedulersClockAndPausesWhereItIs)
{
    auto player = readyPlayer(movie_);
    EXPECT_EQ(numberOf(player->currentFrame()), 0) << "a paused player shows its first picture";
    EXPECT_FALSE(player->playsSound());
    std::vector<float> rates;
    // Dropping the first value leaves out the rate held at subscription, so the list has changes
    // only: 1 for play, then 0 for pause.
    Cancellable watch = player->rate.subscribeDropFirst([&](float r) { rates.push_back(r); });
    std::vector<int> shown;
    Cancellable output = player->addVideoOutput([&](const VideoFrame& f) { shown.push_back(patternNumber(f.buffer)); });
    EXPECT_EQ(shown, std::vector<int>{0}) << "a new output gets the current picture at once";

    startPlaying(*player);
    EXPECT_EQ(rates, std::vector<float>{1});
    // Each step is one frame period, so after step i the clock is at i/10 seconds and picture i is
    // due. Twelve steps and the first picture make the 13 shown.
    for (int i = 1; i <= 12; ++i) {
        step(*player, 0.1);
        EXPECT_EQ(numberOf(player->currentFrame()), i);
        EXPECT_NEAR(player->currentTime().seconds(), 0.1 * i, 1e-6);
    }
    EXPECT_EQ(player->skippedFrames(), 0);
    EXPECT_EQ(player->shownFrames(), 13);

    player->pause();
    EXPECT_EQ(rates, (std::vector<float>{1, 0}));
    // The scheduler's clock runs on during the pause, but the player's time must stay at 1.2 and
    // continue from there, not from 2.2.
    advance(1.0);
    EXPECT_NEAR(player->currentTime().seconds(), 1.2, 1e-6);
    EXPECT_EQ(numberOf(player->currentFrame()), 12);
    startPlaying(*player);
    step(*player, 0.1);
    EXPECT_NEAR(player->currentTime().seconds(), 1.3, 1e-6) << "resumes where it stood";
    EXPECT_EQ(numberOf(player->currentFrame()), 13);
}

TEST_F(VideoPlayerTest, TheTimeControlStatusWaitsForThePicturesThenPlaysAndPausesAtTheEnd)
{
    using S = TimeControlStatus;
    auto player = std::make_unique<Player>(std::make_shared<PlayerItem>(movie_));
    std::vector<S> told;
    Cancellable watch = player->timeControlStatus.subscribeDropFirst([&](const S& s) { told.push_back(s); });
    EXPECT_EQ(player->timeControlStatus.value(), S::paused);
    player->play();
    EXPECT_EQ(player->timeControlStatus.value(), S::waitingToPlayAtSpecifiedRate) << "no picture yet";
    // This calls play() a second time while the player is waiting. The list checked below has a
    // single waiting entry, so the repeated call must not be told.
    startPlaying(*player);
    EXPECT_EQ(player->timeControlStatus.value(), S::playing);
    player->pause();
    player->pause();
    EXPECT_EQ(told, (std::vector<S>{S::waitingToPlayAtSpecifiedRate, S::playing, S::paused})) << "told on changes only";

    bool sought = false;
    // From 2.8 the end at 3.0 is two steps away. The loop allows five, so a player that never
    // stops fails the check instead of hanging the test.
    player->seek(MediaTime(28, 10), [&](bool finished) { sought = finished; });
    ASSERT_TRUE(pumpUntil([&] { return sought; }));
    startPlaying(*player);
    for (int i = 0; i < 5 && player->rate.value() != 0; ++i)
        step(*player, 0.1);
    EXPECT_EQ(player->timeControlStatus.value(), S::paused) << "the end pauses";
    player->play();
    // The request to play outlives the item: taking the item away leads to waiting, not to paused.
    player->replaceCurrentItem(nullptr);
    EXPECT_EQ(player->timeControlStatus.value(), S::waitingToPlayAtSpecifiedRate) << "asked to play, nothing to show";
}

TEST_F(VideoPlayerTest, PicturesThatAreLateAreSkippedAndCounted)
{
    auto player = readyPlayer(movie_);
    startPlaying(*player);
    // advance() is called directly because step() would first wait for the pictures and none would
    // be late.
    advance(2.0); // far more than the few pictures decoded ahead
    ASSERT_TRUE(pumpUntil([&] { return player->bufferedUntil().seconds() >= 2.0; }));
    // Moves the clock to 2.05, between picture 20 at 2.0 and picture 21 at 2.1, so the expected
    // picture does not hang on rounding at a boundary. Pictures 0 to 20 make the 21 counted below.
    advance(0.05);
    runMainQueue();
    EXPECT_EQ(numberOf(player->currentFrame()), 20) << "the picture due now, not the next in line";
    EXPECT_GT(player->skippedFrames(), 0);
    EXPECT_EQ(player->shownFrames() + player->skippedFrames(), 21) << "every picture up to now is shown or skipped";
}

TEST_F(VideoPlayerTest, TheEndPausesAndTellsWhichItemEnded)
{
    auto player = readyPlayer(movie_);
    std::vector<std::shared_ptr<PlayerItem>> ended;
    Cancellable watch = NotificationCenter::defaultCenter().addObserver(
        kPlayerItemDidPlayToEndTime, [&](const Notification& n) {
            // any_cast throws unless the type matches exactly, so the notification must carry a
            // shared_ptr<PlayerItem>, not a raw pointer or a Player.
            ended.push_back(std::any_cast<std::shared_ptr<PlayerItem>>(n.object));
        });
    bool sought = false;
    player->seek(MediaTime(27, 10), [&](bool finished) { sought = finished; });
    ASSERT_TRUE(pumpUntil([&] { return sought; }));
    EXPECT_EQ(numberOf(player->currentFrame()), 27);
    startPlaying(*player);
    for (int i = 0; i < 5 && ended.empty(); ++i)
        step(*player, 0.1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], player->currentItem());
    EXPECT_EQ(player->rate.value(), 0);
    // The clock stops at the item's duration, not past it, and the last picture stays on show.
    EXPECT_NEAR(player->currentTime().seconds(), player->currentItem()->duration().seconds(), 1e-6);
    EXPECT_EQ(numberOf(player->currentFrame()), 29);

    // Back to the start and on: the loop of a player screen.
    bool restarted = false;
    player->seek(MediaTime::zero(), [&](bool finished) { restarted = finished; });
    ASSERT_TRUE(pumpUntil([&] { return restarted; }));
    EXPECT_EQ(numberOf(player->currentFrame()), 0);
    startPlaying(*player);
    step(*player, 0.1);
    EXPECT_EQ(player->rate.value(), 1);
    EXPECT_EQ(numberOf(player->currentFrame()), 1);
}

TEST_F(VideoPlayerTest, ASecondSeekTellsTheFirstItDidNotFinish)
{
    auto player = readyPlayer(movie_);
    std::vector<std::pair<int, bool>> outcomes;
    // Both seeks are made before anything is pumped, so the second overtakes the first. Each
    // handler is called once, the overtaken one first and with false.
    player->seek(MediaTime(1, 1), [&](bool f) { outcomes.emplace_back(1, f); });
    player->seek(MediaTime(2, 1), [&](bool f) { outcomes.emplace_back(2, f); });
    ASSERT_TRUE(pumpUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(numberOf(player->currentFrame()), 20);
}

TEST_F(VideoPlayerTest, AReplacedItemPlaysFromItsStartAtTheSameRate)
{
    const std::string other = file("other.mov");
    // The larger size lets the width tell which movie a picture comes from.
    writeMovie(other, {.width = 320, .height = 240, .frames = 20, .fps = 10, .audio = false});
    auto player = readyPlayer(movie_);
    startPlaying(*player);
    step(*player, 0.5);
    bool started = false;
    // Ten seconds is longer than either movie, so no regular tick can set started.
    const TimeObserverToken token = player->addPeriodicTimeObserver(MediaTime(10, 1), [&](MediaTime) {
        started = true;
    });
    auto next = std::make_shared<PlayerItem>(other);
    player->replaceCurrentItem(next);
    EXPECT_EQ(player->currentItem(), next);
    EXPECT_EQ(player->currentTime().seconds(), 0);
    EXPECT_EQ(player->rate.value(), 1);
    ASSERT_TRUE(pumpUntil([&] { return started; })) << "the new item starts by itself";
    ASSERT_TRUE(player->currentFrame());
    EXPECT_EQ(player->currentFrame()->buffer.width(), 320);
    EXPECT_EQ(numberOf(player->currentFrame()), 0);
    player->removeTimeObserver(token);
    step(*player, 0.3);
    EXPECT_EQ(numberOf(player->currentFrame()), 3);

    player->replaceCurrentItem(nullptr);
    EXPECT_EQ(player->currentItem(), nullptr);
    // Without an item the scheduler's clock still moves, but the player's time stays at zero.
    advance(1.0);
    EXPECT_EQ(player->currentTime().seconds(), 0);
}

TEST_F(VideoPlayerTest, PeriodicObserversFollowPlaybackUntilRemoved)
{
    auto player = readyPlayer(movie_);
    std::vector<double> ticks, seconds;
    const TimeObserverToken token = player->addPeriodicTimeObserver(MediaTime(1, 2), [&](MediaTime t) {
        // Rounding to hundredths removes the error of adding up steps of 0.1, so the lists can be
        // compared exactly.
        ticks.push_back(std::round(t.seconds() * 100) / 100);
    });
    // Without a usable interval: every second.
    player->addPeriodicTimeObserver(MediaTime::invalid(), [&](MediaTime t) {
        seconds.push_back(std::round(t.seconds() * 100) / 100);
    });
    EXPECT_TRUE(token);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return !ticks.empty(); })) << "the start is told";
    for (int i = 0; i < 12; ++i)
        step(*player, 0.1);
    player->pause();
    // Twelve steps end at 1.2, which is no multiple of either interval: that last entry comes from
    // pause().
    EXPECT_EQ(ticks, (std::vector<double>{0, 0.5, 1.0, 1.2})) << "every half second, and the stop";
    EXPECT_EQ(seconds, (std::vector<double>{0, 1.0, 1.2}));
    player->removeTimeObserver(token);
    startPlaying(*player);
    // Six more steps go from 1.2 to 1.8 and pass 1.5, where the removed observer would have been
    // due.
    for (int i = 0; i < 6; ++i)
        step(*player, 0.1);
    EXPECT_EQ(ticks.size(), 4u);
}

TEST_F(VideoPlayerTest, AnUnplayableItemShowsNothingAndKeepsItsTime)
{
    std::ofstream(file("notes.mov")) << "not a movie";
    auto item = std::make_shared<PlayerItem>(file("notes.mov"));
    Player player(item);
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return item->status.value() == PlayerItemStatus::failed; }));
    advance(1.0);
    EXPECT_FALSE(player.currentFrame());
    EXPECT_EQ(player.currentTime().seconds(), 0);
    // The failure does not reset the rate: the wish to play remains while the time stands still.
    EXPECT_EQ(player.rate.value(), 1);
}

TEST_F(VideoPlayerTest, PicturesAreDecodedToFitTheView)
{
    const std::string turned = file("turned.mov");
    writeMovie(turned, {.width = 320, .height = 240, .frames = 10, .fps = 10, .rotationRadians = M_PI / 2,
                        .audio = false});
    auto player = readyPlayer(turned);
    EXPECT_EQ(player->currentFrame()->buffer.width(), 240) << "upright";
    player->setVideoFitSize({120, 120});
    // The lambda dereferences the current picture on every try, so the player must keep the old
    // one until its replacement is decoded. The upright 240x320 picture fits 120x120 at a scale of
    // 120/320, which gives 90x120.
    ASSERT_TRUE(pumpUntil([&] { return player->currentFrame()->buffer.height() == 120; }));
    EXPECT_EQ(player->currentFrame()->buffer.width(), 90);
    // The player is paused, so the new size must bring the same picture again, not the next one.
    EXPECT_EQ(patternNumber(player->currentFrame()->buffer), 0);
    player->setVideoFitSize({1000, 1000});
    ASSERT_TRUE(pumpUntil([&] { return player->currentFrame()->buffer.height() == 320; })) << "never enlarged";
}

} // namespace
} // namespace kiplo::media::testing
