// `kiplo-lab dng-develop`: a DNG of the camera's RAW shots developed as a DNG viewer shows it
// (the as-shot white balance, the sRGB curve, turned and mirrored by its orientation tag) and
// written as a PNG, with the orientation it says.

#include "gpu/PlatformImage.h"
#include "lab/Lab.h"
#include "media/capture/Dng.h"

#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

KIPLO_LAB_COMMAND(dngDevelop, "dng-develop", "IN.dng OUT.png",
                  "a RAW shot's DNG developed upright by its orientation tag, as a PNG")
{
    if (args.size() != 2)
        return kiplo::lab::usageError("dng-develop");
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("dng-develop: error cannot read %s: %s\n", qPrintable(args[0]), qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    const auto dng = kiplo::media::decodeDng(std::vector<uint8_t>(bytes.begin(), bytes.end()), &error);
    if (!dng) {
        std::printf("dng-develop: error %s is no DNG of ours: %s\n", qPrintable(args[0]), error.c_str());
        return 1;
    }
    const kiplo::gpu::PixelBuffer& px = dng->image;
    const QImage pixels =
        QImage(px.data(), px.width(), px.height(), int(px.stride()), QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
    const auto tag = kiplo::gpu::orientationFromExif(dng->info.orientation);
    if (!tag) {
        std::printf("dng-develop: error orientation %d is not an EXIF orientation\n", int(dng->info.orientation));
        return 1;
    }
    const QImage upright = kiplo::gpu::PlatformImage(pixels, 1, *tag).uprightBitmap();
    if (!upright.save(args[1], "PNG")) {
        std::printf("dng-develop: error the picture could not be written to %s\n", qPrintable(args[1]));
        return 1;
    }
    std::printf("dng-develop: %s, %d x %d stored, orientation %d, upright %d x %d\n", qPrintable(args[0]), px.width(),
                px.height(), int(dng->info.orientation), upright.width(), upright.height());
    return 0;
}
