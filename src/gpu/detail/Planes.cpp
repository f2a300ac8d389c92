// Planes: the pixels of nodes during a render, and conversions between stored formats and float
// RGBA rows.

#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <thread>

namespace kiplo::gpu {

void parallelRows(int height, const std::function<void(int, int)>& fn)
{
    if (height <= 0)
        return;
    // Small jobs are not worth waking the pool.
    if (height < 8) {
        fn(0, height);
        return;
    }
    const int threads = std::max(1, cv::getNumThreads());
    const int stripes = std::min(height, threads * 4);
    cv::parallel_for_(
        cv::Range(0, height), [&](const cv::Range& r) { fn(r.start, r.end); }, double(stripes));
}

} // namespace kiplo::gpu

namespace kiplo::gpu::detail {

namespace {

class MatPlane final : public Plane {
public:
    MatPlane(cv::Mat m, bool bgr, std::shared_ptr<void> keep) : mat_(std::move(m)), bgr_(bgr), keep_(std::move(keep))
    {
        width = mat_.cols;
        height = mat_.rows;
    }
    const cv::Mat* mat() const override { return &mat_; }
    bool bgr() const override { return bgr_; }
    size_t bytes() const override { return mat_.total() * mat_.elemSize(); }

    void readRow(int y, int x0, int n, float* out) const override
    {
        const int type = mat_.type();
        if (type == CV_8UC4) {
            const uint8_t* p = mat_.ptr<uint8_t>(y) + size_t(x0) * 4;
            constexpr float k = 1.0f / 255.0f;
            if (bgr_) {
                for (int i = 0; i < n; ++i, p += 4, out += 4) {
                    out[0] = p[2] * k;
                    out[1] = p[1] * k;
                    out[2] = p[0] * k;
                    out[3] = p[3] * k;
                }
            } else {
                for (int i = 0; i < n * 4; ++i)
                    out[i] = p[i] * k;
            }
        } else if (type == CV_32FC4) {
            const float* p = mat_.ptr<float>(y) + size_t(x0) * 4;
            std::copy(p, p + size_t(n) * 4, out);
        } else if (type == CV_16FC4) {
            const cv::float16_t* p = mat_.ptr<cv::float16_t>(y) + size_t(x0) * 4;
            for (int i = 0; i < n * 4; ++i)
                out[i] = float(p[i]);
        } else if (type == CV_8UC1) {
            const uint8_t* p = mat_.ptr<uint8_t>(y) + x0;
            for (int i = 0; i < n; ++i, out += 4) {
                out[0] = out[1] = out[2] = p[i] * (1.0f / 255.0f);
                out[3] = 1.0f;
            }
        } else if (type == CV_32FC1) {
            const float* p = mat_.ptr<float>(y) + x0;
            for (int i = 0; i < n; ++i, out += 4) {
                out[0] = out[1] = out[2] = p[i];
                out[3] = 1.0f;
            }
        } else {
            std::fill(out, out + size_t(n) * 4, 0.0f);
        }
    }

private:
    cv::Mat mat_;
    bool bgr_;
    std::shared_ptr<void> keep_;
};

} // namespace

PlanePtr matPlane(cv::Mat mat, bool bgr, std::shared_ptr<void> keepAlive)
{
    return std::make_shared<MatPlane>(std::move(mat), bgr, std::move(keepAlive));
}

cv::Mat matOf(const PixelBuffer& b)
{
    int type = CV_8UC4;
    switch (b.format()) {
    case PixelFormat::BGRA8:
    case PixelFormat::RGBA8: type = CV_8UC4; break;
    case PixelFormat::Gray8: type = CV_8UC1; break;
    case PixelFormat::RGBA16F: type = CV_16FC4; break;
    case PixelFormat::RGBA32F: type = CV_32FC4; break;
    case PixelFormat::GrayF32: type = CV_32FC1; break;
    }
    return cv::Mat(b.height(), b.width(), type, const_cast<uint8_t*>(b.data()), b.stride());
}

cv::Mat toFloatRGBA(const Plane& plane)
{
    if (const cv::Mat* m = plane.mat(); m && m->type() == CV_32FC4 && !plane.bgr())
        return *m;
    cv::Mat out(plane.height, plane.width, CV_32FC4);
    parallelRows(plane.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            plane.readRow(y, 0, plane.width, out.ptr<float>(y));
    });
    return out;
}

} // namespace kiplo::gpu::detail
