/*
 * Computes the editor's picture frame, tap outcome, focus point, pinch zoom and dial texts as pure
 * functions without shared state. The frame from fittedImageFrame has the shape setFocus expects,
 * its empty result included.
 */
#include "depth/editor/DepthEditorLayout.h"

#include <algorithm>

namespace kiplo {

QRectF fittedImageFrame(QSizeF imageSize, QSizeF pictureSize)
{
    const double w = pictureSize.width(), h = pictureSize.height();
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || w <= 0 || h <= 0)
        return {};
    const double a = imageSize.width() / imageSize.height();
    const double p = w / h;
    // The picture is narrower than the image, so width limits: 4000 × 3000 in 400 × 800 gives
    // height 300 at y 250.
    if (p < a) {
        const double height = w / a;
        return QRectF(0, (h - height) * 0.5, w, height);
    }
    const double width = a * h;
    return QRectF((w - width) * 0.5, 0, width, h);
}

ImageTapAction handleImageTap(const ImageTapState& state)
{
    if (state.scale > 1)
        return ImageTapAction::unzoomThenFocus;
    if (state.showingOriginal && state.hasProcessedImage)
        return ImageTapAction::leaveComparing;
    // While the original shows and no result exists, both this test and the one above fail, so the
    // tap does nothing.
    if (state.hasOriginalImage && !state.showingOriginal)
        return ImageTapAction::focus;
    return ImageTapAction::none;
}

std::optional<QPointF> setFocus(QPointF location, const QRectF& frame)
{
    const double dx = location.x() - frame.x(), dy = location.y() - frame.y();
    // Rejecting an empty frame also keeps the division below from dividing by zero.
    if (frame.width() <= 0 || frame.height() <= 0 || dx < 0 || dx > frame.width() || dy < 0 || dy > frame.height())
        return std::nullopt;
    return QPointF(dx / frame.width(), dy / frame.height());
}

double pinchedScale(double scale, double lastMagnification, double magnification)
{
    // Magnifications count from the pinch's start, so their ratio is this step's share: scale 2
    // going from 1.5 to 1.8 gives 2.4.
    const double next = scale * (magnification / lastMagnification);
    // Written as a negation so that NaN, as from 0 / 0, also becomes the minimum.
    if (!(next > kMinimumEditorScale))
        return kMinimumEditorScale;
    return std::min(next, kMaximumEditorScale);
}

QString DepthEditorDial::apertureText(int aperture)
{
    return QString::asprintf("%.1f", double(float(aperture) * 0.1f));
}

QString DepthEditorDial::rangeText(int range)
{
    return QString::asprintf("%.1f", double(float(range) * 0.5f));
}

} // namespace kiplo
