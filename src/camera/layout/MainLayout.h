#pragma once
// The camera screen's first layout: the preview view set up to draw through the shared render
// context, the gestures and the shutter's long press installed 0.5 s later, the stored screen
// ratio and automatic-focus setting read, every view placed from the screen's size
// (layout/LayoutGeometry.h), the dials given their delegates and the device orientation
// followed. A later layout pass at a new size places the views again for it, keeping what a person
// set (the dials shown, a side panel open, the ratio). Main thread.

#include "camera/PartInterfaces.h"
#include "platform/MainThreadHop.h"

#include "camera/layout/LayoutGeometry.h"

#include <QRectF>
#include <QSize>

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
    // The camera area's frame as the latest placing gave it.
    std::optional<QRectF> mainViewDefalultFrame;
    // The lens button over the camera area, made by each panel layout.
    Lens_Button* lensButton = nullptr;

    // The first pass sets the screen up and places its views; a later one at a new size places
    // them again.
    void viewDidLayoutSubviews();
    // The camera area, the columns, the mode panels and their dials, the strips; then the panels.
    void setupMainLayout();

private:
    // The sizes the view tree gave, read before anything is placed.
    layout::KeptSizes readKeptSizes() const;
    // The frames for the screen's size now.
    layout::CameraLayoutFrames frames() const;
    // Every view of the screen placed for `f`, as the first layout placed it; what a person set
    // (a dial's or a panel's alpha, a panel's slide) kept.
    void placeViews(const layout::CameraLayoutFrames& f);
    // The preview and what lies on it, the side panels, the ISO readout and the lens button.
    void placePanels(const layout::CameraLayoutFrames& f);
    // The ISO readout at its place, moved beside a side panel that is open.
    void placeIsoReadout(const layout::CameraLayoutFrames& f);
    // The preview, the backdrop, the side panels, the touch area, the grid's holder and a new lens
    // button, for the frames of the screen's size.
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
    // Read at the first layout, before any view was placed.
    std::optional<layout::KeptSizes> kept_;
    // The screen's size at the latest placing.
    QSize placedAt_;
};

} // namespace kiplo
