#pragma once
// The camera screen's first layout: the preview view set up to draw through the shared render
// context, the gestures and the shutter's long press installed 0.5 s later, the stored screen
// ratio and automatic-focus setting read, every view placed from the screen's size
// (layout/LayoutGeometry.h) and the orientation helper started. Later layout passes change
// nothing. Main thread.

namespace kiplo {

class ViewController;
namespace layout {
struct CameraLayoutFrames;
}

class MainLayout {
public:
    // The gestures follow the first layout this much later.
    static constexpr double kGestureDelay = 0.5;

    explicit MainLayout(ViewController& screen) : screen_(screen) {}

    void viewDidLayoutSubviews();
    // The camera area, the columns, the mode panels and their dials, the strips; then the panels.
    void setupMainLayout();
    // The preview, the backdrop, the side panels, the touch area, the grid's holder and a new lens
    // button.
    void setupMainLayoutPanels();

private:
    // The same, with the frames already worked out for the screen's size.
    void setupMainLayoutPanels(const layout::CameraLayoutFrames& f);

    ViewController& screen_;
};

} // namespace kiplo
