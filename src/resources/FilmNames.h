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

// Sample photos of the series: each series' sample table in its order (key to photo file), and
// the table a generated sample is rendered through. Keys are display names or file names without
// extension; two KODAK keys have no table of their own and use the nearest film of the series.
struct SeriesSamplePhoto {
    std::string_view seriesClass;
    std::string_view key;
    std::string_view file;
    std::string_view table;
};

inline constexpr std::array<SeriesSamplePhoto, 30> kSeriesSamplePhotos = {{
    {"FilmSeriesZiroCamera", "X100VI", "fujiCameraSeries_sample1.jpg", "fuji_x100vi_BB.png"},
    {"FilmSeriesZiroCamera", "XT400", "fujiCameraSeries_sample0.jpg", "Fuji_XT400.png"},
    {"FilmSeriesZiroCamera", "XT400II", "fujiCameraSeries_sample2.jpg", "Fuji_XT4002.png"},
    {"FilmSeriesZiroCamera", "GFX100II", "fujiCameraSeries_sample3.jpg", "GFX100II_WDR.png"},
    {"FilmSeriesKODAK", "Kodak E100G", "Kodak E100G_photo.jpg", "Kodak E100G.jpg"},
    {"FilmSeriesKODAK", "Kodak Gold 400", "Kodak Gold 400_photo.jpg", "Kodak Gold 400.jpg"},
    {"FilmSeriesKODAK", "Kodak Portra 400", "Kodak Portra 400_photo.jpg", "Kodak Portra 800.jpg"},
    {"FilmSeriesKODAK", "Kodak Portra 800", "Kodak Portra 800_photo.jpg", "Kodak Portra 800.jpg"},
    {"FilmSeriesKODAK", "Kodak UltraMax 400", "Kodak UltraMax 400_photo.jpg", "Kodak UltraMax 800.jpg"},
    {"FilmSeriesKODAK", "Kodak UltraMax 800", "Kodak UltraMax 800_photo.jpg", "Kodak UltraMax 800.jpg"},
    {"FilmSeriesFUJI", "Fuji Fortia SP", "FujiSample2.jpg", "Fuji Fortia SP.jpg"},
    {"FilmSeriesFUJI", "Fuji Astia 100", "FujiSample3.jpg", "Fuji Astia 100.jpg"},
    {"FilmSeriesFUJI", "Fuji Velvia 100", "FujiSample4.jpg", "Fuji Velvia 100.jpg"},
    {"FilmSeriesFUJI", "Fuji Superia 800", "FujiSample5.jpg", "Fuji Superia 800.jpg"},
    {"FilmSeriesWD", "WD Airy", "WD Airy_photo.jpg", "WD Airy.jpg"},
    {"FilmSeriesWD", "WD Lady", "WD Lady_photo.jpg", "WD Lady.jpg"},
    {"FilmSeriesWD", "WD Delight", "WD Delight_photo.jpg", "WD Delight.jpg"},
    {"FilmSeriesWD", "WD Mono", "WD Mono_photo.jpg", "WD Mono.jpg"},
    {"FilmSeriesRetro", "RETRO 1960", "RETRO 1960_photo.jpg", "RETRO 1960.jpg"},
    {"FilmSeriesRetro", "RETRO 1974", "RETRO 1974_photo.jpg", "RETRO 1974.jpg"},
    {"FilmSeriesRetro", "RETRO 1988", "RETRO 1988_photo.jpg", "RETRO 1988.jpg"},
    {"FilmSeriesRetro", "RETRO 1997", "RETRO 1997_photo.jpg", "RETRO 1997.jpg"},
    {"FilmSeriesQV", "QV_BBIBBI", "QV_BBIBBI_photo.jpg", "QV_BBIBBI.jpg"},
    {"FilmSeriesQV", "QV_Flower", "QV_Flower_photo.jpg", "QV_Flower.jpg"},
    {"FilmSeriesQV", "QV_Modern", "QV_Modern_photo.jpg", "QV_Modern.jpg"},
    {"FilmSeriesQV", "QV_Pallete", "QV_Pallete_photo.jpg", "QV_Pallete.jpg"},
    // The keys are in capitals, unlike the file names: a lookup by file name finds nothing.
    {"FilmSeriesLOMO", "LOMO BLUE", "Photo_LomoBlue.jpg", "LOMO Blue.jpg"},
    {"FilmSeriesLOMO", "LOMO PINK", "Photo_LomoPink.jpg", "LOMO Pink.jpg"},
    {"FilmSeriesLOMO", "LOMO PURPLE", "Photo_LomoPurple.jpg", "LOMO Purple.jpg"},
    {"FilmSeriesLOMO", "LOMO YELLOW", "Photo_LomoYellow.jpg", "LOMO Yellow.jpg"},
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
