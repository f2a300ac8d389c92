#include "ai/clients/GeminiImageService.h"

#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/web/ServiceTask.h"
#include "gpu/PlatformImageRenderer.h"

#include <QPainter>

namespace kiplo {

void GeminiImageService::generateImage(const std::string& prompt, const gpu::PlatformImage& image,
                                       Completion completion) const
{
    web::ServiceTask::run(
        [prompt, image](std::stop_token stop) {
            return GeminiImageApi::generateImage(prompt, image, 0.9, 0.7, 0.95, stop);
        },
        std::move(completion));
}

gpu::PlatformImage GeminiImageService::downscaleImage(const gpu::PlatformImage& image, double maxSize)
{
    const QSizeF size = image.size();
    const double w = size.width(), h = size.height();
    if (image.isNull() || (w <= maxSize && h <= maxSize))
        return image;
    const double r = w / h;
    const QSizeF target = w > h ? QSizeF(maxSize, maxSize / r) : QSizeF(maxSize * r, maxSize);
    const gpu::ImageRenderer renderer(target, 1.0, false);
    gpu::PlatformImage out = renderer.image([&](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        image.draw(painter, QRectF(QPointF(0, 0), target));
    });
    return out.isNull() ? image : out;
}

} // namespace kiplo
