// The overlay texture families and the random pick.
#include "film/TextureCatalogue.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "TestSupport.h"

using namespace kiplo;

namespace {

// Checks the names and file lists of the overlay texture families, then the random pick that draws
// from the listed ones. The pick asks a replaceable source for an index below the number of files
// left, and remembers what it has used until the cycle is complete. Both the source and the used
// files belong to the class, not to an object, so they outlast a single call. The tests install
// their own source to make the draws predictable.
class TextureCatalogueTest : public ::testing::Test {
protected:
    // The cycle test's source captures its engine by reference, so it must not stay installed once
    // that test has returned.
    void TearDown() override { TextureEffectClass::setRandomSource(nullptr); }
};

} // namespace

TEST_F(TextureCatalogueTest, FamiliesAndCounts)
{
    struct Case {
        std::shared_ptr<TextureEffectClass> family;
        const char* name;
        size_t count;
    };
    // The first ten rows follow the order of textureList(). "Light" and "Film" can be made but are
    // not in that list, so the random pick does not draw from them.
    const Case cases[] = {
        {std::make_shared<FilmBurnTexture>(), "Film Burn", 18},
        {std::make_shared<OverTexture_Bokeh_Photo>(), "Bokeh", 30},
        {std::make_shared<OverTexture_FilmDust>(), "Film Dust", 16},
        {std::make_shared<OverTexture_Rainbow>(), "Rainbow", 25},
        {std::make_shared<OverTexture_Prism>(), "Prism", 21},
        {std::make_shared<OverTexture_Neon>(), "Neon", 16},
        {std::make_shared<OverTexture_Bokeh>(), "Bokeh Light", 10},
        {std::make_shared<OverTexture_Leak>(), "Light Leak", 24},
        {std::make_shared<OverTexture_reflect>(), "Right Reflect", 16},
        {std::make_shared<OverTexture_Vibrant>(), "Vibrant", 12},
        {std::make_shared<OverTexture_Light>(), "Light", 8},
        {std::make_shared<OverTexture_Film>(), "Film", 11},
    };
    const auto& list = TextureEffectClass::textureList();
    ASSERT_EQ(list.size(), 10u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].family->name(), cases[i].name);
        EXPECT_EQ(cases[i].family->files().size(), cases[i].count);
        // Two separate calls must give the same files in the same order.
        EXPECT_EQ(cases[i].family->files(), cases[i].family->files());
        // Guards the index: the cases number twelve, the list ten.
        if (i < list.size()) {
            EXPECT_EQ(list[i]->name(), cases[i].name);
            EXPECT_EQ(list[i]->files(), cases[i].family->files());
        }
    }
    const TextureEffectClass base;
    EXPECT_EQ(base.name(), "Texture");
    EXPECT_TRUE(base.files().empty());
}

TEST_F(TextureCatalogueTest, FileNames)
{
    const auto neon = OverTexture_Neon().files();
    EXPECT_EQ(neon.front(), "NEON_Vivid_Light_Effects_01.jpg");
    EXPECT_EQ(neon.back(), "NEON_Vivid_Light_Effects_16.jpg");
    const auto dust = OverTexture_FilmDust().files();
    // These numbers are not padded, "_9" then "_10", unlike the "_01" style of the neon files.
    EXPECT_NE(std::find(dust.begin(), dust.end(), "filmDustTexture_9.jpg"), dust.end());
    EXPECT_NE(std::find(dust.begin(), dust.end(), "filmDustTexture_10.jpg"), dust.end());
    EXPECT_EQ(dust.front(), "08_LO-FI_Bonus_09.jpg");
    EXPECT_EQ(OverTexture_Bokeh().files()[8], "07_Bokeh_09.jpg");
    EXPECT_EQ(OverTexture_Bokeh().files()[9], "07_Bokeh_10.jpg");
    // The last file is "ft24.jpg" although the family has 18 files, so a count cannot be read from
    // the number in a name.
    EXPECT_EQ(FilmBurnTexture().files().back(), "ft24.jpg");

    // Equal totals show that no file is repeated within a family or shared between two. The sum is
    // 18+30+16+25+21+16+10+24+16+12 = 188.
    std::set<std::string> unique;
    size_t total = 0;
    for (const auto& family : TextureEffectClass::textureList())
        for (const auto& f : family->files()) {
            unique.insert(f);
            ++total;
        }
    EXPECT_EQ(total, 188u);
    EXPECT_EQ(unique.size(), 188u);
}

TEST_F(TextureCatalogueTest, RandomPickUsesEveryFileOncePerCycle)
{
    std::mt19937 engine(42);
    // The distribution includes its upper bound, hence count - 1. A count of zero would wrap
    // round, so the pick must ask only while files remain.
    TextureEffectClass::setRandomSource([&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(engine); });
    kiplo::testing::LogCapture log;

    std::set<std::string> all;
    for (const auto& family : TextureEffectClass::textureList())
        for (const auto& f : family->files())
            all.insert(f);
    std::set<std::string> seen;
    for (int i = 0; i < 188; ++i) {
        const std::string file = TextureEffectClass::randomTextureFile();
        EXPECT_TRUE(all.contains(file)) << file;
        // insert() reports false in second when the file is already in the set.
        EXPECT_TRUE(seen.insert(file).second) << file << " came twice";
        EXPECT_TRUE(log.contains("### 랜덤 : " + file));
    }
    EXPECT_EQ(TextureEffectClass::usedRandomFiles().size(), 188u);
    // Using the last file does not restart the cycle by itself; the message comes with the next
    // pick.
    EXPECT_FALSE(log.contains("### 랜덤 모두 사용"));

    const std::string next = TextureEffectClass::randomTextureFile();
    EXPECT_TRUE(log.contains("### 랜덤 모두 사용"));
    EXPECT_TRUE(all.contains(next));
    // The used list is emptied before the new pick is recorded, so it holds one name and not 189.
    EXPECT_EQ(TextureEffectClass::usedRandomFiles(), std::vector<std::string>{next});
}

TEST_F(TextureCatalogueTest, RandomPickSkipsUsedFilesInListOrder)
{
    // A source that always takes the first remaining file walks the list in order.
    TextureEffectClass::setRandomSource([](size_t) { return size_t(0); });
    EXPECT_EQ(TextureEffectClass::randomTextureFile(), "03_LO-FI_Leaks_and_Burns_01.jpg");
    // The draw is 0 again, but "_01" has left the remaining files, so index 0 now means "_02".
    EXPECT_EQ(TextureEffectClass::randomTextureFile(), "03_LO-FI_Leaks_and_Burns_02.jpg");
    // An out-of-range draw takes the last remaining file.
    TextureEffectClass::setRandomSource([](size_t count) { return count + 5; });
    // The Vibrant family closes the list with twelve files, so its "_12" is the last one
    // remaining.
    EXPECT_EQ(TextureEffectClass::randomTextureFile(), "05_LO-FI_Vibrant_Leaks_12.jpg");
}
