/*
 * Turns a QImage or a pixel buffer into a tightly owned 8-bit RGB matrix. Both overloads wrap the
 * source's memory in a matrix header without copying, then clone or convert it, so the result
 * never points into the source.
 */
#include "media/vision/ImageConversion.h"

#include <opencv2/imgproc.hpp>

namespace kiplo::media::detail {

cv::Mat rgb8(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The matrix only borrows the pixels of the local `rgb`, which go when the function returns,
    // hence the clone. The row length is passed because QImage pads rows to 4 bytes: 3 pixels take
    // 9 bytes in a row of 12.
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()))
        .clone();
}

cv::Mat rgb8(const gpu::PixelBuffer& b)
{
    if (b.isNull() || b.width() <= 0 || b.height() <= 0)
        return {};
    auto view = [&](int type) {
        return cv::Mat(b.height(), b.width(), type, const_cast<uint8_t*>(b.data()), b.stride());
    };
    cv::Mat rgb, eight;
    switch (b.format()) {
    case gpu::PixelFormat::BGRA8:
        cv::cvtColor(view(CV_8UC4), rgb, cv::COLOR_BGRA2RGB);
        break;
    case gpu::PixelFormat::RGBA8:
        cv::cvtColor(view(CV_8UC4), rgb, cv::COLOR_RGBA2RGB);
        break;
    case gpu::PixelFormat::Gray8:
        cv::cvtColor(view(CV_8UC1), rgb, cv::COLOR_GRAY2RGB);
        break;
    case gpu::PixelFormat::GrayF32:
        // convertTo rounds and saturates: 1.0 gives 255, and 1.5 gives 255 too.
        view(CV_32FC1).convertTo(eight, CV_8U, 255.0);
        cv::cvtColor(eight, rgb, cv::COLOR_GRAY2RGB);
        break;
    case gpu::PixelFormat::RGBA32F:
        view(CV_32FC4).convertTo(eight, CV_8U, 255.0);
        cv::cvtColor(eight, rgb, cv::COLOR_RGBA2RGB);
        break;
    case gpu::PixelFormat::RGBA16F: {
        cv::Mat f;
        view(CV_16FC4).convertTo(f, CV_32F);
        f.convertTo(eight, CV_8U, 255.0);
        cv::cvtColor(eight, rgb, cv::COLOR_RGBA2RGB);
        break;
    }
    }
    // Still empty when the format matched no case.
    return rgb;
}

} // namespace kiplo::media::detail
