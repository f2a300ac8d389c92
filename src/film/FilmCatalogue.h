#pragma once
// The film catalogue: the 18 default films and the seven film series of four films. A film is a
// colour lookup table of the bundle named by its file name; pickers store exactly that name.

#include "resources/FilmNames.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiplo {

// The default film list; a film's position is the filter index of the filter settings.
inline constexpr const auto& defaultFilterNames = resources::kDefaultFilmNames;

// The position of `name` in the default film list, or -1.
int defaultFilterIndex(std::string_view name);
// A film's label in the grids: its file name up to the first full stop ("KD Ektar 100").
std::string filmLabel(std::string_view fileName);

// Sample photo per film, in the order the series lists them (a dictionary that keeps its order).
using SampleTable = std::vector<std::pair<std::string, std::string>>;

// One film series: its texts, its four films and their sample photos. The catalogue's series
// are made by name from its data rows; tests make their own by filling the fields.
class FilmSeries {
public:
    std::string title;
    std::string subtitle;
    std::string subtitleKo; // two lines
    std::vector<std::string> filmname;
    std::vector<std::string> displayNames; // button titles by position; empty: from file names
    SampleTable dataSet;                   // display name or bare file name → sample photo
    std::vector<std::string> filterNames;  // empty in every series

    // Empty strings, one empty film, no display names, one pair of empty strings.
    FilmSeries();
    // The catalogue's series `className` ("FilmSeriesWD", the names of resources/FilmNames.h),
    // complete: title and films from the shared name tables, texts from its row. The empty
    // series above for a name the catalogue does not hold.
    explicit FilmSeries(std::string_view className);

    // The sample photo of `key`, or empty.
    std::string sampleFor(std::string_view key) const;
};

using FilmSeriesPtr = std::shared_ptr<const FilmSeries>;

// The series lists. allSeries is made once (from any thread) and never changes; shownSeries and
// seriesFilmNames are empty until the first rebuild and are read and rebuilt on the main thread.
class FilmSeriesList {
public:
    // The seven series in display order: FUJI CAMERA, KODAK, FUJI, WEDDING, RETRO, QV, LOMO.
    static const std::vector<FilmSeriesPtr>& allSeries();
    // The series the series views show.
    static std::vector<FilmSeriesPtr> shownSeries();
    // The film names of the shown series, series by series.
    static std::vector<std::string> seriesFilmNames();
    // Clears both lists and fills them again from allSeries (the series views' refresh).
    static void rebuildShownSeries();
    // The film panels' list: the default films, then seriesFilmNames.
    static std::vector<std::string> combinedFilmNames();
    // The film `step` places after (before, for a negative step) `current` in combinedFilmNames,
    // wrapping round at either end; none when `current` is not in it.
    static std::optional<std::string> steppedFilm(const std::string& current, int step);
};

} // namespace kiplo
