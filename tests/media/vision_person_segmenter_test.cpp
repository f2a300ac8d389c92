#include "TestSupport.h"
#include "media/vision/PersonSegmenter.h"
#include "vision_test_support.h"

#include <gtest/gtest.h>

using namespace kiplo::media::vision;
using namespace kiplo::testing;

namespace {

int at(const QImage& mask, int x, int y) { return qGray(mask.pixel(x, y)); }

} // namespace

TEST(PersonSegmenter, FindsThePersonAndCutsThemOut)
{
    const QImage scene = personScene(640, 480);
    PersonSegmenter segmenter;
    const PersonRectangles found = segmenter.humanRectangles(scene);
    ASSERT_FALSE(found.people.empty());
    ASSERT_EQ(found.faces.size(), 1u);
    EXPECT_TRUE(found.people.front().contains(320, 160));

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
    for (int y = 0; y < mask.height(); y += 7)
        for (int x = 0; x < mask.width(); x += 7)
            ASSERT_EQ(at(mask, x, y), 0);
    EXPECT_TRUE(segmenter.personMask(QImage()).isNull());
}
