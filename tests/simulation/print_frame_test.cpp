// The frame prints: the crop, the cached frames, the instant-photo card, missing pictures, and
// each class's picture and nine-slice settings against the generated frames.

#include "print_test_support.h"

#include "TestSupport.h"
#include "effects/util/ImageCache.h"
#include "resources/PrintFrameNames.h"
#include "simulation/print/OverlayFrames.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The crop is the largest rectangle with the frame's proportions that fits in the photo, centred,
// with its edges rounded to whole pixels.
TEST(PrintCrop, FrameProportionsCentredInsideThePhoto)
{
    struct Case {
        double fw, fh, W, H;
        gpu::Rect rect;
    };
    // For the first case the full width 3024 gives a height of 3024 × 1000 / 1500 = 2016, centred
    // at y = 1008. Rounding applies to edges, not to the size: 2048:1632 on 6000 × 4000 runs from
    // 490.2 to 5509.8, so x is 490 and the width 5020.
    const Case cases[] = {
        {1500, 1000, 3024, 4032, {0, 1008, 3024, 2016}},
        {1000, 1000, 4000, 3000, {500, 0, 3000, 3000}},
        {1000, 1000, 3000, 3000, {0, 0, 3000, 3000}},
        {1600, 2000, 3024, 4032, {0, 126, 3024, 3780}}, // the written rule would be wider than the photo
        {2000, 1500, 1920, 1080, {240, 0, 1440, 1080}}, // the written rule would be taller than the photo
        {2048, 1632, 6000, 4000, {490, 0, 5020, 4000}},
        {1152, 2048, 4032, 3024, {1166, 0, 1701, 3024}},
    };
    for (const Case& c : cases) {
        const gpu::Rect r = aspectCropRect(c.W, c.H, c.fw, c.fh);
        EXPECT_EQ(r, c.rect) << c.fw << "x" << c.fh << " on " << c.W << "x" << c.H << ": " << r.x << "," << r.y << ","
                             << r.width << "," << r.height;
    }
    // Photo sides of zero or less count as 0, while the other side is kept. A frame without width
    // has no proportions to follow, so the whole photo is returned.
    EXPECT_EQ(aspectCropRect(0, 100, 10, 10), (gpu::Rect{0, 0, 0, 100}));
    EXPECT_EQ(aspectCropRect(-5, 100, 10, 10), (gpu::Rect{0, 0, 0, 100}));
    EXPECT_EQ(aspectCropRect(100, 100, 0, 10), (gpu::Rect{0, 0, 100, 100}));
}

TEST(FramePrints, EachClassNamesItsPictureAndSlicesAsTheGeneratedFrameExpects)
{
    struct Row {
        std::shared_ptr<FramePrintBase> print;
        const char *name, *picture;
    };
    // The class number need not match the picture's: PolaroidFrame_Type8 draws "Post 16.png". Each
    // pairing is therefore written out here and checked against the generated table.
    const Row rows[] = {
        {std::make_shared<FilmOverFrame_01>(), "Post 36", "Post 36.png"},
        {std::make_shared<FilmOverFrame_02>(), "Post 17", "Post 17.png"},
        {std::make_shared<FilmOverFrame_03>(), "Post 32", "Post 32.png"},
        {std::make_shared<FilmOverFrame_04>(), "Post 18", "Post 18.png"},
        {std::make_shared<PolaroidFrame_Type4>(), "Polaroid 04", "Stories 16.png"},
        {std::make_shared<PolaroidFrame_Type5>(), "Polaroid 05", "Stories 57.png"},
        {std::make_shared<PolaroidFrame_Type8>(), "Polaroid 08", "Post 16.png"},
        {std::make_shared<PolaroidFrame_Type9>(), "Polaroid 09", "Post 22.png"},
        {std::make_shared<PolaroidFrame_Type10>(), "Polaroid 10", "Post 24.png"},
        {std::make_shared<PolaroidFrame_Type11>(), "Polaroid 11", "Post 57.png"},
        {std::make_shared<PolaroidFrame_Type12>(), "Polaroid 12", "Post 44.png"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.print->name(), r.name);
        EXPECT_EQ(r.print->frameImageName(), r.picture);
        EXPECT_EQ(r.print->customText(), "Nature");
        // Without this flag, a picture name absent from the table would skip the comparisons and
        // pass unnoticed.
        bool found = false;
        for (const auto& f : resources::kPrintFrames) {
            if (f.file != r.picture)
                continue;
            found = true;
            EXPECT_EQ(r.print->useNineScale(), f.nineScale) << r.name;
            // Tiling and insets are compared just for frames the table marks as nine-slice.
            if (f.nineScale) {
                EXPECT_EQ(r.print->tileNineScale(), f.insets.tiled) << r.name;
                const auto i = r.print->nineScaleInsets();
                EXPECT_EQ(i, (BasicEffectClass::NineScaleInsets{f.insets.top, f.insets.left, f.insets.bottom, f.insets.right}))
                    << r.name;
            }
        }
        EXPECT_TRUE(found) << r.picture;
    }
    // This card has no row above, so its slice settings are checked against fixed numbers instead
    // of the table.
    PolaroidFrame_Type3 card;
    EXPECT_TRUE(card.useNineScale());
    EXPECT_TRUE(card.tileNineScale());
    EXPECT_EQ(card.nineScaleInsets(), (BasicEffectClass::NineScaleInsets{0.49, 0.51, 0.5, 0.4}));
    // These are fractions of the card's height, and cardLayout turns them into the label's top:
    // 0.89 of an 800 high card is 712.
    EXPECT_EQ(PolaroidFrame_Type1().dateLabelTop(), 0.89);
    EXPECT_EQ(PolaroidFrame_Type2().dateLabelTop(), 0.87);
    EXPECT_EQ(card.dateLabelTop(), 0.86);
    EXPECT_EQ(OverayFrame().name(), "OverayFrame 01");
    EXPECT_EQ(OverayFrame().frameImageName(), "polaroid-frame-white-wide.png");
}

TEST(FramePrints, AStretchedFrameOnAPortraitPhotoKeepsTheWholePhoto)
{
    // Unusual sides make a crop show: fitting the photo to a picture's fixed proportions would be
    // likely to change 302 or 403.
    const auto photo = flatImage(302, 403, {0.4f, 0.5f, 0.6f, 1});
    PolaroidFrame_Type8 print;
    const Pixels out = render(print.apply(photo, day(2026, 3, 7)));
    EXPECT_EQ(out.width, 302);
    EXPECT_EQ(out.height, 403);
    // The frame's border covers the edge, its window shows the photo.
    EXPECT_NE(out(1, 200, 0), 0.4f);
    EXPECT_NEAR(out(151, 200, 0), 0.4f, 2e-3f);
}

TEST(FramePrints, ASecondOverlayApplyUsesTheCachedFrame)
{
    // Counts how often each picture is loaded, which separates a real cache hit from a second load
    // that gives the same pixels.
    FrameLoads loads;
    const auto photo = flatImage(400, 300, {0.3f, 0.3f, 0.3f, 1});
    OverayFrame print;
    // The overlay takes its name and picture from the caller. The log line checked below carries
    // this name, not the default "OverayFrame 01".
    print.setEffectName("FilmOverlay 23");
    print.setBgFileName("Post 23.png");
    const Pixels first = render(print.apply(photo, day(2026, 3, 7)));
    EXPECT_EQ(loads.of("Post 23.png"), 1);
    LogCapture logs;
    const Pixels second = render(print.apply(photo, day(2026, 3, 7)));
    EXPECT_TRUE(logs.contains("OverayFrame name : FilmOverlay 23"));
    EXPECT_TRUE(logs.contains("캐시 이미지 사용"));
    // Still 1 after two prints: the second one did not go back to the picture file.
    EXPECT_EQ(loads.of("Post 23.png"), 1);
    EXPECT_LT(second.maxDifference(first), 1e-6f);
    // "Post 23.png" is 3:2: the 4:3 photo is cropped to 400 × 266.7, edges on whole pixels.
    EXPECT_EQ(first.width, 400);
    // The crop runs from 16.67 to 283.33. Its edges round to 17 and 283, which leaves 266 rows,
    // not the 267 that rounding the height would give.
    EXPECT_EQ(first.height, 266);
}

TEST(FramePrints, AMissingPictureLeavesThePhotoAsItIs)
{
    // The listed pictures fail to load for as long as this object lives. The list covers each of
    // the three prints below.
    FrameLoads loads({"Post 36.png", "Post 23.png", "polaroid-frame-white-wide.png"});
    const auto photo = flatImage(400, 300, {0.3f, 0.3f, 0.3f, 1});
    const QDateTime d = day(2026, 3, 7);
    std::vector<std::shared_ptr<BasicEffectClass>> prints = {std::make_shared<FilmOverFrame_01>(),
                                                             std::make_shared<PolaroidFrame_Type1>()};
    // An overlay has to be given its picture by the caller, so it is set up apart from the two
    // prints that name their own.
    auto overlay = std::make_shared<OverayFrame>();
    overlay->setBgFileName("Post 23.png");
    prints.push_back(overlay);
    for (const auto& print : prints) {
        LogCapture logs;
        // The identity shows that the photo was handed through before any crop or drawing took
        // place.
        EXPECT_EQ(print->apply(photo, d).identity(), photo.identity()) << print->name();
        EXPECT_TRUE(logs.contains("no frame picture")) << print->name();
    }
    // The failed load is counted as well, and a single print tries it just once.
    EXPECT_EQ(loads.of("Post 36.png"), 1);
}

TEST(FramePrints, TheWholeFrameOverlayKeepsThePhotoSize)
{
    const auto photo = flatImage(400, 300, {0.3f, 0.3f, 0.3f, 1});
    // Unlike the overlay that crops to 3:2, this frame is fitted to the photo, so 400 × 300 stays
    // as it is.
    FilmOverFrame_04 print; // "Post 18.png", tiled
    const Pixels out = render(print.apply(photo, day(2026, 3, 7)));
    EXPECT_EQ(out.width, 400);
    EXPECT_EQ(out.height, 300);
    EXPECT_NEAR(out(200, 150, 1), 0.3f, 2e-3f); // the window
    EXPECT_LT(out(200, 2, 1), 0.2f);            // the dark film edge
}

TEST(PolaroidCards, LayoutOfTheCardAndItsLabel)
{
    struct Case {
        double W, H;
        gpu::Size canvas;
        double font;
        double labelTop;
    };
    PolaroidFrame_Type1 card;
    // The longer side is limited to 1200, so 6000 × 4000 becomes 1200 × 800, while 800 × 600 is
    // not enlarged. The font is a twentieth of the canvas width, and the label begins at a tenth
    // of the width and 0.89 of the height: 60, 120 and 712 in the first case.
    for (const Case c : {Case{6000, 4000, {1200, 800}, 60, 712}, Case{800, 600, {800, 600}, 40, 534},
                         Case{3000, 6000, {600, 1200}, 30, 1068}}) {
        const auto layout = card.cardLayout(c.W, c.H);
        EXPECT_NEAR(layout.canvas.width, c.canvas.width, 1e-9);
        EXPECT_NEAR(layout.canvas.height, c.canvas.height, 1e-9);
        EXPECT_NEAR(layout.fontSize, c.font, 1e-9);
        EXPECT_NEAR(layout.labelTopLeft.y, c.labelTop, 1e-9);
        EXPECT_NEAR(layout.labelTopLeft.x, 0.1 * c.canvas.width, 1e-9);
    }
    // The second card differs in its label position: 0.87 × 800 = 696.
    EXPECT_NEAR(PolaroidFrame_Type2().cardLayout(6000, 4000).labelTopLeft.y, 696, 1e-9);
}

TEST(PolaroidCards, TheCardIsCachedAndLaidOverTheCroppedPhoto)
{
    const auto photo = flatImage(600, 400, {0.2f, 0.4f, 0.8f, 1});
    PolaroidFrame_Type1 card;
    LogCapture logs;
    // Building the card directly also fills the cache, so the apply below has to report a cached
    // image.
    const auto image = card.makePolaroidImage(photo, day(2026, 3, 7), "");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), QSize(1200, 800)); // 600 × 400 points at scale 2
    // The key holds the size in points, 600 × 400, although the stored image has twice as many
    // pixels along each side.
    EXPECT_EQ(ImageCacheUIImage::shared().keys().back(), "PolaroidFrame_Type1_Polaroid 01_2026.03.07_600x400");
    const Pixels out = render(card.apply(photo, day(2026, 3, 7)));
    EXPECT_TRUE(logs.contains("PolaroidFrame_Type1 name : Polaroid 01"));
    EXPECT_TRUE(logs.contains("캐시이미지 반환 : Polaroid 01"));
    // The card is drawn at the photo's proportions, so the whole photo is kept.
    EXPECT_EQ(out.width, 600);
    EXPECT_EQ(out.height, 400);
    // The window shows the photo; the bottom band is white card with the dark label at 0.89.
    EXPECT_NEAR(out(300, 150, 2), 0.8f, 2e-3f);
    // Row 335 lies below the photo window and above the label, so it samples bare card and serves
    // as the white reference for the label's darkness.
    EXPECT_GT(out.luma(300, 335), 0.9f);
    float darkest = 1;
    // The search starts where the label does: x = 0.1 × 600 = 60 and y = 0.89 × 400 = 356.
    for (int x = 60; x < 300; ++x)
        for (int y = 356; y < 392; ++y)
            darkest = std::min(darkest, out.luma(x, y));
    // Black at three quarters over the card: the inside of a stroke keeps a quarter of the card
    // (0.73 or 0.77 instead of 0.75 would keep 0.27 or 0.23 of it).
    EXPECT_NEAR(darkest, 0.25f * out.luma(300, 335), 0.008f);
    for (int x = 5; x < 595; x += 5)
        EXPECT_GT(out.luma(x, 350), 0.9f) << x; // nothing above the label's top (inside the card's edge)
}

TEST(FramePrintsBadInput, APhotoWithoutPixelsComesBack)
{
    // An image without pixels must pass through a film frame, an instant-photo frame and a drawn
    // card alike, and still be empty afterwards.
    const gpu::Image empty;
    const QDateTime d = day(2026, 3, 7);
    EXPECT_TRUE(FilmOverFrame_01().apply(empty, d).isEmpty());
    EXPECT_TRUE(PolaroidFrame_Type8().apply(empty, d).isEmpty());
    EXPECT_TRUE(PolaroidFrame_Type1().apply(empty, d).isEmpty());
}

} // namespace
