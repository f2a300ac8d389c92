// The shared render context helper, the resize by the longer side and widget snapshots.
#include "gpu/Kiplo_GpuContextHelper.h"

#include <QImage>
#include <QLabel>
#include <QColor>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "TestSupport.h"

using namespace kiplo;

namespace {

gpu::Image solid(float r, float g, float b, double w = 8, double h = 6)
{
    return gpu::Image::solid({r, g, b, 1}, {w, h});
}

// A factory that answers from a script: true makes a context, false fails.
Kiplo_GpuContextHelper::ContextFactory scripted(std::vector<bool> answers, std::atomic<int>* calls = nullptr)
{
    // The position lives behind a shared pointer, so copies of the returned lambda advance one
    // script together instead of each starting again at the first answer.
    auto state = std::make_shared<std::pair<std::vector<bool>, size_t>>(std::move(answers), 0);
    return [state, calls]() -> std::shared_ptr<gpu::Context> {
        if (calls)
            ++*calls;
        // Calls past the end of the script succeed. With {false}, the first call fails and the
        // second finds position 1 outside the list, so it makes a context.
        const bool ok = state->second < state->first.size() ? state->first[state->second] : true;
        ++state->second;
        return ok ? gpu::Context::create() : nullptr;
    };
}

} // namespace

TEST(ResizeRenderImage, ScalesTheLongerSideTiesIncluded)
{
    struct Case {
        double w, h, longSide, ew, eh;
    };
    // Each row applies one factor to both sides: 3000x4000 with a long side of 1000 gives 1000 /
    // 4000 = 0.25, hence 750x1000. The last row expects a height of 2/3, so the size must not be
    // rounded to whole pixels.
    const Case cases[] = {
        {4000, 3000, 1000, 1000, 750}, // landscape
        {3000, 4000, 1000, 750, 1000}, // portrait
        {2000, 2000, 1000, 1000, 1000}, // square: the landscape branch
        {1080, 1920, 960, 540, 960},
        {640, 480, 1280, 1280, 960},   // enlarging works the same way
        {3, 2, 1, 1, 2.0 / 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const gpu::Size s = resizedSizeForLongSide({c.w, c.h}, c.longSide);
        EXPECT_DOUBLE_EQ(s.width, c.ew);
        EXPECT_DOUBLE_EQ(s.height, c.eh);
    }
    // An empty size has no usable ratio. With {0, 50} the longer side is 50, yet the answer is
    // zero on both sides and not {0, 100}.
    EXPECT_EQ(resizedSizeForLongSide({0, 0}, 100), (gpu::Size{0, 0}));
    EXPECT_EQ(resizedSizeForLongSide({0, 50}, 100), (gpu::Size{0, 0}));
}

TEST(ResizeRenderImage, ResizesTheImageAndKeepsEmptyImagesEmpty)
{
    // The height is the longer side here, so the factor is 100 / 400 and the width becomes 300 / 4
    // = 75.
    const gpu::Image portrait = resizeRenderImage(solid(1, 0, 0, 300, 400), 100);
    EXPECT_EQ(portrait.pixelWidth(), 75);
    EXPECT_EQ(portrait.pixelHeight(), 100);
    EXPECT_TRUE(resizeRenderImage(gpu::Image(), 100).isEmpty());
}

TEST(GpuContextHelper, WithoutAContextConversionsReportAndGiveNothing)
{
    kiplo::testing::LogCapture log;
    // The log capture has to exist before the helper, because the failure message is expected
    // straight after construction, before any other call on the helper.
    Kiplo_GpuContextHelper helper(scripted({false}));
    EXPECT_TRUE(log.contains("Failed to create render context"));
    EXPECT_EQ(helper.context(), nullptr);

    const gpu::Image image = solid(0.2f, 0.4f, 0.6f);
    // Flattening falls back to the very image passed in, which the equal identity shows, while the
    // two conversions below answer with an empty optional.
    EXPECT_EQ(helper.flattenImage(image).identity(), image.identity());
    EXPECT_FALSE(helper.uiImage(image).has_value());
    EXPECT_FALSE(helper.ciImage(image).has_value());
    EXPECT_TRUE(log.contains("No render context"));

    // A later reset that succeeds brings a context.
    helper.resetContext();
    EXPECT_NE(helper.context(), nullptr);
    EXPECT_TRUE(helper.uiImage(image).has_value());
}

TEST(GpuContextHelper, FailedResetKeepsThePreviousContext)
{
    // Construction uses the first answer and the two resets use the second and third.
    Kiplo_GpuContextHelper helper(scripted({true, false, true}));
    const auto first = helper.context();
    ASSERT_NE(first, nullptr);
    helper.resetContext(); // fails
    EXPECT_EQ(helper.context(), first);
    helper.resetContext(); // succeeds
    // The local pointer still owns the old context, so a new one cannot reuse its address and the
    // comparison is reliable.
    EXPECT_NE(helper.context(), first);
}

TEST(GpuContextHelper, FailedRendersReportAndGiveTheInputOrNothing)
{
    kiplo::testing::LogCapture log;
    gpu::ContextOptions tiny;
    tiny.maxSide = 4; // anything larger fails to render
    Kiplo_GpuContextHelper helper([tiny] { return gpu::Context::create(tiny); });
    // With auto reset on, a reset after a failed conversion would show up as a different context
    // below; with it off, that comparison would prove nothing.
    helper.autoRestConttext = true;
    const auto ctx = helper.context();
    const gpu::Image image = solid(1, 1, 1, 8, 6);

    EXPECT_EQ(helper.flattenImage(image).identity(), image.identity());
    EXPECT_FALSE(helper.uiImage(image).has_value());
    EXPECT_TRUE(log.contains("Failed to convert GPU image to UIImage"));
    EXPECT_EQ(helper.context(), ctx) << "only a successful conversion resets";
    EXPECT_FALSE(helper.ciImage(image).has_value());
    EXPECT_TRUE(log.contains("Failed to convert GPU image to CIImage"));
}

TEST(GpuContextHelper, ConversionsRenderThePixels)
{
    Kiplo_GpuContextHelper helper;
    const gpu::Image image = solid(1, 0, 0, 4, 3);

    const auto platform = helper.uiImage(image);
    ASSERT_TRUE(platform.has_value());
    EXPECT_EQ(platform->scale(), 1.0);
    EXPECT_EQ(platform->orientation(), gpu::ImageOrientation::up);
    const QImage& bitmap = platform->bitmap();
    EXPECT_EQ(bitmap.size(), QSize(4, 3));
    // QColor built from a pixel value ignores its alpha, so this compares the colour channels
    // only.
    EXPECT_EQ(QColor(bitmap.pixel(2, 1)), QColor(255, 0, 0));

    const gpu::Image flat = helper.flattenImage(image);
    // A failed flatten returns its input, which would have the same size, so the bitmap check is
    // what tells a real render apart.
    EXPECT_TRUE(flat.isBitmap());
    EXPECT_EQ(flat.pixelWidth(), 4);
    EXPECT_EQ(flat.pixelHeight(), 3);

    const auto ci = helper.ciImage(image);
    ASSERT_TRUE(ci.has_value());
    EXPECT_TRUE(ci->isBitmap());
}

TEST(GpuContextHelper, AutoResetReplacesTheContextAfterEachConversion)
{
    Kiplo_GpuContextHelper helper;
    const gpu::Image image = solid(0, 1, 0);
    const auto ctx = helper.context();
    ASSERT_TRUE(helper.uiImage(image));
    ASSERT_TRUE(helper.uiImage(image));
    EXPECT_EQ(helper.context(), ctx) << "without auto reset both conversions use one context";

    helper.autoRestConttext = true;
    ASSERT_TRUE(helper.uiImage(image));
    // Holding this pointer keeps the second context alive, so the next comparison cannot be fooled
    // by a reused address.
    const auto afterFirst = helper.context();
    EXPECT_NE(afterFirst, ctx);
    ASSERT_TRUE(helper.uiImage(image));
    EXPECT_NE(helper.context(), afterFirst);
}

TEST(GpuContextHelper, ReplacedContextLivesUntilItsLastUserLetsGo)
{
    Kiplo_GpuContextHelper helper;
    auto held = helper.context();
    // A weak pointer does not own the context, so it can report the moment the last owner lets go
    // without delaying it.
    std::weak_ptr<gpu::Context> watch = held;
    helper.resetContext();
    ASSERT_FALSE(watch.expired());
    EXPECT_FALSE(held->render(solid(0, 0, 1)).isNull()) << "a held old context still renders";
    held.reset();
    EXPECT_TRUE(watch.expired()) << "the helper itself keeps no reference to a replaced context";
}

TEST(GpuContextHelper, ResetWhileOtherThreadsRender)
{
    Kiplo_GpuContextHelper helper;
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0}, wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
            // The workers get red values of 0.25, 0.5 and 0.75, so a result mixed up with another
            // worker's would be off by at least 0.25, far beyond the tolerance of about 0.006.
            const float v = 0.25f * float(t + 1);
            const gpu::Image image = solid(v, 0, 1 - v, 32, 24).resized({16, 12});
            while (!stop.load()) {
                std::optional<QImage> out;
                if (t == 0) {
                    if (auto p = helper.uiImage(image))
                        out = p->bitmap();
                } else if (auto flat = helper.flattenImage(image); flat.isBitmap()) {
                    // A reset may fall between the flatten and this call, so the bitmap may be
                    // rendered by another context than the one that made it. The local pointer
                    // keeps that context alive until the render returns.
                    if (auto ctx = helper.context())
                        out = ctx->renderQImage(flat);
                }
                // An output left empty by a failed step counts as wrong too, and it is tested
                // first so that the later checks never read a missing image.
                if (!out || out->isNull() || out->size() != QSize(16, 12)
                    || std::abs(QColor(out->pixel(8, 6)).redF() - v) > 1.5 / 255.0)
                    ++wrong;
                ++renders;
            }
        });
    }
    // Both conditions must be met before the loop ends: at least 200 resets and at least 50
    // finished renders. If the workers have done only 30 after 200 resets, the resets go on.
    for (int i = 0; i < 200 || renders.load() < 50; ++i)
        helper.resetContext();
    // The flag must be set before joining, since the workers leave their loop only when they see
    // it.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_NE(helper.context(), nullptr);
}

TEST(SnapshotRenderImage, KeepsTheClearPartsTransparent)
{
    QLabel label;
    label.setAttribute(Qt::WA_TranslucentBackground);
    label.setStyleSheet("background: transparent; color: white;");
    label.setText("REC 00:00");
    label.setGeometry(0, 0, 120, 40);
    label.setAlignment(Qt::AlignCenter);

    const gpu::Image snap = snapshotRenderImage(&label);
    ASSERT_FALSE(snap.isEmpty());
    EXPECT_EQ(snap.pixelWidth(), 120);
    EXPECT_EQ(snap.pixelHeight(), 40);
    EXPECT_EQ(snap.alphaType(), gpu::AlphaType::AlphaIsOne);

    auto ctx = gpu::Context::create();
    const QImage pixels = ctx->renderQImage(snap);
    ASSERT_FALSE(pixels.isNull());
    EXPECT_EQ(qAlpha(pixels.pixel(1, 1)), 0) << "the corner is clear";
    // Counting pixels with any alpha keeps the check independent of the font and the exact glyph
    // shapes.
    int drawn = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            drawn += qAlpha(pixels.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 0) << "the text is drawn";
}

TEST(SnapshotRenderImage, TheViewsTopRowComesFirst)
{
    // A clear view whose top band is filled: a caption laid over a picture must not come out
    // upside down or mirrored.
    QWidget view;
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.setGeometry(0, 0, 40, 30);
    // The view is the parent and deletes the band, so the test must not delete it.
    auto* band = new QWidget(&view);
    // Without this a plain child widget would not paint its palette's window colour, and the band
    // would stay clear.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    band->setPalette(pal);
    // The band covers x and y from 0 to 9 of a 40x30 view. Flipped vertically, row 2 would land on
    // row 27; mirrored, column 2 would land on column 37. Those are the two spots expected to be
    // clear.
    band->setGeometry(0, 0, 10, 10);

    const QImage pixels = gpu::Context::create()->renderQImage(snapshotRenderImage(&view));
    ASSERT_EQ(pixels.size(), QSize(40, 30));
    EXPECT_EQ(pixels.pixel(2, 2), qRgba(0, 0, 255, 255)) << "top left is the band";
    EXPECT_EQ(qAlpha(pixels.pixel(2, 27)), 0) << "bottom left is clear";
    EXPECT_EQ(qAlpha(pixels.pixel(37, 2)), 0) << "top right is clear";
}

TEST(SnapshotRenderImage, ZeroSizedViewGivesAnEmptyImage)
{
    QLabel label;
    label.setGeometry(0, 0, 0, 0);
    EXPECT_TRUE(snapshotRenderImage(&label).isEmpty());
    // A null view is answered like a zero-sized one, with an empty image.
    EXPECT_TRUE(snapshotRenderImage(nullptr).isEmpty());
}
