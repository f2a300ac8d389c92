#pragma once
// The camera screen's first layout: the preview view set up to draw through the shared render
// context, the stored screen ratio and automatic-focus setting read, the camera area placed
// from the screen's size, and the orientation helper started. Later layout passes change
// nothing. Main thread.

#include <QRectF>
#include <QSizeF>

namespace kiplo {

class ViewController;

class MainLayout {
public:
    // Around the camera area: a 60-point column on its left, a 115-point column on its right,
    // the three centred together and then moved 50 points right; 12 points above and below.
    static constexpr double kVerticalMargin = 12;
    static constexpr double kLeftColumn = 60;
    static constexpr double kRightColumn = 115;
    static constexpr double kRightShift = 50;
    // The preview lies this far inside the camera area on every side.
    static constexpr double kPreviewInset = 4;

    explicit MainLayout(ViewController& screen) : screen_(screen) {}

    // The camera area (4:3) for a screen of `size`: 844 × 390 gives 488 × 366 at (140.5, 12).
    static QRectF mainViewFrame(QSizeF size);
    // The preview inside it, in the screen's coordinates: 480 × 358 at (144.5, 16).
    static QRectF filterViewFrame(QSizeF size);

    void viewDidLayoutSubviews();
    void setupMainLayout();

private:
    ViewController& screen_;
};

} // namespace kiplo
