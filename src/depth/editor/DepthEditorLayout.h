#pragma once
// The depth editor's arithmetic, apart from its widgets: where the fitted picture lies, what a
// tap on it does, how a pinch moves the zoom, and what the side panel's dials stand for.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kiplo {

// The rectangle an image of `imageSize` covers when fitted by aspect into a picture of
// `pictureSize` (centred on the axis it does not fill; equal aspects fill the height).
QRectF fittedImageFrame(QSizeF imageSize, QSizeF pictureSize);

// What a tap on the picture does, in order of precedence: while zoomed, spring back to 1× and
// focus 0.3 s later; while comparing with a result, return to the result; with a photo, focus;
// otherwise nothing.
enum class ImageTapAction { none, unzoomThenFocus, leaveComparing, focus };
struct ImageTapState {
    double scale = 1.0;
    bool showingOriginal = false;
    bool hasProcessedImage = false;
    bool hasOriginalImage = false;
};
ImageTapAction handleImageTap(const ImageTapState& state);

// The focus point a tap at `location` sets: normalised within `frame` (top-left origin), or none
// when the tap lies outside it (its edges count as inside).
std::optional<QPointF> setFocus(QPointF location, const QRectF& frame);

// One step of a pinch: the new scale for magnification `magnification` (relative to the pinch's
// start) when the previous step saw `lastMagnification`; 1 or less becomes 1, above 5 becomes 5.
double pinchedScale(double scale, double lastMagnification, double magnification);
constexpr double kMinimumEditorScale = 1.0;
constexpr double kMaximumEditorScale = 5.0;

// The side panel's dials.
struct DepthEditorDial {
    static constexpr int apertureMaximum = 100;
    static constexpr double apertureStepWidth = 8;
    static constexpr int rangeMaximum = 20;
    static constexpr double rangeStepWidth = 10;

    static float blurRadius(int aperture) { return float(aperture) * 0.1f; }
    static float depthRange(int range) { return (float(range) / -20.0f) * 0.5f + 1.0f; }
    // The values shown beside the titles ("%.1f").
    static QString apertureText(int aperture);
    static QString rangeText(int range);
};

} // namespace kiplo
