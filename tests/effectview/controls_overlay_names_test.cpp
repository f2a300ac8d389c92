// The overlay panel's flat texture list.

#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "film/TextureCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kiplo;

// The expected list is rebuilt from the families themselves, so a changed family still passes the
// comparison; the literal counts and names below are what notice such a change.
TEST(Kiplo_OverlaySelectView, AllTextureNamesConcatenatesTheOfferedFamiliesInOrder)
{
    const std::vector<std::string> names = Kiplo_OverlaySelectView::allTextureNames();
    // Ten families: 18 + 30 + 16 + 25 + 21 + 16 + 10 + 24 + 16 + 12.
    std::vector<std::string> expected;
    for (const auto& family : TextureEffectClass::textureList())
        for (const std::string& f : family->files())
            expected.push_back(f);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(TextureEffectClass::textureList().size(), 10u);
    EXPECT_EQ(names.size(), 188u);
    EXPECT_EQ(names.front(), "03_LO-FI_Leaks_and_Burns_01.jpg");
    EXPECT_EQ(names[18], "Bokeh_beam.jpg") << "the second family starts after the 18 film burns";
    EXPECT_EQ(names.back(), "05_LO-FI_Vibrant_Leaks_12.jpg");
    // Built anew on every call.
    EXPECT_EQ(Kiplo_OverlaySelectView::allTextureNames(), names);
}

TEST(Kiplo_OverlaySelectView, DuplicatesStayAtEachFamilysPlace)
{
    // An empty list of families gives an empty result and does not fall back to the default
    // families.
    EXPECT_TRUE(Kiplo_OverlaySelectView::allTextureNames({}).empty());
    // Families passed in replace the default ones, and their order sets the order of the names.
    const std::vector<std::shared_ptr<const TextureEffectClass>> families = {
        std::make_shared<OverTexture_FilmDust>(), std::make_shared<OverTexture_Film>()};
    const std::vector<std::string> names = Kiplo_OverlaySelectView::allTextureNames(families);
    ASSERT_EQ(names.size(), 16u + 11u);
    // "08_LO-FI_Bonus_01.jpg" is in both families: once in each.
    EXPECT_EQ(std::count(names.begin(), names.end(), "08_LO-FI_Bonus_01.jpg"), 2);
    // The first family's 16 files take indices 0 to 15, so index 16 is the second family's first
    // file. Merging duplicates would shorten the list and shift these places.
    EXPECT_EQ(names[3], "08_LO-FI_Bonus_01.jpg");
    EXPECT_EQ(names[16], "08_LO-FI_Bonus_01.jpg");
}
