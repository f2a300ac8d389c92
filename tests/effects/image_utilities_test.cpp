// Image utilities: the two caches, nine-slice resizing, fitting, JPEG encoding, dates and places.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/util/ImageCache.h"
#include "effects/util/ImageUtilities.h"
#include "platform/MainQueue.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Checks the image helpers on small pictures whose colours are computed from the coordinates, so
// that an expected pixel can be recalculated. platformImage builds a source and pixel reads the
// upright result, which is how the resizing tests compare input with output. The two caches and
// the geocoder are shared by the whole process, so their tests must not rely on a fresh state, and
// the geocoder is put back after use. Completions that come later are awaited with pumpUntil, and
// a LogCapture is created before the call whose message it should catch.
gpu::PlatformImage platformImage(int w, int h, const std::function<QColor(int, int)>& colour)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, colour(x, y));
    return gpu::PlatformImage(img);
}

QColor pixel(const gpu::PlatformImage& image, int x, int y) { return image.uprightBitmap().pixelColor(x, y); }

TEST(ImageCaches, KeepTheFirstImageOfAKeyAndTheLastTwoKeys)
{
    auto& cache = ImageCache::shared();
    const auto a = colourfulImage(4, 4), b = colourfulImage(5, 5), c = colourfulImage(6, 6);
    cache.setImage(a, "k1");
    // A second image under a known key is ignored; the identity check below would otherwise find
    // b.
    cache.setImage(b, "k1");
    EXPECT_EQ(cache.object("k1")->identity(), a.identity());
    cache.setImage(b, "k2");
    // The third key pushes out k1, the oldest. keys() lists the older entry first, and entries
    // left by another test cannot disturb the result because two new keys fill the cache.
    cache.setImage(c, "k3");
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"k2", "k3"}));
    LogCapture logs;
    EXPECT_FALSE(cache.image("k1"));
    EXPECT_EQ(cache.image("k3")->identity(), c.identity());
    EXPECT_TRUE(logs.contains("ImageCache count : 2"));

    auto& ui = ImageCacheUIImage::shared();
    const auto p = platformImage(2, 2, [](int, int) { return Qt::red; });
    ui.setImage(p, "a");
    ui.setImage(p, "b");
    ui.setImage(p, "c");
    EXPECT_EQ(ui.keys(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(ui.object("c"));
}

TEST(ImageCaches, ManyThreadsNeverSeeMoreThanTwoEntries)
{
    auto& cache = ImageCache::shared();
    const auto img = colourfulImage(2, 2);
    // The threads only set a flag, and the assertion is made once after the join.
    std::atomic<bool> overfull{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Five keys compete for two places, so entries are pushed out constantly. The
                // threads start at different keys: t * 7 modulo 5 gives 0, 2, 4 and 1.
                cache.setImage(img, "key" + std::to_string((t * 7 + i) % 5));
                (void)cache.object("key" + std::to_string(i % 5));
                if (cache.count() > 2)
                    overfull = true;
            }
        });
    // The threads hold references to locals of this test, and destroying a joinable std::thread
    // ends the program, so every one is joined first.
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overfull);
    EXPECT_LE(cache.keys().size(), 2u);
}

TEST(NineScale, InsetsAreRoundedFractionsOfTheImage)
{
    struct Case {
        int w, h;
        double t, l, b, r;
        NineScaleResizer::Insets insets;
    };
    // Top and bottom are fractions of the height, left and right of the width: 0.2 × 300 = 60 but
    // 0.45 × 500 = 225. Halves go up; rounding them to even would turn 2.5 into 2 and 0.5 into 0.
    const Case cases[] = {
        {500, 300, 0.1, 0.1, 0.1, 0.1, {30, 50, 30, 50}},
        {500, 300, 0.2, 0.45, 0.3, 0.29, {60, 225, 90, 145}},
        {10, 10, 0.25, 0.05, 0.35, 0.15, {3, 1, 4, 2}}, // 2.5 → 3, 0.5 → 1, 3.5 → 4, 1.5 → 2
    };
    for (const Case& c : cases) {
        const NineScaleResizer resizer(platformImage(c.w, c.h, [](int, int) { return Qt::white; }), c.t, c.l, c.b, c.r);
        EXPECT_EQ(resizer.insets, c.insets) << c.w << "x" << c.h;
    }
}

TEST(NineScale, TheSourceSizeGivesTheSourceBack)
{
    // Red depends only on x and green only on y, so a piece shifted by one pixel or swapped with
    // another shows up.
    const auto source = platformImage(30, 20, [](int x, int y) { return QColor(x * 8, y * 12, (x * y) % 255, 255); });
    for (bool tile : {false, true}) {
        // The insets become 5, 6, 6 and 3 pixels, which leaves a middle of 21 × 9. All nine pieces
        // exist and each has to be copied without resampling.
        const auto out = NineScaleResizer(source, 0.25, 0.2, 0.3, 0.1).resize(30, 20, tile);
        ASSERT_EQ(out.pixelSize(), QSize(30, 20));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(pixel(out, x, y), pixel(source, x, y)) << x << "," << y << " tile " << tile;
    }
}

TEST(NineScale, CornersKeepTheirSizeEdgesStretchOrTile)
{
    // 30 × 10: left and right borders 10 wide, a 10-wide middle whose columns step in red.
    const auto source = platformImage(30, 10, [](int x, int) {
        if (x < 10)
            return QColor(0, 0, 255);
        if (x >= 20)
            return QColor(0, 255, 0);
        return QColor((x - 10) * 25, 0, 0);
    });
    // A zero top and bottom inset leaves only the three columns of pieces, so the test sees the
    // horizontal behaviour alone.
    const NineScaleResizer resizer(source, 0, 1.0 / 3, 0, 1.0 / 3);
    ASSERT_EQ(resizer.insets, (NineScaleResizer::Insets{0, 10, 0, 10}));

    // Tiled: the middle 25 columns repeat the 10-column piece, the third copy clipped to 5.
    const auto tiled = resizer.resize(45, 10, true);
    ASSERT_EQ(tiled.pixelSize(), QSize(45, 10));
    EXPECT_EQ(pixel(tiled, 0, 5), QColor(0, 0, 255));
    EXPECT_EQ(pixel(tiled, 44, 5), QColor(0, 255, 0));
    for (int x = 10; x < 35; ++x)
        EXPECT_EQ(pixel(tiled, x, 5), QColor(((x - 10) % 10) * 25, 0, 0)) << x;

    // Stretched: the middle ramp spreads over 25 columns.
    const auto stretched = resizer.resize(45, 10, false);
    EXPECT_EQ(pixel(stretched, 0, 5), QColor(0, 0, 255));
    EXPECT_EQ(pixel(stretched, 35, 5), QColor(0, 255, 0));
    // Loose bounds leave room for interpolation but still tell the modes apart: tiling would give
    // red 50 at both columns 12 and 32.
    EXPECT_LT(pixel(stretched, 12, 5).red(), 40);
    EXPECT_GT(pixel(stretched, 32, 5).red(), 180);
}

TEST(NineScale, ATargetWithoutExtentGivesTheSourceBack)
{
    const auto source = platformImage(8, 8, [](int, int) { return Qt::red; });
    const NineScaleResizer resizer(source, 0.1, 0.1, 0.1, 0.1);
    // NaN needs its own case because comparisons such as w <= 0 are false for it.
    for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, -1.0}, {NAN, 5.0}}) {
        LogCapture logs;
        // Equal cache keys mean that the very same QImage data comes back, not a redrawn copy.
        EXPECT_EQ(resizer.resize(w, h, false).bitmap().cacheKey(), source.bitmap().cacheKey());
        EXPECT_FALSE(logs.lines().empty());
    }
    // Insets wider than the target: the middle pieces are skipped, the size still holds.
    EXPECT_EQ(NineScaleResizer(source, 0.5, 0.5, 0.5, 0.5).resize(4, 4, true).pixelSize(), QSize(4, 4));
}

TEST(ResizeToFit, KeepsTheAspectAndMayEnlarge)
{
    const auto source = platformImage(400, 200, [](int x, int) { return QColor(x % 256, 0, 0); });
    struct Case {
        double w, h;
        QSize size;
    };
    // The smaller of the two ratios decides: for 400 × 50 they are 1 and 0.25, so 400 × 200
    // becomes 100 × 50.
    for (const Case c : {Case{100, 100, {100, 50}}, Case{1000, 1000, {1000, 500}}, Case{400, 50, {100, 50}}}) {
        const auto out = ImageUtil::resizeToFit(source, c.w, c.h);
        EXPECT_EQ(out.pixelSize(), c.size) << c.w << "x" << c.h;
        EXPECT_EQ(out.scale(), 1.0);
    }
    const auto retina = gpu::PlatformImage(source.bitmap(), 2.0); // 200 × 100 points
    EXPECT_EQ(ImageUtil::resizeToFit(retina, 100, 100).size(), QSizeF(100, 50));
    // The target is in points and the scale of 2 is kept, so 100 × 50 points are 200 × 100 pixels.
    EXPECT_EQ(ImageUtil::resizeToFit(retina, 100, 100).pixelSize(), QSize(200, 100));
    LogCapture logs;
    EXPECT_TRUE(ImageUtil::resizeToFit(gpu::PlatformImage(), 10, 10).isNull());
    EXPECT_EQ(ImageUtil::resizeToFit(source, 0, 10).pixelSize(), QSize(400, 200));
    // One message for the null image and one for the zero width.
    EXPECT_EQ(logs.lines().size(), 2u);
}

TEST(ConvertToJpeg, AnswersOnTheMainQueue)
{
    const auto source = platformImage(16, 16, [](int x, int y) { return QColor(x * 16, y * 16, 128); });
    // The outer optional tells whether the completion has run, the inner one whether the
    // conversion succeeded.
    std::optional<std::optional<QByteArray>> answer;
    bool onMain = false;
    ImageConverter::convertToJpeg(source, 0.9, [&](std::optional<QByteArray> data) {
        // Recorded inside the callback, because the test's own thread says nothing about where the
        // answer arrived.
        onMain = MainQueue::isMainThread();
        answer = std::move(data);
    });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(answer->has_value());
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_TRUE((*answer)->startsWith("\xFF\xD8"));

    LogCapture logs;
    // Without the reset the next wait would end at once on the first answer.
    answer.reset();
    ImageConverter::convertToJpeg(gpu::PlatformImage(), 0.9, [&](std::optional<QByteArray> data) { answer = std::move(data); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(logs.contains("Error: Failed to convert image to jpeg data"));
}

TEST(EditUtilDates, TwoDigitYearMonthAndDay)
{
    struct Case {
        QDate date;
        const char *yearFirst, *monthFirst;
    };
    const Case cases[] = {
        {{2024, 5, 7}, "'24 05 07", "05 07 '24"},
        {{2030, 1, 1}, "'30 01 01", "01 01 '30"},
        {{1999, 12, 31}, "'99 12 31", "12 31 '99"},
    };
    for (const Case& c : cases) {
        // Noon keeps the date away from midnight, where a time zone shift could change the day.
        const QDateTime noon(c.date, QTime(12, 0));
        EXPECT_EQ(EditUtil::dateText(noon), c.yearFirst);
        EXPECT_EQ(EditUtil::dateTextMonthFirst(noon), c.monthFirst);
    }
}

TEST(EditUtilPlace, TextOfThePlacemarkOrALoggedFailure)
{
    struct Case {
        std::vector<Placemark> placemarks;
        std::optional<std::string> error;
        std::optional<std::string> text;
        const char* logged;
    };
    // Only the first placemark counts. A missing first part leaves the space in front, a missing
    // second part leaves none behind, and two missing parts still deliver an empty text. In the
    // failing cases the completion is not called.
    const Case cases[] = {
        {{{"Seoul", "Jongno-gu"}}, std::nullopt, "Seoul Jongno-gu", nullptr},
        {{{std::nullopt, "Jongno-gu"}}, std::nullopt, " Jongno-gu", nullptr},
        {{{"Seoul", std::nullopt}, {"Busan", "Haeundae"}}, std::nullopt, "Seoul", nullptr},
        {{{std::nullopt, std::nullopt}}, std::nullopt, "", nullptr},
        {{}, std::nullopt, std::nullopt, "*** Error in getPlace(for:completion:): placemark is nil"},
        {{}, "offline", std::nullopt, "*** Error in getPlace(for:completion:): offline"},
    };
    for (const Case& c : cases) {
        // This geocoder answers at once, so the checks need no pumping. It holds a reference to
        // the current case and must not outlive the loop.
        EditUtil::setGeocoder([&c](const Location&, EditUtil::GeocodeCompletion done) { done(c.placemarks, c.error); });
        LogCapture logs;
        // Optional, so that an empty text can be told from a completion that was never called.
        std::optional<std::string> text;
        EditUtil::getPlace(Location{{37.5665, 126.978}}, [&text](std::string t) { text = std::move(t); });
        EXPECT_EQ(text, c.text);
        if (c.logged) {
            EXPECT_TRUE(logs.contains(c.logged));
        }
        // Checked for every case: the latitude must not appear in the log, whether the lookup
        // succeeds or fails.
        for (const auto& line : logs.lines())
            EXPECT_EQ(line.find("37.5"), std::string::npos) << "coordinates logged: " << line;
    }
    EditUtil::setGeocoder(nullptr);
    // The desktop knows no places: the no-placemark path.
    LogCapture logs;
    bool called = false;
    EditUtil::getPlace(Location{{37.5665, 126.978}}, [&called](std::string) { called = true; });
    // The result is not used because the next check reports a timeout. Waiting for the message
    // first gives a wrong call of the completion time to show.
    pumpUntil([&] { return logs.contains("placemark is nil"); }, std::chrono::seconds(2));
    EXPECT_TRUE(logs.contains("*** Error in getPlace(for:completion:): placemark is nil"));
    EXPECT_FALSE(called);
}

} // namespace
