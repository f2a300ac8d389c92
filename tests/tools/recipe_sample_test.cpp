// The recipe's sample photo: a varied landscape picture.
#include "lut_test_support.h"
#include "resources/RecipeNames.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>

namespace {

TEST(RecipeSample, ALandscapePhotoWithVariedColour)
{
    const QImage img(kiplo::testing::bundleFile(std::string(kiplo::resources::kRecipeSampleImage)));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), kiplo::resources::kRecipeSampleWidth);
    EXPECT_EQ(img.height(), kiplo::resources::kRecipeSampleHeight);
    std::set<QRgb> colours;
    // Samples every 40th pixel and keeps the top four bits of each channel, without alpha. Values
    // such as 0x17 and 0x1C fall together, so slight noise adds few colours to the count.
    for (int y = 0; y < img.height(); y += 40)
        for (int x = 0; x < img.width(); x += 40)
            colours.insert(img.pixel(x, y) & 0xF0F0F0u);
    EXPECT_GT(colours.size(), 40u);
}

} // namespace
