// The video editor's model on the manual clock (no sound): loading and replacing movies in one
// player, the position, the endless loop, the teardown, the frames through the chain and the
// compare bypass, a frame effect that changes the picture size, and the tab dots.
#include "editor/kit/EditorRenderQueue.h"
#include "editor/video/VRXVideoViewModel.h"
#include "engine/VRXEffectManager.h"
#include "gpu/Context.h"
#include "media/video/VideoReader.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include "ScopedEnv.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace kiplo {
namespace {

using testing::advance;
using testing::LogCapture;
using testing::pumpUntil;
using testing::writeClip;
using Asset = VRXVideoViewModel::Asset;

// The fixture owns the model, so TearDown can destroy it and drain the render queue in a set
// order. A test either calls load() or fills model_ itself when settings must be in place before
// the first picture is made.
class VideoModelTest : public ::testing::Test {
protected:
    kiplo::testing::ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    void SetUp() override
    {
        testing::useManualScheduler();
    }
    void TearDown() override
    {
        // The model goes before the drain. In the other order, a model still alive could queue
        // another chain behind the empty block that sync waits for.
        model_.reset();
        editorRenderQueue(EditorRenderQueue::video)->sync([] {}); // no chain still running
    }

    // A model on `asset`, its player showing the first picture.
    VRXVideoViewModel& load(const Asset& asset)
    {
        model_ = std::make_unique<VRXVideoViewModel>(asset);
        // Player, item and first picture turn up at different moments, so each is tested before it
        // is used. The asset is compared by pointer, which keeps an earlier item from counting.
        // This is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(pumpUntil([&] {
            const auto p = model_->player.value();
            return p && p->currentItem() && p->currentItem()->asset() == asset && p->currentFrame();
        }));
        return *model_;
    }
    // Moves the clock by `seconds` a picture (0.1 s) at a time, each once the next two pictures
    // (or those up to the end) are made: the clock starts only with two pictures waiting, and a
    // few are made ahead only.
    static void step(media::Player& player, double seconds)
    {
        // The tolerance absorbs the rounding of repeated 0.1 sums: eight of them give slightly
        // less than 0.8, which without it would start a ninth round.
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            const double end = player.currentItem()->duration().seconds();
            // The target stops at the movie's end. At 1.9 s of a 2 s clip, 0.2 s ahead would be
            // 2.1 s, where there are no pictures to wait for, so 2.0 is used.
            const double until = std::min(player.currentTime().seconds() + 0.2, end);
            // A failed ASSERT leaves only step(), not the calling test, which then carries on with
            // the clock short of where it expects it.
            ASSERT_TRUE(pumpUntil([&] { return player.bufferedUntil().seconds() >= until - 1e-6; }));
            testing::runMainQueue(); // the pictures' arrival
            advance(std::min(0.1, seconds - done));
        }
    }
    // The chain takes its settings from this shared instance, so a value written here changes what
    // the model renders without being handed to the model.
    static VRXEffectManager_Video& manager() { return VRXEffectManager_Video::shared(); }
    // Lets queued work land (the preparations' workers, the main queue).
    static void settle() { pumpUntil([] { return false; }, std::chrono::milliseconds(100)); }

    std::unique_ptr<VRXVideoViewModel> model_;
};

TEST_F(VideoModelTest, WithoutAMovieThereIsNoPlayer)
{
    VRXVideoViewModel model;
    // That nothing happens cannot be waited for by a condition, so a fixed time passes first and
    // the state is read afterwards.
    settle();
    EXPECT_FALSE(model.player.value());
    EXPECT_FALSE(model.isPlaying.value());
    EXPECT_EQ(model.progress.value(), 0);
    EXPECT_FALSE(model.videoComposition);
    model.cleanup();
    model.cleanup();
    EXPECT_FALSE(model.player.value());
}

TEST_F(VideoModelTest, WhatCannotBeShownLoadsNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        Asset asset;
        bool context;
        const char* line;
    };
    auto wide = media::MovieAsset::load(testing::sourcePath("tests/media/fixtures/wide_8200x16.mp4").toStdString());
    // The table below dereferences this pointer while it is being built, so a failed load has to
    // stop the test here.
    ASSERT_TRUE(wide);
    const Case cases[] = {
        {"no render context", writeClip("a.mov", 64, 48, 5), false, "No render context"},
        {"pictures wider than 8192", *wide, true, "8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, started before the model exists: an early line is not
        // missed, and a line from the previous case cannot satisfy this one.
        LogCapture logs;
        VRXVideoViewModel model(c.asset, c.context ? gpu::Context::create() : nullptr);
        // The preparation says why on its worker, later on a loaded machine.
        EXPECT_TRUE(pumpUntil([&] { return logs.contains(c.line); }));
        settle();
        EXPECT_FALSE(model.player.value());
        EXPECT_FALSE(model.isPlaying.value());
    }
}

TEST_F(VideoModelTest, ALoadedMoviePlaysFromItsStartAndASecondOneReusesThePlayer)
{
    VRXVideoViewModel& model = load(writeClip("first.mov", 160, 120, 20));
    const auto player = model.player.value();
    EXPECT_TRUE(model.isPlaying.value());
    ASSERT_TRUE(model.timeObserverToken);
    // The clip has 20 pictures of 0.1 s, so 2 s in all, and 0.5 / 2 gives the expected 0.25.
    step(*player, 0.5);
    EXPECT_NEAR(model.progress.value(), 0.25, 0.02) << "0.5 s of 2 s";

    int ticks = 0;
    Cancellable count = model.progress.subscribeDropFirst([&](const float&) { ++ticks; });
    const Asset second = writeClip("second.mov", 160, 120, 40);
    model.changeVideo(second);
    // Read straight after the call with nothing pumped in between, so the pause has to happen
    // inside changeVideo itself.
    EXPECT_FALSE(model.isPlaying.value()) << "paused while the new one is prepared";
    ASSERT_TRUE(pumpUntil([&] { return player->currentItem()->asset() == second && player->currentFrame(); }));
    EXPECT_EQ(model.player.value(), player) << "the same player";
    EXPECT_EQ(model.originalVideo, second);
    ASSERT_TRUE(pumpUntil([&] { return model.isPlaying.value(); }));
    EXPECT_NEAR(player->currentTime().seconds(), 0, 1e-6) << "from its start";
    ASSERT_TRUE(pumpUntil([&] { return model.progress.value() == 0; })) << "told when the new item starts";
    // One picture is played before the counter is cleared, which keeps the callbacks of the item
    // change out of the count. The ten steps that follow must give exactly ten; a second observer
    // left from the first movie would give more. In all 1.1 s of 4 s have passed, or 0.275.
    step(*player, 0.1);
    ticks = 0;
    for (int i = 0; i < 10; ++i)
        step(*player, 0.1);
    EXPECT_EQ(ticks, 10) << "one observer: one callback per tick";
    EXPECT_NEAR(model.progress.value(), 1.1 / 4.0, 0.02) << "a fraction of the new movie's 4 s";
}

TEST_F(VideoModelTest, AtTheEndItLoopsWithoutEverShowingPaused)
{
    VRXVideoViewModel& model = load(writeClip("loop.mov", 160, 120, 10));
    const auto player = model.player.value();
    // Every value published after subscribing is kept, so even a pause too short to be seen
    // between two steps would leave a false in the list.
    std::vector<bool> playing;
    Cancellable watch = model.isPlaying.subscribeDropFirst([&](const bool& v) { playing.push_back(v); });
    std::vector<float> progress;
    Cancellable follow = model.progress.subscribeDropFirst([&](const float& v) { progress.push_back(v); });
    step(*player, 0.8);
    // On in hundredths of a second through the end: when the loop starts and when it settles.
    double loopedAt = -1, settledAt = -1;
    // Sixty rounds are 0.6 s: 0.2 s to the end of the 1 s clip, 0.1 s for the loop to settle, and
    // the rest as margin. The loop stops early once both times are known.
    for (int i = 0; i < 60 && settledAt < 0; ++i) {
        ASSERT_TRUE(pumpUntil([&] {
            // The last of the ten pictures starts at 0.9 s, so the wait asks for nothing later.
            // Once the loop has begun, the buffer belongs to the new round and is no longer waited
            // for.
            const double next = std::min(player->currentTime().seconds() + 0.01, 0.9);
            return loopedAt >= 0 || player->bufferedUntil().seconds() >= next - 1e-6;
        })) << player->currentTime().seconds();
        advance(0.01);
        if (loopedAt < 0 && model.isLooping.load())
            loopedAt = MainQueue::now();
        if (loopedAt >= 0 && !model.isLooping.load())
            settledAt = MainQueue::now();
    }
    ASSERT_GE(loopedAt, 0) << "the end was reached";
    ASSERT_GE(settledAt, 0);
    // Both moments are read only after a 0.01 s advance, so their distance can be off by one such
    // step. The tolerance is that step plus a little for rounding.
    EXPECT_NEAR(settledAt - loopedAt, 0.1, 0.0101) << "0.1 s after the restart";
    // The zero is searched for from the 1.0 onwards, so that only a return to the start after the
    // end counts.
    const auto end = std::find(progress.begin(), progress.end(), 1.0f);
    ASSERT_NE(end, progress.end()) << "the end was told";
    EXPECT_NE(std::find(end, progress.end(), 0.0f), progress.end()) << "then back to the start";
    step(*player, 0.3);
    EXPECT_GT(player->currentTime().seconds(), 0.05) << "playing on";
    EXPECT_EQ(player->rate.value(), 1);
    EXPECT_TRUE(model.isPlaying.value());
    EXPECT_EQ(std::count(playing.begin(), playing.end(), false), 0) << "never shown as paused";
}

TEST_F(VideoModelTest, CleanupLetsEverythingGoOnce)
{
    VRXVideoViewModel& model = load(writeClip("gone.mov", 160, 120, 10));
    // This copy keeps the player alive after the model has dropped its own, so that its item and
    // rate can still be looked at.
    const std::shared_ptr<media::Player> player = model.player.value();
    const auto item = model.playerItem;
    int assignments = 0;
    Cancellable watch = model.isPlaying.subscribeDropFirst([&](const bool&) { ++assignments; });
    model.cleanup();
    // Counts writes to isPlaying after the subscription: cleanup publishes once, and the repeated
    // call below must add nothing.
    EXPECT_EQ(assignments, 1);
    EXPECT_FALSE(model.player.value());
    EXPECT_FALSE(player->currentItem());
    EXPECT_EQ(player->rate.value(), 0);
    EXPECT_FALSE(model.timeObserverToken);
    EXPECT_TRUE(model.cancellables.empty());
    EXPECT_FALSE(model.videoComposition);
    EXPECT_FALSE(model.originalVideo);
    EXPECT_EQ(model.playerItem, item) << "the item stays until the model goes";
    model.cleanup();
    EXPECT_EQ(assignments, 1) << "the second call does nothing";
    model.changeVideo(writeClip("later.mov", 64, 48, 5));
    settle();
    EXPECT_FALSE(model.player.value()) << "torn down for good";
}

TEST_F(VideoModelTest, HeldCompareShowsTheDecodedFramesAndReleasingBringsTheEffectsBack)
{
    const Asset clip = writeClip("compare.mov", 320, 240, 20);
    // Rounding to whole milliseconds gives keys such as 0, 100 and 200, so tiny differences
    // between the reader's times and the player's do not matter. A picture with no counterpart
    // makes at() throw.
    std::map<int64_t, gpu::PixelBuffer> decoded; // by time in milliseconds
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(clip->path()));
    while (auto frame = reader.nextFrame())
        decoded[std::llround(frame->time.seconds() * 1000)] = frame->buffer;
    // Set before the model exists, so that a picture not held back would visibly differ from its
    // decoded one; with neutral settings the held checks would prove nothing.
    manager().basicProcessor.brightness = 0.3;

    model_ = std::make_unique<VRXVideoViewModel>(clip);
    // load() is not used here because it waits for a first picture made with the effects on.
    // Holding has to start before anything is pumped.
    model_->blockEffect = true;
    ASSERT_TRUE(pumpUntil([&] { return model_->player.value() && model_->player.value()->currentFrame(); }));
    const auto player = model_->player.value();
    // The frame shown: held frames are as decoded, released ones brighter.
    auto check = [&](bool held) {
        const media::VideoFrame shown = *player->currentFrame();
        const gpu::PixelBuffer& source = decoded.at(std::llround(shown.time.seconds() * 1000));
        ASSERT_EQ(shown.buffer.width(), 320);
        int brighter = 0, same = 0;
        // Every seventh row and column is compared: 240 / 7 + 1 = 35 rows and 320 / 7 + 1 = 46
        // columns, 1610 samples. Held pictures must match in all of them.
        for (int y = 0; y < 240; y += 7)
            for (int x = 0; x < 320; x += 7) {
                // The second of a pixel's four bytes is compared. A rise of 1 to 10 counts neither
                // as same nor as brighter, so small differences cannot pass for the effect.
                const int a = shown.buffer.row(y)[4 * x + 1], b = source.row(y)[4 * x + 1];
                same += a == b;
                brighter += a > b + 10;
            }
        if (held)
            EXPECT_EQ(same, (240 / 7 + 1) * (320 / 7 + 1)) << "at " << shown.time.seconds();
        else
            EXPECT_GT(brighter, same) << "at " << shown.time.seconds();
    };
    for (int i = 0; i < 4; ++i) {
        check(true);
        step(*player, 0.1);
    }
    // Paused with its pictures made ahead: those were made held; every later one has the effects.
    player->pause();
    // Paused, the player makes pictures until four wait ahead (0.1 s apart); once they all wait,
    // none is still being made from the held state.
    ASSERT_TRUE(pumpUntil([&] { return player->bufferedUntil().seconds() >= player->currentTime().seconds() + 0.35; }));
    editorRenderQueue(EditorRenderQueue::video)->sync([] {});
    // This time divides the pictures: up to it they were made while held, after it with the
    // effects. It is read after the drain and before the release, so no picture falls between the
    // two.
    const double madeHeld = player->bufferedUntil().seconds();
    model_->blockEffect = false;
    player->play();
    // The clock stands at 0.4 s with about 0.4 s made ahead, so eight steps to 1.2 s pass the last
    // held picture. The check after the loop confirms it, since otherwise the brighter branch
    // might not have run.
    for (int i = 0; i < 8; ++i) {
        step(*player, 0.1);
        check(player->currentFrame()->time.seconds() <= madeHeld + 1e-6);
    }
    EXPECT_GT(player->currentFrame()->time.seconds(), madeHeld);
    EXPECT_EQ(model_->currentRenderSize(), (gpu::Size{320, 240}));
}

TEST_F(VideoModelTest, AFrameEffectThatChangesTheSizeIsTakenFromItsFirstFrame)
{
    VRXVideoViewModel& model = load(writeClip("frame.mov", 320, 240, 30));
    const auto player = model.player.value();
    step(*player, 0.2);
    EXPECT_EQ(model.currentRenderSize(), (gpu::Size{320, 240}));
    // Holding the old composition keeps its address in use, so a new one cannot get the same
    // address and be taken for it in the set of pointers.
    const auto before = model.playerItem->videoComposition();
    manager().frameProcessor.currentRatio = 5; // 9:16
    std::set<const media::VideoComposition*> compositions;
    for (int i = 0; i < 10; ++i) {
        step(*player, 0.1);
        const media::VideoFrame shown = *player->currentFrame();
        // Pictures made ahead before the ratio changed still come out 240 high, so the size is
        // checked only once it differs. The last line of the test makes sure that a framed picture
        // did arrive.
        const bool framed = shown.buffer.height() != 240;
        if (framed) {
            EXPECT_EQ(shown.buffer.width(), 320);
            EXPECT_EQ(shown.buffer.height(), 569) << "the size of the framed pictures, from the first";
        }
        compositions.insert(model.playerItem->videoComposition().get());
    }
    const gpu::Size size = model.currentRenderSize();
    EXPECT_EQ(size.width, 320);
    // At 9:16 a width of 320 needs a height of 320 × 16 / 9 = 568.9, which makes 569 whole pixels.
    EXPECT_EQ(gpu::pixelsFor(size.height), 569);
    EXPECT_EQ(model.videoComposition->renderSize(), size);
    // With the old one taken out, exactly one must remain. None would mean it was not replaced,
    // two or more that it was replaced again for later pictures.
    compositions.erase(before.get());
    ASSERT_EQ(compositions.size(), 1u) << "the item's composition replaced once";
    EXPECT_EQ(model.playerItem->videoComposition()->renderSize, size);
    EXPECT_EQ(player->currentFrame()->buffer.height(), 569);
}

// The frame handler and the chain asked directly: the chain brightens, a held compare shows the
// picture as it is, and a request without a picture is black at the last size.
TEST_F(VideoModelTest, TheFrameHandlerRunsTheChainUnlessHeldAndIsBlackWithoutAPicture)
{
    const auto context = gpu::Context::create();
    // Without a movie there is no playback to supply pictures, so only the direct calls below
    // reach the chain.
    model_ = std::make_unique<VRXVideoViewModel>(nullptr, context);
    manager().basicProcessor.brightness = 0.3;
    const gpu::Image grey = gpu::Image::fromQImage(testing::solidPicture(QSize(64, 48), QColor(100, 100, 100)), true);
    const auto green = [&](const gpu::Image& image) {
        const QImage pixels = context->renderQImage(image);
        // A failed render gives -1, so it cannot pass for the black picture expected at the end,
        // whose green is 0.
        return pixels.isNull() ? -1 : qGreen(pixels.pixel(pixels.width() / 2, pixels.height() / 2));
    };

    const int chained = green(model_->applyVideoEffects(grey));
    EXPECT_GT(chained, 100 + 8) << "the basic step's brightness";

    media::GpuVideoComposition::Request request;
    request.sourceFrame = grey;
    EXPECT_EQ(green(model_->renderFrame(request)), chained) << "a frame goes through the same chain";
    EXPECT_EQ(model_->currentRenderSize(), (gpu::Size{64, 48}));

    model_->blockEffect = true;
    EXPECT_EQ(green(model_->renderFrame(request)), 100) << "held: the picture as decoded";

    request.sourceFrame.reset();
    EXPECT_EQ(green(model_->renderFrame(request)), 0) << "no picture: black";
}

TEST(VideoModelTabs, TheDotsFollowTheProcessors)
{
    VRXVideoViewModel model(nullptr, nullptr);
    VRXEffectManager_Video& m = model.effectManager;
    struct Case {
        const char* what;
        std::function<void()> set;
        VRXEffectCategory tab;
        bool dot;
    };
    // The cases run in order and their settings stay. "filter at 0.5" changes only the intensity
    // and relies on the preset chosen by the case before it.
    const Case cases[] = {
        {"print 0", [&] { m.printProcessor.selectedEffectIndex = 0; }, VRXEffectCategory::print, false},
        {"print 3", [&] { m.printProcessor.selectedEffectIndex = 3; }, VRXEffectCategory::print, true},
        {"filter Nature.png",
         [&] {
             m.filterProcessor.currentPreset = "Nature.png";
             m.filterProcessor.currentIntensity = 1;
         },
         VRXEffectCategory::filter, false},
        {"filter at intensity 0",
         [&] {
             m.filterProcessor.currentPreset = "KD Ektar 100.jpg";
             m.filterProcessor.currentIntensity = 0;
         },
         VRXEffectCategory::filter, false},
        {"filter at 0.5", [&] { m.filterProcessor.currentIntensity = 0.5; }, VRXEffectCategory::filter, true},
        {"frame padding 1", [&] { m.frameProcessor.currentPadding = 1; }, VRXEffectCategory::frame, true},
        {"no adjustment", [] {}, VRXEffectCategory::edit, false},
        {"grain", [&] { m.effectProcessor.grainIntensity = 0.2; }, VRXEffectCategory::effect, true},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(model.hasEffect(c.tab), c.dot) << c.what;
    }
}

} // namespace
} // namespace kiplo
