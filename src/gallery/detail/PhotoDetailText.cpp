/*
 * Turns a photo record and its decoded metadata into the short strings of the detail panel. The
 * two name functions read text entries from one nested dictionary and then filter them, while the
 * three exposure functions share the "{Exif}" dictionary. A value that is missing or of the wrong
 * type gives way to the next source or ends in nullopt, so the caller picks the placeholder. No
 * state is kept between calls.
 */
#include "gallery/detail/PhotoDetailText.h"

#include "gallery/store/Photo.h"
#include "platform/Log.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kiplo {

namespace {

std::string format1(double v)
{
    char buffer[64];
    // snprintf stops at the size of the buffer, so an enormous value is cut short instead of being
    // written past the end.
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// A non-empty text entry of the capture's "FilmRollCustomData".
std::optional<std::string> customText(Photo& photo, std::string_view key)
{
    const auto metadata = photo.exifDictionary();
    if (!metadata)
        return std::nullopt;
    const Value* custom = find(*metadata, "FilmRollCustomData");
    // Every step yields null once the one before it has failed, so a missing key and a value of
    // another type end alike in nullopt.
    const Dict* dict = custom ? custom->asDict() : nullptr;
    const Value* entry = dict ? find(*dict, key) : nullptr;
    const std::string* text = entry ? entry->asString() : nullptr;
    if (!text || text->empty())
        return std::nullopt;
    return *text;
}

bool holdsBrandWord(const std::string& name)
{
    for (const char* word : kBrandWords)
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

void removeAll(std::string& text, std::string_view what)
{
    // `at` stays put after a cut because the rest of the text has moved up to it: "a.jpg.jpg"
    // becomes "a.jpg" and then "a". `what` must not be empty, as an empty text is found everywhere
    // and the loop would not end.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

const Dict* exifOf(const std::optional<Dict>& metadata)
{
    if (!metadata)
        return nullptr;
    const Value* exif = find(*metadata, "{Exif}");
    return exif ? exif->asDict() : nullptr;
}

std::optional<double> number(const Dict& dict, std::string_view key)
{
    const Value* v = find(dict, key);
    if (!v || !v->isNumber())
        return std::nullopt;
    // Integers are widened, so an "FNumber" stored as 2 prints as "f/2.0".
    return v->asInt() ? double(*v->asInt()) : *v->asDouble();
}

// The integer part of `v` when it fits 64 bits.
std::optional<std::int64_t> truncated(double v)
{
    // Converting a NaN, an infinity or an out-of-range double to an integer is undefined, so these
    // are refused before the cast.
    if (!std::isfinite(v))
        return std::nullopt;
    const double t = std::trunc(v);
    // 2^63 is the first value beyond the range; its negation is the last inside.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

} // namespace

std::optional<std::string> extractFilterName(Photo& photo)
{
    log("📸 [PhotoDetailView] Extracting filter name for photo: " + uuidText(photo.id()));
    auto name = customText(photo, "FilterClass");
    if (!name) {
        log("  - No FilterClass found in EXIF");
        return std::nullopt;
    }
    log("  - Found FilterClass: " + *name);
    removeAll(*name, ".jpg");
    removeAll(*name, ".JPG");
    return name;
}

std::optional<std::string> extractEffectName(Photo& photo)
{
    log("📸 [PhotoDetailView] Extracting effect name for photo: " + uuidText(photo.id()));
    if (auto recipe = customText(photo, "EffectRecipe")) {
        log("  - Found EffectRecipe in EXIF: " + *recipe);
        if (!holdsBrandWord(*recipe))
            return recipe;
    } else {
        log("  - No EffectRecipe found in EXIF");
    }
    // Reached without a recipe in the capture and also when that recipe holds a brand word. The
    // record's own text has to pass the same test.
    const auto& fallback = photo.effectRecipe();
    if (!fallback || fallback->empty() || holdsBrandWord(*fallback))
        return std::nullopt;
    return fallback;
}

std::optional<std::string> apertureText(const std::optional<Dict>& metadata)
{
    const Dict* exif = exifOf(metadata);
    if (!exif)
        return std::nullopt;
    if (auto f = number(*exif, "FNumber"))
        return "f/" + format1(*f);
    // An APEX value of 1.7 gives 2^0.85 = 1.80 and so "f/1.8".
    if (auto v = number(*exif, "ApertureValue"))
        return "f/" + format1(std::pow(2.0, *v / 2));
    return std::nullopt;
}

std::optional<std::string> shutterSpeedText(const std::optional<Dict>& metadata)
{
    const Dict* exif = exifOf(metadata);
    if (!exif)
        return std::nullopt;
    const auto t = number(*exif, "ExposureTime");
    if (!t || !std::isfinite(*t))
        return std::nullopt;
    if (*t >= 1)
        return format1(*t) + "s";
    // The fraction of the reciprocal is dropped: 0.3 seconds gives 3.33 and so "1/3".
    const auto reciprocal = truncated(1 / *t); // 1/0 is infinite: no text
    if (!reciprocal)
        return std::nullopt;
    return "1/" + std::to_string(*reciprocal);
}

std::optional<std::string> isoText(const std::optional<Dict>& metadata)
{
    const Dict* exif = exifOf(metadata);
    if (!exif)
        return std::nullopt;
    const Value* ratings = find(*exif, "ISOSpeedRatings");
    const Array* list = ratings ? ratings->asArray() : nullptr;
    if (!list || list->empty())
        return std::nullopt;
    // One entry that does not convert suppresses the text, although only the first is printed. The
    // dereference below relies on this loop.
    for (const Value& v : *list)
        if (!v.toInt())
            return std::nullopt;
    return "ISO " + std::to_string(*list->front().toInt());
}

PositionRow makePositionRow(std::optional<int> currentIndex, std::optional<int> totalCount)
{
    PositionRow row;
    if (!currentIndex || !totalCount || *totalCount < 2)
        return row;
    row.shown = true;
    // The index counts from 0: index 0 of 3 reads "1" and "3", with previous off and next on.
    row.position = std::to_string(*currentIndex + 1);
    row.count = std::to_string(*totalCount);
    row.previousEnabled = *currentIndex > 0;
    row.nextEnabled = *currentIndex < *totalCount - 1;
    return row;
}

} // namespace kiplo
