// `kiplo-lab camera-dials [--grab OUT.png]`: the camera's dials as the camera screen sets them,
// over a dark stand-in preview, to try by hand. With --grab the window is written 1.5 s after it
// shows, and the command ends.

#include "lab/CameraDials.h"

#include "controls/BiasSliderView.h"
#include "controls/CustomSlider_edit.h"
#include "controls/PickerDials.h"
#include "lab/Lab.h"
#include "platform/Log.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <cstdio>

namespace kiplo {

struct CameraDialsWindow::State : KSliderDelegate,
                                  IsoSliderDelegate,
                                  WbSliderDelegate,
                                  ZoomSliderDelegate,
                                  Kiplo_VPickerView_Delegate {
    KSlider* shutter = nullptr;
    IsoSlider* iso = nullptr;
    WbSlider* whiteBalance = nullptr;
    ZoomSlider2* zoomSteps = nullptr;
    BiasSliderView* bias = nullptr;
    CustomSlider_edit* edit = nullptr;

    void setShutterSpeed(int, double value) override { print("report shutter", value); }
    void setISO(int value) override { print("report iso", value); }
    void wbSliderChanged(float kelvin) override { print("report wb", kelvin); }
    void zoomSliderChanged(int, double value) override { print("report zoom-step", value); }
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) override
    {
        print("report", identifier, value);
    }
};

CameraDialsWindow::CameraDialsWindow(QWidget* parent) : QWidget(parent), state_(std::make_unique<State>())
{
    setWindowTitle("Kiplo — camera dials");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(58, 62, 66));
    setPalette(pal);
    resize(420, 500);

    State& s = *state_;
    s.iso = new IsoSlider(this);
    s.iso->setFrame(QRect(110, 10, 200, 80));
    s.iso->delegate = &s;

    s.shutter = new KSlider(this);
    s.shutter->delegate = &s;
    s.shutter->setFrame(QRect(20, 100, 55, 200));
    s.shutter->setupView();

    s.bias = new BiasSliderView(true, true, "bias", this);
    s.bias->delegate = &s;
    s.bias->setFrame(QRect(160, 100, 105, 200));
    s.bias->setSliderRange(0, -4, 2.5f, 0.1f);

    s.zoomSteps = new ZoomSlider2(this);
    s.zoomSteps->delegate = &s;
    s.zoomSteps->setFrame(QRect(300, 140, 100, 120));

    s.whiteBalance = new WbSlider(this);
    s.whiteBalance->delegate = &s;
    s.whiteBalance->setFrame(QRect(40, 340, 340, 25));
    s.whiteBalance->setupView();

    s.edit = new CustomSlider_edit(this);
    s.edit->setRange(-1, 1);
    s.edit->setTitle("Exposure");
    s.edit->setFrame(QRect(60, 430, 300, 30));
    connect(s.edit, &CustomSlider_edit::valueChanged, this, [](float value) { print("report edit", value); });
}

CameraDialsWindow::~CameraDialsWindow()
{
    // The dials report to the state while they are torn down with the window.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

KSlider* CameraDialsWindow::shutter() const { return state_->shutter; }
IsoSlider* CameraDialsWindow::iso() const { return state_->iso; }
WbSlider* CameraDialsWindow::whiteBalance() const { return state_->whiteBalance; }
ZoomSlider2* CameraDialsWindow::zoomSteps() const { return state_->zoomSteps; }
BiasSliderView* CameraDialsWindow::bias() const { return state_->bias; }
CustomSlider_edit* CameraDialsWindow::edit() const { return state_->edit; }

} // namespace kiplo

KIPLO_LAB_COMMAND(cameraDials, "camera-dials", "[--grab OUT.png]",
                  "the camera's dials, bias slider and edit slider, each report printed (--grab: the window after 1.5 s)")
{
    QStringList rest = args;
    const auto grabPath = kiplo::lab::takeOption(rest, "--grab");
    if (!rest.isEmpty())
        return kiplo::lab::usageError("camera-dials");
    kiplo::CameraDialsWindow window;
    window.show();
    if (grabPath) {
        QTimer::singleShot(1500, &window, [&window, path = *grabPath] {
            const bool saved = window.grab().save(path);
            std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
            std::fflush(stdout);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
