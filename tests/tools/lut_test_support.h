/*
 * Locates the generated bundle and gives the lookup-table tests a common way to read and compare
 * its tables. A file name becomes a path through bundleFile(), from which a table is decoded into
 * a cube or its raw bytes are read. Failure to read comes back as an empty result for the test to
 * report. Two cubes are compared by applying both to one fixed colour chart.
 */
#pragma once
// Shared helpers of the lookup-table tests: the bundle folder, table loading, a colour chart.

#include "LutRecipe.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace kiplo::testing {

inline QString bundleDir()
{
    // The environment variable wins over the compiled-in folder; set but empty counts as unset.
    const QString env = qEnvironmentVariable("KIPLO_BUNDLE");
    return env.isEmpty() ? QStringLiteral(KIPLO_TEST_BUNDLE_DIR) : env;
}

inline QString bundleFile(std::string_view name)
{
    // The length is passed because a string_view need not end in a null byte.
    return bundleDir() + "/" + QString::fromUtf8(name.data(), qsizetype(name.size()));
}

inline std::optional<resgen::LutCube> loadTable(std::string_view name)
{
    const QImage image(bundleFile(name));
    // Callers get the same empty result for an unreadable file and for an image fromImage()
    // refuses.
    if (image.isNull())
        return std::nullopt;
    return resgen::LutCube::fromImage(image);
}

inline QByteArray readBundleBytes(std::string_view name)
{
    QFile f(bundleFile(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A colour chart: the classic 24 patches (sRGB) plus pure black and white.
inline const std::vector<resgen::Rgb>& colourChart()
{
    static const std::vector<resgen::Rgb> chart = [] {
        const int patches[][3] = {
            {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
            {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
            {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
            {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52},
            {0, 0, 0},       {255, 255, 255},
        };
        std::vector<resgen::Rgb> out;
        for (const auto& p : patches)
            out.push_back({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f});
        return out;
    }();
    return chart;
}

// Mean distance (in 8-bit levels) between two tables' results over the chart at an intensity.
inline double chartDistance(const resgen::LutCube& a, const resgen::LutCube& b, float intensity)
{
    double sum = 0;
    for (const auto& c : colourChart()) {
        const auto x = a.apply(c, intensity), y = b.apply(c, intensity);
        double d2 = 0;
        for (int k = 0; k < 3; ++k)
            d2 += double(x[size_t(k)] - y[size_t(k)]) * (x[size_t(k)] - y[size_t(k)]);
        // Euclidean distance over the three channels: 0.02 off in one channel is 5.1 levels, in
        // all three 8.8.
        sum += std::sqrt(d2) * 255;
    }
    return sum / double(colourChart().size());
}

} // namespace kiplo::testing
