/*
 * Encodes a QImage as JPEG or PNG in memory and passes the finished bytes to writeFile, so an
 * encoding that fails throws before anything is written. JPEG goes through libjpeg, whose fatal
 * errors leave by longjmp; they are caught in one C-style function and rethrown as exceptions
 * outside it. Null images are refused at the start of both encoders.
 */
#include "ImageWriters.h"

#include "Producer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace kiplo::resgen {

namespace {

// mgr must stay the first member: the error handler gets a pointer to it and casts that back to
// the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    // libjpeg requires that error_exit does not return. The text is formatted first, while the
    // compressor still exists.
    std::longjmp(err->jump, 1);
}

// Plain C-style body: no objects with destructors live across setjmp/longjmp.
bool compress(const QImage& rgb, int quality, bool full444, unsigned char** out, unsigned long* outSize,
              JpegError* err)
{
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = onJpegError;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = TRUE;
    for (int c = 0; c < cinfo.num_components; ++c) {
        // Brightness sampled 2 × 2 against 1 × 1 for colour is 4:2:0; equal factors are 4:4:4.
        // This must follow jpeg_set_defaults, which sets its own factors.
        cinfo.comp_info[c].h_samp_factor = (full444 || c > 0) ? 1 : 2;
        cinfo.comp_info[c].v_samp_factor = (full444 || c > 0) ? 1 : 2;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are fetched one by one because QImage pads them to four bytes.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::vector<uint8_t> encodeJpeg(const QImage& image, int quality, ChromaSampling sampling)
{
    if (image.isNull())
        throw std::runtime_error("empty image");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegError err{};
    const bool ok = compress(rgb, std::clamp(quality, 1, 100), sampling == ChromaSampling::s444, &buffer, &size, &err);
    std::vector<uint8_t> bytes;
    if (ok)
        bytes.assign(buffer, buffer + size);
    // The buffer libjpeg allocated is the caller's to free. This comes before the throw so that
    // both outcomes release it.
    std::free(buffer);
    if (!ok)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + err.message);
    return bytes;
}

void writeJpeg(const QImage& image, const std::filesystem::path& path, int quality, ChromaSampling sampling)
{
    const auto bytes = encodeJpeg(image, quality, sampling);
    writeFile(path, bytes.data(), bytes.size());
}

void writePng(const QImage& image, const std::filesystem::path& path)
{
    if (image.isNull())
        throw std::runtime_error("empty image");
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw std::runtime_error("PNG encoding failed: " + writer.errorString().toStdString());
    writeFile(path, data.constData(), size_t(data.size()));
}

} // namespace kiplo::resgen
