// The default film list and the film series.
#include "film/FilmCatalogue.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

TEST(FilmCatalogueTest, DefaultListAndLabels)
{
    ASSERT_EQ(defaultFilterNames.size(), 18u);
    EXPECT_EQ(defaultFilterNames.front(), "Nature.png");
    EXPECT_EQ(defaultFilterNames.back(), "Ilford 100.jpg");
    EXPECT_EQ(defaultFilterIndex("KD Portra 400.jpg"), 7);
    EXPECT_EQ(defaultFilterIndex("WD Mono.jpg"), -1);
    EXPECT_EQ(filmLabel("KD Ektar 100.jpg"), "KD Ektar 100");
    EXPECT_EQ(filmLabel("Nature.png"), "Nature");
    EXPECT_EQ(filmLabel("no extension"), "no extension");
}

TEST(FilmCatalogueTest, ListsFillOnlyThroughTheRebuild)
{
    EXPECT_EQ(FilmSeriesList::allSeries().size(), 7u);
    EXPECT_TRUE(FilmSeriesList::shownSeries().empty());
    EXPECT_TRUE(FilmSeriesList::seriesFilmNames().empty());
    EXPECT_EQ(FilmSeriesList::combinedFilmNames().size(), 18u);

    for (int i = 0; i < 3; ++i) {
        FilmSeriesList::rebuildShownSeries();
        EXPECT_EQ(FilmSeriesList::shownSeries().size(), 7u);
        EXPECT_EQ(FilmSeriesList::seriesFilmNames().size(), 28u);
    }
    const auto combined = FilmSeriesList::combinedFilmNames();
    ASSERT_EQ(combined.size(), 46u);
    EXPECT_EQ(combined[17], "Ilford 100.jpg");
    EXPECT_EQ(combined[18], "fuji_x100vi_BB.png");
    EXPECT_EQ(combined.back(), "LOMO Yellow.jpg");
    EXPECT_EQ(FilmSeriesList::shownSeries().front(), FilmSeriesList::allSeries().front()) << "the same objects";
}

TEST(FilmCatalogueTest, AllSeriesInDisplayOrder)
{
    const char* titles[] = {"FUJI CAMERA", "KODAK SERIES", "FUJI SERIES", "WEDDING SERIES",
                            "RETRO SERIES", "QV SERIES", "LOMO SERIES"};
    const auto& all = FilmSeriesList::allSeries();
    ASSERT_EQ(all.size(), 7u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->title, titles[i]);
        EXPECT_EQ(all[i]->filmname.size(), 4u);
        EXPECT_TRUE(all[i]->filterNames.empty());
    }
    EXPECT_EQ(&FilmSeriesList::allSeries(), &all) << "made once";
}

TEST(FilmCatalogueTest, SeriesMadeAloneIsComplete)
{
    const FilmSeriesWD wd;
    EXPECT_EQ(wd.title, "WEDDING SERIES");
    EXPECT_EQ(wd.subtitle, "for wedding films");
    EXPECT_EQ(wd.subtitleKo, "화사한 핑크,화이트 색감\n밝고 신비로운 느낌의 사진");
    EXPECT_EQ(wd.filmname, (std::vector<std::string>{"WD Lady.jpg", "WD Airy.jpg", "WD Delight.jpg", "WD Mono.jpg"}));
    EXPECT_TRUE(wd.displayNames.empty());
    EXPECT_EQ(wd.dataSet.front(), (std::pair<std::string, std::string>{"WD Airy", "WD Airy_photo.jpg"}));

    const FilmSeriesZiroCamera ziro;
    EXPECT_EQ(ziro.displayNames, (std::vector<std::string>{"X100VI", "XT400", "XT400II", "GFX100II"}));
    EXPECT_EQ(ziro.sampleFor("X100VI"), "fujiCameraSeries_sample1.jpg");

    const FilmSeriesKODAK kodak;
    EXPECT_EQ(kodak.dataSet.size(), 6u);
    EXPECT_EQ(kodak.sampleFor("Kodak UltraMax 400"), "Kodak UltraMax 400_photo.jpg");

    const FilmSeriesLOMO lomo;
    EXPECT_EQ(lomo.sampleFor("LOMO Blue"), "") << "the sample keys are in capitals";
    EXPECT_EQ(lomo.sampleFor("LOMO BLUE"), "Photo_LomoBlue.jpg");

    const FilmSeries base;
    EXPECT_EQ(base.title, "");
    EXPECT_EQ(base.filmname, std::vector<std::string>{""});
    EXPECT_EQ(base.dataSet, (SampleTable{{"", ""}}));
    EXPECT_TRUE(base.displayNames.empty());
}
