// `kiplo-lab camera-dials [--grab OUT.png]`: the camera's dials and panels as the camera screen
// sets them, over a dark stand-in preview, to try by hand. With --grab the window is written 1.5 s
// after it shows, and the command ends.

#include "lab/CameraDials.h"

#include "controls/BiasSliderView.h"
#include "controls/CustomSlider_edit.h"
#include "controls/KiploZoomControl.h"
#include "controls/LiveTimeControlView.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "controls/ShakeDetectionView.h"
#include "controls/WhiteBalanceControlView.h"
#include "lab/Lab.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"
#include "platform/MotionProvider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>

#include <cstdio>

namespace kiplo {

// Builds a window of camera controls and prints what each reports, so that they can be worked by
// hand without the camera screen. State is both the table of the controls and the delegate most of
// them call; the edit slider reports through a Qt signal and the layout zoom control through the
// zoom factor of the capture device. The constructor creates and wires everything, and the
// destructor takes the controls down while State is still alive. Arrow keys change the shared
// MotionProvider instead of any control. The command at the end shows the window and can save a
// picture of it.
struct CameraDialsWindow::State : KSliderDelegate,
                                  IsoSliderDelegate,
                                  WbSliderDelegate,
                                  ZoomSliderDelegate,
                                  Kiplo_VPickerView_Delegate,
                                  RotatingCircleView_Delegate,
                                  Delegate_LiveTimeControlView,
                                  WhiteBalanceControlViewDelegate {
    // These pointers own nothing: the widgets made with the window as parent are deleted as its
    // children. They are null until the window's constructor fills them in.
    KSlider* shutter = nullptr;
    IsoSlider* iso = nullptr;
    WbSlider* whiteBalance = nullptr;
    ZoomSlider2* zoomSteps = nullptr;
    BiasSliderView* bias = nullptr;
    CustomSlider_edit* edit = nullptr;
    RotatingCircleView* zoom = nullptr;
    LiveTimeControlView* liveTime = nullptr;
    ShakeDetectionView* level = nullptr;
    WhiteBalanceControlView* pad = nullptr;
    KiploZoomControl* zoomControl = nullptr;
    LineView* ruler = nullptr;
    // Holds the observation of the capture device's zoom factor; it stays empty when there is no
    // default video device.
    Cancellable zoomWatch;

    // The leading int is left out of the report, here and in zoomSliderChanged.
    void setShutterSpeed(int, double value) override { print("report shutter", value); }
    void setISO(int value) override { print("report iso", value); }
    void wbSliderChanged(float kelvin) override { print("report wb", kelvin); }
    void zoomSliderChanged(int, double value) override { print("report zoom-step", value); }
    // The identifier goes into the line as the control's name, so several pickers could share this
    // one method and still be told apart.
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) override
    {
        print("report", identifier, value);
    }
    // Three controls deal with zoom, and their labels keep them apart: zoom for the rotating dial,
    // zoom-step for the stepped slider and zoom-control for the layout control.
    void setZoomFactor(float value) override { print("report zoom", value); }
    void setExposureTime(double time) override { print("report live-time", time); }
    void WhiteBalanceControlViewDelegate_Changed(WhiteBalanceControlView*, float tint, float temp) override
    {
        print("report wb-pad tint", tint, "temp", temp);
    }
};

CameraDialsWindow::CameraDialsWindow(QWidget* parent) : QWidget(parent), state_(std::make_unique<State>())
{
    setWindowTitle("Kiplo — camera dials");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(58, 62, 66));
    setPalette(pal);
    resize(980, 500);

    // State lives on the heap behind state_, so its address holds for the window's whole life.
    // Each delegate assignment below converts that address to the one base its control expects,
    // which is why a single object can serve them all.
    State& s = *state_;
    s.iso = new IsoSlider(this);
    s.iso->setFrame(QRect(110, 10, 200, 80));
    s.iso->delegate = &s;

    s.shutter = new KSlider(this);
    s.shutter->delegate = &s;
    s.shutter->setFrame(QRect(20, 100, 55, 200));
    // Called once the delegate and the frame are set; the white-balance slider further down
    // follows the same order.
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
    // This slider has no delegate here, so its signal is connected instead. With the window as
    // context, the connection ends with the window.
    connect(s.edit, &CustomSlider_edit::valueChanged, this, [](float value) { print("report edit", value); });

    s.liveTime = new LiveTimeControlView(this);
    s.liveTime->delegate = &s;
    s.liveTime->setGeometry(430, 10, 340, 100);
    s.liveTime->configureRange(0.2f, 1.0f, 0.2f);

    // A stand-in live preview for the level guide.
    auto* preview = new QWidget(this);
    // A plain child widget shows its parent's background unless it fills its own; without this the
    // darker palette colour would not appear.
    preview->setAutoFillBackground(true);
    QPalette dark = preview->palette();
    dark.setColor(QPalette::Window, QColor(34, 36, 38));
    preview->setPalette(dark);
    preview->setGeometry(430, 130, 240, 180);
    s.level = new ShakeDetectionView;
    // The preview already has its 240 x 180 geometry when the guide is laid out on it.
    s.level->layoutCrosshair(preview);

    s.pad = new WhiteBalanceControlView(this);
    s.pad->delegate = &s;
    s.pad->setGeometry(470, 330, 150, 150);

    s.zoom = new RotatingCircleView(this);
    s.zoom->delegate = &s;
    s.zoom->setGeometry(690, 120, 100, 300);

    // The layout-made zoom control, here given the default camera so its turns can be seen.
    s.zoomControl = new KiploZoomControl(QRect(800, 20, 170, 200), this);
    s.zoomControl->cameraDevice = media::CaptureDevice::defaultDevice(media::MediaType::video);
    // Without a camera the control stays on screen but nothing is observed, so it prints no
    // report.
    if (auto device = s.zoomControl->cameraDevice)
        s.zoomWatch = device->observe(media::DeviceKey::videoZoomFactor, [device] {
            // The observer receives no value, so the current factor is read back from the device.
            // Any change of that factor is printed, whether or not the control made it.
            print("report zoom-control", device->videoZoomFactor());
        });
    s.ruler = new LineView(this);
    s.ruler->setGeometry(850, 250, 80, 220);
    // Lets the window take the keyboard by click or Tab. Arrow keys reach keyPressEvent when the
    // window has the focus, or when a focused child leaves the key unaccepted.
    setFocusPolicy(Qt::StrongFocus);
}

// Takes a copy of the current motion, shifts one angle and hands the whole motion back, so the
// other fields keep their values. Left and Right change roll, Up and Down change pitch. Steps add
// up with no limit here: from a roll of 0, three presses of Right give 0.15.
void CameraDialsWindow::keyPressEvent(QKeyEvent* event)
{
    DeviceMotion motion = MotionProvider::shared().current();
    constexpr double kStep = 0.05;
    switch (event->key()) {
    case Qt::Key_Left:
        motion.attitude.roll -= kStep;
        break;
    case Qt::Key_Right:
        motion.attitude.roll += kStep;
        break;
    case Qt::Key_Up:
        motion.attitude.pitch -= kStep;
        break;
    case Qt::Key_Down:
        motion.attitude.pitch += kStep;
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before the motion is written, so other keys leave the provider untouched.
        return;
    }
    MotionProvider::shared().setMotionForTesting(motion);
}

// Members are destroyed before the QWidget base deletes its children, so leaving the children to
// Qt would let them call a State that is already gone. Only direct children are listed, because
// each deletes its own descendants; a recursive list would hold pointers to widgets already
// deleted.
CameraDialsWindow::~CameraDialsWindow()
{
    // The dials report to the state while they are torn down with the window.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

// The pointers returned here and below stay valid only as long as the window does, and the caller
// must not delete them.
KSlider* CameraDialsWindow::shutter() const { return state_->shutter; }
IsoSlider* CameraDialsWindow::iso() const { return state_->iso; }
WbSlider* CameraDialsWindow::whiteBalance() const { return state_->whiteBalance; }
ZoomSlider2* CameraDialsWindow::zoomSteps() const { return state_->zoomSteps; }
BiasSliderView* CameraDialsWindow::bias() const { return state_->bias; }
CustomSlider_edit* CameraDialsWindow::edit() const { return state_->edit; }
RotatingCircleView* CameraDialsWindow::zoom() const { return state_->zoom; }
LiveTimeControlView* CameraDialsWindow::liveTime() const { return state_->liveTime; }
ShakeDetectionView* CameraDialsWindow::level() const { return state_->level; }
WhiteBalanceControlView* CameraDialsWindow::pad() const { return state_->pad; }

} // namespace kiplo

KIPLO_LAB_COMMAND(cameraDials, "camera-dials", "[--grab OUT.png]",
                  "the camera's dials, sliders, zoom dial, layout zoom control and ruler, live-time strip, level guide (arrow keys tilt) and white-balance pad, each report printed (--grab: the window after 1.5 s)")
{
    QStringList rest = args;
    const auto grabPath = kiplo::lab::takeOption(rest, "--grab");
    // takeOption has removed the option it knows, so whatever is left is unknown and ends the
    // command before a window is made.
    if (!rest.isEmpty())
        return kiplo::lab::usageError("camera-dials");
    kiplo::CameraDialsWindow window;
    window.show();
    if (grabPath) {
        // The shot needs the event loop started below. The path is copied into the callback, and
        // the window as context drops the shot if the window goes first.
        QTimer::singleShot(1500, &window, [&window, path = *grabPath] {
            // Paints the window and its children into a pixmap instead of reading the screen, so
            // other windows on top do not show in it. Saving fails for a path that cannot be
            // written or a suffix Qt has no writer for.
            const bool saved = window.grab().save(path);
            std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
            std::fflush(stdout);
            // Makes exec() below return this value, which becomes the command's status.
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
