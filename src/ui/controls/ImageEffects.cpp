/*
 * Image operations on premultiplied ARGB pixels: a hue turn with brightening, a Gaussian blur, an
 * empty layer and a drop shadow built from the last two. drawDropShadow fills the shape into a
 * transparentLayer, passes it through gaussianBlurred and paints the result. In this format a
 * colour channel may not exceed its pixel's alpha, so the pixel loops clamp to alpha before
 * storing. The functions share no state.
 */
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
    // Whole turns without brightening change nothing, so the image keeps even its format.
    if (image.isNull() || (std::fmod(degrees, 360.0) == 0 && brightness == 0))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const float a = float(std::cos(degrees * std::numbers::pi / 180));
    const float b = float(std::sin(degrees * std::numbers::pi / 180));
    // The rows give the new red, green and blue. Each row sums to 1 at every angle, so greys keep
    // their value, and at 0 degrees the matrix is the identity.
    const std::array<float, 9> m = {
        0.213f + a * 0.787f - b * 0.213f, 0.715f - a * 0.715f - b * 0.715f, 0.072f - a * 0.072f + b * 0.928f,
        0.213f - a * 0.213f + b * 0.143f, 0.715f + a * 0.285f + b * 0.140f, 0.072f - a * 0.072f - b * 0.283f,
        0.213f - a * 0.213f - b * 0.787f, 0.715f - a * 0.715f + b * 0.715f, 0.072f + a * 0.928f + b * 0.072f,
    };
    // Brightness is a share of the full range: 0.2 adds 51 to the channels of an opaque pixel and
    // 25.6 at alpha 128.
    const float bright = float(brightness);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = row[x];
            const int alpha = qAlpha(px);
            if (alpha == 0)
                continue;
            const float r = float(qRed(px)), g = float(qGreen(px)), bl = float(qBlue(px));
            // Premultiplied values: the matrix is linear, and brightness scales with alpha.
            const float add = bright * float(alpha);
            const float top = float(alpha);
            // row3 is the index where a matrix row starts: 0, 3 or 6. Adding 0.5 after the clamp
            // rounds to nearest and can't pass alpha, which is whole.
            auto channel = [&](int row3) {
                const float v = m[size_t(row3)] * r + m[size_t(row3) + 1] * g + m[size_t(row3) + 2] * bl + add;
                return int(std::clamp(v, 0.0f, top) + 0.5f);
            };
            row[x] = qRgba(channel(0), channel(3), channel(6), alpha);
        }
    }
}

QImage gaussianBlurred(const QImage& source, double radius)
{
    // The negated test also turns away NaN. The source comes back untouched, in its own format.
    if (source.isNull() || !(radius >= 0.1))
        return source;
    // A blur of 2 pixels or more keeps no fine detail: it runs on a copy reduced by a whole factor
    // (half the radius, rounded up, at most 8) and is enlarged again, at a fraction of the cost.
    const int reduce = radius >= 2 ? std::clamp(int(std::ceil(radius / 2)), 1, 8) : 1;
    // Radius 10 gives a factor of 5, so 1000 × 600 is blurred as 200 × 120 with radius 2, where
    // the factor is 1 and the recursion ends. Radius 40 reduces by 8 and then, at radius 5, by 3
    // if the copy is still large enough. Pictures under four factors on a side are blurred at full
    // size.
    if (reduce > 1 && source.width() >= 4 * reduce && source.height() >= 4 * reduce) {
        const QSize small((source.width() + reduce - 1) / reduce, (source.height() + reduce - 1) / reduce);
        QImage reduced = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The blur counts in pixels, so the ratio is set aside for the reduced copy and put back
        // after enlarging.
        reduced.setDevicePixelRatio(1);
        QImage blurred = gaussianBlurred(reduced, radius / reduce)
                             .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        blurred.setDevicePixelRatio(source.devicePixelRatio());
        return blurred;
    }
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The radius is the standard deviation, and the kernel ends three of them out: radius 1.5
    // gives 5 pixels each way and 11 taps.
    const int half = std::max(1, int(std::ceil(radius * 3)));
    const int taps = 2 * half + 1;
    std::vector<float> kernel(static_cast<size_t>(taps));
    float sum = 0;
    for (int i = -half; i <= half; ++i)
        sum += kernel[size_t(i + half)] = float(std::exp(-(i * i) / (2 * radius * radius)));
    // Weights that sum to 1 keep a flat area at its own value.
    for (float& k : kernel)
        k /= sum;

    // Four floats a pixel, with `half` clear pixels around the picture, so the passes read
    // beyond the edges without a test (edges count as transparent).
    const int w = image.width(), h = image.height();
    const int pw = w + 2 * half, ph = h + 2 * half;
    std::vector<float> padded(size_t(pw) * size_t(ph) * 4, 0.0f);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* out = &padded[(size_t(y + half) * size_t(pw) + size_t(half)) * 4];
        for (int x = 0; x < w; ++x, out += 4) {
            out[0] = float(qRed(row[x]));
            out[1] = float(qGreen(row[x]));
            out[2] = float(qBlue(row[x]));
            out[3] = float(qAlpha(row[x]));
        }
    }
    // Along the rows: every padded row, the picture's columns.
    std::vector<float> across(size_t(w) * size_t(ph) * 4, 0.0f);
    // The clear rows above and below are kept because the second pass reads them.
    for (int y = 0; y < ph; ++y) {
        const float* in = &padded[size_t(y) * size_t(pw) * 4];
        float* out = &across[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, out += 4) {
            // Padded column x is picture column x - half, so the taps centre on picture column x.
            const float* p = in + size_t(x) * 4;
            float acc[4] = {0, 0, 0, 0};
            for (int i = 0; i < taps; ++i, p += 4) {
                const float k = kernel[size_t(i)];
                acc[0] += k * p[0];
                acc[1] += k * p[1];
                acc[2] += k * p[2];
                acc[3] += k * p[3];
            }
            std::copy(acc, acc + 4, out);
        }
    }
    // Down the columns, straight into the result.
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    const size_t stride = size_t(w) * 4;
    std::vector<float> acc(stride);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i < taps; ++i) {
            const float k = kernel[size_t(i)];
            // Row y + i is padded too, so the middle tap, i = half, falls on picture row y. Adding
            // whole rows at a time reads memory in order.
            const float* in = &across[size_t(y + i) * stride];
            for (size_t j = 0; j < stride; ++j)
                acc[j] += k * in[j];
        }
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float* p = &acc[size_t(x) * 4];
            // Alpha is clamped first, since it is the upper limit for the colours.
            const float alpha = std::clamp(p[3], 0.0f, 255.0f);
            auto ch = [&](int c) { return int(std::clamp(p[c], 0.0f, alpha) + 0.5f); };
            row[x] = qRgba(ch(0), ch(1), ch(2), int(alpha + 0.5f));
        }
    }
    return result;
}

QImage transparentLayer(const QSizeF& size, double devicePixelRatio)
{
    // The size is in points: 100 × 50 at ratio 2 makes 200 × 100 pixels. An empty size or a failed
    // allocation gives a null image, which callers must test for.
    QImage layer((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return layer;
    layer.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels until it is filled.
    layer.fill(Qt::transparent);
    return layer;
}

void drawDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                    const QPointF& offset, const QSizeF& canvas, double devicePixelRatio)
{
    // The layer has the canvas's size, so any shadow beyond the canvas is cut off. Radius 8 at
    // pixel ratio 2 is blurred with a deviation of 8 pixels.
    QImage shadow = transparentLayer(canvas, devicePixelRatio);
    if (shadow.isNull())
        return;
    {
        // The block ends this painter before the layer is read for the blur.
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape.translated(offset), colour);
    }
    // A shadow's radius spreads about twice its standard deviation.
    painter.drawImage(QPointF(0, 0), gaussianBlurred(shadow, radius / 2 * devicePixelRatio));
}

} // namespace kiplo
