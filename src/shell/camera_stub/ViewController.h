#pragma once
// The camera screen as the application delegate sees it: the shared instance, the flags the
// life cycle sets, the capture-session wrapper and the camera reset. The full camera screen
// (preview, controls, capture) replaces this one.

#include <QWidget>
#include <memory>

namespace kiplo {

class MidasCamera;

class ViewController : public QWidget {
    Q_OBJECT
public:
    // Builds the screen and publishes it as the shared instance.
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // The live camera screen; nullptr until one has been built and after it is gone.
    // Main thread only.
    static ViewController* instance();

    // Lets the hardware volume buttons fire the shutter.
    bool volumeTouchEnable = true;
    // True while the application is in the background.
    bool isBackground = false;
    // The capture-session wrapper: absent before the first camera reset.
    std::shared_ptr<MidasCamera> videoCamera;

    // Puts the exposure bias back to zero, then resets the camera: unless a reset is running,
    // stops the old session wrapper and starts a new one with the photo preset on the back
    // wide camera (none, after a log line, when that camera cannot be set up). Without camera
    // access no new wrapper is made: nothing here asks the capture layer about permissions, so
    // this keeps a denied camera closed.
    void needCameraReset();
    double exposureBias() const { return exposureBias_; }
    void setExposureBias(double bias) { exposureBias_ = bias; }
    bool isResettingCamera() const { return resetting_; }

private:
    void resetCamera();
    double exposureBias_ = 0;
    bool resetting_ = false;
};

} // namespace kiplo
