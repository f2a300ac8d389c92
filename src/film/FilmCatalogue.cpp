/*
 * Builds the film lists from the shared name tables and a local row of texts for each series. The
 * full list of series is made once and only read afterwards; the shown series and their film names
 * are a separate copy behind a mutex, empty until rebuildShownSeries fills it. The combined list
 * and the stepping are worked out from that copy on each call, so before the first rebuild they
 * cover the default films alone.
 */
#include "film/FilmCatalogue.h"

#include "platform/SharedInstance.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>

namespace kiplo {

int defaultFilterIndex(std::string_view name)
{
    // The whole file name has to match, extension and letter case included.
    const auto it = std::find(defaultFilterNames.begin(), defaultFilterNames.end(), name);
    return it == defaultFilterNames.end() ? -1 : int(it - defaultFilterNames.begin());
}

// Without a full stop find gives npos and the whole name is kept. A stop inside the name cuts it
// too: "A 1.5.png" becomes "A 1".
std::string filmLabel(std::string_view fileName) { return std::string(fileName.substr(0, fileName.find('.'))); }

namespace {

// The texts of a series, by the class name under which the shared name tables list it.
struct SeriesRow {
    std::string_view className;
    std::string_view subtitle;
    std::string_view subtitleKo;
    std::array<std::string_view, 4> displayNames; // all empty: none
};

constexpr SeriesRow kSeriesRows[] = {
    {"FilmSeriesZiroCamera", "Professional series", "후지 카메라 FLog2\n전문가용 필름 시리즈",
     {"X100VI", "XT400", "XT400II", "GFX100II"}},
    {"FilmSeriesKODAK", "Kodak's popular film", "필름 명가\n코닥.", {}},
    {"FilmSeriesFUJI", "Fuji's popular film", "감성 필름\n후지.", {}},
    {"FilmSeriesWD", "for wedding films", "화사한 핑크,화이트 색감\n밝고 신비로운 느낌의 사진", {}},
    {"FilmSeriesRetro", "the 60's to the 90's", "60년대부터 90년대 까지\n오래된 레트로 필름", {}},
    {"FilmSeriesQV", "Portraits negative films", "청량하고 가벼운 색감의 필터\n컬러 네거티브 필름", {}},
    {"FilmSeriesLOMO", "Special color of lomography", "로모 필름의 특별한 색감과\n일회용 필름 사진 효과", {}},
};

} // namespace

FilmSeries::FilmSeries() : filmname{""}, dataSet{{"", ""}} {}

// Delegates first, so the early return below leaves the empty series complete.
FilmSeries::FilmSeries(std::string_view className) : FilmSeries()
{
    const auto names = std::find_if(resources::kFilmSeries.begin(), resources::kFilmSeries.end(),
                                    [&](const auto& n) { return n.className == className; });
    const auto row = std::find_if(std::begin(kSeriesRows), std::end(kSeriesRows),
                                  [&](const SeriesRow& r) { return r.className == className; });
    // Both tables must hold the class name; a series listed in just one of them stays empty rather
    // than half filled.
    if (names == resources::kFilmSeries.end() || row == std::end(kSeriesRows))
        return;
    title = std::string(names->title);
    subtitle = std::string(row->subtitle);
    subtitleKo = std::string(row->subtitleKo);
    filmname.assign(names->files.begin(), names->files.end());
    displayNames.clear();
    // Empty slots are dropped, so a gap before a name would shift the later titles to the wrong
    // films. Each row above therefore fills all four slots or none.
    for (const std::string_view name : row->displayNames)
        if (!name.empty())
            displayNames.emplace_back(name);
    // Drops the pair of empty strings from the default constructor; the samples then keep the
    // order of their table.
    dataSet.clear();
    for (const auto& sample : resources::kSeriesSamplePhotos)
        if (sample.seriesClass == className)
            dataSet.emplace_back(sample.key, sample.file);
    filterNames.clear();
}

std::string FilmSeries::sampleFor(std::string_view key) const
{
    // A linear search in list order: of two entries with the same key the first one wins.
    for (const auto& [k, v] : dataSet)
        if (k == key)
            return v;
    return {};
}

namespace {

struct AllSeries {
    // Lists share the series through pointers to const, so copying a list copies pointers and not
    // films.
    std::vector<FilmSeriesPtr> list = [] {
        std::vector<FilmSeriesPtr> series;
        for (const auto& names : resources::kFilmSeries)
            series.push_back(std::make_shared<const FilmSeries>(names.className));
        return series;
    }();
};

struct ShownSeries {
    std::mutex mutex;
    std::vector<FilmSeriesPtr> series;
    std::vector<std::string> filmNames;
};

SharedInstance<AllSeries>& allSeriesInstance()
{
    static SharedInstance<AllSeries> shared;
    return shared;
}

ShownSeries& shown()
{
    static SharedInstance<ShownSeries> shared;
    return shared.get();
}

} // namespace

const std::vector<FilmSeriesPtr>& FilmSeriesList::allSeries() { return allSeriesInstance().get().list; }

std::vector<FilmSeriesPtr> FilmSeriesList::shownSeries()
{
    auto& s = shown();
    std::lock_guard lock(s.mutex);
    return s.series;
}

std::vector<std::string> FilmSeriesList::seriesFilmNames()
{
    auto& s = shown();
    std::lock_guard lock(s.mutex);
    return s.filmNames;
}

void FilmSeriesList::rebuildShownSeries()
{
    // The names are gathered before the lock is taken, and both lists are then replaced under one
    // lock, which keeps it short.
    const auto& all = allSeries();
    std::vector<std::string> names;
    for (const auto& series : all)
        names.insert(names.end(), series->filmname.begin(), series->filmname.end());
    auto& s = shown();
    std::lock_guard lock(s.mutex);
    s.series = all;
    s.filmNames = std::move(names);
}

std::vector<std::string> FilmSeriesList::combinedFilmNames()
{
    std::vector<std::string> names(defaultFilterNames.begin(), defaultFilterNames.end());
    const auto series = seriesFilmNames();
    names.insert(names.end(), series.begin(), series.end());
    return names;
}

std::optional<std::string> FilmSeriesList::steppedFilm(const std::string& current, int step)
{
    const auto films = combinedFilmNames();
    // A name that occurs twice counts at its first place.
    const auto it = std::find(films.begin(), films.end(), current);
    if (it == films.end())
        return std::nullopt;
    const auto count = std::ptrdiff_t(films.size());
    // step % count lies between -count and count, so adding count keeps the sum from going
    // negative. With 18 default and 28 series films, a step of -1 from place 0 gives (0 - 1 + 46)
    // % 46 = 45, and a step of 1 from 45 gives 92 % 46 = 0. Count must stay signed for this.
    const auto at = ((it - films.begin()) + step % count + count) % count;
    return films[size_t(at)];
}

} // namespace kiplo
