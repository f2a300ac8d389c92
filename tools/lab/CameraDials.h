#pragma once
// The camera's dials on a dark stand-in preview, each report printed as "report <dial> <value>"
// (`kiplo-lab camera-dials`).

#include <QWidget>
#include <memory>

namespace kiplo {

class BiasSliderView;
class CustomSlider_edit;
class IsoSlider;
class KSlider;
class WbSlider;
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

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kiplo
