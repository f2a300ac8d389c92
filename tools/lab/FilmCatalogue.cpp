// `kiplo-lab film-catalogue`: the film catalogue as the filter selection sheet's view model sees
// it (in the preferred language), and the overlay texture families.

#include "film/FilterSelectViewModel.h"
#include "film/TextureCatalogue.h"
#include "lab/Lab.h"

#include <cstdio>
#include <string>

namespace {

// Keeps a subtitle on one row of the listing: "first\nsecond" becomes "first / second".
std::string oneLine(std::string text)
{
    // Each search starts again from the front. The loop ends because the replacement holds no line
    // break, so each pass leaves one fewer.
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n'))
        text.replace(at, 1, " / ");
    return text;
}

} // namespace

KIPLO_LAB_COMMAND(filmCatalogue, "film-catalogue", "",
                  "the default films, the film series and the overlay texture families")
{
    if (!args.isEmpty())
        return kiplo::lab::usageError("film-catalogue");
    using namespace kiplo;
    FilterSelectViewModel_Enhanced model;

    std::printf("Default films\n");
    // Numbered from 0 in the model's order; a film without a colour shows "-" in the last column.
    const auto defaults = model.defaultFilters.value();
    for (size_t i = 0; i < defaults.size(); ++i)
        std::printf("  %2zu  %-22s %-18s %s\n", i, defaults[i].name.c_str(), defaults[i].displayName.c_str(),
                    defaults[i].colorHex ? defaults[i].colorHex->c_str() : "-");

    std::printf("\nFilm series\n");
    // Only the subtitle goes through oneLine; titles and film names are printed as they are.
    for (const auto& series : model.seriesFilms.value()) {
        std::printf("  %s — %s\n", series.title.c_str(), oneLine(series.subtitle).c_str());
        for (const auto& film : series.filters)
            std::printf("      %-24s %s\n", film.name.c_str(), film.displayName.c_str());
    }

    std::printf("\nTexture families\n");
    size_t total = 0;
    const auto& families = TextureEffectClass::textureList();
    // Each family's file count is taken once, for both its own row and the total, so the last line
    // is the sum of the rows above.
    for (size_t i = 0; i < families.size(); ++i) {
        const size_t count = families[i]->files().size();
        total += count;
        std::printf("  %zu  %-14s %3zu files\n", i, families[i]->name().c_str(), count);
    }
    std::printf("  total %zu files\n", total);
    return 0;
}
