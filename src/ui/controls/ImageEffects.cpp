#include "ui/controls/ImageEffects.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kiplo {

void rotateHueAndBrighten(QImage& image, double degrees, double brightness)
{
    if (image.isNull() || (std::fmod(degrees, 360.0) == 0 && brightness == 0))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double a = std::cos(degrees * std::numbers::pi / 180);
    const double b = std::sin(degrees * std::numbers::pi / 180);
    const std::array<double, 9> m = {
        0.213 + a * 0.787 - b * 0.213, 0.715 - a * 0.715 - b * 0.715, 0.072 - a * 0.072 + b * 0.928,
        0.213 - a * 0.213 + b * 0.143, 0.715 + a * 0.285 + b * 0.140, 0.072 - a * 0.072 - b * 0.283,
        0.213 - a * 0.213 - b * 0.787, 0.715 - a * 0.715 + b * 0.715, 0.072 + a * 0.928 + b * 0.072,
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = row[x];
            const int alpha = qAlpha(px);
            if (alpha == 0)
                continue;
            const double r = qRed(px), g = qGreen(px), bl = qBlue(px);
            // Premultiplied values: the matrix is linear, and brightness scales with alpha.
            const double add = brightness * alpha;
            auto channel = [&](int row3) {
                const double v = m[row3] * r + m[row3 + 1] * g + m[row3 + 2] * bl + add;
                return int(std::lround(std::clamp(v, 0.0, double(alpha))));
            };
            row[x] = qRgba(channel(0), channel(3), channel(6), alpha);
        }
    }
}

namespace {

using Pixel = std::array<double, 4>;

// One pass of the separable blur along rows (step 1) or columns (step w).
std::vector<Pixel> blurPass(const std::vector<Pixel>& in, int w, int h, bool alongRows, const std::vector<double>& kernel)
{
    const int half = int(kernel.size() / 2);
    std::vector<Pixel> out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Pixel acc{};
            for (int i = -half; i <= half; ++i) {
                const int sx = alongRows ? x + i : x;
                const int sy = alongRows ? y : y + i;
                if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                    continue;
                const Pixel& p = in[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
                const double k = kernel[std::size_t(i + half)];
                for (std::size_t c = 0; c < 4; ++c)
                    acc[c] += k * p[c];
            }
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = acc;
        }
    }
    return out;
}

} // namespace

QImage gaussianBlurred(const QImage& source, double radius)
{
    if (source.isNull() || !(radius >= 0.1))
        return source;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int half = std::max(1, int(std::ceil(radius * 3)));
    std::vector<double> kernel(std::size_t(2 * half + 1));
    double sum = 0;
    for (int i = -half; i <= half; ++i)
        sum += kernel[std::size_t(i + half)] = std::exp(-(i * i) / (2 * radius * radius));
    for (double& k : kernel)
        k /= sum;

    const int w = image.width(), h = image.height();
    std::vector<Pixel> pixels(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = {double(qRed(row[x])), double(qGreen(row[x])),
                                                                        double(qBlue(row[x])), double(qAlpha(row[x]))};
    }
    pixels = blurPass(blurPass(pixels, w, h, true, kernel), w, h, false, kernel);

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const Pixel& p = pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            const int alpha = int(std::lround(std::clamp(p[3], 0.0, 255.0)));
            auto ch = [&](std::size_t c) { return int(std::lround(std::clamp(p[c], 0.0, double(alpha)))); };
            row[x] = qRgba(ch(0), ch(1), ch(2), alpha);
        }
    }
    return out;
}

QImage transparentLayer(const QSizeF& size, double devicePixelRatio)
{
    QImage layer((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return layer;
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);
    return layer;
}

void drawDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                    const QPointF& offset, const QSizeF& canvas, double devicePixelRatio)
{
    QImage shadow = transparentLayer(canvas, devicePixelRatio);
    if (shadow.isNull())
        return;
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape.translated(offset), colour);
    }
    // A shadow's radius spreads about twice its standard deviation.
    painter.drawImage(QPointF(0, 0), gaussianBlurred(shadow, radius / 2 * devicePixelRatio));
}

} // namespace kiplo
