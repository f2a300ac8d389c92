// The generated 8 mm overlay is added over pictures: its still and every frame of its video must
// be black where no light comes through (or the whole picture is lifted, and flickers), with the
// bright dust, scratches, hairs and sprocket holes kept.

#include "lut_test_support.h"

#include "media/video/VideoReader.h"
#include "simulation/OverlayResources.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

struct Levels {
    int median = 255;
    double bright = 0; // share of pixels at half level or more
    int brightest = 0;
};

// Levels of the green channel (the overlay is grey) of 8-bit pixels, 4 bytes each, with green
// at byte 1 in both RGBA and BGRA.
template <class RowFn> Levels levelsOf(int width, int height, RowFn row)
{
    std::array<size_t, 256> histogram{};
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = row(y);
        for (int x = 0; x < width; ++x)
            ++histogram[p[4 * x + 1]];
    }
    Levels l;
    const size_t total = size_t(width) * size_t(height);
    size_t seen = 0, bright = 0;
    for (int v = 0; v < 256; ++v) {
        if (seen < total / 2 && seen + histogram[size_t(v)] >= total / 2)
            l.median = v;
        seen += histogram[size_t(v)];
        if (v >= 128)
            bright += histogram[size_t(v)];
        if (histogram[size_t(v)])
            l.brightest = v;
    }
    l.bright = double(bright) / double(total);
    return l;
}

void expectBlackWithBrightFeatures(const Levels& l, const std::string& what)
{
    EXPECT_LE(l.median, 2) << what;
    EXPECT_GE(l.brightest, 200) << what;
    EXPECT_GT(l.bright, 0.001) << what << ": the bright dust, scratches and holes are gone";
    EXPECT_LT(l.bright, 0.1) << what;
}

} // namespace

TEST(OverlayBlackLevel, StillIsBlackBehindItsFeatures)
{
    const QImage still = QImage(bundleFile(resources::kOverlayStillFile)).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(still.isNull());
    expectBlackWithBrightFeatures(levelsOf(still.width(), still.height(), [&](int y) { return still.constScanLine(y); }),
                                  "still");
}

TEST(OverlayBlackLevel, EveryVideoFrameIsBlackBehindItsFeatures)
{
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(bundleFile(resources::kOverlayVideoFile).toStdString())) << reader.error();
    int frames = 0;
    while (auto frame = reader.nextFrame()) {
        const gpu::PixelBuffer& b = frame->buffer;
        expectBlackWithBrightFeatures(levelsOf(b.width(), b.height(), [&](int y) { return b.row(y); }),
                                      "frame " + std::to_string(frames));
        ++frames;
    }
    EXPECT_TRUE(reader.error().empty()) << reader.error();
    EXPECT_EQ(frames, resources::kOverlayFrameCount);
}
