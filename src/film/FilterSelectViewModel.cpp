/*
 * Turns the default film names and the film series into lists of selectable entries and keeps the
 * current choice matched to the stored film name. Construction subscribes to changes, fills both
 * lists, then looks the stored name up in them, so the lists must be filled before that lookup can
 * find anything. A choice travels the other way: selectFilter publishes the entry, then writes its
 * name and, where there is one, its default index to the settings. Subscriptions hold a weak
 * handle instead of the model itself.
 */
#include "film/FilterSelectViewModel.h"

#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace kiplo {

namespace {

// A film's file name with every ".jpg", then every ".png" removed.
std::string bareName(std::string name)
{
    // The search restarts at the front after each removal, so an extension formed by joining the
    // remaining pieces goes too. Matching is case-sensitive: "KD Gold 200.jpg" becomes "KD Gold
    // 200", but "A.JPG" stays as it is.
    for (std::string_view ext : {".jpg", ".png"})
        for (auto at = name.find(ext); at != std::string::npos; at = name.find(ext))
            name.erase(at, ext.size());
    return name;
}

FilterInfo seriesEntry(const std::string& file, std::string displayName)
{
    FilterInfo info;
    info.name = file;
    info.displayName = std::move(displayName);
    info.category = FilterTab::series;
    return info;
}

} // namespace

std::vector<FilterInfo> FilterSelectViewModel_Enhanced::seriesFilters(const FilmSeries& series)
{
    std::vector<FilterInfo> out;
    if (!series.displayNames.empty()) {
        // Labels pair with files by position. With three files and two labels, the third file gets
        // its bare name; surplus labels are ignored.
        for (std::size_t i = 0; i < series.filmname.size(); ++i)
            out.push_back(seriesEntry(series.filmname[i], i < series.displayNames.size() ? series.displayNames[i]
                                                                                          : bareName(series.filmname[i])));
        return out;
    }
    // Samples in the series' own order: a film whose name holds the key, else one whose bare
    // name the key holds, is shown under the key.
    for (const auto& [key, photo] : series.dataSet) {
        if (key.empty() || photo.empty())
            continue;
        // The first match in filmname order wins. Key "Gold 200" finds "KD Gold 200.jpg" here; key
        // "KD Gold 200 warm" is in no such file name, but the second search finds it because it
        // contains "KD Gold 200".
        auto film = std::find_if(series.filmname.begin(), series.filmname.end(),
                                 [&](const std::string& f) { return f.find(key) != std::string::npos; });
        if (film == series.filmname.end())
            film = std::find_if(series.filmname.begin(), series.filmname.end(),
                                [&](const std::string& f) { return key.find(bareName(f)) != std::string::npos; });
        if (film != series.filmname.end())
            out.push_back(seriesEntry(*film, key));
    }
    for (const auto& film : series.filmname)
        if (std::none_of(out.begin(), out.end(), [&](const FilterInfo& e) { return e.name == film; }))
            out.push_back(seriesEntry(film, bareName(film)));
    return out;
}

std::optional<FilterTab> filterTabFromRawValue(int raw)
{
    switch (raw) {
    case 0: return FilterTab::default_;
    case 1: return FilterTab::series;
    default: return std::nullopt;
    }
}

FilterSelectViewModel_Enhanced::FilterSelectViewModel_Enhanced(LanguageSource preferredLanguages)
    : filterSettings(FilterSettings::shared()),
      defaultFilterNames(kiplo::defaultFilterNames.begin(), kiplo::defaultFilterNames.end()),
      filterColors{{"Nature.png", "4A7C59"},       {"KD Ektar 100.jpg", "E63946"}, {"FJ Provia 400.jpg", "457B9D"},
                   {"FJ C200.jpg", "A8DADC"},      {"BB White.jpg", "F1FAEE"},     {"BB Wedding.jpg", "FFB6C1"},
                   {"KD Gold 200.jpg", "F4A460"},  {"KD Portra 400.jpg", "8B7355"}, {"Ziro.jpg", "FF6B6B"},
                   {"Pelro.jpg", "FFD60A"}},
      handle_(std::make_shared<Handle>(Handle{this})),
      languages_(preferredLanguages ? std::move(preferredLanguages) : LanguageSource(&Locale::preferredLanguages))
{
    // Needs handle_, which the initialiser list has already set. A change arriving before the
    // lists are filled finds no entry and leaves the selection alone.
    observeChanges();
    filterOpacity = float(filterSettings.filterOpacity());
    loadDefaultFilters();
    loadSeriesFilms();
    syncSelectionFromSettings();
    filterOpacity = float(filterSettings.filterOpacity());

    std::weak_ptr<Handle> weak = handle_;
    filterSettings.objectWillChange
        .connect([weak] {
            // Queued even on the main thread, so the opacity is read when the queue reaches this
            // step, not during the notification.
            MainQueue::async([weak] {
                if (auto h = weak.lock())
                    h->model->filterOpacity = float(FilterSettings::shared().filterOpacity());
            });
        })
        .store(cancellables);
}

FilterSelectViewModel_Enhanced::~FilterSelectViewModel_Enhanced()
{
    // Dropped first so that steps already waiting in the main queue find no model; clearing the
    // subscriptions alone would not stop those.
    handle_.reset();
    cancellables.clear();
}

void FilterSelectViewModel_Enhanced::observeChanges()
{
    std::weak_ptr<Handle> weak = handle_;
    UserDefaults::standard()
        .onChange([weak](const std::string&) {
            auto step = [weak] {
                if (auto h = weak.lock())
                    h->model->syncSelectionFromSettings();
            };
            if (MainQueue::isMainThread())
                step();
            else
                MainQueue::async(step);
        })
        .store(cancellables);
}

void FilterSelectViewModel_Enhanced::loadDefaultFilters()
{
    std::vector<FilterInfo> list;
    list.reserve(defaultFilterNames.size());
    for (const auto& name : defaultFilterNames) {
        FilterInfo info;
        info.name = name;
        info.displayName = filmLabel(name);
        info.category = FilterTab::default_;
        if (auto it = filterColors.find(name); it != filterColors.end())
            info.colorHex = it->second;
        list.push_back(std::move(info));
    }
    // Assigned once complete, so no half-filled list is visible. The order is that of
    // defaultFilterNames, and selectFilter stores positions in it.
    defaultFilters = std::move(list);
}

void FilterSelectViewModel_Enhanced::loadSeriesFilms()
{
    // Only an exact "ko-KR" in first place counts; plain "ko" or an empty language list gives the
    // general subtitle.
    const bool korean = languages_().value(0) == QLatin1String("ko-KR");
    std::vector<FilmSeriesInfo> list;
    for (const auto& series : FilmSeriesList::allSeries()) {
        FilmSeriesInfo info;
        info.title = series->title;
        info.subtitle = korean ? series->subtitleKo : series->subtitle;
        info.filters = seriesFilters(*series);
        list.push_back(std::move(info));
    }
    seriesFilms = std::move(list);
}

void FilterSelectViewModel_Enhanced::syncSelectionFromSettings()
{
    const std::string name = filterSettings.filterName();
    // Default films are searched first, so a film in both lists selects the default tab.
    for (const auto& entry : defaultFilters.value())
        if (entry.name == name) {
            selectedFilter = entry;
            selectedTab = FilterTab::default_;
            return;
        }
    for (const auto& series : seriesFilms.value())
        for (const auto& entry : series.filters)
            if (entry.name == name) {
                selectedFilter = entry;
                selectedTab = FilterTab::series;
                return;
            }
}

void FilterSelectViewModel_Enhanced::selectFilter(const FilterInfo& filter)
{
    selectedFilter = filter;
    // A local copy keeps `it` valid even if a subscriber reloads the list during the notifications
    // below.
    const auto defaults = defaultFilters.value();
    const auto it = std::find(defaults.begin(), defaults.end(), filter);

    filterSettings.setFilterName(filter.name);
    filterSettings.objectWillChange.fire();

    // Equality is by name, so a series entry for a film that is also a default one stores an index
    // too: the third default film stores 2. A film unknown to both lookups leaves the previous
    // index in place.
    if (it != defaults.end()) {
        filterSettings.setFilterIndex(std::int64_t(it - defaults.begin()));
        filterSettings.objectWillChange.fire();
    } else if (const int index = defaultFilterIndex(filter.name); index >= 0) {
        filterSettings.setFilterIndex(index);
        filterSettings.objectWillChange.fire();
    }
}

} // namespace kiplo
