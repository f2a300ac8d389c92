// The overlay frame source: preparation, the play head and its loop, failures, the async forms
// and the generated overlay of the bundle.

#include "../kernels/kernels_test_support.h"
#include "TestSupport.h"

#include "media/video/VideoWriter.h"
#include "platform/Bundle.h"
#include "simulation/OverlayResources.h"
#include "simulation/VideoOverlayComposer.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace kiplo {
namespace {

using media::MediaTime;

// A movie of `frames` frames at 30 fps whose frame i is a flat grey of level 8 i.
std::string writeCountingMovie(int frames)
{
    // The name is fixed, so a second call in the same home directory writes to the same path.
    // Failures are reported with EXPECT, which does not stop the function, so the path is returned
    // even then.
    const std::string path = (testing::homeDir() + "/counting.mp4").toStdString();
    media::VideoWriter writer(path, media::ContainerType::Mpeg4);
    media::VideoSettings settings;
    settings.codec = media::VideoCodec::H264;
    settings.width = 64;
    settings.height = 48;
    settings.frameRate = 30;
    EXPECT_TRUE(writer.setVideoSettings(settings));
    EXPECT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    for (int i = 0; i < frames; ++i) {
        gpu::PixelBuffer frame(64, 48, gpu::PixelFormat::BGRA8);
        for (int y = 0; y < 48; ++y) {
            uint8_t* row = frame.row(y);
            for (int x = 0; x < 64; ++x) {
                // Blue, green and red get the same value, which makes the frame grey. The level
                // fits a byte up to frame 31, at 8 * 31 = 248; frame 32 would wrap to 0, so movies
                // must have at most 32 frames.
                row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = uint8_t(8 * i);
                row[x * 4 + 3] = 255;
            }
        }
        // Frame i is stamped i/30 s, so thirty frames fill exactly one second.
        EXPECT_TRUE(writer.appendVideo(frame, MediaTime(i, 30)));
    }
    EXPECT_TRUE(writer.finishWritingAndWait()) << writer.error();
    return path;
}

// The grey level (0…255) of a frame's centre.
int levelOf(const gpu::Image& image)
{
    // The picture is grey, so one colour channel is enough. Its value from 0 to 1 is scaled to 255
    // and rounded.
    const auto p = testing::render(image);
    return int(std::lround(p(p.width / 2, p.height / 2, 1) * 255.0f));
}

TEST(VideoOverlayComposer, StartsIdleAndHandsOutNothingBeforePreparation)
{
    VideoOverlayComposer composer(gpu::Context::create());
    EXPECT_TRUE(composer.context());
    EXPECT_EQ(composer.currentTime(), MediaTime::zero());
    EXPECT_EQ(composer.frameInterval(), MediaTime(1, 30));
    EXPECT_EQ(composer.assetDuration(), MediaTime::zero());
    EXPECT_FALSE(composer.hasImageGenerator());
    std::optional<gpu::Image> frame;
    // Without an asset the call gives an empty result and leaves the play head alone. That differs
    // from an asset that failed to load, where the same call throws.
    EXPECT_NO_THROW(frame = composer.nextFrame());
    EXPECT_FALSE(frame);
    EXPECT_EQ(composer.currentTime(), MediaTime::zero());
}

TEST(VideoOverlayComposer, PlaysEveryFrameInOrderAndWrapsAfterTheLast)
{
    constexpr int frames = 30; // one second
    const std::string path = writeCountingMovie(frames);
    VideoOverlayComposer composer(gpu::Context::create());
    composer.prepare(OverlayVideoAsset::atPath(path));
    EXPECT_EQ(composer.assetDuration(), MediaTime(1, 1));

    for (int lap = 0; lap < 2; ++lap) {
        for (int i = 0; i < frames; ++i) {
            // The play head is checked before each call, so it names the frame about to be handed
            // out, and the call then moves it on by 1/30 s.
            EXPECT_EQ(composer.currentTime(), MediaTime(i, 30)) << "lap " << lap << " frame " << i;
            const auto frame = composer.nextFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->pixelWidth(), 64);
            EXPECT_EQ(frame->pixelHeight(), 48);
            // Neighbouring frames are 8 levels apart, so a tolerance of 4 absorbs coding loss and
            // still exposes a frame that is off by one.
            EXPECT_NEAR(levelOf(*frame), 8 * i, 4) << "lap " << lap << " frame " << i;
        }
        // The last frame starts at 29/30 s. One more interval reaches the duration of 1 s, and the
        // play head returns to zero instead of resting there.
        EXPECT_EQ(composer.currentTime(), MediaTime::zero()) << "the play head wraps at the duration";
    }
}

TEST(VideoOverlayComposer, AnUnreadableAssetThrowsAndItsFramesFailWithoutMovingThePlayHead)
{
    VideoOverlayComposer composer(gpu::Context::create());
    const std::string missing = (testing::homeDir() + "/missing.mp4").toStdString();
    EXPECT_THROW(composer.prepare(OverlayVideoAsset::atPath(missing)), AssetLoadException);
    // The generator is kept although preparation threw. This is why the next call reports an
    // extraction failure and does not return empty as an unprepared composer does.
    EXPECT_TRUE(composer.hasImageGenerator());
    EXPECT_EQ(composer.assetDuration(), MediaTime::zero());
    try {
        composer.nextFrame();
        ADD_FAILURE() << "expected a frame extraction failure";
    } catch (const VideoCompositionException& e) {
        EXPECT_EQ(e.error(), VideoCompositionError::frameExtractionFailed);
        EXPECT_EQ(std::string(e.what()), describe(VideoCompositionError::frameExtractionFailed));
    }
    EXPECT_EQ(composer.currentTime(), MediaTime::zero());

    // A file that is not a video.
    const QString text = testing::homeDir() + "/notes.mp4";
    {
        // The inner block closes the file before the composer opens it, so the text has been
        // written out by then.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie");
    }
    EXPECT_THROW(composer.setupAsset(OverlayVideoAsset::atPath(text.toStdString())), AssetLoadException);
}

TEST(VideoOverlayComposer, AsyncCallsRunInOrderAndReportOnTheMainQueue)
{
    const std::string path = writeCountingMovie(3);
    VideoOverlayComposer composer(gpu::Context::create());
    std::vector<std::string> events;
    std::vector<int> levels;
    // This request is queued ahead of the preparation and must come back as "none", which shows
    // that a later preparation does not overtake it.
    composer.nextFrameAsync([&](VideoOverlayComposer::FrameResult r) {
        events.push_back(r.image ? "frame" : (r.error ? "error" : "none"));
    });
    composer.prepareAsync(OverlayVideoAsset::atPath(path), [&](std::optional<std::string> error) {
        events.push_back(error ? "prepare failed: " + *error : "prepared");
    });
    // Four requests against three frames take the play head once around: the levels expected are
    // 0, 8, 16 and then 0 again.
    for (int i = 0; i < 4; ++i)
        composer.nextFrameAsync([&](VideoOverlayComposer::FrameResult r) {
            events.push_back(r.image ? "frame" : "none");
            if (r.image)
                levels.push_back(levelOf(*r.image));
        });
    // Waiting finishes the composer's work, but the callbacks are delivered on the main queue, so
    // that has to be pumped before the events are complete. Because they run there, the vectors
    // need no lock.
    composer.waitIdle();
    ASSERT_TRUE(testing::pumpUntil([&] { return events.size() == 6; }));
    EXPECT_EQ(events, (std::vector<std::string>{"none", "prepared", "frame", "frame", "frame", "frame"}));
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_NEAR(levels[0], 0, 4);
    EXPECT_NEAR(levels[1], 8, 4);
    EXPECT_NEAR(levels[2], 16, 4);
    EXPECT_NEAR(levels[3], 0, 4) << "the fourth frame of a three-frame movie is its first";

    std::optional<std::string> failure;
    bool done = false;
    // The callback refers to local variables, so the test pumps until it has run before those go
    // out of scope.
    composer.prepareAsync(OverlayVideoAsset::atPath("/nonexistent/overlay.mp4"), [&](std::optional<std::string> error) {
        failure = error;
        done = true;
    });
    ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
    EXPECT_TRUE(failure);
}

TEST(BundleOverlay, TheGeneratedVideoIsAThreeSecondLandscapeLoopMostlyBlack)
{
    const auto asset = bundleOverlayAsset();
    ASSERT_TRUE(asset) << "8mmOverlay.mp4 is missing from the bundle";
    VideoOverlayComposer composer(gpu::Context::create());
    composer.prepare(*asset);
    EXPECT_EQ(composer.assetDuration().seconds(), 3.0);

    double meanLuma = 0;
    float brightest = 0;
    std::vector<testing::Pixels> samples;
    // Stepping through exactly the clip's frame count also sets up the check after the loop, that
    // the play head is back at zero.
    for (int i = 0; i < resources::kOverlayFrameCount; ++i) {
        const auto frame = composer.nextFrame();
        ASSERT_TRUE(frame) << i;
        ASSERT_EQ(frame->pixelWidth(), resources::kOverlayWidth);
        ASSERT_EQ(frame->pixelHeight(), resources::kOverlayHeight);
        // Only every fifteenth frame is rendered and measured, at reduced size, which keeps the
        // test short. samples[0] is therefore frame 0 and samples[1] is frame 15.
        if (i % 15 == 0) {
            auto p = testing::render(frame->resized({320, 180}));
            double sum = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    sum += p.luma(x, y);
                    brightest = std::max(brightest, p.luma(x, y));
                }
            // Each sample adds its own mean, and the total is divided by the number of samples
            // after the loop. The brightest value is taken over all the samples together.
            meanLuma += sum / (p.width * p.height);
            samples.push_back(std::move(p));
        }
    }
    EXPECT_EQ(composer.currentTime(), MediaTime::zero());
    meanLuma /= double(samples.size());
    EXPECT_LT(meanLuma, 0.08) << "the overlay is added: it must be mostly black";
    EXPECT_GT(brightest, 0.5f) << "with bright dust, scratches and sprocket holes";
    EXPECT_GT(samples[0].maxDifference(samples[1]), 0.2f) << "frames change over time";

    const auto still = Bundle::path(QString::fromUtf8(resources::kOverlayStillFile));
    ASSERT_TRUE(still);
    const QImage image(*still);
    EXPECT_EQ(image.width(), resources::kOverlayWidth);
    EXPECT_EQ(image.height(), resources::kOverlayHeight);
    // The still is the clip's first frame: it matches frame 0 far better than a later frame.
    const auto stillPixels = testing::render(gpu::Image::fromQImage(image, true).resized({320, 180}));
    // The mean absolute difference of one colour channel. The step of 4 moves from pixel to pixel,
    // and both pictures must have the same size, here 320 by 180, for the indices to match.
    auto distance = [&stillPixels](const testing::Pixels& frame) {
        double sum = 0;
        for (size_t i = 0; i < stillPixels.data.size(); i += 4)
            sum += std::abs(stillPixels.data[i + 1] - frame.data[i + 1]);
        return sum / double(stillPixels.data.size() / 4);
    };
    // The factor asks the still to be more than five times closer to frame 0 than to frame 15, so
    // no absolute limit on coding loss has to be chosen.
    EXPECT_LT(distance(samples[0]) * 5, distance(samples[1]));
}

} // namespace
} // namespace kiplo
