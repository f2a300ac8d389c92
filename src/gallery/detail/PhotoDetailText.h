#pragma once
// The texts of the photo detail screen's side panel, worked out from a record: the film and lens
// effect names of its capture, and the aperture, shutter time and ISO of its metadata. Pure
// functions over the record's decoded metadata; the screen caches the names once per load.

#include "platform/Value.h"

#include <optional>
#include <string>

namespace kiplo {

class Photo;

// A step of the pager, handed from the detail screen's chevrons to the pager.
enum class NavigationDirection { previous, next };

// Words of film brands: an effect name holding one is never shown.
inline constexpr const char* kBrandWords[] = {"Fuji", "Kodak", "Leica"};

// "FilterClass" of the capture's "FilmRollCustomData" without ".jpg" / ".JPG"; nothing (logged)
// when the metadata has no such non-empty text.
std::optional<std::string> extractFilterName(Photo& photo);
// "EffectRecipe" of the capture's "FilmRollCustomData", else the record's effectRecipe; a name
// holding a brand word (case-sensitive) or an empty one is never given.
std::optional<std::string> extractEffectName(Photo& photo);

// "f/1.8" from "FNumber", else from the APEX "ApertureValue" (2^(v/2)); nothing without either.
std::optional<std::string> apertureText(const std::optional<Dict>& metadata);
// "1/250" below a second, "2.0s" from one second on; nothing for 0, a time that is not finite or
// whose reciprocal has no 64-bit whole number.
std::optional<std::string> shutterSpeedText(const std::optional<Dict>& metadata);
// "ISO 200" from the first of "ISOSpeedRatings" when it is a non-empty list of whole numbers.
std::optional<std::string> isoText(const std::optional<Dict>& metadata);

// The position row: shown only with both numbers and at least two photos.
struct PositionRow {
    bool shown = false;
    std::string position; // currentIndex + 1
    std::string count;
    bool previousEnabled = false;
    bool nextEnabled = false;
};
PositionRow makePositionRow(std::optional<int> currentIndex, std::optional<int> totalCount);

} // namespace kiplo
