// The default film list and the film series.
#include "film/FilmCatalogue.h"

#include <gtest/gtest.h>

#include <iterator>

#include "TestSupport.h"

using namespace kiplo;

// Checks the default film list with its lookup and label helpers, then the film series and the
// combined list built from both. A series can be reached through the shared allSeries() objects or
// made from a class name, and the two routes must give the same content. The shown series and
// their film names stay empty until rebuildShownSeries() runs, so the combined list is short
// before that call and long after it.
TEST(FilmCatalogueTest, DefaultListAndLabels)
{
    ASSERT_EQ(defaultFilterNames.size(), 18u);
    EXPECT_EQ(defaultFilterNames.front(), "Nature.png");
    EXPECT_EQ(defaultFilterNames.back(), "Ilford 100.jpg");
    EXPECT_EQ(defaultFilterIndex("KD Portra 400.jpg"), 7);
    // The lookup covers the default list alone: "WD Mono.jpg" is a film of the wedding series, yet
    // it gives -1.
    EXPECT_EQ(defaultFilterIndex("WD Mono.jpg"), -1);
    EXPECT_EQ(filmLabel("KD Ektar 100.jpg"), "KD Ektar 100");
    EXPECT_EQ(filmLabel("Nature.png"), "Nature");
    // A name without an extension comes back whole.
    EXPECT_EQ(filmLabel("no extension"), "no extension");
}

TEST(FilmCatalogueTest, ListsFillOnlyThroughTheRebuild)
{
    EXPECT_EQ(FilmSeriesList::allSeries().size(), 7u);
    EXPECT_TRUE(FilmSeriesList::shownSeries().empty());
    EXPECT_TRUE(FilmSeriesList::seriesFilmNames().empty());
    // The combined list is the defaults plus the shown series' films: 18 + 0 here, and 18 + 28 =
    // 46 after the rebuild.
    EXPECT_EQ(FilmSeriesList::combinedFilmNames().size(), 18u);

    // Repeating the rebuild shows that it refills the lists. If it appended, the second pass would
    // find 14 series and 56 names.
    for (int i = 0; i < 3; ++i) {
        FilmSeriesList::rebuildShownSeries();
        EXPECT_EQ(FilmSeriesList::shownSeries().size(), 7u);
        EXPECT_EQ(FilmSeriesList::seriesFilmNames().size(), 28u);
    }
    const auto combined = FilmSeriesList::combinedFilmNames();
    ASSERT_EQ(combined.size(), 46u);
    // Indices 17 and 18 are the seam: the last default film, then the first film of the first
    // series.
    EXPECT_EQ(combined[17], "Ilford 100.jpg");
    EXPECT_EQ(combined[18], "fuji_x100vi_BB.png");
    EXPECT_EQ(combined.back(), "LOMO Yellow.jpg");
    EXPECT_EQ(FilmSeriesList::shownSeries().front(), FilmSeriesList::allSeries().front()) << "the same objects";
}

TEST(FilmCatalogueTest, AllSeriesInDisplayOrder)
{
    const char* titles[] = {"FUJI CAMERA", "KODAK SERIES", "FUJI SERIES", "WEDDING SERIES",
                            "RETRO SERIES", "QV SERIES", "LOMO SERIES"};
    // Held by reference so that the address comparison at the end is meaningful.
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
    const FilmSeries wd("FilmSeriesWD");
    EXPECT_EQ(wd.title, "WEDDING SERIES");
    EXPECT_EQ(wd.subtitle, "for wedding films");
    EXPECT_EQ(wd.subtitleKo, "화사한 핑크,화이트 색감\n밝고 신비로운 느낌의 사진");
    EXPECT_EQ(wd.filmname, (std::vector<std::string>{"WD Lady.jpg", "WD Airy.jpg", "WD Delight.jpg", "WD Mono.jpg"}));
    EXPECT_TRUE(wd.displayNames.empty());
    // The sample table has its own order: it starts with "WD Airy" while filmname starts with "WD
    // Lady.jpg". Samples must therefore be looked up by key, not by a film's position.
    EXPECT_EQ(wd.dataSet.front(), (std::pair<std::string, std::string>{"WD Airy", "WD Airy_photo.jpg"}));

    const FilmSeries ziro("FilmSeriesZiroCamera");
    EXPECT_EQ(ziro.displayNames, (std::vector<std::string>{"X100VI", "XT400", "XT400II", "GFX100II"}));
    // For this series the display name serves as the sample key.
    EXPECT_EQ(ziro.sampleFor("X100VI"), "fujiCameraSeries_sample1.jpg");

    const FilmSeries kodak("FilmSeriesKODAK");
    // There can be more samples than films: six here against four film names.
    EXPECT_EQ(kodak.dataSet.size(), 6u);
    EXPECT_EQ(kodak.sampleFor("Kodak UltraMax 400"), "Kodak UltraMax 400_photo.jpg");

    const FilmSeries lomo("FilmSeriesLOMO");
    EXPECT_EQ(lomo.sampleFor("LOMO Blue"), "") << "the sample keys are in capitals";
    EXPECT_EQ(lomo.sampleFor("LOMO BLUE"), "Photo_LomoBlue.jpg");

    // The plain series and one by a name the catalogue does not hold are alike and empty.
    for (const FilmSeries& empty : {FilmSeries(), FilmSeries("FilmSeriesNone"), FilmSeries("")}) {
        EXPECT_EQ(empty.title, "");
        EXPECT_EQ(empty.subtitle, "");
        // An empty series holds one empty film name, not an empty list, so filmname.empty() does
        // not detect it.
        EXPECT_EQ(empty.filmname, std::vector<std::string>{""});
        EXPECT_EQ(empty.dataSet, (SampleTable{{"", ""}}));
        EXPECT_TRUE(empty.displayNames.empty());
    }
}

TEST(FilmCatalogueTest, EverySeriesRowGivesItsTextsFilmsAndSamples)
{
    struct Row {
        const char *className, *title, *subtitle, *subtitleKo, *firstFilm;
        size_t samples;
    };
    // The rows stand in the order of allSeries(), because the loop pairs them by index.
    const Row rows[] = {
        {"FilmSeriesZiroCamera", "FUJI CAMERA", "Professional series", "후지 카메라 FLog2\n전문가용 필름 시리즈",
         "fuji_x100vi_BB.png", 4},
        {"FilmSeriesKODAK", "KODAK SERIES", "Kodak's popular film", "필름 명가\n코닥.", "Kodak E100G.jpg", 6},
        {"FilmSeriesFUJI", "FUJI SERIES", "Fuji's popular film", "감성 필름\n후지.", "Fuji Fortia SP.jpg", 4},
        {"FilmSeriesWD", "WEDDING SERIES", "for wedding films", "화사한 핑크,화이트 색감\n밝고 신비로운 느낌의 사진",
         "WD Lady.jpg", 4},
        {"FilmSeriesRetro", "RETRO SERIES", "the 60's to the 90's", "60년대부터 90년대 까지\n오래된 레트로 필름",
         "RETRO 1960.jpg", 4},
        {"FilmSeriesQV", "QV SERIES", "Portraits negative films", "청량하고 가벼운 색감의 필터\n컬러 네거티브 필름",
         "QV_BBIBBI.jpg", 4},
        {"FilmSeriesLOMO", "LOMO SERIES", "Special color of lomography", "로모 필름의 특별한 색감과\n일회용 필름 사진 효과",
         "LOMO Blue.jpg", 4},
    };
    const auto& all = FilmSeriesList::allSeries();
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.className);
        const FilmSeries made(r.className);
        // The same expectations run on the series made alone and on the shared one, so the two
        // cannot drift apart.
        for (const FilmSeries* s : {&made, all[i].get()}) {
            EXPECT_EQ(s->title, r.title);
            EXPECT_EQ(s->subtitle, r.subtitle);
            EXPECT_EQ(s->subtitleKo, r.subtitleKo);
            ASSERT_EQ(s->filmname.size(), 4u);
            EXPECT_EQ(s->filmname.front(), r.firstFilm);
            EXPECT_EQ(s->dataSet.size(), r.samples);
            // Row 0 alone has display names, one for each of its four films.
            EXPECT_EQ(s->displayNames.size(), i == 0 ? 4u : 0u);
        }
    }
}
