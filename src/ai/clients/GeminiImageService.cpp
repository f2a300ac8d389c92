/*
 * Runs a generative-image request on a worker task and, as a separate step that the request method
 * does not call, shrinks an image.
 */
#include "ai/clients/GeminiImageService.h"

#include "ai/clients/GeminiImageApi.h"
#include "ai/clients/web/ServiceTask.h"
#include "gpu/AreaScaler.h"

#include <cmath>

namespace kiplo {

void GeminiImageService::generateImage(const std::string& prompt, const gpu::PlatformImage& image,
                                       Completion completion) const
{
    // The prompt and image are captured by value because the caller's references may be gone when
    // the worker runs.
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
    // With a limit of 1000, 4000 x 3000 gives r = 1.333 and a target of 1000 x 750.
    const QSizeF target = w > h ? QSizeF(maxSize, maxSize / r) : QSizeF(maxSize * r, maxSize);
    // Whole pixels covering the size in points at scale 1, each the mean of the area it covers.
    const auto side = [](double points) { return std::max(1, int(std::ceil(points - 1e-6))); };
    const QImage upright = image.uprightBitmap();
    // The 1e-6 taken off before rounding up keeps a division result such as 750.0000000001 from
    // adding a row.
    QImage out = gpu::scaledByArea(upright, upright.rect(), QSize(side(target.width()), side(target.height())));
    return out.isNull() ? image : gpu::PlatformImage(std::move(out), 1.0);
}

} // namespace kiplo
