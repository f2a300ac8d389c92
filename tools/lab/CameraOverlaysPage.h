#pragma once
// The camera screen's small overlays, live, for `kiplo-lab controls`: the grid over a 400 × 300
// picture, a button that shows the toast, and the orientation helper with four buttons that
// tilt the simulated accelerometer.

#include <QWidget>

#include <memory>

class QLabel;

namespace kiplo {

class DeviceOrientationHelper;

class CameraOverlaysPage : public QWidget {
    Q_OBJECT
public:
    explicit CameraOverlaysPage(QWidget* parent = nullptr);
    ~CameraOverlaysPage() override;

    QWidget* stage() const { return stage_; }
    QLabel* orientationLabel() const { return orientation_; }

private:
    QWidget* stage_ = nullptr;
    QLabel* orientation_ = nullptr;
    std::unique_ptr<DeviceOrientationHelper> helper_;
};

} // namespace kiplo
