#include "ai/screens/hub/HubGeometry.h"

#include <algorithm>

namespace kiplo::ai::hub {

QRectF gridFrame(QSizeF hub)
{
    // The tiles keep kGridPadding inside the grid's edge.
    const double trailing =
        std::max(kGridTrailingPadding, kHeaderTrailing + kHeaderSide + kHeaderClearance - kGridPadding);
    return QRectF(0, 0, std::max(0.0, hub.width() - trailing), hub.height());
}

QRectF featureFrame(QSizeF hub)
{
    return QRectF(0, 0, std::max(0.0, hub.width() - kFeatureTrailingPadding), hub.height());
}

QRectF headerButtonFrame(QSizeF hub)
{
    return QRectF(hub.width() - kHeaderTrailing - kHeaderSide, (hub.height() - kHeaderSide) / 2, kHeaderSide,
                  kHeaderSide);
}

std::vector<TileFrame> tileFrames(QSizeF grid, int count)
{
    std::vector<TileFrame> frames;
    if (count <= 0)
        return frames;
    const double inner = std::max(0.0, grid.width() - 2 * kGridPadding);
    const double widthLimit = std::max(0.0, (grid.width() - 70) / 3);
    const double rowHeight = std::max(0.0, (grid.height() - 2 * kGridPadding - kGridSpacing) / 2);
    const auto row = [&](int first, int last, double top) {
        const int n = last - first;
        const double fitting = std::max(0.0, (inner - kGridSpacing * (n - 1)) / n);
        const double width = std::min(widthLimit, fitting);
        const double total = width * n + kGridSpacing * (n - 1);
        double x = kGridPadding + (inner - total) / 2;
        for (int i = first; i < last; ++i, x += width + kGridSpacing)
            frames.push_back({i, QRectF(x, top, width, rowHeight)});
    };
    row(0, std::min(3, count), kGridPadding);
    row(std::max(count - 2, 0), count, kGridPadding + rowHeight + kGridSpacing);
    return frames;
}

} // namespace kiplo::ai::hub
