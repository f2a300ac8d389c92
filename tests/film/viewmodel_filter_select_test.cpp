// The filter selection view model: lists, display names, language, selection and settings sync.
#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "film/FilterSelectViewModel.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"

using namespace kiplo;

namespace {

std::vector<std::string> displayNames(const std::vector<FilterInfo>& list)
{
    std::vector<std::string> out;
    for (const auto& f : list)
        out.push_back(f.displayName);
    return out;
}

std::vector<std::string> names(const std::vector<FilterInfo>& list)
{
    std::vector<std::string> out;
    for (const auto& f : list)
        out.push_back(f.name);
    return out;
}

FilterSelectViewModel_Enhanced::LanguageSource languages(QStringList list)
{
    // The lambda keeps its own copy of the list, so the source can be called after the argument is
    // gone.
    return [list] { return list; };
}

// The manual scheduler holds work posted to the main queue until runMainQueue, so a test can look
// at the model both before and after a queued step.
class FilterSelectViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }
    FilterSettings& settings() { return FilterSettings::shared(); }
    // Searches a copy of the model's series kept in series_, so the returned reference outlives
    // this call, but only until the next one overwrites that copy. An unknown name throws, which
    // fails the test instead of handing back a film that does not exist.
    const FilterInfo& seriesFilm(FilterSelectViewModel_Enhanced& model, const std::string& name)
    {
        series_ = model.seriesFilms.value();
        for (const auto& s : series_)
            for (const auto& f : s.filters)
                if (f.name == name)
                    return f;
        throw std::runtime_error("no series film " + name);
    }
    std::vector<FilmSeriesInfo> series_;
};

// Three films but one label: films past the end of displayNames fall back to their file name
// without the extension.
struct ShortNames : FilmSeries {
    ShortNames()
    {
        title = "SHORT";
        filmname = {"A one.jpg", "B two.png", "C three.jpg"};
        displayNames = {"First"};
    }
};

struct CaseKeys : FilmSeries {
    CaseKeys()
    {
        title = "CASE";
        filmname = {"Tone Warm.jpg", "Tone Cold.jpg", "Tone Deep.jpg"};
        dataSet = {{"Tone Cold", "cold.jpg"}, {"tone warm", "warm.jpg"}, {"Nothing Here", "x.jpg"},
                   {"", "empty-key.jpg"},     {"Tone Deep Extra", "deep.jpg"}};
    }
};

} // namespace

TEST_F(FilterSelectViewModelTest, DefaultFiltersWithLabelsAndColours)
{
    FilterSelectViewModel_Enhanced model;
    const auto list = model.defaultFilters.value();
    // ASSERT, not EXPECT: the indexes below reach 12 and would run past a shorter list.
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list[0].name, "Nature.png");
    EXPECT_EQ(list[0].displayName, "Nature");
    EXPECT_EQ(list[0].colorHex, "4A7C59");
    EXPECT_EQ(list[1].displayName, "KD Ektar 100");
    EXPECT_EQ(list[9].name, "FJ Superia 400.jpg");
    EXPECT_EQ(list[9].colorHex, std::nullopt);
    EXPECT_EQ(list[12].colorHex, "FFD60A");
    int coloured = 0;
    for (const auto& f : list) {
        EXPECT_EQ(f.category, FilterTab::default_);
        coloured += f.colorHex ? 1 : 0;
    }
    EXPECT_EQ(coloured, 10);
}

TEST_F(FilterSelectViewModelTest, SeriesDisplayNames)
{
    FilterSelectViewModel_Enhanced model(languages({"en-US"}));
    const auto series = model.seriesFilms.value();
    // Has to stop the test on a mismatch, since cases is indexed by the series' position and holds
    // seven entries.
    ASSERT_EQ(series.size(), 7u);
    struct Case {
        const char* title;
        std::vector<std::string> names;
        std::vector<std::string> labels;
    };
    // Only the first series has labels of its own, such as XT400II for Fuji_XT4002.png; in the
    // other six the label is the file name without its extension. The order here is the order the
    // model must publish.
    const Case cases[] = {
        {"FUJI CAMERA",
         {"fuji_x100vi_BB.png", "Fuji_XT400.png", "Fuji_XT4002.png", "GFX100II_WDR.png"},
         {"X100VI", "XT400", "XT400II", "GFX100II"}},
        {"KODAK SERIES",
         {"Kodak E100G.jpg", "Kodak Gold 400.jpg", "Kodak Portra 800.jpg", "Kodak UltraMax 800.jpg"},
         {"Kodak E100G", "Kodak Gold 400", "Kodak Portra 800", "Kodak UltraMax 800"}},
        {"FUJI SERIES",
         {"Fuji Fortia SP.jpg", "Fuji Astia 100.jpg", "Fuji Velvia 100.jpg", "Fuji Superia 800.jpg"},
         {"Fuji Fortia SP", "Fuji Astia 100", "Fuji Velvia 100", "Fuji Superia 800"}},
        {"WEDDING SERIES",
         {"WD Airy.jpg", "WD Lady.jpg", "WD Delight.jpg", "WD Mono.jpg"},
         {"WD Airy", "WD Lady", "WD Delight", "WD Mono"}},
        {"RETRO SERIES",
         {"RETRO 1960.jpg", "RETRO 1974.jpg", "RETRO 1988.jpg", "RETRO 1997.jpg"},
         {"RETRO 1960", "RETRO 1974", "RETRO 1988", "RETRO 1997"}},
        {"QV SERIES",
         {"QV_BBIBBI.jpg", "QV_Flower.jpg", "QV_Modern.jpg", "QV_Pallete.jpg"},
         {"QV_BBIBBI", "QV_Flower", "QV_Modern", "QV_Pallete"}},
        {"LOMO SERIES",
         {"LOMO Blue.jpg", "LOMO Pink.jpg", "LOMO Purple.jpg", "LOMO Yellow.jpg"},
         {"LOMO Blue", "LOMO Pink", "LOMO Purple", "LOMO Yellow"}},
    };
    for (size_t i = 0; i < series.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(series[i].title, cases[i].title);
        EXPECT_EQ(names(series[i].filters), cases[i].names);
        EXPECT_EQ(displayNames(series[i].filters), cases[i].labels);
        for (const auto& f : series[i].filters) {
            EXPECT_EQ(f.category, FilterTab::series);
            EXPECT_FALSE(f.colorHex);
        }
    }
}

TEST_F(FilterSelectViewModelTest, SeriesFiltersOfCustomSeries)
{
    const auto shortList = FilterSelectViewModel_Enhanced::seriesFilters(ShortNames());
    EXPECT_EQ(displayNames(shortList), (std::vector<std::string>{"First", "B two", "C three"}));

    // Keys in table order; a key differing only in case matches nothing, an empty key is
    // skipped, a key holding a bare film name matches it.
    const auto caseList = FilterSelectViewModel_Enhanced::seriesFilters(CaseKeys());
    // "Tone Cold" and "Tone Deep Extra" each claim a film in turn, so Cold and Deep come first,
    // and Deep takes the whole key as its label. Nothing claims "Tone Warm.jpg", which stands
    // first in filmname, so it goes to the end under its own name.
    EXPECT_EQ(names(caseList), (std::vector<std::string>{"Tone Cold.jpg", "Tone Deep.jpg", "Tone Warm.jpg"}));
    EXPECT_EQ(displayNames(caseList), (std::vector<std::string>{"Tone Cold", "Tone Deep Extra", "Tone Warm"}));
}

TEST_F(FilterSelectViewModelTest, SubtitleLanguage)
{
    struct Case {
        QStringList languages;
        bool korean;
    };
    // Korean needs exactly ko-KR in first place: a bare ko, another region and ko-KR in second
    // place all give English, as does an empty list.
    const Case cases[] = {
        {{"ko-KR"}, true},          {{"ko-KR", "en-US"}, true}, {{"ko"}, false}, {{"ko-US"}, false},
        {{"en-US", "ko-KR"}, false}, {{"en-US"}, false},         {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.join(",").toStdString());
        FilterSelectViewModel_Enhanced model(languages(c.languages));
        const auto series = model.seriesFilms.value();
        EXPECT_EQ(series[1].title, "KODAK SERIES");
        EXPECT_EQ(series[1].subtitle, c.korean ? "필름 명가\n코닥." : "Kodak's popular film");
    }
}

TEST_F(FilterSelectViewModelTest, ConstructionReadsTheSettings)
{
    // Stored before the model is built, since the constructor is what reads them; a film found
    // among the series also moves the tab to series.
    settings().setFilterName("WD Mono.jpg");
    settings().setFilterOpacity(0.35);
    FilterSelectViewModel_Enhanced model;
    ASSERT_TRUE(model.selectedFilter.value());
    EXPECT_EQ(model.selectedFilter.value()->name, "WD Mono.jpg");
    EXPECT_EQ(model.selectedTab.value(), FilterTab::series);
    EXPECT_FLOAT_EQ(model.filterOpacity.value(), 0.35f);
}

TEST_F(FilterSelectViewModelTest, UnknownStoredFilmSelectsNothing)
{
    settings().setFilterName("Gone.jpg");
    FilterSelectViewModel_Enhanced model;
    EXPECT_FALSE(model.selectedFilter.value());
    EXPECT_EQ(model.selectedTab.value(), FilterTab::default_);

    model.selectFilter(seriesFilm(model, "QV_Flower.jpg"));
    // Unlike at construction, a name in no list does not leave the model without a film: the one
    // selected just before stays, and so does its tab.
    UserDefaults::standard().set("key_filterFileName", Value("Also gone.jpg"));
    EXPECT_EQ(model.selectedFilter.value()->name, "QV_Flower.jpg") << "selection unchanged";
    EXPECT_EQ(model.selectedTab.value(), FilterTab::series) << "tab unchanged";
}

TEST_F(FilterSelectViewModelTest, SelectFilterStoresNameAndIndex)
{
    FilterSelectViewModel_Enhanced model;
    int announcements = 0;
    auto sub = settings().objectWillChange.connect([&] { ++announcements; });

    model.selectFilter(model.defaultFilters.value()[16]);
    EXPECT_EQ(settings().filterName(), "KD TMax 100.jpg");
    EXPECT_EQ(settings().filterIndex(), 16);
    EXPECT_EQ(model.selectedTab.value(), FilterTab::default_);
    // One announcement for the name and one for the index. A series film writes its name alone, so
    // the count below rises by one, to 3.
    EXPECT_EQ(announcements, 2);

    model.selectFilter(seriesFilm(model, "Fuji_XT4002.png"));
    EXPECT_EQ(settings().filterName(), "Fuji_XT4002.png");
    EXPECT_EQ(settings().filterIndex(), 16) << "a series film keeps the index";
    EXPECT_EQ(model.selectedTab.value(), FilterTab::series);
    EXPECT_EQ(model.selectedFilter.value()->displayName, "XT400II");
    EXPECT_EQ(announcements, 3);

    model.selectFilter(model.defaultFilters.value()[0]);
    EXPECT_EQ(settings().filterIndex(), 0);
    EXPECT_EQ(model.selectedTab.value(), FilterTab::default_);

    // A default film handed in from elsewhere (not an entry of the list) still finds its index.
    FilterInfo outside;
    outside.name = "Pelro.jpg";
    // With the published list empty, the 12 can only come from looking the name up somewhere other
    // than that list.
    model.defaultFilters = std::vector<FilterInfo>{};
    model.selectFilter(outside);
    EXPECT_EQ(settings().filterIndex(), 12);
}

TEST_F(FilterSelectViewModelTest, OpacityFollowsAnnouncementsOnTheMainQueue)
{
    FilterSelectViewModel_Enhanced model;
    EXPECT_FLOAT_EQ(model.filterOpacity.value(), 0.7f);
    settings().setFilterOpacity(0.45);
    settings().objectWillChange.fire();
    EXPECT_FLOAT_EQ(model.filterOpacity.value(), 0.7f) << "the step runs later";
    kiplo::testing::runMainQueue();
    EXPECT_FLOAT_EQ(model.filterOpacity.value(), 0.45f);

    settings().setFilterOpacity(0.9);
    // Both models are alive when the announcement fires, so both have a step queued. Destroying
    // one before the queue runs checks that its step does not reach freed memory, while the other
    // model's step still brings 0.9.
    auto gone = std::make_unique<FilterSelectViewModel_Enhanced>();
    settings().objectWillChange.fire();
    gone.reset();
    kiplo::testing::runMainQueue(); // the pending step of the destroyed model does nothing
    EXPECT_FLOAT_EQ(model.filterOpacity.value(), 0.9f);
}

TEST_F(FilterSelectViewModelTest, WriteFromAWorkerThreadSyncsOnTheMainThread)
{
    FilterSelectViewModel_Enhanced model;
    std::thread::id syncedOn;
    // Dropping the first value keeps the current selection from setting syncedOn at once, so the
    // id recorded belongs to the thread that made the change.
    auto sub = model.selectedFilter.subscribeDropFirst([&](const std::optional<FilterInfo>&) {
        syncedOn = std::this_thread::get_id();
    });
    // The join makes sure the write is complete before the checks, so the old selection seen next
    // is due to the waiting queue and not to a slow thread.
    std::thread worker([] { UserDefaults::standard().set("key_filterFileName", Value("RETRO 1988.jpg")); });
    worker.join();
    EXPECT_EQ(model.selectedFilter.value()->name, "Nature.png") << "not yet: the sync waits for the main queue";
    kiplo::testing::runMainQueue();
    EXPECT_EQ(model.selectedFilter.value()->name, "RETRO 1988.jpg");
    EXPECT_EQ(model.selectedTab.value(), FilterTab::series);
    // This thread ran the queue, so it counts as the main thread here; a sync made directly in the
    // worker would have left the worker's id.
    EXPECT_EQ(syncedOn, std::this_thread::get_id());
}

TEST_F(FilterSelectViewModelTest, RebuiltEntriesHaveNewIdsAndStayEqual)
{
    FilterSelectViewModel_Enhanced model;
    // Copies, taken before the reload replaces the lists, so old and new entries can be compared.
    const auto before = model.defaultFilters.value();
    const auto selected = *model.selectedFilter.value();
    model.loadDefaultFilters();
    model.loadSeriesFilms();
    const auto after = model.defaultFilters.value();
    for (size_t i = 0; i < before.size(); ++i) {
        // A rebuild gives fresh ids, and equality leaves the id out. A selection held from before
        // a reload therefore still matches its entry in the new list, as the check on after[0]
        // shows.
        EXPECT_NE(before[i].id, after[i].id);
        EXPECT_EQ(before[i], after[i]);
    }
    EXPECT_EQ(selected, after[0]);
    EXPECT_NE(after[0], after[1]);
}

TEST(FilterTabTest, RawValues)
{
    EXPECT_EQ(filterTabFromRawValue(0), FilterTab::default_);
    EXPECT_EQ(filterTabFromRawValue(1), FilterTab::series);
    // Numbers outside the two tabs give nullopt instead of a cast to a tab that does not exist.
    EXPECT_EQ(filterTabFromRawValue(2), std::nullopt);
    EXPECT_EQ(filterTabFromRawValue(-1), std::nullopt);
    EXPECT_EQ(std::size(allFilterTabs), 2u);
}
