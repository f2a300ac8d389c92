/*
 * Turns a picker result into a decoded image, or an error text naming the path. The checks run
 * from cheap to costly: open the file, read its header, compare the pixel count, and only then
 * decode. `origin` is written only on success.
 */
#include "editor/photo/PickedPhoto.h"

#include <QFile>
#include <QImageReader>

#include <optional>

namespace kiplo {

Expected<QImage> readPickedPhoto(const media::PickerResult& pick, const media::PhotoLibrary& library, double maxPixels,
                                 media::PhotoOrigin* origin)
{
    std::optional<media::Asset> asset;
    if (pick.assetIdentifier)
        asset = library.fetchAsset(*pick.assetIdentifier);
    // An identifier the library does not find falls back to the picked file itself.
    const QString path = asset ? asset->filePath : pick.filePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(Error{("cannot read " + path + ": " + file.errorString()).toStdString()});
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || (asset && asset->mediaType != media::AssetMediaType::image))
        return unexpected(Error{(path + " is not an image").toStdString()});
    // Multiplied as doubles, since 60000 x 50000 would overflow an int.
    if (double(size.width()) * double(size.height()) > maxPixels)
        return unexpected(Error{(path + QStringLiteral(" is too large: %1 x %2").arg(size.width()).arg(size.height()))
                                    .toStdString()});
    // Qt's default allocation limit refuses photos far below the editor's own limit: raised (never
    // lowered) so that a photo the editor takes can be decoded. Process-wide, as Qt keeps it.
    const int neededMegabytes = int(maxPixels * 4 / 1e6) + 64;
    // In Qt a limit of 0 means none, so it is left as it is.
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < neededMegabytes)
        QImageReader::setAllocationLimit(neededMegabytes);
    const QImage image = asset ? library.loadImage(*asset, QSize(), media::ImageContentMode::aspectFit) : reader.read();
    if (image.isNull())
        return unexpected(Error{("cannot decode " + path + ": " + reader.errorString()).toStdString()});
    if (origin)
        *origin = asset ? media::photoOrigin(*asset) : media::photoOriginOfFile(path, library);
    return image;
}

} // namespace kiplo
