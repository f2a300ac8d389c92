#include "effects/classic/FilmBurnType1.h"

#include "core/film/EditorFilmChoices.h"
#include "gpu/Filters.h"
#include "platform/Bundle.h"
#include "platform/SharedInstance.h"

#include <QImage>

#include <mutex>

namespace kiplo {

namespace {

// The texture of the last render, decoded once: an editor renders the same texture over and over,
// and the one image lets the render context keep its stretched copy between renders.
struct LastTexture {
    std::mutex mutex;
    std::string name;
    std::optional<gpu::Image> image;
};

std::optional<gpu::Image> texture(const std::string& name)
{
    static SharedInstance<LastTexture> shared;
    LastTexture& last = shared.get();
    std::lock_guard lock(last.mutex);
    if (last.name != name || !last.image) {
        const QImage decoded = Bundle::image(QString::fromStdString(name));
        last.name = name;
        last.image = decoded.isNull() ? std::nullopt : std::optional(gpu::Image::fromQImage(decoded, false));
    }
    return last.image;
}

} // namespace

gpu::Image FilmBurnType1::apply(const gpu::Image& image, const QDateTime&)
{
    const std::optional<gpu::Image> burn = texture(textureName);
    if (!burn || image.isEmpty())
        return image;
    const gpu::Image blended = gpu::blend(*burn, image, gpu::BlendMode::Screen, filmBurnOpacity());
    return blended.isEmpty() ? image : blended;
}

} // namespace kiplo
