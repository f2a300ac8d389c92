/*
 * Decodes bundle pictures at thumbnail size and serves them through one process-wide cache that is
 * given the decoder as its loader.
 */
#include "editor/kit/TextureThumbnails.h"

#include "platform/Bundle.h"
#include "platform/SharedInstance.h"

#include <QImageReader>

namespace kiplo {

QImage decodeBundleThumbnail(const std::string& name, int side)
{
    const auto path = Bundle::imagePath(QString::fromStdString(name));
    if (!path)
        return {};
    QImageReader reader(*path);
    const QSize size = reader.size();
    // A 2048 × 1536 picture with side 192 is decoded at 256 × 192; a smaller one, or one whose
    // size cannot be told beforehand, is decoded as it is.
    if (size.isValid() && side > 0 && std::min(size.width(), size.height()) > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

ThumbnailCache& textureThumbnails()
{
    static SharedInstance<ThumbnailCache> cache(
        [] { return std::make_unique<ThumbnailCache>(32u << 20, decodeBundleThumbnail); });
    return cache.get();
}

} // namespace kiplo
