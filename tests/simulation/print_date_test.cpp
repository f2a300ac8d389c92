// The date prints: keys, the stamp's place and colour, the film strip and its caching.

#include "print_test_support.h"

#include "TestSupport.h"
#include "effects/util/ImageCache.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/PrintEffectLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The size in a key is cut to whole pixels, not rounded: 4032.7 gives the same key as 4032. The
// film strip also appends its text, because the film name is drawn into the cached image.
TEST(PrintKeys, ClassNameNameDayAndWholeSize)
{
    DatePrintFrame stamp;
    EXPECT_EQ(stamp.cacheKey(day(2026, 12, 13), 4032, 3024), "DatePrintFrame_Date 01_2026.12.13_4032x3024");
    EXPECT_EQ(stamp.cacheKey(day(2026, 12, 13), 4032.7, 3024), "DatePrintFrame_Date 01_2026.12.13_4032x3024");
    DatePrintFrame_film strip;
    strip.setCustomText("Nature.png");
    LogCapture logs;
    strip.makeFilmStripImage(day(2026, 12, 13), 4032, 3024);
    EXPECT_TRUE(logs.contains("cacheKey : DatePrintFrame_film_Date 03_2026.12.13_4032x3024Nature.png"));
    // The newest entry stands at the back of the key list, so this shows that the logged key is
    // also the one stored.
    EXPECT_EQ(ImageCache::shared().keys().back(), "DatePrintFrame_film_Date 03_2026.12.13_4032x3024Nature.png");
}

// Four threads make six prints each, with different prints and two days, so more than two keys
// compete for the cache. The limit must hold while they run as well as afterwards.
TEST(PrintKeys, PrintsFromSeveralThreadsShareTwoCacheEntries)
{
    const auto photo = flatImage(320, 240, {0.2f, 0.3f, 0.4f, 1});
    // Threads only ever set this to true, so one moment above the limit is remembered even if the
    // cache shrinks again before the joins.
    std::atomic<bool> overfull{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread asks a list object of its own for the prints, which leaves the image
            // cache as the state under test.
            const auto list = DatePrintEffectList().effects();
            for (int i = 0; i < 6; ++i) {
                // The thread number shifts the starting point: thread 0 begins with print 0 and
                // thread 3 with print 3, and the remainder wraps at the end of the list.
                auto& print = *list[size_t((t + i) % list.size())];
                // Even rounds use 7 March and odd ones 8 March. The day is part of the key, so the
                // same print needs a second entry.
                print.apply(photo, day(2026, 3, 7 + i % 2));
                if (ImageCache::shared().count() > 2)
                    overfull = true;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overfull);
    EXPECT_LE(ImageCache::shared().keys().size(), 2u);
}

TEST(DateStamp, LayerSizeAndCentreFollowTheLongerSide)
{
    struct Case {
        double W, H;
        gpu::Size size;
        gpu::Point centre;
    };
    // The 280 × 60 stamp grows with the longer side over 1200. For 4032 that is 3.36, giving 940.8
    // × 201.6. The centre lies 224 and 60 scaled units from the right and bottom edges: 4032 -
    // 752.64 = 3279.36 and 3024 - 201.6 = 2822.4. A portrait photo has the same stamp size, with
    // the offsets taken from its own sides.
    const Case cases[] = {
        {4032, 3024, {940.8, 201.6}, {3279.36, 2822.4}},
        {3024, 4032, {940.8, 201.6}, {2271.36, 3830.4}},
        {1200, 800, {280, 60}, {976, 740}},
    };
    for (const Case& c : cases) {
        const auto layer = DatePrintFrame_Default::stampLayer(c.W, c.H, {280, 60});
        EXPECT_NEAR(layer.size.width, c.size.width, 1e-9);
        EXPECT_NEAR(layer.size.height, c.size.height, 1e-9);
        EXPECT_NEAR(layer.centre.x, c.centre.x, 1e-9);
        EXPECT_NEAR(layer.centre.y, c.centre.y, 1e-9);
    }
}

TEST(DateStamp, TextOrderPerPrint)
{
    // Month 3 and day 7 differ, so swapped fields would be seen, and both need a leading zero.
    const QDateTime d = day(2026, 3, 7);
    EXPECT_EQ(DatePrintFrame().dateText(d), "'26 03 07");
    EXPECT_EQ(DatePrintFrame_dots().dateText(d), "03 07 '26");
    EXPECT_EQ(DatePrintFrame_dot2().dateText(d), "03 07 '26");
    EXPECT_EQ(DatePrintFrame_hand01().dateText(d), "'26 03 07");
    struct Row {
        std::shared_ptr<DatePrintFrame_Default> print;
        const char *name, *font;
        double size;
        QColor colour;
    };
    const QColor white(255, 255, 255), orange(0xFF, 0x54, 0x00), amber(0xF9, 0x98, 0x00);
    // Font names must match exactly, including "Typewriter_Condensed-Bold" shared by two prints.
    // "DateHand01" is the one row with size 40 instead of 35.
    const Row rows[] = {
        {std::make_shared<DatePrintFrame_Default>(), "Date 00", "Typewriter_Condensed-Bold", 35, white},
        {std::make_shared<DatePrintFrame>(), "Date 01", "DS-Digital-Italic", 35, orange},
        {std::make_shared<DatePrintFrame_white>(), "Date 02", "Typewriter_Condensed-Bold", 35, white},
        {std::make_shared<DatePrintFrame_Mono>(), "Mono M", "VCROSDMono", 35, amber},
        {std::make_shared<DatePrintFrame_nn>(), "Dasun", "nn1050", 35, amber},
        {std::make_shared<DatePrintFrame_dots>(), "Dot", "DotsAllForNowJL", 35, amber},
        {std::make_shared<DatePrintFrame_dot2>(), "Dot2", "RepetitionScrolling", 35, amber},
        {std::make_shared<DatePrintFrame_hand01>(), "DateHand01", "NanumGarMaesGeur", 40, white},
        {std::make_shared<DatePrintFrame_hand02>(), "DateHand02", "NanumJeomGgorCe", 35, white},
        {std::make_shared<DatePrintFrame_hand03>(), "DateHand03", "NanumHimNaeRaNeunMarBoDan", 35, white},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.print->name(), r.name);
        EXPECT_EQ(r.print->fontName(), r.font);
        EXPECT_EQ(r.print->fontSize(), r.size);
        EXPECT_EQ(r.print->textColor().rgb(), r.colour.rgb()) << r.name;
        EXPECT_EQ(r.print->customText(), "Nature");
    }
}

TEST(DateStamp, OrangeTextOnlyInsideItsBoxAndTheSecondApplyUsesTheCache)
{
    // On a black photo, any light in the result must come from the stamp.
    const auto photo = flatImage(1200, 800, {0, 0, 0, 1});
    DatePrintFrame stamp;
    LogCapture logs;
    const Pixels out = render(stamp.apply(photo, day(2026, 3, 7)));
    ASSERT_EQ(out.width, 1200);
    ASSERT_EQ(out.height, 800);
    EXPECT_TRUE(logs.contains("### fixDateImageSize : (280.0, 60.0)"));
    EXPECT_TRUE(logs.contains("### dateImageLayer.position : (976.0, 740.0)"));
    EXPECT_TRUE(logs.contains("dateImageBlur blurRatio : 2.1"));
    EXPECT_TRUE(logs.contains("blurFilter.radius : 0.42"));
    int lit = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x) {
            const float r = out(x, y, 0), g = out(x, y, 1), b = out(x, y, 2);
            if (r + g + b < 1e-3f)
                continue;
            // The box follows from the logged layer: centre 976 with width 280 spans 836 to 1116,
            // and centre 740 with height 60 spans 710 to 770. Blur and shadow have to stay inside
            // it too.
            EXPECT_TRUE(x >= 836 && x < 1116 && y >= 710 && y < 770) << x << "," << y;
            // Faint edge pixels only have to lie in the box. The order of the channels is checked
            // where red is strong enough to tell orange from a blurred fringe.
            if (r > 0.3f) {
                ++lit;
                EXPECT_GT(r, g);
                EXPECT_GE(g, b);
            }
        }
    // Without this count, a stamp that drew nothing would pass the whole loop.
    EXPECT_GT(lit, 200);

    // Emptied so that the cache line found below can only come from the second apply.
    logs.clear();
    const Pixels again = render(stamp.apply(photo, day(2026, 3, 7)));
    EXPECT_TRUE(logs.contains("캐시이미지 반환 : Date 01"));
    EXPECT_LT(again.maxDifference(out), 1e-6f);
}

TEST(DateStamp, TextStyle)
{
    const gpu::TextStyle style = DatePrintFrame().stampStyle();
    EXPECT_EQ(style.fontName, "DS-Digital-Italic");
    EXPECT_EQ(style.pointSize, 35);
    EXPECT_EQ(style.kerning, 10);
    EXPECT_EQ(style.color.rgb(), QColor(0xFF, 0x54, 0x00).rgb());
    // The shadow is optional and is dereferenced below, so the test has to stop here if it is
    // absent.
    ASSERT_TRUE(style.shadow);
    EXPECT_EQ(style.shadow->offset, QPointF(1.5, 1.5));
    EXPECT_EQ(style.shadow->blurRadius, 1.5);
    EXPECT_EQ(style.shadow->color.rgb(), QColor(0xFF, 0x54, 0x00).rgb());
    // QColor keeps alpha as an integer, so 0.3 does not come back exactly.
    EXPECT_NEAR(style.shadow->color.alphaF(), 0.3, 1e-3);
    EXPECT_EQ(DatePrintFrame_hand01().stampStyle().pointSize, 40);
}

TEST(FilmStrip, TheStripCanvasHoldsADarkBandWithOrangeLettering)
{
    DatePrintFrame_film strip;
    const auto image = strip.makeFilmStripImage(day(2026, 3, 7), 4000, 3000);
    ASSERT_TRUE(image);
    // The short side is 1000 points at scale 2; the band is the bottom 5 %.
    EXPECT_EQ(image->pixelWidth(), 2667);
    // 1000 points at scale 2 give 2000 rows, and 4:3 makes the width 2666.7, rounded up to 2667.
    // The band's 5 % is then rows 1900 to 1999, which is why the checks below sit at 1890 and
    // 1902.
    EXPECT_EQ(image->pixelHeight(), 2000);
    const Pixels p = render(*image);
    EXPECT_EQ(p(1300, 1890, 3), 0.0f);                 // above the band: clear
    EXPECT_NEAR(p(1334, 1902, 3), 0.9f, 0.01f);        // the band's top rows: black at 0.9
    EXPECT_NEAR(p(1334, 1902, 0), 0.0f, 0.01f);
    int orange = 0;
    // Demanding alpha above 0.95 leaves out the bare band at 0.9. The green value 156 is the 9C in
    // FF9C00.
    for (int y = 1900; y < 2000; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p(x, y, 3) > 0.95f && p(x, y, 0) > 0.95f && std::abs(p(x, y, 1) - 156.0f / 255.0f) < 0.03f &&
                p(x, y, 2) < 0.05f)
                ++orange;
    EXPECT_GT(orange, 300); // "KIPLO", the film name and the date in FF9C00
}

TEST(FilmStrip, DarkensOnlyTheBottomBandOfALandscapePhoto)
{
    // White makes the slightest darkening above the band visible.
    const auto photo = flatImage(2000, 1000, {1, 1, 1, 1});
    DatePrintFrame_film strip;
    const Pixels out = render(strip.apply(photo, day(2026, 3, 7)));
    ASSERT_EQ(out.width, 2000);
    for (int y = 0; y < 1000; y += 7) {
        // The band is 5 % of the 1000 rows, so it begins at 950.
        const bool band = y >= 950;
        // In the band the strip is dark except for its lettering and icon; above it nothing changes.
        float darkest = 1;
        // The darkest sample is used because a band row may also cross bright letters or the icon.
        // Above the band the same minimum is the strictest test, since one darkened sample fails
        // the row.
        for (int x = 0; x < 2000; x += 13)
            darkest = std::min(darkest, out.luma(x, y));
        if (band)
            EXPECT_LT(darkest, 0.2f) << y;
        else
            EXPECT_GT(darkest, 0.999f) << y;
    }
}

TEST(FilmStrip, APortraitPhotoGetsTheSameStripAlongItsLeftSide)
{
    DatePrintFrame_film strip;
    LogCapture logs;
    // This landscape print puts the strip in the cache. The portrait photo below has the same long
    // and short sides and must reuse that entry, turned to run along its left edge.
    strip.apply(flatImage(2000, 1000, {1, 1, 1, 1}), day(2026, 3, 7));
    logs.clear();
    const Pixels out = render(strip.apply(flatImage(1000, 2000, {1, 1, 1, 1}), day(2026, 3, 7)));
    EXPECT_TRUE(logs.contains("캐시이미지 반환 : Date 03"));
    ASSERT_EQ(out.width, 1000);
    ASSERT_EQ(out.height, 2000);
    for (int x = 0; x < 1000; x += 7) {
        float darkest = 1;
        for (int y = 0; y < 2000; y += 13)
            darkest = std::min(darkest, out.luma(x, y));
        // The strip's 5 % is now taken from the width: 50 of 1000 columns.
        if (x < 50)
            EXPECT_LT(darkest, 0.2f) << x;
        else
            EXPECT_GT(darkest, 0.999f) << x;
    }
    // Another film name is another strip.
    strip.setCustomText("KD Gold 200.jpg");
    logs.clear();
    strip.apply(flatImage(1000, 2000, {1, 1, 1, 1}), day(2026, 3, 7));
    EXPECT_FALSE(logs.contains("캐시이미지 반환"));
    EXPECT_TRUE(logs.contains("getDateImage imageSize : (2000.0, 1000.0)"));
}

TEST(DatePrintsBadInput, EmptyPhotosFlatStripsAndLongNames)
{
    const QDateTime d = day(2026, 3, 7);
    DatePrintFrame stamp;
    DatePrintFrame_film strip;
    const gpu::Image empty;
    EXPECT_TRUE(stamp.apply(empty, d).isEmpty());
    EXPECT_TRUE(strip.apply(empty, d).isEmpty());

    // 100000 × 10: no canvas for a strip 10 000 times wider than high.
    const auto flat = flatImage(100000, 10, {0.5f, 0.5f, 0.5f, 1});
    LogCapture logs;
    // When no strip can be made, the photo itself comes back, not a copy or an empty image.
    EXPECT_EQ(strip.apply(flat, d).identity(), flat.identity());
    EXPECT_TRUE(logs.contains("makeFilmStripImage: no canvas"));

    // A name far too long for the strip may not enlarge the result or make the print fail.
    strip.setCustomText(std::string(300, 'W'));
    const Pixels out = render(strip.apply(flatImage(400, 300, {1, 1, 1, 1}), d));
    EXPECT_EQ(out.width, 400);
    EXPECT_EQ(out.height, 300);
}

} // namespace
