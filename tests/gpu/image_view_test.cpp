#include "gpu_test_support.h"

#include "EndGate.h"
#include "TestSupport.h"
#include "gpu/Filters.h"
#include "gpu/ImageView.h"
#include "gpu/Kernel.h"

#include <QImage>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <thread>

using namespace kiplo::gpu;
using namespace kiplo::gpu::test;
using kiplo::testing::pumpUntil;

namespace {

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setContext(Context::create());
        view.resize(100, 50);
    }
    bool waitForRenders(int n)
    {
        return pumpUntil([&] { return view.renderedCount() >= n; });
    }
    ImageView view;
};

} // namespace

TEST_F(ImageViewTest, AspectFitRendersAtTheShownSize)
{
    view.setContentMode(ContentMode::AspectFit);
    view.setImage(Image::solid({1, 0, 0, 1}, {400, 100}));
    ASSERT_TRUE(waitForRenders(1));
    const QImage shown = view.displayedImage();
    const qreal dpr = view.devicePixelRatioF();
    EXPECT_EQ(shown.width(), int(100 * dpr));
    EXPECT_EQ(shown.height(), int(25 * dpr));
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(255, 0, 0));
}

TEST_F(ImageViewTest, AspectFillCropsToTheView)
{
    view.setContentMode(ContentMode::AspectFill);
    // Left half red, right half blue, 4:1: the view (2:1) shows the middle half.
    std::vector<Rgba8> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            px.push_back(x < 20 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 255, 255});
    view.setImage(Image::fromBuffer(bufferOf(40, 10, px), true));
    ASSERT_TRUE(waitForRenders(1));
    // A small picture is not enlarged before display: the middle 20 × 10 of it is rendered.
    const QImage shown = view.displayedImage();
    EXPECT_EQ(shown.width(), 20);
    EXPECT_EQ(shown.height(), 10);
    EXPECT_EQ(shown.pixelColor(0, 5).red(), 255);
    EXPECT_EQ(shown.pixelColor(9, 5).red(), 255);
    EXPECT_EQ(shown.pixelColor(10, 5).blue(), 255);
    EXPECT_EQ(shown.pixelColor(19, 5).blue(), 255);

    // A large picture is reduced to the view's pixels first.
    view.setImage(Image::solid({0, 1, 0, 1}, {400, 400}));
    ASSERT_TRUE(waitForRenders(2));
    const qreal dpr = view.devicePixelRatioF();
    EXPECT_EQ(view.displayedImage().size(), QSize(int(100 * dpr), int(50 * dpr)));
}

TEST_F(ImageViewTest, NewestImageWinsAndOtherThreadsMaySetImages)
{
    std::thread producer([&] {
        for (int i = 0; i < 20; ++i)
            view.setImage(Image::solid({i / 20.0f, 0, 0, 1}, {50, 25}));
        view.setImage(Image::solid({0, 1, 0, 1}, {50, 25}));
    });
    producer.join();
    ASSERT_TRUE(pumpUntil([&] {
        const QImage s = view.displayedImage();
        return !s.isNull() && s.pixelColor(1, 1) == QColor(0, 255, 0);
    }));
    // Stale renders were dropped rather than shown after the newest.
    kiplo::testing::pumpEvents();
    EXPECT_EQ(view.displayedImage().pixelColor(1, 1), QColor(0, 255, 0));
}

// A finished render counts, but only the newest image's, at the current size, is the picture
// that matters: an empty image's render, an earlier image's or one in an earlier mode is not.
TEST_F(ImageViewTest, ShowsTheCurrentImageOnlyOnceItsOwnRenderIsShown)
{
    view.setImage(Image());
    ASSERT_TRUE(waitForRenders(1));
    EXPECT_FALSE(view.showsCurrentImage()) << "an empty image's render";

    view.setImage(Image::solid({1, 0, 0, 1}, {50, 25}));
    EXPECT_FALSE(view.showsCurrentImage());
    ASSERT_TRUE(pumpUntil([&] { return view.showsCurrentImage(); }));
    EXPECT_EQ(view.displayedImage().pixelColor(1, 1), QColor(255, 0, 0));
    const int red = view.renderedCount();

    // A slow image after it: the red picture stays shown but is not the current image's.
    view.setImage(gaussianBlur(Image::fromBuffer(pattern(600, 600), true), 10));
    EXPECT_FALSE(view.showsCurrentImage());
    EXPECT_EQ(view.displayedImage().pixelColor(1, 1), QColor(255, 0, 0));
    ASSERT_TRUE(pumpUntil([&] { return view.showsCurrentImage(); }));
    EXPECT_GT(view.renderedCount(), red);
    EXPECT_NE(view.displayedImage().pixelColor(1, 1), QColor(255, 0, 0));

    view.setContentMode(ContentMode::AspectFill);
    EXPECT_FALSE(view.showsCurrentImage()) << "the picture in the earlier mode";
    ASSERT_TRUE(pumpUntil([&] { return view.showsCurrentImage(); }));
    const qreal dpr = view.devicePixelRatioF();
    EXPECT_EQ(view.displayedImage().size(), QSize(int(100 * dpr), int(50 * dpr)));

    view.setImage(Image());
    EXPECT_FALSE(view.showsCurrentImage());
}

TEST_F(ImageViewTest, BackgroundAndCornersWithoutAnImage)
{
    view.setBackgroundColor(QColor(0, 0, 255));
    view.setCornerRadius(12);
    EXPECT_EQ(view.backgroundColor(), QColor(0, 0, 255));
    EXPECT_EQ(view.cornerRadius(), 12);
    view.setImage(Image());
    const QImage grabbed = view.grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(grabbed.width() / 2, grabbed.height() / 2), QColor(0, 0, 255));
    EXPECT_NE(grabbed.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_TRUE(view.displayedImage().isNull());
}

TEST_F(ImageViewTest, ViewWithoutContextDrawsOnlyItsBackground)
{
    ImageView bare;
    bare.resize(20, 20);
    bare.setImage(Image::solid({1, 0, 0, 1}, {20, 20}));
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(bare.displayedImage().isNull());
}

TEST_F(ImageViewTest, DestroyedWhileRendering)
{
    auto* v = new ImageView;
    v->setContext(Context::create());
    v->resize(300, 300);
    v->setImage(gaussianBlur(Image::fromBuffer(pattern(600, 600), true), 10));
    delete v;
    kiplo::testing::pumpEvents();
    SUCCEED();
}

namespace {

// What the kernel "Test_EndGate" runs, once, as a render makes its first row (set in the child
// below).
std::function<void()> g_gatedRender;
std::once_flag g_gatedOnce;

// In a process of its own: a view's render waiting at the gate (in a kernel of its picture) as the
// process ends (EndGate: exits with 6 when it had run before the end's wait returned, else 9).
[[noreturn]] void endWhileAViewRenders()
{
    const kiplo::testing::EndGate gate;
    g_gatedRender = gate.gatedWork();
    KernelInfo info;
    info.name = "Test_EndGate";
    KernelRegistry::addPixelKernel(info, [](const KernelParams&, int, int) -> PixelRowFn {
        return [](int, int, int, float*) { std::call_once(g_gatedOnce, g_gatedRender); };
    });
    ImageView view;
    view.setContext(Context::create());
    view.resize(100, 50);
    view.setImage(Kernel::named("Test_EndGate").apply(Image::solid({1, 0, 0, 1}, {40, 20})));
    gate.end(6);
}

} // namespace

TEST(ImageViewDeathTest, ARenderUnderWayHoldsTheProcessEndUntilItHasRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileAViewRenders(), ::testing::ExitedWithCode(6), "the end's wait returned");
}
