#include "gpu/Filters.h"

#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <algorithm>
#include <cmath>

namespace kiplo::gpu {

using namespace detail;

namespace {

Image pixelStep(const Image& image, const char* name, std::function<void(int, int, int, float*)> fn)
{
    return appendPixelOp(image, PixelOp{std::move(fn), name});
}

} // namespace

Image saturation(const Image& image, float s)
{
    if (image.isEmpty())
        return {};
    if (s == 1.0f)
        return image;
    return pixelStep(image, "saturation", [s](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            const float l = luma(p);
            p[0] = l + s * (p[0] - l);
            p[1] = l + s * (p[1] - l);
            p[2] = l + s * (p[2] - l);
        }
    });
}

Image brightness(const Image& image, float b)
{
    if (image.isEmpty())
        return {};
    if (b == 0.0f)
        return image;
    return pixelStep(image, "brightness", [b](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] += b;
            p[1] += b;
            p[2] += b;
        }
    });
}

Image exposure(const Image& image, float ev)
{
    if (image.isEmpty())
        return {};
    if (ev == 0.0f)
        return image;
    const float k = std::exp2(ev);
    return pixelStep(image, "exposure", [k](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] *= k;
            p[1] *= k;
            p[2] *= k;
        }
    });
}

Image contrast(const Image& image, float c)
{
    if (image.isEmpty())
        return {};
    if (c == 1.0f)
        return image;
    return pixelStep(image, "contrast", [c](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] = (p[0] - 0.5f) * c + 0.5f;
            p[1] = (p[1] - 0.5f) * c + 0.5f;
            p[2] = (p[2] - 0.5f) * c + 0.5f;
        }
    });
}

Image vibrance(const Image& image, float v)
{
    if (image.isEmpty())
        return {};
    if (v == 0.0f)
        return image;
    return pixelStep(image, "vibrance", [v](int, int, int n, float* p) {
        for (int i = 0; i < n; ++i, p += 4) {
            const float mx = std::max({p[0], p[1], p[2]});
            const float mn = std::min({p[0], p[1], p[2]});
            const float sat = mx > 1e-6f ? std::clamp((mx - mn) / mx, 0.0f, 1.0f) : 0.0f;
            const float k = std::max(0.0f, 1.0f + v * (1.0f - sat));
            const float l = luma(p);
            p[0] = l + k * (p[0] - l);
            p[1] = l + k * (p[1] - l);
            p[2] = l + k * (p[2] - l);
        }
    });
}

bool ColorMatrix::isIdentity() const
{
    return *this == ColorMatrix{};
}

ColorMatrix ColorMatrix::diagonal(float r, float g, float b, float a)
{
    ColorMatrix m;
    m.columns = {{{r, 0, 0, 0}, {0, g, 0, 0}, {0, 0, b, 0}, {0, 0, 0, a}}};
    return m;
}

Image colorMatrix(const Image& image, const ColorMatrix& m)
{
    if (image.isEmpty())
        return {};
    if (m.isIdentity())
        return image;
    return pixelStep(image, "colorMatrix", [m](int, int, int n, float* p) {
        const auto& c = m.columns;
        for (int i = 0; i < n; ++i, p += 4) {
            const float in[4] = {p[0], p[1], p[2], p[3]};
            for (int k = 0; k < 4; ++k)
                p[k] = c[0][k] * in[0] + c[1][k] * in[1] + c[2][k] * in[2] + c[3][k] * in[3] + m.bias[k];
        }
    });
}

} // namespace kiplo::gpu
