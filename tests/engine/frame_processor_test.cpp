// The framing step.

#include "engine_test_support.h"

#include "engine/VRXFrameProcessor.h"

#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

// Checks the framing step from three sides: the geometry worked out for a size, the pixels of the
// framed result, and the settings kept under the processor's name. The tests assign list indices
// for ratio, padding and corner, then ask frameGeometry or send an image through applied. The
// indices are what gets stored, so moving a list entry changes the meaning of saved settings as
// well as the numbers here. Saving and telling the delegate happen on the main queue, which the
// colour test runs by hand.
TEST(VRXFrameProcessor, GeometryOfTheChoices)
{
    struct Case {
        int w, h;
        int64_t ratio, padding, corner;
        gpu::Size canvas, placed;
        double margin, cornerRadius;
        int outW, outH;
    };
    // First row: 4000 × 3000 is reduced to 1920 × 1440 and the 1:1 canvas becomes 1920 × 1920.
    // Padding 2 takes 0.10 of the shorter side, 144, from both sides, leaving 1920 − 288 = 1632
    // for the width and 1632 × 3 / 4 = 1224 for the height. In the last row the canvas is 3413.33
    // high, and the finished image has 3413 whole rows.
    const Case cases[] = {
        {4000, 3000, 1, 2, 0, {1920, 1920}, {1632, 1224}, 144, 0, 1920, 1920},
        {900, 1800, 0, 5, 0, {900, 1800}, {450, 900}, 225, 0, 900, 1800},
        // Above 1920 on the longer side the image is first reduced to 1920.
        {1000, 2000, 0, 5, 0, {960, 1920}, {480, 960}, 240, 0, 960, 1920},
        {1920, 1080, 4, 0, 1, {1920, 1080}, {1920, 1080}, 0, 81, 1920, 1080},
        {1920, 1080, 5, 0, 0, {1920, 1920.0 * 16 / 9}, {1920, 1080}, 0, 0, 1920, 3413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.ratio));
        VRXFrameProcessor frame("vrx_frame");
        frame.currentRatio = c.ratio;
        frame.currentPadding = c.padding;
        frame.currentCorner = c.corner;
        const auto g = frame.frameGeometry({double(c.w), double(c.h)});
        ASSERT_TRUE(g);
        EXPECT_NEAR(g->canvas.width, c.canvas.width, 1e-9);
        EXPECT_NEAR(g->canvas.height, c.canvas.height, 1e-9);
        EXPECT_NEAR(g->placed.width, c.placed.width, 1e-9);
        EXPECT_NEAR(g->placed.height, c.placed.height, 1e-9);
        EXPECT_NEAR(g->margin, c.margin, 1e-9);
        EXPECT_EQ(g->centre, (gpu::Point{c.canvas.width / 2, c.canvas.height / 2}));

        // The recorder has to exist before the image is framed. The corner kernel is expected to
        // run once in each row, also where the radius is 0.
        KernelCalls calls;
        gpu::Image out = applied(frame, gpu::Image::solid({0.2f, 0.4f, 0.6f, 1}, {double(c.w), double(c.h)}));
        EXPECT_EQ(out.pixelWidth(), c.outW);
        EXPECT_EQ(out.pixelHeight(), c.outH);
        const auto runs = calls.of("FrameMaker_Shader_RoundCorner");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NEAR(std::get<float>(runs[0].params.at("cornerRadius")), c.cornerRadius, 1e-3);
    }
}

TEST(VRXFrameProcessor, EveryListEntryByIndex)
{
    VRXFrameProcessor frame("vrx_frame");
    const gpu::Size photo{1200, 900};
    // Corners: the kernel radius is the placed shorter side × ratio × 1.5.
    const double cornerRatios[] = {0, 0.05, 0.08, 0.12, 0.16, 0.2};
    // Ratio and padding are still 0, so the photo is placed at full size and 900 is the shorter
    // side. Index 5 gives 900 × 0.2 × 1.5 = 270.
    for (int64_t i = 0; i < 6; ++i) {
        frame.currentCorner = i;
        EXPECT_NEAR(frame.frameGeometry(photo)->cornerRadius, 900 * cornerRatios[i] * 1.5, 1e-9) << i;
    }
    // Each list goes back to 0 before the next one is walked, so only one choice is in play at a
    // time.
    frame.currentCorner = 0;
    // Paddings: the margin is the shorter side × the level's ratio.
    const double margins[] = {0, 0.04, 0.10, 0.15, 0.20, 0.25};
    for (int64_t i = 0; i < 6; ++i) {
        frame.currentPadding = i;
        EXPECT_NEAR(frame.frameGeometry(photo)->margin, 900 * margins[i], 1e-9) << i;
    }
    frame.currentPadding = 0;
    // Ratios: the canvas of a 1200 × 900 photo.
    const gpu::Size canvases[] = {{1200, 900},  {1200, 1200}, {1200, 900},       {1200, 960}, {1600, 900},
                                  {1200, 2133.3333333333335}, {1200, 1600}, {1200, 1500}, {1200, 1800}};
    // The canvas grows around the photo in one direction: index 1 raises the height from 900 to
    // 1200, index 4 widens 1200 to 1600. Entries 0 and 2 give the same canvas for this photo, so
    // it cannot tell them apart.
    for (int64_t i = 0; i < 9; ++i) {
        frame.currentRatio = i;
        EXPECT_NEAR(frame.frameGeometry(photo)->canvas.width, canvases[i].width, 1e-6) << i;
        EXPECT_NEAR(frame.frameGeometry(photo)->canvas.height, canvases[i].height, 1e-6) << i;
    }
}

TEST(VRXFrameProcessor, PlacesTheImageOnTheBackground)
{
    useManualScheduler();
    VRXFrameProcessor frame("vrx_frame");
    EXPECT_EQ(frame.currentBackgroundColor.value(), QColor::fromRgbF(1, 1, 1, 1)) << "white when nothing is stored";
    frame.currentRatio = 1;
    frame.currentPadding = 2;
    // 400 × 300 on 1:1 with a margin of 30: the photo 340 × 255 centred on a 400 × 400 canvas.
    const Pixels out = render(applied(frame, flatImage(400, 300, {0.2f, 0.4f, 0.6f, 1})));
    ASSERT_EQ(out.width, 400);
    ASSERT_EQ(out.height, 400);
    EXPECT_NEAR(out(200, 200, 0), 0.2f, 1e-4f);
    // The 255 rows of the photo, centred on 200, begin at 72.5. Row 75 is just inside and row 69
    // just outside, both clear of the blended edge.
    EXPECT_NEAR(out(200, 200 - 127 + 2, 2), 0.6f, 1e-4f);
    EXPECT_NEAR(out(200, 200 - 128 - 3, 0), 1.0f, 1e-4f) << "above the photo: the background";
    // The photo begins at column 30: column 27 is still background and column 32 is photo.
    EXPECT_NEAR(out(29 - 2, 200, 1), 1.0f, 1e-4f);
    EXPECT_NEAR(out(32, 200, 1), 0.4f, 1e-4f);
}

TEST(VRXFrameProcessor, UnframedCases)
{
    const gpu::Image image = colourfulImage(32, 24);
    VRXFrameProcessor frame("vrx_frame");
    EXPECT_FALSE(frame.hasEffect());
    // The identity is compared, not the pixels: the very image that went in is expected back.
    EXPECT_EQ(applied(frame, image).identity(), image.identity());
    // Colour only: no effect.
    frame.currentBackgroundColor = QColor(10, 20, 30);
    EXPECT_FALSE(frame.hasEffect());
    EXPECT_EQ(applied(frame, image).identity(), image.identity());
    // Indices outside the lists (the settings file is editable): unframed, one line each.
    struct Bad {
        int64_t ratio, padding, corner;
    };
    for (const Bad b : {Bad{9, 0, 0}, Bad{0, 6, 0}, Bad{0, 0, -1}}) {
        frame.currentRatio = b.ratio;
        frame.currentPadding = b.padding;
        frame.currentCorner = b.corner;
        // An index outside its list still counts as an effect. The fallback to the input happens
        // only when the image is applied.
        EXPECT_TRUE(frame.hasEffect());
        LogCapture log;
        EXPECT_EQ(applied(frame, image).identity(), image.identity());
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_FALSE(frame.frameGeometry({32, 24}));
    }
    // A 1 × 1 image at the largest margin frames without error.
    frame.currentRatio = 0;
    // The margin is 1 × 0.25, which leaves half a pixel for the photo, yet the result must keep
    // its one pixel.
    frame.currentPadding = 5;
    frame.currentCorner = 5;
    const gpu::Image tiny = flatImage(1, 1, {1, 0, 0, 1});
    const gpu::Image out = applied(frame, tiny);
    EXPECT_EQ(out.pixelWidth(), 1);
    EXPECT_FALSE(render(out).empty());
}

TEST(VRXFrameProcessor, AColourIsStoredAsFourComponentsAndToldOnce)
{
    useManualScheduler();
    auto delegate = std::make_shared<RecordingDelegate>();
    VRXFrameProcessor frame("video_vrx_frame");
    frame.delegate = delegate;
    std::vector<std::string> order;
    Cancellable watching = UserDefaults::standard().onChange([&](const std::string& key) { order.push_back(key); });
    frame.currentBackgroundColor = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f);
    runMainQueue();
    const std::string k = "com.kiplo.effect.video_vrx_frame.backgroundColor.";
    EXPECT_EQ(order, (std::vector<std::string>{k + "alpha", k + "red", k + "green", k + "blue"}));
    // Four keys are written for one colour, but the delegate hears of a single change.
    EXPECT_EQ(delegate->calls.size(), 1u);
    // QColor keeps its components as 16-bit integers, so 0.75 comes back slightly off and needs
    // the tolerance.
    EXPECT_NEAR(stored(k + "blue")->toDouble().value(), 0.75, 1e-4);
    EXPECT_TRUE(stored(k + "red")->isDouble());
    VRXFrameProcessor again("video_vrx_frame");
    EXPECT_NEAR(again.currentBackgroundColor.value().greenF(), 0.5, 1e-4);

    frame.currentRatio = 3;
    runMainQueue();
    EXPECT_EQ(stored("com.kiplo.effect.video_vrx_frame.ratio")->toInt(), 3);
    EXPECT_EQ(delegate->calls.size(), 2u);
}
