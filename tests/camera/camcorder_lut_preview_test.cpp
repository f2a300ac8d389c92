// The LUT preview view in a real window: nothing drawn before a frame comes, the newest frame
// drawn with its contrast doubled on the display cycle and shown fitted over black, the copy for
// a consumer (a pool for each frame size, a failing pool tried again), and frames handed in from
// another thread.

#include "camera/camcorder/PreviewMetalViewLUT.h"
#include "camcorder_test_support.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <thread>

namespace kiplo {
namespace {

using camera::testing::solid;
using kiplo::testing::LogCapture;
using kiplo::testing::paintedWindow;
using kiplo::testing::pumpUntil;
using kiplo::testing::showWindow;

// A grey ramp: column x has the value x (0…255) in every channel.
gpu::PixelBuffer greyRamp(int height = 16)
{
    // The ramp is 256 columns wide so that each 8-bit level appears exactly once and a column
    // number can be used directly as the input value. Rows are filled through row(y), which makes
    // no assumption about padding between rows.
    gpu::PixelBuffer b(256, height, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = b.row(y) + x * 4;
            p[0] = p[1] = p[2] = uint8_t(x);
            p[3] = 255;
        }
    return b;
}

// The ramp's value x with its contrast doubled about the middle, the ends clipped.
int doubled(int x) { return std::clamp(int(std::lround(((x / 255.0 - 0.5) * 2 + 0.5) * 255)), 0, 255); }

// The view lives as a real window for the whole test, so its display cycle runs whenever the event
// loop does. Tests that count draws or compare exact log lines pause it first and call draw()
// themselves.
class LutPreview : public ::testing::Test {
protected:
    PreviewMetalViewLUT view;

    void SetUp() override { ASSERT_TRUE(showWindow(&view, QSize(256, 160))); }
    // Waits for the next frame the display cycle draws.
    bool nextDraw()
    {
        // The flag is a local captured by reference, which is why the connection is cut before
        // returning: a later frameDrawn would otherwise write to a dead variable. Only a draw made
        // after this call counts, so an earlier frame can't satisfy the wait.
        std::atomic<bool> drawn{false};
        auto c = QObject::connect(&view, &PreviewMetalViewLUT::frameDrawn, [&] { drawn = true; });
        const bool ok = pumpUntil([&] { return drawn.load(); }, std::chrono::seconds(5));
        QObject::disconnect(c);
        return ok;
    }
};

TEST_F(LutPreview, BeforeAFrameComesNothingIsDrawnOrLogged)
{
    LogCapture log;
    view.draw();
    // The condition is never true, so this simply runs the event loop for the full 150 ms.
    pumpUntil([] { return false; }, std::chrono::milliseconds(150)); // several display cycles
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(view.presentedDrawable().isNull());
    EXPECT_FALSE(view.mtiContext) << "made at the first draw";
    const QImage shown = paintedWindow(&view);
    EXPECT_LT(kiplo::testing::meanColor(shown, shown.rect()).luma(), 1) << "black";
}

TEST_F(LutPreview, DrawsTheFrameWithItsContrastDoubledAndShowsItFittedOverBlack)
{
    LogCapture log;
    const auto ramp = greyRamp();
    view.setPixelBuffer(ramp);
    ASSERT_TRUE(nextDraw());
    // Cloned so that the checks below read fixed pixels whatever later display cycles draw.
    const gpu::PixelBuffer drawn = view.presentedDrawable().clone();
    ASSERT_EQ(drawn.width(), 256) << "the drawable follows the frame";
    ASSERT_EQ(drawn.height(), 16);
    // The curve works out as 2x − 127.5. Column 63 gives −1.5 and clips to 0, column 192 gives
    // 256.5 and clips to 255, so the pairs 63/64 and 191/192 sit on either side of the two
    // clipping points. Every result lands on a half (100 gives 72.5), hence the tolerance of 1 for
    // rounding either way.
    for (int x : {0, 40, 63, 64, 100, 127, 128, 160, 191, 192, 230, 255}) {
        const uint8_t* p = drawn.row(8) + x * 4;
        EXPECT_NEAR(p[0], doubled(x), 1) << "column " << x;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
    EXPECT_EQ(drawn.row(0)[50 * 4], 0) << "the dark end clipped";
    EXPECT_EQ(drawn.row(0)[210 * 4], 255) << "the bright end clipped";
    EXPECT_TRUE(log.contains("texture size : 256"));
    EXPECT_TRUE(log.contains("drawable size : 256"));
    EXPECT_TRUE(view.presentedSource().sharesMemoryWith(ramp)) << "drawn from the frame itself, not a copy";

    // On screen: 256 × 16 fitted into 256 × 160 is a band of 16 rows across the middle.
    const QImage shown = paintedWindow(&view);
    // The band starts at row (160 − 16) / 2 = 72 and ends at row 87, so rows 20 and 140 lie well
    // outside it and row 80 is inside. The width is unscaled, so screen column x shows ramp column
    // x.
    EXPECT_LT(qGray(shown.pixel(128, 20)), 2) << "black above the picture";
    EXPECT_LT(qGray(shown.pixel(128, 140)), 2) << "and below";
    for (int x : {30, 100, 160, 230})
        EXPECT_NEAR(qGray(shown.pixel(x, 80)), doubled(x), 4) << "column " << x;
}

TEST_F(LutPreview, TheNewestFrameIsDrawnOnEachCycle)
{
    // solid() takes its colour in the buffer's byte order, blue first: 255, 0, 0 below is a blue
    // frame, with byte 0 at 255 and byte 2 at 0.
    view.setPixelBuffer(solid(32, 32, 0, 0, 255));
    ASSERT_TRUE(nextDraw());
    view.setPixelBuffer(solid(48, 24, 255, 0, 0));
    ASSERT_TRUE(nextDraw());
    const gpu::PixelBuffer drawn = view.presentedDrawable();
    EXPECT_EQ(drawn.width(), 48);
    EXPECT_EQ(drawn.row(0)[0], 255) << "blue";
    EXPECT_EQ(drawn.row(0)[2], 0);
    // The identity of the rendered image is compared across a cycle: a redraw without a new frame
    // has to reuse it.
    const void* rendered = view.mtiImage.identity();
    LogCapture log;
    ASSERT_TRUE(nextDraw()) << "the same frame is drawn again on the next cycle";
    EXPECT_EQ(view.mtiImage.identity(), rendered) << "without rendering it again";
    EXPECT_EQ(view.presentedDrawable().data(), drawn.data());
    EXPECT_TRUE(log.contains("texture size : 48"));

    view.hide();
    log.clear();
    view.draw();
    EXPECT_TRUE(log.lines().empty()) << "hidden: no drawable";
}

TEST_F(LutPreview, FramesThatCannotBeWrappedAreNotDrawn)
{
    // With the cycle stopped, only the explicit draw() calls log, which the exact comparison of
    // log lines relies on.
    view.setPaused(true);
    LogCapture log;
    view.setPixelBuffer(gpu::PixelBuffer(8, 8, gpu::PixelFormat::RGBA8));
    view.draw();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed to create preview texture"});
    EXPECT_TRUE(view.presentedDrawable().isNull());

    log.clear();
    // Two draws must give two lines, so a context that could not be made is asked for again at the
    // next draw.
    view.setContextFactory([] { return std::shared_ptr<gpu::Context>(); });
    view.setPixelBuffer(solid(8, 8, 1, 2, 3));
    view.draw();
    view.draw();
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "Failed to create the render context")) << "tried at each draw";
    EXPECT_TRUE(view.presentedDrawable().isNull());
}

TEST_F(LutPreview, CopiesEachDrawnFrameIntoAPoolOfItsSizeAndRetriesAFailingPool)
{
    view.setPaused(true);
    int poolsAsked = 0;
    // This factory counts its calls and refuses each one, so poolsAsked shows both that no pool is
    // wanted while copying is off and that a refusal is not remembered.
    view.setPoolFactory([&](int, int) -> Expected<std::shared_ptr<gpu::PixelBufferPool>, int> {
        ++poolsAsked;
        return unexpected(camcorder::poolstatus::allocationFailed);
    });
    const auto frame = solid(40, 30, 10, 20, 30);
    view.setPixelBuffer(frame);
    view.draw(); // copying is off
    EXPECT_EQ(poolsAsked, 0);

    view.renderBuffer = true;
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        // Set to a real buffer before each draw: finding it null afterwards proves that the failed
        // copy cleared it, so a consumer can't take an old frame for a new one.
        view.resultPixelBuffer = frame;
        view.draw();
        EXPECT_TRUE(view.resultPixelBuffer.isNull()) << "none at each draw";
    }
    EXPECT_EQ(poolsAsked, 2) << "tried again at the next draw";
    EXPECT_TRUE(log.contains("PixelBufferPool 생성에 실패했습니다. 상태: -6662"));
    EXPECT_TRUE(log.contains("필수 객체(PixelBufferPool, textureCache, commandQueue)가 없습니다."));

    // An empty factory brings back the view's own way of making pools.
    view.setPoolFactory({});
    view.draw();
    ASSERT_FALSE(view.resultPixelBuffer.isNull());
    EXPECT_FALSE(view.resultPixelBuffer.sharesMemoryWith(frame)) << "a copy";
    EXPECT_EQ(view.resultPixelBuffer.width(), 40);
    // The red byte of the last pixel is still 30. The drawn picture would have 0 there, since 2 ×
    // 30 − 127.5 is negative, so the copy holds the frame before the contrast is changed.
    EXPECT_EQ(view.resultPixelBuffer.row(29)[39 * 4 + 2], 30) << "the frame as handed in";
    const auto pool = view.pixelBufferPool;
    view.draw();
    EXPECT_EQ(view.pixelBufferPool, pool) << "kept for the same size";

    view.setPixelBuffer(solid(64, 20, 1, 1, 1));
    view.draw();
    EXPECT_NE(view.pixelBufferPool, pool) << "a new pool for a new size";
    EXPECT_EQ(view.resultPixelBuffer.width(), 64);
    EXPECT_EQ(view.resultPixelBuffer.height(), 20);

    // A consumer holding every copy: five at most, then none until one comes back.
    std::vector<gpu::PixelBuffer> held{view.resultPixelBuffer};
    // One copy is already held, so four more draws bring the consumer to five and the next draw
    // finds the pool exhausted.
    for (int i = 0; i < 4; ++i) {
        view.draw();
        held.push_back(view.resultPixelBuffer);
        EXPECT_FALSE(held.back().isNull());
    }
    log.clear();
    view.draw();
    EXPECT_TRUE(view.resultPixelBuffer.isNull());
    EXPECT_EQ(log.lines().back(), "Pool에서 CVPixelBuffer를 가져오지 못했습니다.");
    // The failed draw cleared resultPixelBuffer, so this was the last handle to that copy, and
    // dropping it lets the pool hand the buffer out again.
    held.pop_back();
    view.draw();
    EXPECT_FALSE(view.resultPixelBuffer.isNull());
}

TEST_F(LutPreview, FramesHandedInFromAnotherThreadAreDrawnWhole)
{
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        for (int i = 0; !stop; ++i) {
            // The two sizes swap width and height, so a draw that mixed one frame's width with
            // another's height would show as a mismatch below.
            view.setPixelBuffer(i % 2 ? solid(64, 36, 0, 0, 200) : solid(36, 64, 200, 0, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    view.renderBuffer = true;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(nextDraw());
        // Drawing happens on this thread from the event loop, which is not running here, so these
        // values all belong to the same draw even though the producer keeps handing in frames.
        const auto drawn = view.presentedDrawable(), source = view.presentedSource();
        EXPECT_EQ(drawn.width(), source.width());
        EXPECT_EQ(drawn.height(), source.height());
        EXPECT_EQ(view.resultPixelBuffer.width(), source.width());
        EXPECT_EQ(view.resultPixelBuffer.height(), source.height());
    }
    stop = true;
    producer.join();
}

TEST_F(LutPreview, TheDisplayCycleFollowsTheScreenWhileShownAndNotPaused)
{
    const auto* cycle = view.findChild<QTimer*>();
    ASSERT_TRUE(cycle);
    EXPECT_EQ(view.preferredFramesPerSecond(), view.screen()->refreshRate());
    EXPECT_TRUE(cycle->isActive());
    // The timer counts whole milliseconds: a 60 Hz screen gives 16.67, rounded to 17.
    EXPECT_EQ(cycle->interval(), int(std::lround(1000 / view.screen()->refreshRate())));
    view.setPaused(true);
    EXPECT_FALSE(cycle->isActive());
    // The pause is lifted before hiding, so the last check shows that hiding alone stops the
    // cycle.
    view.setPaused(false);
    view.hide();
    EXPECT_FALSE(cycle->isActive());
}

TEST(LutPreviewRotation, RawValuesZeroToThreeOnly)
{
    using R = PreviewMetalViewLUT::Rotation;
    EXPECT_EQ(PreviewMetalViewLUT::rotation(0), R::rotate0Degrees);
    EXPECT_EQ(PreviewMetalViewLUT::rotation(1), R::rotate90Degrees);
    EXPECT_EQ(PreviewMetalViewLUT::rotation(2), R::rotate180Degrees);
    EXPECT_EQ(PreviewMetalViewLUT::rotation(3), R::rotate270Degrees);
    // 90 is in the list because the raw value is an index and not a number of degrees.
    for (int raw : {-1, 4, 90})
        EXPECT_FALSE(PreviewMetalViewLUT::rotation(raw)) << raw;
}

} // namespace
} // namespace kiplo
