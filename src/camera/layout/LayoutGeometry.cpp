#include "camera/layout/LayoutGeometry.h"

#include <algorithm>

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
// The lens button's corner sits this far past the bottom strip's bottom-right corner; the ratio
// label ends this far before the button.
constexpr double kLensButtonOutset = 2;
constexpr double kRatioLabelGap = 4;
// A camera area lower than the zoom dial keeps the dial this far from its top and bottom; one too
// low for the shutter dial and the bias wheel keeps them this far from the focus strip.
constexpr double kZoomSliderMargin = 12;
constexpr double kSideDialMargin = 8;

QRectF centredVertically(double x, QSizeF size, double height) { return {x, (height - size.height()) / 2, size.width(), size.height()}; }

// The camera area beside the columns, as high as the root allows.
QRectF besideFrame(QSizeF size)
{
    const double h = size.height() - 2 * kVerticalMargin;
    const double w = h * 4 / 3;
    const double left = size.width() / 2 - (w + kRightColumn + kLeftColumn) / 2 + kRightShift;
    return QRectF(left, kVerticalMargin, w, h);
}

// Under the camera area: the left menu's row, then the shutter's.
constexpr double kStackedRows = 2 * kStackGap + kLeftColumn + kRightColumn;

QRectF stackedFrame(QSizeF size)
{
    double w = std::max(0.0, size.width() - 2 * kVerticalMargin);
    double h = w * 3 / 4;
    if (h + kStackedRows > size.height() - 2 * kVerticalMargin) {
        h = std::max(0.0, size.height() - 2 * kVerticalMargin - kStackedRows);
        w = h * 4 / 3;
    }
    return QRectF((size.width() - w) / 2, (size.height() - h - kStackedRows) / 2, w, h);
}

} // namespace

bool columnsFitBeside(QSizeF size)
{
    // The left column reaches 59 points left of the camera area, the right one 95 points right.
    const QRectF main = besideFrame(size);
    return main.left() - kLeftColumn + kLeftMenuOverlap >= 0 && main.right() - kRightMenuOverlap + kRightColumn <= size.width();
}

QRectF mainViewFrame(QSizeF size) { return columnsFitBeside(size) ? besideFrame(size) : stackedFrame(size); }

CameraLayoutFrames cameraLayoutFrames(QSizeF size, const KeptSizes& kept)
{
    CameraLayoutFrames f;
    const QRectF main = mainViewFrame(size);
    const double w = main.width(), h = main.height();
    f.mainView = main;
    f.stacked = !columnsFitBeside(size);
    if (!f.stacked) {
        f.leftMenu = QRectF(main.left() - kLeftColumn + kLeftMenuOverlap, main.top(), kLeftColumn, h);
        f.leftMenuWrapper = QRectF(kept.leftMenuWrapperX, (h - kept.leftMenuWrapper.height()) / 2,
                                   kept.leftMenuWrapper.width(), kept.leftMenuWrapper.height());
        f.rightMenu = QRectF(main.right() - kRightMenuOverlap, main.top(), kept.rightMenuWidth, h);
    } else {
        // The left menu's buttons side by side in a row as wide as the camera area, no wider
        // than the column they leave; the shutter's row under it.
        f.leftMenu = QRectF(main.left(), main.bottom() + kStackGap, w, kLeftColumn);
        const int n = std::max(1, kept.leftMenuButtons);
        f.leftMenuButton = QSizeF(std::min(kLeftColumn, w / n), kept.leftMenuButtonHeight);
        const double rowWidth = n * f.leftMenuButton.width();
        f.leftMenuWrapper = QRectF((w - rowWidth) / 2, (kLeftColumn - f.leftMenuButton.height()) / 2, rowWidth,
                                   f.leftMenuButton.height());
        f.rightMenu = QRectF(main.left(), f.leftMenu.bottom() + kStackGap, w, kRightColumn);
    }
    f.leftMenuBg = QRectF(QPointF(0, 0), f.leftMenu.size());

    f.modePanel = QRectF(0, 0, w, h);
    f.autoCameraInfoLabel = QRectF((w - kInfoLabel.width()) / 2, kInfoLabelTop, kInfoLabel.width(), kInfoLabel.height());
    f.autoCameraSpeedInfoLabel =
        QRectF(w - kSpeedLabelTrailing - kInfoLabel.width(), kInfoLabelTop, kInfoLabel.width(), kInfoLabel.height());
    f.iso_slider = QRectF((w - kIsoSlider.width()) / 2, kIsoSliderTop, kIsoSlider.width(), kIsoSlider.height());
    // The dials on the left, centred, end above the focus strip.
    const double sideRoom = std::max(0.0, h - 2 * (kFocusStripBottom + kFocusStripHeight + kSideDialMargin));
    f.shutter_slider = centredVertically(kShutterSliderLeading, QSizeF(kShutterSlider.width(), std::min(kShutterSlider.height(), sideRoom)), h);
    f.biasSlider = centredVertically(kBiasSliderLeading, QSizeF(kBiasSlider.width(), std::min(kBiasSlider.height(), sideRoom)), h);
    const QSizeF zoom(kZoomSlider.width(), std::min(kZoomSlider.height(), std::max(0.0, h - 2 * kZoomSliderMargin)));
    f.zoomSlider = centredVertically(w - kZoomSliderTrailing - zoom.width(), zoom, h);
    f.bottomView = QRectF(kBottomViewSide, h - kBottomViewBottom - kBottomViewHeight, w - 2 * kBottomViewSide, kBottomViewHeight);
    f.focusControlView = QRectF((w - kept.focusControlViewWidth) / 2, h - kFocusStripBottom - kFocusStripHeight,
                                kept.focusControlViewWidth, kFocusStripHeight);
    f.menuView = main;

    f.filterView = main.adjusted(kPreviewInset, kPreviewInset, -kPreviewInset, -kPreviewInset);
    f.displayBG = main.adjusted(-kPreviewInset, -kPreviewInset, kPreviewInset, kPreviewInset);
    // Over the preview's left half; a stacked camera area is too narrow for that, and they cover all of it.
    f.sidePanel = f.stacked ? f.filterView : QRectF(f.filterView.topLeft(), QSizeF(f.filterView.width() / 2, f.filterView.height()));
    f.lensButton = lensButtonFrame(f, kept.lensButton);
    const double panelRight = f.sidePanel.right() - main.left();
    const double room = f.autoCameraSpeedInfoLabel.left() - panelRight;
    if (room >= kInfoLabel.width())
        f.autoCameraInfoLabelBesidePanel =
            QRectF(panelRight + (room - kInfoLabel.width()) / 2, kInfoLabelTop, kInfoLabel.width(), kInfoLabel.height());
    // The ratio readout at the bottom strip's right end, just before the lens button that sits at
    // its corner.
    f.ratioLabel = QRectF(f.lensButton.left() - f.bottomView.left() - kRatioLabelGap - kept.ratioLabel.width(), 0,
                          kept.ratioLabel.width(), kept.ratioLabel.height());
    return f;
}

QRectF isoReadoutFrame(const CameraLayoutFrames& frames, bool sidePanelOpen)
{
    return sidePanelOpen ? frames.autoCameraInfoLabelBesidePanel : frames.autoCameraInfoLabel;
}

QRectF lensButtonFrame(const CameraLayoutFrames& frames, QSizeF size)
{
    const QPointF corner = frames.bottomView.bottomRight() + QPointF(kLensButtonOutset, kLensButtonOutset);
    return QRectF(corner - QPointF(size.width(), size.height()), size);
}

} // namespace kiplo::layout
