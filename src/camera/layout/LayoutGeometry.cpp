#include "camera/layout/LayoutGeometry.h"

namespace kiplo::layout {

namespace {

// Informational labels over the preview: 80 × 20, 15 points below its top.
constexpr QSizeF kInfoLabel{80, 20};
constexpr double kInfoLabelTop = 15;
constexpr double kSpeedLabelTrailing = 20;
constexpr QSizeF kIsoSlider{200, 80};
constexpr double kIsoSliderTop = 5;
constexpr QSizeF kShutterSlider{55, 200};
constexpr double kShutterSliderLeading = 20;
constexpr QSizeF kBiasSlider{105, 200};
constexpr double kBiasSliderLeading = 15;
constexpr QSizeF kZoomSlider{100, 300};
constexpr double kZoomSliderTrailing = 4;
constexpr double kBottomViewHeight = 20;
constexpr double kBottomViewBottom = 5;
constexpr double kBottomViewSide = 15;
constexpr double kFocusStripHeight = 20;
constexpr double kFocusStripBottom = 25;
// The left column reaches one point under the camera area; the right column starts 20 points
// inside it.
constexpr double kLeftMenuOverlap = 1;
constexpr double kRightMenuOverlap = 20;
// The lens button's corner sits this far past the bottom strip's bottom-right corner.
constexpr double kLensButtonOutset = 2;

QRectF centredVertically(double x, QSizeF size, double height) { return {x, (height - size.height()) / 2, size.width(), size.height()}; }

} // namespace

QRectF mainViewFrame(QSizeF size)
{
    const double h = size.height() - 2 * kVerticalMargin;
    const double w = h * 4 / 3;
    const double left = size.width() / 2 - (w + kRightColumn + kLeftColumn) / 2 + kRightShift;
    return QRectF(left, kVerticalMargin, w, h);
}

CameraLayoutFrames cameraLayoutFrames(QSizeF size, const KeptSizes& kept)
{
    CameraLayoutFrames f;
    const QRectF main = mainViewFrame(size);
    const double w = main.width(), h = main.height();
    f.mainView = main;
    f.leftMenu = QRectF(main.left() - kLeftColumn + kLeftMenuOverlap, main.top(), kLeftColumn, h);
    f.leftMenuBg = QRectF(QPointF(0, 0), f.leftMenu.size());
    f.leftMenuWrapper = QRectF(kept.leftMenuWrapperX, (h - kept.leftMenuWrapper.height()) / 2, kept.leftMenuWrapper.width(),
                               kept.leftMenuWrapper.height());
    f.rightMenu = QRectF(main.right() - kRightMenuOverlap, main.top(), kept.rightMenuWidth, h);

    f.modePanel = QRectF(0, 0, w, h);
    f.autoCameraInfoLabel = QRectF((w - kInfoLabel.width()) / 2, kInfoLabelTop, kInfoLabel.width(), kInfoLabel.height());
    f.autoCameraSpeedInfoLabel =
        QRectF(w - kSpeedLabelTrailing - kInfoLabel.width(), kInfoLabelTop, kInfoLabel.width(), kInfoLabel.height());
    f.iso_slider = QRectF((w - kIsoSlider.width()) / 2, kIsoSliderTop, kIsoSlider.width(), kIsoSlider.height());
    f.shutter_slider = centredVertically(kShutterSliderLeading, kShutterSlider, h);
    f.biasSlider = centredVertically(kBiasSliderLeading, kBiasSlider, h);
    f.zoomSlider = centredVertically(w - kZoomSliderTrailing - kZoomSlider.width(), kZoomSlider, h);
    f.bottomView = QRectF(kBottomViewSide, h - kBottomViewBottom - kBottomViewHeight, w - 2 * kBottomViewSide, kBottomViewHeight);
    f.focusControlView = QRectF((w - kept.focusControlViewWidth) / 2, h - kFocusStripBottom - kFocusStripHeight,
                                kept.focusControlViewWidth, kFocusStripHeight);
    f.ratioLabel = QRectF(f.bottomView.width() - kept.ratioLabel.width(), 0, kept.ratioLabel.width(), kept.ratioLabel.height());
    f.menuView = main;

    f.filterView = main.adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset);
    f.displayBG = main.adjusted(-kPreviewInset, -kPreviewInset, kPreviewInset, kPreviewInset);
    f.sidePanel = QRectF(f.filterView.topLeft(), QSizeF(f.filterView.width() / 2, f.filterView.height()));
    f.lensButton = lensButtonFrame(f, kept.lensButton);
    return f;
}

QRectF lensButtonFrame(const CameraLayoutFrames& frames, QSizeF size)
{
    const QPointF corner = frames.bottomView.bottomRight() + QPointF(kLensButtonOutset, kLensButtonOutset);
    return QRectF(corner - QPointF(size.width(), size.height()), size);
}

} // namespace kiplo::layout
