#pragma once
// A reduced copy of a picture for kernels that read wide neighbourhoods: every factor × factor
// block of the source is averaged after a per-pixel selection (a bright part, the colour
// itself), the result optionally blurred at the reduced size, and read back at full size with
// bilinear interpolation, a row at a time.

#include "gpu/Kernel.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiplo::kernels {

struct ReducedCopy {
    cv::Mat small; // CV_32FC4
    int factor = 1;

    // The reduction for a blur of `sigma` full-size pixels: about four reduced pixels per sigma.
    static int factorForSigma(double sigma) { return std::clamp(int(sigma / 4.0), 1, 32); }

    // Bilinear read at full-size pixel coordinates (pixel centres at +0.5), edges clamped.
    void sample(float x, float y, float out[4]) const
    {
        const float inv = 1.0f / float(factor);
        const float gx = std::clamp(x * inv - 0.5f, 0.0f, float(small.cols - 1));
        const float gy = std::clamp(y * inv - 0.5f, 0.0f, float(small.rows - 1));
        const int ix = int(gx), iy = int(gy);
        const int ix1 = std::min(ix + 1, small.cols - 1), iy1 = std::min(iy + 1, small.rows - 1);
        const float tx = gx - float(ix), ty = gy - float(iy);
        const float* r0 = small.ptr<float>(iy);
        const float* r1 = small.ptr<float>(iy1);
        for (int c = 0; c < 4; ++c) {
            const float a = r0[ix * 4 + c] + (r0[ix1 * 4 + c] - r0[ix * 4 + c]) * tx;
            const float b = r1[ix * 4 + c] + (r1[ix1 * 4 + c] - r1[ix * 4 + c]) * tx;
            out[c] = a + (b - a) * ty;
        }
    }

    // Reads rows of the copy at full size; one reader per thread (it keeps a row buffer).
    class RowReader {
    public:
        RowReader(const ReducedCopy& copy, int width) : copy_(copy), width_(width)
        {
            const cv::Mat& g = copy.small;
            const float inv = 1.0f / float(copy.factor);
            column_.resize(size_t(width));
            weight_.resize(size_t(width));
            for (int x = 0; x < width; ++x) {
                const float gx = std::clamp((float(x) + 0.5f) * inv - 0.5f, 0.0f, float(g.cols - 1));
                const int ix = std::min(int(gx), std::max(0, g.cols - 2));
                column_[size_t(x)] = ix;
                weight_[size_t(x)] = g.cols > 1 ? gx - float(ix) : 0.0f;
            }
            between_.resize(size_t(g.cols) * 4);
            row_.resize(size_t(width) * 4);
        }

        // Row y of the copy at full size: `width` RGBA pixels.
        const float* row(int y)
        {
            const cv::Mat& g = copy_.small;
            const float inv = 1.0f / float(copy_.factor);
            const float gy = std::clamp((float(y) + 0.5f) * inv - 0.5f, 0.0f, float(g.rows - 1));
            const int iy = int(gy), iy1 = std::min(iy + 1, g.rows - 1);
            const float ty = gy - float(iy);
            const float* top = g.ptr<float>(iy);
            const float* bottom = g.ptr<float>(iy1);
            for (size_t i = 0; i < between_.size(); ++i)
                between_[i] = top[i] + (bottom[i] - top[i]) * ty;
            const int last = g.cols - 1;
            for (int x = 0; x < width_; ++x) {
                const float* a = between_.data() + size_t(column_[size_t(x)]) * 4;
                const float* b = between_.data() + size_t(std::min(column_[size_t(x)] + 1, last)) * 4;
                const float t = weight_[size_t(x)];
                float* o = row_.data() + size_t(x) * 4;
                for (int c = 0; c < 4; ++c)
                    o[c] = a[c] + (b[c] - a[c]) * t;
            }
            return row_.data();
        }

    private:
        const ReducedCopy& copy_;
        int width_;
        std::vector<int> column_;
        std::vector<float> weight_;
        std::vector<float> between_;
        std::vector<float> row_;
    };
};

// Bilinear read of `src` at pixel coordinates (pixel centres at +0.5), edges clamped: channels
// [c0, c1) into out[c0…c1). The inline form of FloatImage::sample for per-pixel loops.
inline void sampleClamped(const gpu::FloatImage& src, float x, float y, float* out, int c0 = 0, int c1 = 4)
{
    const float fx = std::clamp(x - 0.5f, 0.0f, float(src.width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, float(src.height - 1));
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const float* a = src.row(y0) + size_t(x0) * 4;
    const float* b = src.row(y0) + size_t(x1) * 4;
    const float* c = src.row(y1) + size_t(x0) * 4;
    const float* d = src.row(y1) + size_t(x1) * 4;
    for (int k = c0; k < c1; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx;
        const float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
}

// Averages `select(pixel, out)` (RGBA in, RGBA out) over blocks of `factor` × `factor`, then
// blurs with `sigma` full-size pixels (none when small).
template <class Select>
ReducedCopy reduceAndBlur(const gpu::FloatImage& src, int factor, double sigma, Select select)
{
    ReducedCopy copy;
    copy.factor = std::max(1, factor);
    const int f = copy.factor;
    const int sw = (src.width + f - 1) / f, sh = (src.height + f - 1) / f;
    copy.small.create(std::max(1, sh), std::max(1, sw), CV_32FC4);
    gpu::parallelRows(sh, [&](int r0, int r1) {
        for (int sy = r0; sy < r1; ++sy) {
            float* o = copy.small.ptr<float>(sy);
            const int ya = sy * f, yb = std::min(src.height, ya + f);
            for (int sx = 0; sx < sw; ++sx) {
                const int xa = sx * f, xb = std::min(src.width, xa + f);
                float acc[4] = {0, 0, 0, 0};
                for (int y = ya; y < yb; ++y) {
                    const float* p = src.row(y) + size_t(xa) * 4;
                    for (int x = xa; x < xb; ++x, p += 4) {
                        float v[4];
                        select(p, v);
                        for (int c = 0; c < 4; ++c)
                            acc[c] += v[c];
                    }
                }
                const float n = 1.0f / float(std::max(1, (yb - ya) * (xb - xa)));
                for (int c = 0; c < 4; ++c)
                    o[sx * 4 + c] = acc[c] * n;
            }
        }
    });
    const double s = sigma / f;
    if (s > 0.3)
        cv::GaussianBlur(copy.small, copy.small, cv::Size(0, 0), s, s, cv::BORDER_REPLICATE);
    return copy;
}

} // namespace kiplo::kernels
