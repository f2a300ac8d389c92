#pragma once
// The camera screen's outlets: the views its view tree makes once, with the screen
// (layout/CameraViewTree.h), owned by the widget tree and placed by the first layout
// (layout/MainLayout.h). The parts are handed these at construction and work on the views; views
// a part replaces as it goes (the grid, the focus mark, the countdown …) are that part's own.

class QAbstractButton;
class QLabel;
class QWidget;

namespace kiplo::gpu {
class ImageView;
}

namespace kiplo {

class BiasSliderView;
class BundleImageButton;
class BundleImageView;
class CameraSelectViewController;
class CustomSlider;
class FilterViewController;
class IsoSlider;
class KSlider;
class RotatingCircleView;
class WhiteBalanceController;

struct CameraOutlets {
    // ---- the camera area; the preview, the mode panels, the touch area, the strips, the side
    // panels and the notices lie in it
    QWidget* mainView = nullptr;
    gpu::ImageView* filterView = nullptr;
    BundleImageView* displayBG = nullptr;
    QWidget* autoPanel = nullptr;
    QWidget* customPanel = nullptr;
    QLabel* autoCameraInfoLabel = nullptr;
    QLabel* autoCameraSpeedInfoLabel = nullptr;
    QWidget* bottomView = nullptr;
    QLabel* ratioLabel = nullptr;
    QLabel* filmLabel = nullptr;
    QWidget* focusControlView = nullptr;
    // The manual focus slider: its value is a lens position (0 near … 1 far).
    CustomSlider* focusControl = nullptr;
    QWidget* menuView = nullptr;
    QWidget* portrait_icon = nullptr;
    QWidget* touchArea = nullptr;
    QWidget* gridViewWrapper = nullptr;
    // The film panel (it stays transparent: the film button shows the film popup), the lens
    // picker's area and the white-balance panel, over the preview's left half.
    QWidget* filterPanel = nullptr;
    FilterViewController* filterViewController = nullptr;
    QWidget* cameraSelectView = nullptr;
    CameraSelectViewController* cameraSelectViewController = nullptr;
    QWidget* WBPanel = nullptr;
    // The white-balance panel's controller in `WBPanel`.
    WhiteBalanceController* whiteBalancePanel = nullptr;

    // ---- the dials over the preview: ISO and shutter in manual mode, the exposure-bias wheel in
    // the automatic mode, the zoom dial
    IsoSlider* iso_slider = nullptr;
    KSlider* shutter_slider = nullptr;
    BiasSliderView* biasSlider = nullptr;
    RotatingCircleView* zoomSlider = nullptr;

    // ---- the two columns: the left menu and its buttons, top to bottom: film, white balance,
    // lens, flash, date, face effect, timer, mode, album
    QWidget* leftMenu = nullptr;
    BundleImageView* leftMenuBg = nullptr;
    QWidget* leftMenuWrapper = nullptr;
    BundleImageButton* filterBtn = nullptr;
    BundleImageButton* wbBtn = nullptr;
    BundleImageButton* cameraFrontBtn = nullptr;
    BundleImageButton* flashBtn = nullptr;
    BundleImageButton* dateBtn = nullptr;
    BundleImageButton* faceEffectBtn = nullptr;
    BundleImageButton* timerButton = nullptr;
    BundleImageButton* modeBtn = nullptr;
    BundleImageButton* albumButton = nullptr;
    // The shutter column; the camera-mode badge and the saving notice take turns above the
    // shutter, the settings button lies below it.
    QWidget* rightMenu = nullptr;
    QAbstractButton* shutterButton = nullptr;
    BundleImageView* mode_image = nullptr;
    QAbstractButton* saveNotiBtn = nullptr;
    BundleImageButton* menuBtn = nullptr;
    // The thumbnail of the last saved photo; tapping it opens the photo editor. Nothing shows
    // one yet.
    QLabel* savedThumImageView = nullptr;
};

} // namespace kiplo
