#pragma once
// The camera modes: 0 automatic, 1 manual (the ISO and shutter dials), 2 long exposure (the
// shutter dial and the exposure-time strip above the preview). The mode button goes between
// automatic and manual (long exposure comes back only from the stored "cameraModeKey"); every
// change is stored first and applied once the manual camera has a session. Also the level guide
// each long exposure lays over the preview. Main thread.

namespace kiplo {

class ViewController;

class CameraModes {
public:
    static constexpr const char* cameraModeKey = "cameraModeKey";
    // The mode button's two light impacts lie this far apart.
    static constexpr double kImpactGap = 0.3;
    // The exposure-time strip: its top this far above the preview's, this far inside each side,
    // this high; its range.
    static constexpr double kStripRise = 40, kStripInset = 20, kStripHeight = 110;
    static constexpr float kStripMinimum = 0.2f, kStripMaximum = 1.0f, kStripStep = 0.2f;
    // A long exposure collects frames for this many times the picked duration.
    static constexpr double kCaptureFactor = 4;

    explicit CameraModes(ViewController& screen);
    ~CameraModes();

    void touch_cameraMode();
    void changeCameraMode(int mode);
    // Adds the exposure-time strip (once).
    void installLiveTimeControlView();
    void setExposureTime(double duration);
    // A new level guide over the preview in place of the last; the guide taken away.
    void installShakeDetectionView();
    void removeShakeDetectionView();

private:
    // Keeps the strip on the preview's frame as the screen lays out.
    void placeStrip();

    ViewController& screen_;
};

} // namespace kiplo
