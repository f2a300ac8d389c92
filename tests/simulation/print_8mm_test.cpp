// The 8 mm print: the grade with the still overlay first, then the overlay video's frames one per
// apply; mirrored on landscape and turned on portrait results; no context, missing or broken
// overlay files; renders on a worker while the main queue swaps frames.

#include "print_test_support.h"

#include "ScopedEnv.h"
#include "TestSupport.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/video/VideoWriter.h"
#include "simulation/print/Print8mmFrame.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

constexpr int kClipW = 64, kClipH = 48;

// A bundle folder of the test's own holding the overlay files it asks for: the still is white
// on its left third and dark elsewhere (so mirroring and turning show), the clip three flat
// frames of distinct colours.
class OverlayBundle {
public:
    // The files are written in the constructor body, after the members at the end of the class
    // have set the folder and the environment variable. A broken video takes precedence over a
    // real one.
    OverlayBundle(bool still, bool video, bool brokenVideo = false)
    {
        QDir().mkpath(root_);
        if (still) {
            QImage image(kClipW, kClipH, QImage::Format_RGB32);
            image.fill(QColor(10, 10, 10));
            // 64 / 3 is 21 in integers, so columns 0 to 20 are white.
            for (int y = 0; y < kClipH; ++y)
                for (int x = 0; x < kClipW / 3; ++x)
                    image.setPixelColor(x, y, Qt::white);
            // EXPECT is used because the ASSERT macros return from the function, which a
            // constructor does not allow.
            EXPECT_TRUE(image.save(root_ + "/8mmOverlay.jpg", "JPG", 100));
        }
        if (brokenVideo) {
            QFile f(root_ + "/8mmOverlay.mp4");
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a movie at all");
        } else if (video) {
            writeClip((root_ + "/8mmOverlay.mp4").toStdString());
        }
    }

    std::string videoPath() const { return (root_ + "/8mmOverlay.mp4").toStdString(); }
    // Reads the still back from the file, so the JPEG's losses are in the expected image as well
    // and exact comparison is possible.
    gpu::Image still() const { return gpu::Image::fromQImage(QImage(root_ + "/8mmOverlay.jpg"), false); }

private:
    // A void function, so that ASSERT can stop it at the first step that fails: settings, start,
    // session, frames, finish, in this order.
    static void writeClip(const std::string& path)
    {
        media::VideoWriter writer(path, media::ContainerType::Mpeg4);
        media::VideoSettings settings;
        settings.codec = media::VideoCodec::H264;
        settings.width = kClipW;
        settings.height = kClipH;
        settings.frameRate = 30;
        ASSERT_TRUE(writer.setVideoSettings(settings));
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(media::MediaTime::zero());
        const uint8_t colours[3][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}}; // RGB
        for (int i = 0; i < 3; ++i) {
            gpu::PixelBuffer frame(kClipW, kClipH, gpu::PixelFormat::BGRA8);
            for (int y = 0; y < kClipH; ++y) {
                uint8_t* row = frame.row(y);
                for (int x = 0; x < kClipW; ++x) {
                    // The colours are listed as RGB but the buffer is BGRA, so the first and third
                    // channels change places.
                    row[x * 4 + 0] = colours[i][2];
                    row[x * 4 + 1] = colours[i][1];
                    row[x * 4 + 2] = colours[i][0];
                    row[x * 4 + 3] = 255;
                }
            }
            // Frame i is shown at i/30 of a second, so the clip lasts a tenth of a second and its
            // frame interval is 1/30.
            ASSERT_TRUE(writer.appendVideo(frame, media::MediaTime(i, 30)));
        }
        // The clip can only be read back once the writer has finished, so the test waits here
        // before a composer opens it.
        ASSERT_TRUE(writer.finishWritingAndWait()) << writer.error();
    }

    // Must stay declared before bundle_, which reads it: members are initialised in the order of
    // their declaration.
    QString root_ = homeDir() + "/overlay-bundle";
    ScopedEnv bundle_{"KIPLO_BUNDLE", root_.toUtf8()};
};

// Lets the queued overlay steps finish: the main queue and the composer's queue until both rest.
void settle(Print_8mmFrame& print)
{
    // Work passes between the composer's queue and the main queue, so one pass over both may leave
    // a step that the other has just queued. Four rounds let such a chain run out.
    for (int i = 0; i < 4; ++i) {
        // The composer is asked for in each round and may be null, as it is before the first apply
        // or without a context.
        if (auto composer = print.overlayComposer())
            composer->waitIdle();
        pumpEvents();
    }
}

// The kernel result with `overlay` oriented as given, resized to it and added.
gpu::Image expected(const gpu::Image& in, const gpu::Image& overlay, int orientation)
{
    const gpu::Image graded = apply8mmKernel(in);
    // The overlay is oriented before it is resized. Turned left, the 64 by 48 still becomes 48 by
    // 64, and only then can it be fitted to a portrait picture.
    return gpu::blend(overlay.oriented(orientation).resized(graded.size()), graded, gpu::BlendMode::Add, 1);
}

gpu::Image scene(int w, int h)
{
    // A dim gradient: red stays below 0.5, green is 0.25 and blue stays below 0.3. This leaves
    // room for an added overlay to show before the channels reach full brightness.
    return makeImage(w, h, [w, h](int x, int y) { return Rgba4{0.2f + 0.3f * float(x) / float(w), 0.25f, 0.1f + 0.2f * float(y) / float(h), 1}; }, true);
}

TEST(Print8mmFrame, FirstApplyUsesTheStillThenEachApplyTheNextFrameOfTheLoop)
{
    OverlayBundle bundle(true, true);
    Kiplo_GpuContextHelper helper;
    Print_8mmFrame print(&helper);
    EXPECT_EQ(print.name(), "8mm Frame");
    EXPECT_FALSE(print.overlayComposer());

    // The frames as an independent composer decodes them.
    VideoOverlayComposer reference(gpu::Context::create());
    // This composer has a context of its own and is stepped by the test, so taking its frames does
    // not move the loop inside the print.
    reference.prepare(OverlayVideoAsset::atPath(bundle.videoPath()));
    std::vector<gpu::Image> frames;
    // Three frames are one full loop of the clip.
    for (int i = 0; i < 3; ++i)
        frames.push_back(*reference.nextFrame());
    const gpu::Image in = scene(96, 64);
    std::vector<Pixels> candidates;
    for (const gpu::Image& f : frames)
        candidates.push_back(render(expected(in, f, 2)));
    // The three candidates must differ clearly, otherwise a match further down would not tell
    // which frame was used.
    ASSERT_GT(candidates[0].maxDifference(candidates[1]), 0.2f);
    ASSERT_GT(candidates[1].maxDifference(candidates[2]), 0.2f);

    // The main queue has not been pumped yet, so no video frame can have replaced the still.
    const Pixels first = render(print.apply(in, QDateTime()));
    EXPECT_EQ(first.maxDifference(render(expected(in, bundle.still(), 2))), 0.0f);
    ASSERT_TRUE(print.overlayComposer()) << "made on the first apply";
    const auto composer = print.overlayComposer();
    EXPECT_EQ(print.context().get(), helper.context().get());
    EXPECT_EQ(composer->frameInterval(), media::MediaTime(1, 30));
    settle(print);
    EXPECT_TRUE(print.overlayAsset());

    // Apply n uses frame (n - 2) % 3: apply 2 takes frame 0, apply 4 frame 2 and apply 5 frame 0
    // again. Going on to apply 8 passes the loop's end twice.
    for (int n = 2; n <= 8; ++n) {
        const Pixels out = render(print.apply(in, QDateTime()));
        EXPECT_EQ(out.maxDifference(candidates[size_t((n - 2) % 3)]), 0.0f) << "apply " << n;
        // The next frame is fetched by queued work. Without settling here, the next apply could
        // still use the current frame.
        settle(print);
    }
    EXPECT_EQ(print.overlayComposer().get(), composer.get()) << "the composer is made once";
}

// The overlay steps asked on their own: before any apply there is no composer, so setting up
// only finds the video; once the first apply made it, each update takes the loop's next frame
// and a new set-up starts the loop again.
TEST(Print8mmFrame, TheOverlayStepsFindTheVideoThenStepThroughItsLoop)
{
    OverlayBundle bundle(true, true);
    Kiplo_GpuContextHelper helper;
    Print_8mmFrame print(&helper);
    VideoOverlayComposer reference(gpu::Context::create());
    reference.prepare(OverlayVideoAsset::atPath(bundle.videoPath()));
    std::vector<Pixels> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(render(*reference.nextFrame()));
    // Gives the current overlay as pixels, or nothing while there is none, so each check below
    // sees the overlay of that moment.
    const auto shown = [&]() -> std::optional<Pixels> {
        const auto image = print.overlayImage();
        return image ? std::optional<Pixels>(render(*image)) : std::nullopt;
    };

    print.setupOverlay();
    settle(print);
    EXPECT_TRUE(print.overlayAsset()) << "the video is found";
    EXPECT_FALSE(print.overlayComposer());
    EXPECT_FALSE(print.overlayImage()) << "nothing to take a frame from yet";
    // Asking for a frame without a composer must leave the overlay empty and do no harm to the
    // later set-up.
    print.updateOverlayFrame();
    settle(print);
    EXPECT_FALSE(print.overlayImage());

    // The rendered result is not looked at; the apply is needed because it creates the composer.
    print.apply(scene(48, 32), QDateTime()); // makes the composer and sets it up
    settle(print);
    ASSERT_TRUE(shown());
    const auto first = *shown();
    EXPECT_EQ(first.maxDifference(frames[0]), 0.0f);
    print.updateOverlayFrame();
    settle(print);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->maxDifference(frames[1]), 0.0f) << "the next frame";
    print.setupOverlay();
    settle(print);
    ASSERT_TRUE(shown());
    // Without the restart, the frame after frames[1] would be frames[2].
    EXPECT_EQ(shown()->maxDifference(frames[0]), 0.0f) << "the loop from its start";
}

TEST(Print8mmFrame, StillIsMirroredOnLandscapeAndTurnedLeftOnPortrait)
{
    OverlayBundle bundle(true, false);
    struct Case {
        int w, h, orientation;
    };
    // A square picture counts as landscape and is mirrored (2). Only one taller than it is wide
    // gets the turned overlay (8).
    for (const Case& c : {Case{96, 64, 2}, Case{64, 64, 2}, Case{64, 96, 8}}) {
        Kiplo_GpuContextHelper helper;
        Print_8mmFrame print(&helper);
        const gpu::Image in = scene(c.w, c.h);
        const Pixels out = render(print.apply(in, QDateTime()));
        ASSERT_EQ(out.width, c.w);
        ASSERT_EQ(out.height, c.h);
        EXPECT_EQ(out.maxDifference(render(expected(in, bundle.still(), c.orientation))), 0.0f) << c.w << "x" << c.h;
        // The white third of the still lands on the right (mirrored) or along the bottom
        // (turned left) of the result; the far side keeps the grade.
        const Pixels graded = render(apply8mmKernel(in));
        // One point lies three pixels inside the edge where white is expected, the other near the
        // opposite edge. For 96 by 64 they are (93, 32) and (2, 32); for 64 by 96 they are (32,
        // 93) and (32, 2).
        const int bx = c.orientation == 2 ? c.w - 3 : c.w / 2, by = c.orientation == 2 ? c.h / 2 : c.h - 3;
        const int dx = c.orientation == 2 ? 2 : c.w / 2, dy = c.orientation == 2 ? c.h / 2 : 2;
        EXPECT_GT(out(bx, by, 1), 0.95f) << c.w << "x" << c.h;
        // The dark part of the still is 10 of 255, which adds about 0.04, so the far side may be
        // slightly brighter than the grade but by less than 0.1.
        EXPECT_LT(out(dx, dy, 1) - graded(dx, dy, 1), 0.1f) << c.w << "x" << c.h;
        settle(print);
    }
}

TEST(Print8mmFrame, WithoutAContextEveryApplyLogsAndReturnsTheGrade)
{
    // Both overlay files exist, so the missing context is the only thing that keeps the overlay
    // away.
    OverlayBundle bundle(true, true);
    std::atomic<bool> allow{false};
    // The helper makes its context through this function, which gives null until `allow` is set.
    Kiplo_GpuContextHelper helper([&]() -> std::shared_ptr<gpu::Context> {
        return allow ? gpu::Context::create() : nullptr;
    });
    Print_8mmFrame print(&helper);
    const gpu::Image in = scene(48, 32);
    const Pixels graded = render(apply8mmKernel(in));
    LogCapture logs;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(render(print.apply(in, QDateTime())).maxDifference(graded), 0.0f) << i;
        settle(print);
    }
    int nil = 0;
    for (const auto& l : logs.lines())
        nil += l == "overlayComposer is nil";
    // One line for each of the three applies: the print tries again each time and does not
    // remember the failure.
    EXPECT_EQ(nil, 3);
    EXPECT_FALSE(print.overlayComposer());
    EXPECT_FALSE(print.overlayImage());

    allow = true;
    // The reset comes after `allow` is set, so that a context asked for from now on can be made.
    helper.resetContext();
    ASSERT_TRUE(helper.context());
    logs.clear();
    // Three applies have gone before, but this is the first with a composer, so it uses the still
    // as a first apply does.
    EXPECT_EQ(render(print.apply(in, QDateTime())).maxDifference(render(expected(in, bundle.still(), 2))), 0.0f);
    EXPECT_TRUE(print.overlayComposer());
    EXPECT_FALSE(logs.contains("overlayComposer is nil"));
    settle(print);
}

TEST(Print8mmFrame, MissingOrBrokenOverlayFilesKeepWhatThereIs)
{
    const gpu::Image in = scene(48, 32);
    {
        SCOPED_TRACE("no still, no video: the grade alone");
        // The bundle sets the environment variable for this block only, so each part of the test
        // sees its own folder.
        OverlayBundle bundle(false, false);
        Kiplo_GpuContextHelper helper;
        Print_8mmFrame print(&helper);
        LogCapture logs;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(render(print.apply(in, QDateTime())).maxDifference(render(apply8mmKernel(in))), 0.0f);
            settle(print);
        }
        EXPECT_TRUE(logs.contains("Failed to find overlay video"));
    }
    struct Case {
        const char* what;
        bool brokenVideo;
        const char* line;
    };
    // The line is the start of the expected message. For a broken video the error text follows it,
    // which is why the count below compares only the beginning.
    for (const Case& c : {Case{"missing video", false, "Failed to find overlay video"},
                          Case{"broken video", true, "Failed to setup overlay: "}}) {
        SCOPED_TRACE(c.what);
        OverlayBundle bundle(true, false, c.brokenVideo);
        Kiplo_GpuContextHelper helper;
        Print_8mmFrame print(&helper);
        LogCapture logs;
        // The still is the expected overlay for all four applies, since no video frame ever
        // arrives to replace it.
        const Pixels withStill = render(expected(in, bundle.still(), 2));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(render(print.apply(in, QDateTime())).maxDifference(withStill), 0.0f) << i;
            settle(print);
        }
        int count = 0;
        for (const auto& l : logs.lines())
            count += l.rfind(c.line, 0) == 0;
        // Four applies log the failure once, so the set-up is not repeated with each apply.
        EXPECT_EQ(count, 1);
    }
}

TEST(Print8mmFrame, RendersOnAWorkerWhileTheMainQueueSwapsFrames)
{
    OverlayBundle bundle(true, true);
    Kiplo_GpuContextHelper helper;
    auto print = std::make_shared<Print_8mmFrame>(&helper);
    const gpu::Image in = scene(64, 48);
    std::atomic<int> rendered{0};
    // Only the applies and renders run on the worker. The main thread has to keep pumping
    // meanwhile, or the queued frame swaps would not run beside them.
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            if (!render(print->apply(in, QDateTime())).empty())
                ++rendered;
            // The short pause spreads the renders out, so that frame swaps can fall between and
            // during them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Only non-empty renders are counted. If one comes out empty, the count never reaches 40, the
    // wait ends after 60 seconds and the check below fails.
    pumpUntil([&] { return rendered >= 40; }, std::chrono::seconds(60));
    // The worker uses the print, the input and the counter, so it must end before they are checked
    // or destroyed.
    worker.join();
    EXPECT_EQ(rendered.load(), 40);
    settle(*print);
    EXPECT_TRUE(print->overlayImage());
}

} // namespace
