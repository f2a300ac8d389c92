/*
 * Checks on drawn scenes that a person is cut out of a photo and the rest is left black. The tests
 * ask humanRectangles for the faces and people first and hand its result to personMask, or let
 * personMask work from the photo alone. The grey mask that comes back has the photo's size and is
 * judged by sampled pixels or, once brought to a common size, by its overlap with drawn truth. The
 * last test replaces the model file with an absent or altered one and expects the mask that an
 * empty model path gives.
 */
#include "TestSupport.h"
#include "media/vision/PersonSegmenter.h"
#include "platform/Log.h"
#include "vision_test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kiplo::media::vision;
using namespace kiplo::testing;

namespace {

int at(const QImage& mask, int x, int y) { return qGray(mask.pixel(x, y)); }

// A mask (or drawn truth) at `size`, 8-bit grey.
QImage scaled(const QImage& mask, QSize size)
{
    // The aspect ratio is ignored so the result has exactly `size` and two masks can be compared
    // pixel for pixel. Smooth scaling may return another format, hence the conversion afterwards.
    return mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

TEST(PersonSegmenter, FindsThePersonAndCutsThemOut)
{
    const QImage scene = personScene(640, 480);
    PersonSegmenter segmenter;
    const PersonRectangles found = segmenter.humanRectangles(scene);
    // Must stop the test here when nobody is found, since front() on an empty list is undefined.
    ASSERT_FALSE(found.people.empty());
    ASSERT_EQ(found.faces.size(), 1u);
    EXPECT_TRUE(found.people.front().contains(320, 160));

    // Reuses the rectangles already found; the call without them at the end of the test must give
    // an identical mask.
    const QImage mask = segmenter.personMask(scene, found);
    ASSERT_EQ(mask.size(), scene.size());
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    EXPECT_GT(at(mask, 320, 160), 200); // face
    EXPECT_GT(at(mask, 320, 400), 200); // torso
    for (QPoint corner : {QPoint(2, 2), QPoint(637, 2), QPoint(2, 477), QPoint(637, 477)})
        EXPECT_LT(at(mask, corner.x(), corner.y()), 30) << corner.x() << "," << corner.y();

    // The same photo gives the same mask.
    EXPECT_EQ(segmenter.personMask(scene), mask);
}

TEST(PersonSegmenter, NoPersonGivesABlackMask)
{
    const QImage gradient = toQImage(background(400, 300));
    PersonSegmenter segmenter;
    EXPECT_TRUE(segmenter.humanRectangles(gradient).people.empty());
    const QImage mask = segmenter.personMask(gradient);
    ASSERT_EQ(mask.size(), gradient.size());
    // Every seventh pixel each way is enough to show a stray patch: 58 × 43 samples for 400 × 300.
    // The assertion stops at the first lit one.
    for (int y = 0; y < mask.height(); y += 7)
        for (int x = 0; x < mask.width(); x += 7)
            ASSERT_EQ(at(mask, x, y), 0);
    EXPECT_TRUE(segmenter.personMask(QImage()).isNull());
}

TEST(PersonSegmenter, APortraitGivesOneMaskAtEveryPixelSizeWithItsHairAndDarkClothes)
{
    // One head-and-shoulders portrait drawn at four sizes: dark hair standing above the face,
    // dark clothing on broad shoulders. Each mask, brought to a common size, matches the largest
    // one's and the drawn person.
    PersonSegmenter segmenter;
    // Has the 3:4 proportions of every portrait below, so scaling does not distort them; the
    // 450-wide mask already has this size.
    const QSize common(450, 600);
    const Portrait largest = portraitPhoto(1800, 2400);
    const QImage reference = scaled(segmenter.personMask(largest.image), common);
    const QImage truth = scaled(largest.truth, common), hair = scaled(largest.hair, common);
    for (int w : {450, 900, 1350, 1800}) {
        SCOPED_TRACE(w);
        const Portrait portrait = portraitPhoto(w, w * 4 / 3);
        const PersonRectangles found = segmenter.humanRectangles(portrait.image);
        ASSERT_EQ(found.faces.size(), 1u);
        const QImage mask = segmenter.personMask(portrait.image, found);
        ASSERT_EQ(mask.size(), portrait.image.size());
        const QImage small = scaled(mask, common);
        EXPECT_GE(overlap(small, reference), 0.95);
        EXPECT_GE(overlap(small, truth), 0.95);
        // Hair is a small part of the person, so it is measured by itself: losing some of it could
        // still leave the overall overlap high.
        EXPECT_GE(kept(small, hair), 0.95) << "the hair above the face";
        // Above the hair and beside the shoulders: the wall.
        EXPECT_LT(at(mask, w / 2, w / 30), 30);
        // Half the height at the left edge: (15, 300) in the 450 × 600 portrait, (60, 1200) in the
        // 1800 × 2400 one.
        EXPECT_LT(at(mask, w / 30, w * 4 / 3 / 2), 30);
    }
}

TEST(PersonSegmenter, OnABusyPhotoOnlyTheRealPersonIsCutOut)
{
    // The crowd and the foliage hold face-like boxes; only the confirmed face seeds a person, and
    // the flowered shirt is kept with them.
    const BusyPhoto photo = busyPhoto(1200, 800);
    PersonSegmenter segmenter;
    const PersonRectangles found = segmenter.humanRectangles(photo.image);
    ASSERT_EQ(found.faces.size(), 1u);
    // These rectangles are in photo pixels from the top left, so they compare with the drawn face
    // directly, unlike FaceDetector's normalised boxes.
    EXPECT_TRUE(photo.face.contains(found.faces[0].center()));
    const QImage mask = segmenter.personMask(photo.image, found);
    EXPECT_GT(at(mask, photo.face.center().x(), photo.face.center().y()), 200);
    EXPECT_GT(at(mask, photo.face.center().x(), 700), 200) << "the shirt";
    // Counts lit samples in the right half, one pixel in sixteen; a single one fails the test.
    long lit = 0;
    for (int y = 0; y < 800; y += 4)
        for (int x = 600; x < 1200; x += 4)
            lit += at(mask, x, y) > 127;
    EXPECT_EQ(lit, 0) << "the crowd's half";
}

TEST(PersonSegmenter, AMissingOrAlteredModelIsLoggedOnceAndTheClassicalCutGivesTheMask)
{
    // Restores the log's sink however the test ends.
    kiplo::testing::LogCapture log;
    const QImage scene = personScene(640, 480);
    const QImage classical = PersonSegmenter(QString()).personMask(scene);

    const QString altered = kiplo::testing::homeDir() + "/altered.tflite";
    ASSERT_TRUE(alteredCopy(PersonSegmenter::defaultModelPath(), altered));
    struct Case {
        QString path;
        const char* logged;
    };
    const Case cases[] = {{kiplo::testing::homeDir() + "/none.tflite", "Person model missing"},
                          {altered, "Person model altered"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        log.clear();
        // The second segmenter would repeat the message if it were logged for each object.
        for (int i = 0; i < 2; ++i) {
            PersonSegmenter segmenter(c.path);
            EXPECT_EQ(segmenter.method(), PersonSegmenter::Method::classical);
            // Exact equality, not overlap: falling back must take the same path as having no model
            // path at all.
            EXPECT_EQ(segmenter.personMask(scene), classical);
        }
        const std::vector<std::string> lines = log.lines();
        // Counts only lines with the segmenter's tag, so messages from other sources do not upset
        // the count.
        const auto said = std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.find("[PersonSegmenter]") != std::string::npos; });
        ASSERT_EQ(said, 1) << "one line for every segmenter of the process";
        // Safe to dereference below because the count above has already established that one such
        // line exists.
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.find("[PersonSegmenter]") != std::string::npos; });
        EXPECT_NE(line->find(c.logged), std::string::npos) << *line;
        EXPECT_NE(line->find("classical cut"), std::string::npos) << *line;
    }
    log.clear();
    EXPECT_EQ(PersonSegmenter().method(), PersonSegmenter::Method::trained);
    EXPECT_TRUE(log.lines().empty());
}
