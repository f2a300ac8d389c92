// The clip looks: per-frame state, kernel parameters, overlays.

#include "looks_test_support.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/StampOverlay.h"
#include "media/vision/FaceDetector.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <thread>

using namespace kiplo;
using namespace kiplo::testing;
using media::vision::FaceObservation;

namespace {

using Clock = std::chrono::system_clock;

Clock::time_point at(int64_t secondsSinceEpoch, int ms = 0)
{
    return Clock::time_point(std::chrono::seconds(secondsSinceEpoch)) + std::chrono::milliseconds(ms);
}

} // namespace

TEST(StampOverlay, TextLayoutAndCentres)
{
    // The expected texts are UTC times, so the local zone must be UTC too.
    const kiplo::testing::ScopedTimeZone utc("UTC");
    // 2026-01-02 15:04:05 UTC and 2026-07-09 00:00:09 UTC.
    EXPECT_EQ(looks::stampText(at(1767366245)).toStdString(), "PM 03:04:05\nJan. 02 2026");
    // Nine seconds past midnight shows that hour 0 is written as 12 with AM.
    EXPECT_EQ(looks::stampText(at(1783555209)).toStdString(), "AM 12:00:09\nJul. 09 2026");

    // One unit is 2400 pixels of width, so 4800 gives 2. The other values scale with it: font 80,
    // line spacing 24 and shadow 3 per unit.
    const auto stamp = looks::stampLayout({4800, 2700});
    EXPECT_DOUBLE_EQ(stamp.unit, 2.0);
    EXPECT_DOUBLE_EQ(stamp.fontSize, 160.0);
    EXPECT_DOUBLE_EQ(stamp.kerning, -4.0);
    EXPECT_DOUBLE_EQ(stamp.lineSpacing, 48.0);
    EXPECT_DOUBLE_EQ(stamp.shadowRadius, 6.0);
    // The kerning is the integer part of −2 d.
    EXPECT_DOUBLE_EQ(looks::stampLayout({1920, 1080}).kerning, -1.0);

    // This layout has its own unit, 1920 pixels of width. The portrait case below gives 1080 /
    // 1920 = 0.5625, so it is the width that counts and not the longer side.
    const auto play = looks::playLayout({1920, 1080});
    EXPECT_DOUBLE_EQ(play.unit, 1.0);
    EXPECT_DOUBLE_EQ(play.fontSize, 80.0);
    EXPECT_EQ(play.textOrigin, (gpu::Point{20, 20}));
    EXPECT_EQ(play.canvas, (gpu::Size{1920, 1080}));
    EXPECT_DOUBLE_EQ(looks::playLayout({1080, 1920}).unit, 0.5625);

    // The 90cam layer is the full-frame caption: its centre on a 1920 × 1080 frame.
    const gpu::Point c = looks::overlayCentre({1920, 1080}, 1920, 0.45);
    // The centre is 0.47 of the layer's width plus a margin of 0.07 of the frame's width: 902.4 +
    // 134.4. Vertically it is 0.45 * 1080 + 134.4 = 620.4, with the margin again taken from the
    // width.
    EXPECT_NEAR(c.x, 1036.8, 1e-9);
    EXPECT_NEAR(c.y, 620.4, 1e-9);
}

TEST(StampOverlay, CaptionsAreDrawnWhereTheLayoutSays)
{
    LogCapture logs;
    // 480 / 1920 gives the logged ratio of 0.25, and with it a 20-pixel font.
    const gpu::Image play = looks::makePlayOverlay({480, 270});
    EXPECT_TRUE(logs.contains("imageSize: (480.0, 270.0) ratio: 0.25"));
    const Pixels p = render(play);
    ASSERT_EQ(p.width, 480);
    ASSERT_EQ(p.height, 270);
    // Text near the top left (origin 5, 5 at this size), nothing in the lower right.
    float topLeft = 0, rest = 0;
    // Channel 3 is alpha, so this looks for anything drawn at all, whatever its colour. The zone
    // between the two regions is left unchecked to give the caption's width some room.
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            if (x < 120 && y < 40)
                topLeft = std::max(topLeft, p(x, y, 3));
            else if (x > 240 || y > 135)
                rest = std::max(rest, p(x, y, 3));
        }
    EXPECT_GT(topLeft, 0.5f);
    EXPECT_EQ(rest, 0.0f);

    // At 2400 pixels the stamp's unit is 1, so the font is exactly 80 pixels.
    const gpu::Image stamp = looks::makeStampOverlay("AM 01:02:03\nJan. 01 2026", {2400, 1350});
    ASSERT_FALSE(stamp.isEmpty());
    // Two lines of an 80-pixel font with spacing: taller than two lines, narrower than its frame.
    EXPECT_GT(stamp.height(), 2 * 80.0);
    EXPECT_LT(stamp.width(), 700.0);
    // A frame too small for a readable font gets no caption and the background stays as it was.
    EXPECT_TRUE(looks::makeStampOverlay("AM", {16, 9}).isEmpty());
    const gpu::Image bg = colourfulImage(16, 9);
    // The same identity means that the background itself came back, not an equal copy rendered
    // anew.
    EXPECT_EQ(looks::compositeOverlay(bg, {}, 0.5).identity(), bg.identity());
}

TEST(VhsLook, StampRebuiltOncePerSecondAndTapeTimeFollowsFrames)
{
    KernelCalls calls;
    Kiplo_Effector_VHS look;
    Clock::time_point now = at(1767366245, 100);
    // The look reads the test's variable through the reference, so the test moves time forward
    // without waiting.
    look.clock = [&] { return now; };
    const gpu::Image img = colourfulImage(64, 36);

    look.apply(img, 0.5f);
    const void* first = look.overlay_image.identity();
    ASSERT_NE(first, nullptr);
    // The start is 100 ms into the second, so this step reaches 900 ms and the next one crosses
    // the boundary.
    now += std::chrono::milliseconds(800); // same second
    look.apply(img, 0.5f);
    EXPECT_EQ(look.overlay_image.identity(), first);
    now += std::chrono::milliseconds(200); // the next second
    look.apply(img, 0.5f);
    EXPECT_NE(look.overlay_image.identity(), first);
    EXPECT_EQ(look.dateText, looks::stampText(now).toStdString());

    // The reset restarts the frame count but keeps the drawn stamp, which depends only on the
    // clock. The 90cam look drops its overlay at this point.
    look.resetClipState();
    EXPECT_EQ(look.frameCount, 0);
    const void* kept = look.overlay_image.identity();
    EXPECT_NE(kept, nullptr);

    for (int i = 0; i < 120; ++i)
        look.apply(img, 0.5f);
    const auto lines = calls.of("Kiplo_Shader_VhsLine");
    // Three frames before the reset and 120 after it. The last tape time is 120 / 60 = 2.0; a
    // count that had kept running would give 123 / 60 = 2.05.
    ASSERT_EQ(lines.size(), 123u);
    EXPECT_DOUBLE_EQ(param<double>(lines.back(), "timePointer"), 2.0);
    EXPECT_DOUBLE_EQ(param<double>(lines[0], "timePointer"), 1.0 / 60);
    EXPECT_EQ(look.overlay_image.identity(), kept); // the clock did not move
}

TEST(NinetiesCamLook, OverlayFollowsFrameSizeAndReset)
{
    KernelCalls calls;
    Kiplo_Effector_90cam look;
    const gpu::Image a = colourfulImage(64, 36);
    look.apply(a, 1.0f);
    const void* first = look.overlay_image.identity();
    ASSERT_TRUE(look.lastOverlaySize.has_value());
    EXPECT_EQ(*look.lastOverlaySize, (gpu::Size{64, 36}));
    look.apply(a, 1.0f);
    EXPECT_EQ(look.overlay_image.identity(), first);
    // Swapping width and height changes the caption's scale, so the cached overlay cannot be
    // reused.
    look.apply(colourfulImage(36, 64), 1.0f);
    EXPECT_NE(look.overlay_image.identity(), first);
    EXPECT_EQ(*look.lastOverlaySize, (gpu::Size{36, 64}));

    look.resetClipState();
    EXPECT_EQ(look.frameCount, 0);
    EXPECT_TRUE(look.overlay_image.isEmpty());
    EXPECT_FALSE(look.lastOverlaySize.has_value());
    // Even at zero strength the look draws its caption and runs the screen kernel, so this frame
    // counts as the fourth call below.
    look.apply(a, 0.0f);
    EXPECT_FALSE(look.overlay_image.isEmpty());

    const auto crt = calls.of("Kiplo_Shader_CRT_Sulvane");
    ASSERT_EQ(crt.size(), 4u);
    // The count goes 1, 2, 3 and starts at 1 again after the reset, so index 3 holds a first
    // frame.
    EXPECT_EQ(param<int64_t>(crt[2], "timePointer"), 3);
    EXPECT_EQ(param<int64_t>(crt[3], "timePointer"), 1);
    // The radius is 0.4 * strength + 0.1, which is 0.5 at full strength and 0.1 at zero.
    EXPECT_FLOAT_EQ(param<float>(crt[0], "radius"), 0.5f);
    EXPECT_FLOAT_EQ(param<float>(crt[3], "radius"), 0.1f);
    EXPECT_FALSE(param<bool>(crt[0], "isPhoto"));
}

TEST(CamcorderLook, HalfFrameRateHoldsEveryEvenFrame)
{
    // Frames 1..4 of distinct greys render from frames (1, 2, 2, 4).
    Kiplo_Effector_Camcorder look;
    const float greys[] = {0.2f, 0.4f, 0.6f, 0.8f};
    // Frame 1 has nothing held yet and shows itself. Frame 2 is stored, frame 3 repeats it, and
    // frame 4 replaces it.
    const float expected[] = {0.2f, 0.4f, 0.4f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        const gpu::Image frame = flatImage(48, 32, {greys[i], greys[i], greys[i], 1});
        // At strength 0 the halation, colour and contrast steps leave the grey alone. The
        // tolerance of 0.03 leaves room for the film kernel and is still far below the 0.2 between
        // neighbouring greys.
        const Pixels out = render(look.apply(frame, 0.0f));
        EXPECT_NEAR(meanLuma(out), expected[i], 0.03f) << "frame " << i + 1;
    }
    // A new clip starts on its own first frame, not on the frame held from the last clip.
    look.resetClipState();
    EXPECT_EQ(look.effectCount, 0);
    EXPECT_FALSE(look.prevRenderImage.has_value());
    // A frame left over from the last clip would show here as 0.8 instead of 0.1.
    EXPECT_NEAR(meanLuma(render(look.apply(flatImage(48, 32, {0.1f, 0.1f, 0.1f, 1}), 0.0f))), 0.1f, 0.03f);
}

TEST(ClipLooks, FrameCountersAndPhotoRandomisation)
{
    // Looks that pass a frame count: running counts for clips, 0..100 for photos.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Kiplo_Effector>()> make;
        const char* kernel;
        const char* param;
        // The VHS look passes seconds at 60 frames per second, the others the bare count. Dividing
        // by this turns every passed value back into a frame number.
        double perFrame; // what one frame adds to the passed value
    };
    const Case cases[] = {
        {"16mm", [] { return std::make_unique<Kiplo_Effector_16mm>(); }, "VideoEditorShader_16mm", "time", 1},
        {"Camcorder", [] { return std::make_unique<Kiplo_Effector_Camcorder>(); }, "VideoEditorShader_oldFilm", "time", 1},
        {"Sparkle", [] { return std::make_unique<Kiplo_Effector_Sparkle>(); }, "VideoEditorShader_Sparkle", "time", 1},
        {"90cam", [] { return std::make_unique<Kiplo_Effector_90cam>(); }, "Kiplo_Shader_CRT_Sulvane", "timePointer", 1},
        {"VHS", [] { return std::make_unique<Kiplo_Effector_VHS>(); }, "Kiplo_Shader_VhsLine", "timePointer", 1.0 / 60},
    };
    const gpu::Image img = colourfulImage(24, 16);
    // Parameters keep the type they were passed with: the VHS time is a double and the other
    // counts are int64_t. A value of any other type makes std::get throw, which fails the test.
    auto value = [](const KernelCallRecord& r, const std::string& name) {
        const auto& v = r.params.at(name);
        return std::holds_alternative<double>(v) ? std::get<double>(v) : double(std::get<int64_t>(v));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The braces end this recorder and its look before the photo part starts, so the
            // clip's three calls are not counted among the 40.
            KernelCalls calls;
            auto look = c.make();
            for (int i = 0; i < 3; ++i)
                look->apply(img, 0.3f);
            const auto runs = calls.of(c.kernel);
            ASSERT_EQ(runs.size(), 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_DOUBLE_EQ(value(runs[size_t(i)], c.param), (i + 1) * c.perFrame);
        }
        KernelCalls calls;
        auto look = c.make();
        // Set before the first frame, since all 40 recorded calls are expected to carry photo
        // values.
        look->_isPhoto = true;
        for (int i = 0; i < 40; ++i)
            look->apply(img, 0.3f);
        const auto runs = calls.of(c.kernel);
        ASSERT_EQ(runs.size(), 40u);
        std::set<double> seen;
        for (const auto& r : runs) {
            // Undoing the division by 60 can leave a tiny rounding error, hence the 1e-9 margins
            // around 0, 100 and the whole numbers.
            const double v = value(r, c.param) / c.perFrame;
            EXPECT_GE(v, -1e-9);
            EXPECT_LE(v, 100 + 1e-9);
            EXPECT_NEAR(v, std::round(v), 1e-9);
            seen.insert(std::round(v));
            // Only some of the kernels receive this flag, so it is checked where it is present.
            if (r.params.count("isPhoto")) {
                EXPECT_TRUE(std::get<bool>(r.params.at("isPhoto")));
            }
        }
        // A value picked once and reused would leave a single entry. The bound is low enough that
        // repeats among 40 random draws do not matter.
        EXPECT_GT(seen.size(), 5u);
    }
}

TEST(ClipLooks, SixteenMillimetreAndCamcorderParameters)
{
    // One recorder serves both looks, so the glitch calls pile up: index 0 belongs to the 16mm
    // look and index 1 to the camcorder.
    KernelCalls calls;
    Kiplo_Effector_16mm film;
    film.apply(colourfulImage(24, 16), 1.0f);
    ASSERT_EQ(calls.count("VideoEffectShader_Glitch"), 1u);
    EXPECT_DOUBLE_EQ(param<double>(calls.of("VideoEffectShader_Glitch")[0], "ratio"), 0.004);
    // 0.4 * 1 + 0.2.
    EXPECT_FLOAT_EQ(param<float>(calls.of("VideoEditorShader_16mm")[0], "radius"), 0.6f);

    Kiplo_Effector_Camcorder cam;
    cam.apply(colourfulImage(24, 16), 0.5f);
    const auto glitches = calls.of("VideoEffectShader_Glitch");
    ASSERT_EQ(glitches.size(), 2u);
    // The camcorder scales the ratio by its strength, 0.004 * 0.5, while the 16mm look uses 0.004
    // as it is.
    EXPECT_FLOAT_EQ(param<float>(glitches[1], "ratio"), 0.002f);
    // 0.7 * 0.5 + 0.1.
    EXPECT_FLOAT_EQ(param<float>(calls.of("VideoEditorShader_oldFilm")[0], "radius"), 0.45f);
}

// --- LongExposure -----------------------------------------------------------------------------

namespace {

// The box is given as fractions of the frame, with y counted from the bottom edge.
FaceObservation face(double x, double y, double w, double h)
{
    FaceObservation f;
    f.boundingBox = {x, y, w, h};
    return f;
}

} // namespace

TEST(LongExposureLook, FirstFramePassesThroughLaterFramesBlend)
{
    KernelCalls calls;
    int detections = 0;
    // The lambda writes to the counter by reference, so the counter is declared before the look
    // and outlives it.
    Kiplo_Effector_LongExposure look([&](const QImage&, std::vector<FaceObservation>& faces, QString*) {
        ++detections;
        faces = {face(0.1, 0.6, 0.2, 0.2)};
        return true;
    });
    const gpu::Image red = flatImage(64, 48, {1, 0, 0, 1});
    const gpu::Image blue = flatImage(64, 48, {0, 0, 1, 1});
    const gpu::Image first = look.apply(red, 0.7f);
    // With no trail to blend yet, the look hands back the very image it was given and does not
    // search for a face.
    EXPECT_EQ(first.identity(), red.identity());
    EXPECT_TRUE(look.prevUIImage.has_value());
    EXPECT_EQ(calls.count("LongExposure_Circle_Reverse"), 0u);
    EXPECT_EQ(detections, 0);

    // The face centre is (0.1 + 0.1, 1 - (0.6 + 0.1)) = (0.2, 0.3). On 64 x 48 pixels that is
    // about (12, 14), the point sampled below for blue.
    const Pixels second = render(look.apply(blue, 0.7f));
    ASSERT_EQ(calls.count("LongExposure_Circle_Reverse"), 1u);
    const auto call = calls.of("LongExposure_Circle_Reverse")[0];
    EXPECT_DOUBLE_EQ(param<double>(call, "centerX"), 0.2);
    EXPECT_DOUBLE_EQ(param<double>(call, "centerY"), 0.3);
    // The kernel gets a fixed circle size. The face's own size, 0.2, is stored in focusPos.scale
    // but is not what is passed here.
    EXPECT_DOUBLE_EQ(param<double>(call, "scale"), 0.5);
    EXPECT_DOUBLE_EQ(param<double>(call, "aspectRatio"), 0.75);
    EXPECT_DOUBLE_EQ(look.focusPos.scale, 0.2);
    // Around the face the current frame; far from it the red trail of the first frame.
    EXPECT_GT(second(12, 14, 2), 0.95f);
    // The corner farthest from the circle, where channel 0 holds the red of the first frame.
    EXPECT_GT(second(63, 47, 0), 0.8f);
    // The output is the next trail.
    ASSERT_TRUE(look.prevUIImage.has_value());
    EXPECT_EQ(look.effectCount, 2);

    // Without the old trail the next frame counts as a first one again and passes through, which
    // the identity check at the end confirms.
    look.resetClipState();
    EXPECT_FALSE(look.prevUIImage.has_value());
    EXPECT_FALSE(look.prevRenderImage.has_value());
    EXPECT_DOUBLE_EQ(look.focusPos.centerX, 0.2); // the last face position is kept
    EXPECT_EQ(look.apply(blue, 0.7f).identity(), blue.identity());
}

TEST(LongExposureLook, FaceDetectionOutcomes)
{
    struct Case {
        const char* name;
        bool succeeds;
        std::vector<FaceObservation> faces;
        double centerX, centerY, scale;
        bool logsFailure;
    };
    // Each row starts from the centre (0.3, 0.4) and scale 0.9 set in the loop. In the second row
    // the areas are 0.01, 0.06 and 0.02, so the middle face wins, with its centre at (0.6 + 0.15,
    // 1 - (0.2 + 0.1)) = (0.75, 0.7). Finding no face recentres the circle but keeps the scale.
    const Case cases[] = {
        {"no face: centre", true, {}, 0.5, 0.5, 0.9, false},
        {"largest wins", true, {face(0.0, 0.0, 0.1, 0.1), face(0.6, 0.2, 0.3, 0.2), face(0.1, 0.5, 0.2, 0.1)}, 0.75, 0.7, 0.3,
         false},
        // Equal areas: the first one stays.
        {"tie keeps first", true, {face(0.0, 0.0, 0.2, 0.2), face(0.6, 0.6, 0.2, 0.2)}, 0.1, 0.9, 0.2, false},
        {"failure keeps the last position", false, {}, 0.3, 0.4, 0.9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        Kiplo_Effector_LongExposure look([&](const QImage&, std::vector<FaceObservation>& faces, QString* error) {
            faces = c.faces;
            // The message is written only on failure and only if the caller asked for one.
            if (!c.succeeds && error)
                *error = "no cascades";
            return c.succeeds;
        });
        // The values differ from the frame's centre, so that keeping the last position and falling
        // back to the centre give different results.
        look.focusPos = {0.3, 0.4, 0.9, 1.0};
        // The detector is a stub that ignores the picture, so an unfilled bitmap will do.
        look.detectFace(gpu::PlatformImage(QImage(8, 8, QImage::Format_RGB32)));
        EXPECT_DOUBLE_EQ(look.focusPos.centerX, c.centerX);
        EXPECT_DOUBLE_EQ(look.focusPos.centerY, c.centerY);
        EXPECT_DOUBLE_EQ(look.focusPos.scale, c.scale);
        EXPECT_EQ(logs.contains("Failed to perform face detection: no cascades"), c.logsFailure);
    }
}

TEST(LongExposureLook, RealDetectorOnAFacelessFrameCentresTheCircle)
{
    // Built without a detector argument, so the look uses its own. The off-centre start matters: a
    // failed detection would keep 0.1 and 0.2, so reaching 0.5 shows that the search ran and found
    // nothing.
    Kiplo_Effector_LongExposure look;
    look.focusPos.centerX = 0.1;
    look.focusPos.centerY = 0.2;
    QImage plain(96, 64, QImage::Format_RGB32);
    plain.fill(QColor(120, 120, 120));
    look.detectFace(gpu::PlatformImage(plain));
    EXPECT_DOUBLE_EQ(look.focusPos.centerX, 0.5);
    EXPECT_DOUBLE_EQ(look.focusPos.centerY, 0.5);
}

// --- 8mm ----------------------------------------------------------------------------------------

TEST(EightMmLook, FirstFrameHasNoOverlayThenFetchedFramesAreAdded)
{
    OverlayBundle bundle(true);
    auto state = std::make_shared<FakeOverlaySource::State>();
    FactoryScope factory(fakeFactory(state));
    // Holds queued tasks until runAll, so the test decides exactly when the load and each fetch
    // happen.
    ManualExecutor queue;
    LogCapture logs;
    Kiplo_Effector_8mm look(queue.executor());
    const gpu::Image img = flatImage(64, 48, {0.4f, 0.4f, 0.4f, 1});

    const Pixels first = render(look.apply(img, 1.0f));
    EXPECT_TRUE(logs.contains("Kiplo_Effector_8mm: (64.0, 48.0)"));
    EXPECT_TRUE(logs.contains("overlayImage is nil"));
    EXPECT_TRUE(look.hasOverlayComposer());
    // This one task covers both the load and the first fetch, as the counts after runAll show.
    ASSERT_EQ(queue.tasks.size(), 1u);
    // While the load is pending no further fetch piles up.
    look.apply(img, 1.0f);
    look.apply(img, 1.0f);
    EXPECT_EQ(queue.tasks.size(), 1u);

    queue.runAll();
    EXPECT_EQ(state->prepared, 1);
    EXPECT_EQ(state->fetched, 1);
    ASSERT_TRUE(look.overlayAsset().has_value());
    EXPECT_TRUE(look.overlayAsset()->endsWith("8mmOverlay.mp4"));
    EXPECT_FALSE(look.overlayImage().isEmpty());

    // The earlier message would still be in the capture and make the next check fail.
    logs.clear();
    // This render uses the frame fetched before it and queues a fetch for a later one, so the
    // overlay runs one step behind the picture.
    const Pixels withOverlay = render(look.apply(img, 1.0f));
    EXPECT_FALSE(logs.contains("overlayImage is nil"));
    EXPECT_EQ(withOverlay.width, 64);
    EXPECT_EQ(withOverlay.height, 48);
    // The overlay is added on top.
    EXPECT_NEAR(meanLuma(withOverlay), meanLuma(first) + 0.25f, 0.02f);
    ASSERT_EQ(queue.tasks.size(), 1u);
    queue.runAll();
    EXPECT_EQ(state->fetched, 2);

    // A failed fetch logs and keeps the frame; the end of the video clears it.
    state->failNext = true;
    // The failure happens when the queue runs, not during this render, and the stored overlay
    // stays available for the next frames.
    look.apply(img, 1.0f);
    queue.runAll();
    EXPECT_TRUE(logs.contains("Failed to update overlay frame: decode failed"));
    EXPECT_FALSE(look.overlayImage().isEmpty());
    // Reaching the end is not an error: the fetch leaves no frame, and the stored one is dropped.
    state->endOfVideo = true;
    look.apply(img, 1.0f);
    queue.runAll();
    EXPECT_TRUE(look.overlayImage().isEmpty());
}

TEST(EightMmLook, MissingVideoOrSourceRendersWithoutOverlay)
{
    {
        OverlayBundle bundle(false);
        auto state = std::make_shared<FakeOverlaySource::State>();
        FactoryScope factory(fakeFactory(state));
        ManualExecutor queue;
        LogCapture logs;
        Kiplo_Effector_8mm look(queue.executor());
        look.apply(colourfulImage(32, 24), 1.0f);
        queue.runAll();
        EXPECT_TRUE(logs.contains("Failed to find overlay video"));
        // The search for the video fails before any source is prepared.
        EXPECT_EQ(state->prepared, 0);
        EXPECT_FALSE(look.overlayAsset().has_value());
        EXPECT_TRUE(look.overlayImage().isEmpty());
    }
    OverlayBundle bundle(true);
    // An empty factory means that no source can be made even though the video exists.
    FactoryScope none(OverlaySourceFactory{});
    ManualExecutor queue;
    Kiplo_Effector_8mm look(queue.executor());
    // Several rounds, each with the queue emptied, show that the look keeps rendering at full size
    // after it has failed to get a source.
    for (int i = 0; i < 3; ++i) {
        const gpu::Image out = look.apply(colourfulImage(32, 24), 1.0f);
        queue.runAll();
        EXPECT_EQ(out.pixelWidth(), 32);
    }
    EXPECT_FALSE(look.hasOverlayComposer());
    EXPECT_TRUE(look.overlayImage().isEmpty());
}

TEST(EightMmLook, RenderThreadAndFetchQueueShareTheOverlaySafely)
{
    // Frames rendered on one thread while the look's own queue stores overlay frames.
    OverlayBundle bundle(true);
    auto state = std::make_shared<FakeOverlaySource::State>();
    FactoryScope factory(fakeFactory(state));
    {
        // Without an executor argument the look fetches on its own queue, so fetches really run
        // beside the renderer thread.
        Kiplo_Effector_8mm look;
        std::thread renderer([&] {
            for (int i = 0; i < 60; ++i) {
                const Pixels p = render(look.apply(flatImage(16, 12, {0.3f, 0.3f, 0.3f, 1}), 1.0f));
                ASSERT_EQ(p.width, 16);
            }
        });
        // The join must come before the closing brace, because the renderer uses the look that is
        // destroyed there.
        renderer.join();
    }
    // The fake's counters are also written from the fetch queue, so they are read under its mutex.
    // How many fetches fit in between depends on timing, so only the load is checked.
    std::lock_guard lock(state->mutex);
    EXPECT_GE(state->prepared, 1);
}

namespace {

// A composer that reports failures by throwing, as the simulation's does.
struct ThrowingComposer {
    int prepared = 0;
    bool throwOnFrame = false;
    // Naming the type with struct here also declares it, which lets the composer come before
    // FakeAsset. The body has to wait until the asset is complete.
    void prepare(const struct FakeAsset& asset);
    std::optional<gpu::Image> nextFrame()
    {
        if (throwOnFrame)
            throw std::runtime_error("frame extraction failed");
        return flatImage(2, 2, {1, 1, 1, 1});
    }
};
struct FakeAsset {
    std::string path;
};
void ThrowingComposer::prepare(const FakeAsset& asset)
{
    // An empty path is the test's way of asking for a failed load. The count goes up only after
    // this check, so it counts successes.
    if (asset.path.empty())
        throw std::runtime_error("no file");
    ++prepared;
}

} // namespace

TEST(EightMmLook, ComposerAdapterTurnsExceptionsIntoErrors)
{
    auto composer = std::make_unique<ThrowingComposer>();
    // Taken before the move, since the unique_ptr is empty afterwards. The pointer stays usable as
    // long as the source owns the composer.
    ThrowingComposer* raw = composer.get();
    ComposerOverlaySource<ThrowingComposer> source(std::move(composer));
    std::string error;
    EXPECT_FALSE(source.prepare("", &error));
    EXPECT_EQ(error, "no file");
    // Cleared so that the later emptiness check proves that the successful calls wrote nothing.
    error.clear();
    EXPECT_TRUE(source.prepare("/x/8mmOverlay.mp4", &error));
    EXPECT_EQ(raw->prepared, 1);
    EXPECT_TRUE(source.nextFrame(&error).has_value());
    EXPECT_TRUE(error.empty());
    raw->throwOnFrame = true;
    // The exception must not leave the adapter: the caller sees an empty result and the
    // exception's text.
    EXPECT_FALSE(source.nextFrame(&error).has_value());
    EXPECT_EQ(error, "frame extraction failed");
}

TEST(ClipLooks, CaptionLooksRenderOnSeveralQueuesAtOnce)
{
    // Each render queue drives its own looks; the captions are drawn on the queue that renders.
    auto work = [] {
        // The looks are local to the lambda, so every thread has its own and only what lies
        // beneath them is shared.
        Kiplo_Effector_VHS vhs;
        Kiplo_Effector_90cam cam;
        for (int i = 0; i < 4; ++i) {
            // The width goes 120, 128, 136, 144, so the 90cam caption is redrawn for every frame
            // instead of coming from the look's cache.
            const gpu::Image img = colourfulImage(120 + 8 * i, 68);
            EXPECT_EQ(render(vhs.apply(img, 0.5f)).width, 120 + 8 * i);
            EXPECT_EQ(render(cam.apply(img, 0.5f)).width, 120 + 8 * i);
        }
    };
    // Two threads and the calling one run the same work, which makes three renderers at once.
    std::thread a(work), b(work);
    work();
    a.join();
    b.join();
}
