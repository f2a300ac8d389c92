#pragma once
// The camera's dials and panels on a dark stand-in preview, each report printed as
// "report <control> <value>" (`kiplo-lab camera-dials`). The arrow keys tilt the simulated device
// by 0.05 rad for the level guide.

#include <QWidget>
#include <memory>

namespace kiplo {

class BiasSliderView;
class CustomSlider_edit;
class IsoSlider;
class KSlider;
class LiveTimeControlView;
class RotatingCircleView;
class ShakeDetectionView;
class WbSlider;
class WhiteBalanceControlView;
class ZoomSlider2;

class CameraDialsWindow : public QWidget {
    Q_OBJECT
public:
    explicit CameraDialsWindow(QWidget* parent = nullptr);
    ~CameraDialsWindow() override;

    KSlider* shutter() const;
    IsoSlider* iso() const;
    WbSlider* whiteBalance() const;
    ZoomSlider2* zoomSteps() const;
    BiasSliderView* bias() const;
    CustomSlider_edit* edit() const;
    RotatingCircleView* zoom() const;
    LiveTimeControlView* liveTime() const;
    ShakeDetectionView* level() const;
    WhiteBalanceControlView* pad() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kiplo
