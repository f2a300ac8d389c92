#include "effects/classic/FilmBurnType1.h"

#include "core/film/EditorFilmChoices.h"
#include "gpu/Filters.h"
#include "platform/Bundle.h"

#include <QImage>

namespace kiplo {

gpu::Image FilmBurnType1::apply(const gpu::Image& image, const QDateTime&)
{
    const QImage texture = Bundle::image(QString::fromStdString(textureName));
    if (texture.isNull() || image.isEmpty())
        return image;
    const gpu::Image blended =
        gpu::blend(gpu::Image::fromQImage(texture, false), image, gpu::BlendMode::Screen, filmBurnOpacity());
    return blended.isEmpty() ? image : blended;
}

} // namespace kiplo
