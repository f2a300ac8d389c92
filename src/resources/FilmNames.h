#pragma once
// Names of the film lookup tables in the bundle. The resource generator produces one table per
// name and the film catalogue, panels and processors refer to them; both read these lists.
// Names are file names, byte-exact (case, spaces, extension).

#include <array>
#include <cstddef>
#include <string_view>

namespace kiplo::resources {

// The default film list, in catalogue order (position = filter index).
inline constexpr std::array<std::string_view, 18> kDefaultFilmNames = {
    "Nature.png",       "KD Ektar 100.jpg",   "FJ Provia 400.jpg", "FJ C200.jpg",
    "BB White.jpg",     "BB Wedding.jpg",     "KD Gold 200.jpg",   "KD Portra 400.jpg",
    "AG 400C.jpg",      "FJ Superia 400.jpg", "KD Portra 160.jpg", "Ziro.jpg",
    "Pelro.jpg",        "FJ A100C.jpg",       "KD E25W.jpg",       "AG O100W.jpg",
    "KD TMax 100.jpg",  "Ilford 100.jpg",
};

// The neutral film: an exact identity table.
inline constexpr std::string_view kNeutralFilmName = "Nature.png";

// The film series: seven series of four films, series and films in display order.
struct FilmSeriesNames {
    std::string_view className;
    std::string_view title;
    std::array<std::string_view, 4> files;
};

inline constexpr std::array<FilmSeriesNames, 7> kFilmSeries = {{
    {"FilmSeriesZiroCamera", "FUJI CAMERA",
     {"fuji_x100vi_BB.png", "Fuji_XT400.png", "Fuji_XT4002.png", "GFX100II_WDR.png"}},
    {"FilmSeriesKODAK", "KODAK SERIES",
     {"Kodak E100G.jpg", "Kodak Gold 400.jpg", "Kodak Portra 800.jpg", "Kodak UltraMax 800.jpg"}},
    {"FilmSeriesFUJI", "FUJI SERIES",
     {"Fuji Fortia SP.jpg", "Fuji Velvia 100.jpg", "Fuji Astia 100.jpg", "Fuji Superia 800.jpg"}},
    {"FilmSeriesWD", "WEDDING SERIES", {"WD Lady.jpg", "WD Airy.jpg", "WD Delight.jpg", "WD Mono.jpg"}},
    {"FilmSeriesRetro", "RETRO SERIES",
     {"RETRO 1960.jpg", "RETRO 1974.jpg", "RETRO 1988.jpg", "RETRO 1997.jpg"}},
    {"FilmSeriesQV", "QV SERIES", {"QV_BBIBBI.jpg", "QV_Flower.jpg", "QV_Modern.jpg", "QV_Pallete.jpg"}},
    {"FilmSeriesLOMO", "LOMO SERIES", {"LOMO Blue.jpg", "LOMO Pink.jpg", "LOMO Purple.jpg", "LOMO Yellow.jpg"}},
}};

namespace detail {
constexpr std::array<std::string_view, 28> flattenSeries()
{
    std::array<std::string_view, 28> out{};
    size_t i = 0;
    for (const auto& s : kFilmSeries)
        for (auto f : s.files)
            out[i++] = f;
    return out;
}
} // namespace detail

// The 28 series tables in order (series by series).
inline constexpr std::array<std::string_view, 28> kSeriesFilmNames = detail::flattenSeries();

// Tables of the film-look effectors.
inline constexpr std::string_view kDicaLookTable = "kiplo_lut_dica.jpg";
inline constexpr std::string_view kEmeraldLookTable = "kiplo_lut_emerald.jpg";
inline constexpr std::array<std::string_view, 2> kLookTableNames = {kDicaLookTable, kEmeraldLookTable};

namespace detail {
constexpr std::array<std::string_view, 48> allTables()
{
    std::array<std::string_view, 48> out{};
    size_t i = 0;
    for (auto n : kDefaultFilmNames)
        out[i++] = n;
    for (auto n : kSeriesFilmNames)
        out[i++] = n;
    for (auto n : kLookTableNames)
        out[i++] = n;
    return out;
}
} // namespace detail

// Every lookup table of the bundle: defaults, then series, then look tables.
inline constexpr std::array<std::string_view, 48> kAllLookupTableNames = detail::allTables();

// The shown name of a film: the file name without ".jpg" or ".png".
constexpr std::string_view filmDisplayName(std::string_view file)
{
    if (file.ends_with(".jpg") || file.ends_with(".png"))
        file.remove_suffix(4);
    return file;
}

} // namespace kiplo::resources
