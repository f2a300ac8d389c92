// Depth predictions through the tiny fixture model: size, grey levels, input handling.
//
// The fixture's output is 0.299 R′ + 0.587 G′ + 0.114 B′ + 0.5 over the normalised input (2 × 2
// blocks averaged): black gives about −1.5 (0 once clamped), white about 2.9 (255), and brighter
// input never gives a smaller value.

#include "depth_test_support.h"

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Checks depth prediction with a tiny model whose output can be worked out by hand, then the two
// conversions around a model on their own: photo to input buffer, and float output to grey image.
// Each fixture test gets its own service with the model already loaded, so none depends on the
// loading order. Some tests predict directly; others use the request forms, which add logging and,
// for the callback form, an answer that needs events to be pumped.
class DepthPrediction : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a service
    // without a model.
    void SetUp() override { ASSERT_TRUE(loadTinyModel(service)); }
    DepthAnything service;
};

// Converted to RGBA first, so the bytes have a fixed order whatever format the map has. The first
// pixel that is not grey or not opaque ends the check.
bool channelsEqualAndOpaque(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4)
            if (p[0] != p[1] || p[1] != p[2] || p[3] != 255)
                return false;
    }
    return true;
}

int level(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

} // namespace

TEST_F(DepthPrediction, AFullSizePhotoGivesAGreyMapOfItsSize)
{
    const QImage bitmap = picture(4032, 3024, [](int x, int y) { return QColor(x % 256, y % 256, (x + y) % 256); });
    auto depth = service.predictDepth(gpu::PlatformImage(bitmap));
    ASSERT_TRUE(depth) << describe(depth.error());
    // The model works at a fixed smaller size, so the map has been scaled back up to the photo's.
    EXPECT_EQ(depth->bitmap().size(), QSize(4032, 3024));
    EXPECT_EQ(depth->scale(), 1.0);
    EXPECT_EQ(depth->orientation(), gpu::ImageOrientation::up);
    EXPECT_TRUE(channelsEqualAndOpaque(depth->bitmap()));
}

TEST_F(DepthPrediction, GreyLevelsFollowTheModelsOutput)
{
    struct Case {
        const char* name;
        QColor colour;
        int expected;
    };
    for (const Case& c : {Case{"black clamps to 0", Qt::black, 0}, Case{"white clamps to 255", Qt::white, 255}}) {
        SCOPED_TRACE(c.name);
        auto depth = service.predictDepth(gpu::PlatformImage(solid(100, 80, c.colour)));
        ASSERT_TRUE(depth);
        for (QPoint p : {QPoint(0, 0), QPoint(50, 40), QPoint(99, 79)})
            EXPECT_EQ(level(depth->bitmap(), p.x(), p.y()), c.expected);
    }

    // A ramp from dark to light across the width: never darker to the right, and it spans the
    // model's range in between.
    const QImage ramp = picture(640, 60, [](int x, int) {
        // Runs from 60 to 60 + 639 × 100 / 639 = 160. With black at −1.5 and white at 2.9 the
        // output goes from about −0.5 to 1.3, so both ends clamp and the rise lies in between.
        const int v = 60 + x * 100 / 639;
        return QColor(v, v, v);
    });
    auto depth = service.predictDepth(gpu::PlatformImage(ramp));
    ASSERT_TRUE(depth);
    const QImage& map = depth->bitmap();
    for (int y : {0, 30, 59}) {
        // Neighbours may be equal, through clamping and whole grey levels, so only the two ends
        // are compared strictly.
        for (int x = 1; x < map.width(); ++x)
            ASSERT_GE(level(map, x, y), level(map, x - 1, y)) << "x " << x << " y " << y;
        EXPECT_LT(level(map, 0, y), level(map, map.width() - 1, y));
    }
    // The exact level of a grey: 0.5 + Σ wᵢ (v/255 − meanᵢ)/stdᵢ for v = 128 is about 0.691.
    auto grey = service.predictDepth(gpu::PlatformImage(solid(64, 64, QColor(128, 128, 128))));
    ASSERT_TRUE(grey);
    // 0.691 × 255 is about 176.2; one level is allowed for rounding on the way.
    EXPECT_NEAR(level(grey->bitmap(), 32, 32), 176, 1);
}

TEST_F(DepthPrediction, TheStoredBitmapIsUsedWhateverTheOrientation)
{
    // Turned upright this photo would be 300 × 400. The map keeps the stored 400 × 300 and carries
    // neither the orientation nor the scale of 2.
    const gpu::PlatformImage turned(solid(400, 300, QColor(10, 200, 30)), 2.0, gpu::ImageOrientation::right);
    auto depth = service.predictDepth(turned);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->bitmap().size(), QSize(400, 300));
    EXPECT_EQ(depth->orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(depth->scale(), 1.0);
}

TEST_F(DepthPrediction, APhotoWithoutABitmapIsRefused)
{
    std::optional<std::string> error;
    service.depthImage(gpu::PlatformImage(), [&](DepthAnything::DepthResult r) {
        ASSERT_FALSE(r);
        error = describe(r.error());
    });
    ASSERT_TRUE(pumpUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, "Invalid image provided");
    // The blocking form reports the same error as its return value, so no events are needed.
    auto sync = service.depthImageSync(gpu::PlatformImage());
    ASSERT_FALSE(sync);
    EXPECT_EQ(sync.error(), DepthAnythingError::invalidImage);
}

TEST_F(DepthPrediction, LogsTheBreakdownOfEachPrediction)
{
    LogCapture log;
    std::optional<bool> ok;
    service.depthImage(gpu::PlatformImage(solid(120, 90, Qt::gray)), [&](DepthAnything::DepthResult r) { ok = bool(r); });
    ASSERT_TRUE(pumpUntil([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_TRUE(log.contains("📐 [DepthAnything] Original image size: 120x90"));
    // The input size does not follow the photo: 120x90 is stretched to it like the others.
    EXPECT_TRUE(log.contains("📐 [DepthAnything] Model input size: 518x392"));
    EXPECT_TRUE(log.contains("📸 [DepthAnything] Processing breakdown:\n├─ Buffer creation: "));
    EXPECT_TRUE(log.contains("ms\n└─ Total process time: "));
    EXPECT_TRUE(log.contains("⏱️ [DepthAnything] Model wait time: "));
    EXPECT_TRUE(log.contains("✨ [DepthAnything] Image processed in "));
}

TEST_F(DepthPrediction, PredictionsMayRunAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    // Each thread asks with its own width, so an answer mixed up between threads would not be
    // counted as good.
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            auto depth = service.predictDepth(gpu::PlatformImage(solid(200 + i, 150, QColor(40 * i, 90, 200))));
            good += depth && depth->bitmap().width() == 200 + i;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, 3);
}

TEST(DepthConversion, TheOutputIsScaledBilinearlyAndClamped)
{
    // Two pixels, 0 and 1, are the whole model output here, which makes the interpolated levels
    // easy to work out.
    gpu::PixelBuffer out(2, 1, gpu::PixelFormat::GrayF32);
    auto* row = reinterpret_cast<float*>(out.row(0));
    row[0] = 0.0f;
    row[1] = 1.0f;
    const QImage wide = DepthAnything::depthImageFromBuffer(out, 8, 2);
    ASSERT_EQ(wide.size(), QSize(8, 2));
    // Pixel centres map to −0.375, −0.125, 0.125 … 1.375: edges clamp, the middle is interpolated.
    const int expected[8] = {0, 0, 32, 96, 159, 223, 255, 255};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(qRed(wide.pixel(x, 1)), expected[x]) << x;

    row[0] = -3.0f;
    // NaN fails every ordinary comparison, so a clamp does not catch it by itself; it has to come
    // out as 0.
    row[1] = std::numeric_limits<float>::quiet_NaN();
    // Same size as the buffer, so no neighbour is mixed in and each level comes from one value.
    const QImage odd = DepthAnything::depthImageFromBuffer(out, 2, 1);
    EXPECT_EQ(qRed(odd.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(odd.pixel(1, 0)), 0);
    row[0] = 0.05f;
    row[1] = 7.0f;
    const QImage faint = DepthAnything::depthImageFromBuffer(out, 2, 1);
    // 0.05 × 255 = 12.75 gives 13: levels are rounded, not cut off.
    EXPECT_EQ(qRed(faint.pixel(0, 0)), 13);
    EXPECT_EQ(qRed(faint.pixel(1, 0)), 255);

    // An empty target size and, below, a buffer that is not GrayF32 both give a null image.
    EXPECT_TRUE(DepthAnything::depthImageFromBuffer(out, 0, 5).isNull());
    EXPECT_TRUE(DepthAnything::depthImageFromBuffer(gpu::PixelBuffer(2, 2, gpu::PixelFormat::BGRA8), 4, 4).isNull());
}

TEST(DepthConversion, TheInputIsTheWholePhotoStretched)
{
    // Left half red, right half blue: stretched, not cropped, so the halves stay halves.
    const QImage bitmap = picture(1000, 200, [](int x, int) { return x < 500 ? QColor(255, 0, 0) : QColor(0, 0, 255); });
    const gpu::PixelBuffer input = DepthAnything::makeModelInputBuffer(bitmap);
    ASSERT_FALSE(input.isNull());
    EXPECT_EQ(input.width(), 518);
    EXPECT_EQ(input.height(), 392);
    ASSERT_EQ(input.format(), gpu::PixelFormat::BGRA8);
    const uint8_t* row = input.row(200);
    // BGRA order: offset 0 of a pixel is blue and offset 2 is red.
    EXPECT_EQ(row[2], 255); // red at the left edge
    EXPECT_EQ(row[517 * 4 + 0], 255); // blue at the right edge
    // The colour edge at 500 of 1000 lands at column 259 of 518. Columns 200 and 300 correspond to
    // about 386 and 579 in the photo, one on each side and clear of the blended edge.
    EXPECT_EQ(row[200 * 4 + 2], 255);
    EXPECT_EQ(row[300 * 4 + 0], 255);
    EXPECT_TRUE(DepthAnything::makeModelInputBuffer(QImage()).isNull());
}
