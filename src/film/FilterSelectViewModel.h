#pragma once
// The view model of the filter selection sheet: the default films and the film series as lists
// of selectable films, the current choice kept in step with the filter settings, and a new
// choice written back to them. Used on the main thread.

#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class FilmSeries;
class FilterSettings;

enum class FilterTab : int {
    default_ = 0, // the default films
    series = 1,   // the film series
};
inline constexpr FilterTab allFilterTabs[] = {FilterTab::default_, FilterTab::series};
// The tab of a raw value; none for values other than 0 and 1.
std::optional<FilterTab> filterTabFromRawValue(int raw);

struct FilterInfo {
    QUuid id = QUuid::createUuid();
    std::string name;        // the film's file name, as the filter settings store it
    std::string displayName;
    FilterTab category = FilterTab::default_;
    std::optional<std::string> colorHex; // "4A7C59", no "#"

    // Entries of the same film are equal, whatever their id, label, tab or colour.
    friend bool operator==(const FilterInfo& a, const FilterInfo& b) { return a.name == b.name; }
};

struct FilmSeriesInfo {
    QUuid id = QUuid::createUuid();
    std::string title;
    std::string subtitle; // in the user's language
    std::vector<FilterInfo> filters;
};

class FilterSelectViewModel_Enhanced {
public:
    // The user's preferred languages, first preferred first.
    using LanguageSource = std::function<QStringList()>;

    // Subscribes, reads the settings and fills both lists. Without a language source the
    // platform's preferred languages are used.
    explicit FilterSelectViewModel_Enhanced(LanguageSource preferredLanguages = {});
    ~FilterSelectViewModel_Enhanced();
    FilterSelectViewModel_Enhanced(const FilterSelectViewModel_Enhanced&) = delete;
    FilterSelectViewModel_Enhanced& operator=(const FilterSelectViewModel_Enhanced&) = delete;

    Published<FilterTab> selectedTab{FilterTab::default_};
    Published<std::optional<FilterInfo>> selectedFilter;
    Published<float> filterOpacity{1.0f};
    Published<std::vector<FilterInfo>> defaultFilters;
    Published<std::vector<FilmSeriesInfo>> seriesFilms;

    FilterSettings& filterSettings;
    std::vector<Cancellable> cancellables;
    const std::vector<std::string> defaultFilterNames;
    const std::map<std::string, std::string> filterColors;

    // Rebuilds defaultFilters from the default film list (new ids).
    void loadDefaultFilters();
    // Rebuilds seriesFilms from every film series (new ids).
    void loadSeriesFilms();
    // Selects the stored film and its tab; a film in neither list changes nothing.
    void syncSelectionFromSettings();
    // Makes `filter` the current film and stores its name (and its index for a default film).
    void selectFilter(const FilterInfo& filter);
    // The films of one series as loadSeriesFilms lists them: by display name where the series has
    // them, else first the films its sample table names (under the table's key), then the rest
    // under their bare names.
    static std::vector<FilterInfo> seriesFilters(const FilmSeries& series);

    // Follows every change of the user defaults with syncSelectionFromSettings, on the main
    // thread. Construction calls it.
    void observeChanges();

private:
    struct Handle {
        FilterSelectViewModel_Enhanced* model;
    };
    // Subscriptions reach the model through this handle and skip their step once it is gone.
    std::shared_ptr<Handle> handle_;
    LanguageSource languages_;
};

} // namespace kiplo
