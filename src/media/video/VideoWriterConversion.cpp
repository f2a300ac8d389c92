// A frame into the encoder's picture: BGRA or RGBA at the encoder's size straight to BT.709
// 4:2:0, other sizes through swscale; the pictures' memory comes from a pool.

#include "media/video/VideoWriterImpl.h"

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>

namespace kiplo::media {

namespace {

// BGRA/RGBA at the encoder's size into BT.709 studio-range 4:2:0, in bands of row pairs on the
// pixel workers (each chroma sample the mean of its 2 × 2 pixels).
void convertToYuv420(const gpu::PixelBuffer& frame, bool bgra, AVFrame* out)
{
    // 16.16 fixed-point coefficients of BT.709 scaled to 219 (luma) and 224 (chroma) levels.
    constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
    // The coefficients of each chroma row sum to zero, so any grey comes out as exactly 128.
    constexpr int kUr = -6596, kUg = -22189, kUb = 28785;
    constexpr int kVr = 28785, kVg = -26145, kVb = -2640;
    const int width = out->width, height = out->height;
    // Green is byte 1 in both orders, and alpha is not read.
    const int ri = bgra ? 2 : 0, bi = bgra ? 0 : 2;
    const int pairs = height / 2;
    // Each row pair writes only its own two luma rows and one row in each chroma plane, so the
    // bands need no locking. The stripe count aims at about 16 pairs a band: 1080 rows are 540
    // pairs, or 33.75 stripes.
    cv::parallel_for_(cv::Range(0, pairs), [&](const cv::Range& range) {
        for (int cy = range.start; cy < range.end; ++cy) {
            const uint8_t* s0 = frame.row(2 * cy);
            const uint8_t* s1 = frame.row(2 * cy + 1);
            uint8_t* y0 = out->data[0] + size_t(2 * cy) * size_t(out->linesize[0]);
            uint8_t* y1 = y0 + out->linesize[0];
            uint8_t* u = out->data[1] + size_t(cy) * size_t(out->linesize[1]);
            uint8_t* v = out->data[2] + size_t(cy) * size_t(out->linesize[2]);
            for (int x = 0; x < width; x += 2) {
                const uint8_t* a = s0 + 4 * x;
                const uint8_t* b = s1 + 4 * x;
                // 16 << 16 adds the black level and 32768 rounds to nearest. The luma coefficients
                // sum to 56284, so black gives 16 and white 235, and no clamp is needed.
                y0[x] = uint8_t((kYr * a[ri] + kYg * a[1] + kYb * a[bi] + (16 << 16) + 32768) >> 16);
                y0[x + 1] = uint8_t((kYr * a[4 + ri] + kYg * a[5] + kYb * a[4 + bi] + (16 << 16) + 32768) >> 16);
                y1[x] = uint8_t((kYr * b[ri] + kYg * b[1] + kYb * b[bi] + (16 << 16) + 32768) >> 16);
                y1[x + 1] = uint8_t((kYr * b[4 + ri] + kYg * b[5] + kYb * b[4 + bi] + (16 << 16) + 32768) >> 16);
                const int r = a[ri] + a[4 + ri] + b[ri] + b[4 + ri];
                const int g = a[1] + a[5] + b[1] + b[5];
                const int bl = a[bi] + a[4 + bi] + b[bi] + b[4 + bi];
                // The sums cover four pixels, so the shift is 18: 16 for the fixed point and 2 for
                // the mean. At that scale 512 << 16 is the offset 128. Pure blue, with bl = 1020,
                // gives 240; results stay within 16…240.
                u[x / 2] = uint8_t((kUr * r + kUg * g + kUb * bl + (512 << 16) + 131072) >> 18);
                v[x / 2] = uint8_t((kVr * r + kVg * g + kVb * bl + (512 << 16) + 131072) >> 18);
            }
        }
    }, std::max(1.0, pairs / 16.0));
}

} // namespace

// Converts `frame` to a new encoder-ready picture; serialised by `convertMutex`.
ff::FramePtr VideoWriter::Impl::convert(const gpu::PixelBuffer& frame, int64_t pts, std::string& why)
{
    const AVPixelFormat fmt = frame.format() == gpu::PixelFormat::RGBA8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
    const bool sameSize = frame.width() == venc->width && frame.height() == venc->height;
    // The scaler is kept between frames and rebuilt only when the source's size or format changes;
    // the encoder's size is not compared because it is fixed once the encoder is open.
    if (!sameSize && (!sws || swsW != frame.width() || swsH != frame.height() || swsFmt != fmt)) {
        sws.reset(sws_getContext(frame.width(), frame.height(), fmt, venc->width, venc->height,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws) {
            // The reason goes back through `why` because this runs under `convertMutex`, while
            // fail() needs `mutex` held.
            why = "Cannot convert frames of " + std::to_string(frame.width()) + "x" + std::to_string(frame.height());
            return nullptr;
        }
        // Full-range BT.709 in, studio-range BT.709 out, as in convertToYuv420(). Without this
        // call swscale would use its BT.601 default, and scaled frames would differ in colour from
        // unscaled ones.
        sws_setColorspaceDetails(sws.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        swsW = frame.width();
        swsH = frame.height();
        swsFmt = fmt;
    }
    ff::FramePtr out = ff::makeFrame();
    out->format = venc->pix_fmt;
    out->width = venc->width;
    out->height = venc->height;
    out->color_primaries = venc->color_primaries;
    out->color_trc = venc->color_trc;
    out->colorspace = venc->colorspace;
    out->color_range = venc->color_range;
    // From a pool: the queue's few pictures are reused frame after frame.
    if (!framePool)
        framePool.reset(av_buffer_pool_init(
            av_image_get_buffer_size(venc->pix_fmt, venc->width, venc->height, kFrameAlign), nullptr));
    // The picture owns this buffer through buf[0]; it returns to the pool when the last reference
    // goes, the encoder's included.
    if (framePool)
        out->buf[0] = av_buffer_pool_get(framePool.get());
    // The alignment must equal the one the pool's buffer size was computed with, or the planes
    // would not fit: at width 1080 the luma stride is 1088 and the chroma stride 576.
    if (!out->buf[0] || av_image_fill_arrays(out->data, out->linesize, out->buf[0]->data, venc->pix_fmt,
                                             venc->width, venc->height, kFrameAlign) < 0) {
        why = "Out of memory for video frames";
        return nullptr;
    }
    if (sameSize) {
        convertToYuv420(frame, fmt == AV_PIX_FMT_BGRA, out.get());
    } else {
        const uint8_t* src[1] = {frame.data()};
        const int srcStride[1] = {int(frame.stride())};
        sws_scale(sws.get(), src, srcStride, 0, frame.height(), out->data, out->linesize);
    }
    out->pts = pts;
    return out;
}

} // namespace kiplo::media
