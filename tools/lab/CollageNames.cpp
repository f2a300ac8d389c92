/*
 * Turns command-line text into collage layouts, aspect ratios and colours. Each lookup answers an
 * empty optional for text it does not know, so the caller decides how to report it. Layouts and
 * ratios are matched against fixed tables first; only ratios go on to parse free numbers.
 */
#include "lab/CollageNames.h"

#include <QStringList>

#include <cmath>

namespace kiplo::lab {

namespace {

struct LayoutName {
    const char* name;
    CollageLayout layout;
};
constexpr LayoutName kLayoutNames[] = {
    {"horizontal2", CollageLayout::horizontal2}, {"vertical2", CollageLayout::vertical2},
    {"threeLeft", CollageLayout::threeLeft},     {"threeRight", CollageLayout::threeRight},
    {"horizontal3", CollageLayout::horizontal3}, {"vertical3", CollageLayout::vertical3},
    {"grid2x2", CollageLayout::grid2x2},         {"horizontal4", CollageLayout::horizontal4},
    {"vertical4", CollageLayout::vertical4},     {"threeTop", CollageLayout::threeTop},
    {"threeBottom", CollageLayout::threeBottom}, {"grid3x3", CollageLayout::grid3x3},
};

struct RatioName {
    const char* name;
    AspectRatio ratio;
};
constexpr RatioName kRatioNames[] = {
    {"square", AspectRatio::square},       {"portrait", AspectRatio::portrait}, {"landscape", AspectRatio::landscape},
    {"instagram", AspectRatio::instagram}, {"wide", AspectRatio::wide},
};

} // namespace

std::optional<CollageLayout> layoutNamed(const QString& text)
{
    for (const LayoutName& n : kLayoutNames)
        if (text == QLatin1String(n.name) || text.toStdString() == n.layout.displayName())
            return n.layout;
    return std::nullopt;
}

std::optional<AspectRatio> ratioNamed(const QString& text)
{
    for (const RatioName& n : kRatioNames)
        if (text == QLatin1String(n.name) || text.toStdString() == n.ratio.displayName())
            return n.ratio;
    // Runs after the table, so that display names with a colon, such as "1:1", are matched there;
    // "custom:3:2" splits into three parts.
    const QStringList parts = text.split(u':');
    if (parts.size() != 3 || parts[0] != QLatin1String("custom"))
        return std::nullopt;
    bool okW = false, okH = false;
    const double w = parts[1].toDouble(&okW), h = parts[2].toDouble(&okH);
    if (!okW || !okH || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    return AspectRatio::custom(w, h);
}

std::optional<QColor> colorNamed(QString text)
{
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // Checked on the digits after the "#": "fff" parses as a number but has only three.
    if (!ok || (text.size() != 6 && text.size() != 8))
        return std::nullopt;
    if (text.size() == 6)
        return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    // Eight digits end in alpha: "FF800040" gives 255, 128, 0 with alpha 64.
    return QColor::fromRgb((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

} // namespace kiplo::lab
