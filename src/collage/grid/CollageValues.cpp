/*
 * Supplies the out-of-line parts of the layout and ratio values: their lists, display names, slot
 * counts, numeric ratios and the ratio hash. The functions branch on the stored kind, so a new
 * kind needs a case in each switch and, unless it is the custom ratio, an entry in allCases(). The
 * hash has to agree with the defaulted operator==, because hashed containers need equal values to
 * hash alike.
 */
#include "collage/grid/CollageValues.h"

#include <cmath>
#include <cstdio>

namespace kiplo {

const std::array<CollageLayout, 12>& CollageLayout::allCases()
{
    static constexpr std::array<CollageLayout, 12> all = {
        horizontal2, vertical2, threeLeft, threeRight, horizontal3, vertical3,
        grid2x2,     horizontal4, vertical4, threeTop, threeBottom, grid3x3,
    };
    return all;
}

std::string_view CollageLayout::displayName() const
{
    switch (kind_) {
    case Kind::horizontal2: return "H Split";
    case Kind::vertical2: return "V Split";
    case Kind::threeLeft: return "Left";
    case Kind::threeRight: return "Right";
    case Kind::horizontal3: return "H 3";
    case Kind::vertical3: return "V 3";
    case Kind::grid2x2: return "Grid";
    case Kind::horizontal4: return "H Strip";
    case Kind::vertical4: return "V Strip";
    case Kind::threeTop: return "Top";
    case Kind::threeBottom: return "Bottom";
    case Kind::grid3x3: return "Grid 3x3";
    }
    // Reached when kind_ holds a number that names no enumerator, which a cast could produce.
    return "";
}

int CollageLayout::slotCount() const
{
    switch (kind_) {
    case Kind::horizontal2:
    case Kind::vertical2: return 2;
    case Kind::threeLeft:
    case Kind::threeRight:
    case Kind::horizontal3:
    case Kind::vertical3:
    case Kind::threeTop:
    case Kind::threeBottom: return 3;
    case Kind::grid2x2:
    case Kind::horizontal4:
    case Kind::vertical4: return 4;
    case Kind::grid3x3: return 9;
    }
    return 0;
}

const std::array<AspectRatio, 5>& AspectRatio::allCases()
{
    static constexpr std::array<AspectRatio, 5> all = {square, portrait, landscape, instagram, wide};
    return all;
}

namespace {

// A component truncated toward zero, without a sign for zero; "?" when it is not finite.
std::string wholeText(double v)
{
    if (!std::isfinite(v))
        return "?";
    // The largest double has 309 digits before the point, so with a sign and the terminator it
    // fits.
    char text[400];
    // Truncating -0.5 gives -0.0, which would print as "-0"; adding 0.0 turns it into plain zero.
    std::snprintf(text, sizeof text, "%.0f", std::trunc(v) + 0.0);
    return text;
}

} // namespace

std::string AspectRatio::displayName() const
{
    switch (kind_) {
    case Kind::square: return "1:1";
    case Kind::portrait: return "4:5";
    case Kind::landscape: return "4:3";
    case Kind::instagram: return "9:16";
    case Kind::wide: return "16:9";
    case Kind::custom: return wholeText(width_) + ":" + wholeText(height_);
    }
    return "";
}

double AspectRatio::ratio() const
{
    switch (kind_) {
    case Kind::square: return 1.0;
    case Kind::portrait: return 0.8;
    case Kind::landscape: return 4.0 / 3.0;
    case Kind::instagram: return 0.5625;
    case Kind::wide: return 16.0 / 9.0;
    // Floating-point division: custom(3, 2) gives 1.5, and a height of 0 gives an infinity or NaN,
    // not a crash.
    case Kind::custom: return width_ / height_;
    }
    return 1.0;
}

} // namespace kiplo

std::size_t std::hash<kiplo::AspectRatio>::operator()(const kiplo::AspectRatio& ratio) const noexcept
{
    // The case's index, then for a custom ratio its width and height; minus zero hashes as zero.
    auto mix = [](std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); };
    std::size_t h = std::hash<int>()(int(ratio.kind()));
    if (ratio.isCustom()) {
        // operator== finds -0.0 and 0.0 equal, so both must reach the hash as the same value.
        h = mix(h, std::hash<double>()(ratio.width() + 0.0));
        h = mix(h, std::hash<double>()(ratio.height() + 0.0));
    }
    return h;
}
