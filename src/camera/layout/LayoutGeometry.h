#pragma once
// The camera screen's first layout as numbers: every frame the layout gives, worked out from the
// root view's size and the sizes some views keep from the view tree. Frames are in their parent's
// coordinates as the layout places them (before widgets round them to whole points).

#include <QRectF>
#include <QSizeF>

namespace kiplo::layout {

// Around the camera area: a 60-point column on its left, a 115-point column on its right, the
// three centred together and then moved 50 points right; 12 points above and below.
inline constexpr double kVerticalMargin = 12;
inline constexpr double kLeftColumn = 60;
inline constexpr double kRightColumn = 115;
inline constexpr double kRightShift = 50;
// The preview lies this far inside the camera area, the backdrop this far outside it.
inline constexpr double kPreviewInset = 4;
// A root too narrow for the columns beside a camera area of its height (a portrait window) stacks
// them under the camera area instead, as rows this far apart.
inline constexpr double kStackGap = 8;

// What the view tree gives some views, which the layout keeps.
struct KeptSizes {
    double leftMenuWrapperX = 0;
    QSizeF leftMenuWrapper{60, 342};
    // The buttons in the left menu's wrapper, one under the other.
    int leftMenuButtons = 9;
    double leftMenuButtonHeight = 38;
    double rightMenuWidth = kRightColumn;
    double focusControlViewWidth = 200;
    QSizeF ratioLabel{40, 20};
    QSizeF lensButton{78, 28};
};

struct CameraLayoutFrames {
    // The columns lie beside the camera area (landscape) or, stacked under it, as rows.
    bool stacked = false;
    // In the root view.
    QRectF mainView;
    QRectF leftMenu;
    QRectF rightMenu;
    QRectF filterView;
    QRectF displayBG;
    // The film, lens and white-balance panels share it: the left half of the preview (stacked:
    // all of it).
    QRectF sidePanel;
    QRectF menuView;
    // In the left menu.
    QRectF leftMenuBg;
    QRectF leftMenuWrapper;
    // Stacked: the left menu's buttons side by side in its wrapper, each this large.
    QSizeF leftMenuButton;
    // In the camera area (`mainView`): the mode panels and the touch area fill it.
    QRectF modePanel;
    QRectF autoCameraInfoLabel;
    // The ISO readout while a side panel covers the preview's left half: centred between the
    // panel and the speed readout. Empty when the panel leaves it no room (it then hides).
    QRectF autoCameraInfoLabelBesidePanel;
    QRectF autoCameraSpeedInfoLabel;
    QRectF iso_slider;
    QRectF shutter_slider;
    QRectF biasSlider;
    QRectF zoomSlider;
    QRectF bottomView;
    QRectF focusControlView;
    QRectF lensButton;
    // In the bottom strip.
    QRectF ratioLabel;
};

// The camera area (4:3) for a root of `size`: 844 × 390 gives 488 × 366 at (140.5, 12). A root too
// narrow for the columns beside it (390 × 844) gets one as wide as the root allows, with the
// columns stacked under it and the three centred in the height.
QRectF mainViewFrame(QSizeF size);
bool columnsFitBeside(QSizeF size);
CameraLayoutFrames cameraLayoutFrames(QSizeF size, const KeptSizes& kept = {});
// Where the ISO readout lies with a side panel open or not; empty when it hides.
QRectF isoReadoutFrame(const CameraLayoutFrames& frames, bool sidePanelOpen);
// The frame of a lens button of `size` at the corner of the frames' bottom strip.
QRectF lensButtonFrame(const CameraLayoutFrames& frames, QSizeF size);

} // namespace kiplo::layout
