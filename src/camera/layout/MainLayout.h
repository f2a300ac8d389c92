#pragma once
// The camera screen's first layout: the preview view set up to draw through the shared render
// context, the gestures and the shutter's long press installed 0.5 s later, the stored screen
// ratio and automatic-focus setting read, every view placed from the screen's size
// (layout/LayoutGeometry.h), the dials given their delegates and the device orientation
// followed. Later layout passes change nothing. Main thread.

#include "camera/PartInterfaces.h"
#include "platform/MainThreadHop.h"

#include <QRectF>

#include <optional>
#include <vector>

class QWidget;

namespace kiplo {

class Lens_Button;
struct CameraOutlets;
struct IsoSliderDelegate;
struct KSliderDelegate;
struct Kiplo_VPickerView_Delegate;
struct RotatingCircleView_Delegate;
namespace layout {
struct CameraLayoutFrames;
}

class MainLayout {
public:
    // The gestures follow the first layout this much later.
    static constexpr double kGestureDelay = 0.5;

    struct Peers {
        CameraAccess& session;
        ScreenSteps& preview;
        TouchSteps& touches;
        RecordingTap& recording;
        FrameSink& frames;
        // The dials' delegates: the manual controls for ISO, shutter and bias, the session for
        // the zoom.
        IsoSliderDelegate& isoDial;
        KSliderDelegate& shutterDial;
        Kiplo_VPickerView_Delegate& biasDial;
        RotatingCircleView_Delegate& zoomDial;
    };

    // `screen`: the root view whose size the layout follows.
    MainLayout(const CameraOutlets& outlets, Peers peers, QWidget& screen, OwnerGuard owner);

    bool layoutSubViewColled = false;
    std::optional<QRectF> mainViewDefalultFrame;
    // The lens button over the camera area, made by each panel layout.
    Lens_Button* lensButton = nullptr;

    void viewDidLayoutSubviews();
    // The camera area, the columns, the mode panels and their dials, the strips; then the panels.
    void setupMainLayout();
    // The preview, the backdrop, the side panels, the touch area, the grid's holder and a new lens
    // button.
    void setupMainLayoutPanels();

private:
    // The same, with the frames already worked out for the screen's size.
    void setupMainLayoutPanels(const layout::CameraLayoutFrames& f);
    // The left menu's buttons, top to bottom.
    std::vector<QWidget*> leftMenuButtons() const;
    void placeLeftMenuButtons(const layout::CameraLayoutFrames& f);
    // The shutter, the mode badge, the saving notice and the settings button in their column.
    void placeShutterColumn(const layout::CameraLayoutFrames& f);

    const CameraOutlets& outlets_;
    Peers peers_;
    QWidget& screen_;
    OwnerGuard owner_;
};

} // namespace kiplo
