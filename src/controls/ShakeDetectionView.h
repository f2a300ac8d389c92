#pragma once
// The steadiness guide of a long exposure: two crosshairs over the centre of the picture. The
// white one stays; the yellow one moves with the device's tilt since the guide was laid out
// (50 points per radian, kept 25 points inside the guide), so the user can bring them back
// together. The guide keeps to its host's bounds as the host is resized, the crosshairs moving
// with the centre. Painted.

#include "platform/Cancellable.h"

#include <QPointF>
#include <QWidget>
#include <optional>

namespace kiplo {

struct DeviceMotion;

class ShakeDetectionView : public QWidget {
    Q_OBJECT
public:
    explicit ShakeDetectionView(QWidget* parent = nullptr);
    ~ShakeDetectionView() override;

    static constexpr double size = 50;

    // Lays the guide over `host` (its whole bounds), the crosshairs at its centre, and starts
    // following the device's motion when the device has it.
    virtual void layoutCrosshair(QWidget* host);
    virtual void startMotionUpdates();

    QPointF whiteCentre() const { return white_; }
    QPointF yellowCentre() const { return yellow_; }
    std::optional<QPointF> initialCenter() const { return initialCenter_; }
    bool isFollowingMotion() const { return motion_.active(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void motionSample(const DeviceMotion& sample);
    // The guide over its host's bounds again, the crosshairs moved with the centre.
    void followHost();
    // `point` kept half a crosshair inside the guide.
    QPointF keptInside(QPointF point) const;

    QPointF white_;
    QPointF yellow_;
    std::optional<QPointF> initialCenter_;
    QWidget* host_ = nullptr; // the guide's parent while laid out
    std::optional<double> initialPitch_;
    std::optional<double> initialRoll_;
    Cancellable motion_;
};

} // namespace kiplo
