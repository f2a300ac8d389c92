// kiplo-lab camcorder: the camcorder screen over the main window (portrait 390 x 844), on the
// current camera. --orientation lets the device rest in that orientation (1 portrait, 2 upside
// down, 3 landscape left, 4 landscape right; the movie's rotation follows it), --expand and
// --grid store the layout and grid choices first, --metal shows the LUT preview host instead.
// --record SECONDS presses the record button, presses it again after that time, waits for the
// finished movie and prints "recorded: <path>". --grab writes the painted window 0.5 s after a
// tap in the middle of the preview (half-way through the take when recording); then the command
// ends.
// The settings and the movie are KIPLO_HOME's when it is set, else those of a home of the
// command's own, which is kept (its path printed) so the movie can be played afterwards.

#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/CameraPreviewView.h"
#include "camera/camcorder/GridOverlayView.h"
#include "camera/camcorder/VideoCamcorderView.h"
#include "camera/camcorder/VideoRecordManager.h"
#include "gpu/ImageView.h"
#include "lab/Lab.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/MotionProvider.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace kiplo::lab {

namespace {

// A press and release at `at` of `w`, as a tap of the user arrives.
void tap(QWidget* w, QPointF at)
{
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

KIPLO_LAB_COMMAND(camcorder, "camcorder",
                  "[--record SECONDS] [--orientation 1-4] [--expand] [--grid 0-2] [--metal] [--grab OUT.png]",
                  "the camcorder screen over the main window; --record takes a movie of that length and prints "
                  "\"recorded: <path>\"; --grab writes the painted window (during the take) and exits")
{
    QStringList rest = args;
    const auto grabPath = takeOption(rest, "--grab");
    const auto recordText = takeOption(rest, "--record");
    const auto orientationText = takeOption(rest, "--orientation");
    const auto gridText = takeOption(rest, "--grid");
    const bool expand = rest.removeAll("--expand") > 0;
    const bool metal = rest.removeAll("--metal") > 0;
    bool ok = true;
    const double seconds = recordText ? recordText->toDouble(&ok) : 0;
    if (!ok || (recordText && !(seconds > 0 && seconds <= 600)))
        return usageError("camcorder");
    const int orientation = orientationText ? orientationText->toInt(&ok) : 0;
    if (!ok || (orientationText && (orientation < 1 || orientation > 4)))
        return usageError("camcorder");
    const int grid = gridText ? gridText->toInt(&ok) : 0;
    if (!ok || (gridText && (grid < 0 || grid > 2)) || !rest.isEmpty() || (metal && recordText))
        return usageError("camcorder");

    if (!qEnvironmentVariableIsSet("KIPLO_HOME")) {
        QTemporaryDir home(QDir::temp().filePath("kiplo-camcorder-XXXXXX"));
        if (home.isValid()) {
            home.setAutoRemove(false);
            qputenv("KIPLO_HOME", home.path().toLocal8Bit());
            UserDefaults::resetStandard();
            resetSharedInstances();
            std::printf("camcorder: home %s (kept)\n", qPrintable(home.path()));
        }
    }
    if (orientationText)
        MotionProvider::shared().setDeviceOrientation(DeviceOrientation(orientation));
    auto& defaults = UserDefaults::standard();
    defaults.set(CameraPreviewView::kExpandKey, Value(expand));
    if (gridText)
        defaults.set(GridOverlayView::kGridTypeKey, Value(std::int64_t(grid)));

    MainWindow window;
    auto* root = new QWidget();
    root->setStyleSheet("background: #202020");
    window.setRootScreen(root);
    window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window.show();
    auto* host = DismissVideoCamcorderHostingController::present(
        window.navigator(), metal ? VideoCamcorderView::Preview::metal : VideoCamcorderView::Preview::standard);
    auto* screen = static_cast<VideoCamcorderView*>(host->rootView());

    // The first frames on screen.
    const bool showing = waitUntil(
        [&] {
            auto* preview = screen->previewView();
            return preview ? !preview->metalView->displayedImage().isNull() : screen->metalPreviewView() != nullptr;
        },
        8000);
    settle(500);
    const auto device = CameraManager::shared().currentDevice.value();
    const auto format = CameraManager::shared().selectedFormt();
    std::printf("camcorder: camera %s, %s, format %s at %d fps, device orientation %d\n",
                device ? device->uniqueID().c_str() : "none", showing ? "showing frames" : "no frames shown",
                format ? resolutionLabel(format->format).c_str() : "none", format ? format->fps : 0,
                int(MotionProvider::shared().deviceOrientation()));
    std::fflush(stdout);

    if (!recordText && !grabPath)
        return QApplication::exec();

    int status = showing ? 0 : 1;
    if (recordText) {
        std::optional<QString> finished;
        QObject::connect(screen, &VideoCamcorderView::recordingFinished, [&](const QString& path) { finished = path; });
        const auto output = CameraManager::shared().videoOutput.value();
        const uint64_t delivered = output->deliveredFrameCount(), late = output->droppedFrameCount();
        screen->recordButton()->click();
        if (grabPath) {
            // Half-way through the take: a tap, and the window 0.5 s later with its focus square.
            QElapsedTimer take;
            take.start();
            settle(int(seconds * 500));
            if (auto* preview = screen->previewView())
                tap(preview, preview->metalViewFrame().center());
            settle(500);
            if (!writeWindow(window, *grabPath, "camcorder"))
                status = 1;
            settle(std::max(0, int(seconds * 1000 - take.elapsed())));
        } else {
            settle(int(seconds * 1000));
        }
        screen->recordButton()->click();
        const uint64_t deliveredInTake = output->deliveredFrameCount() - delivered;
        const uint64_t lateInTake = output->droppedFrameCount() - late;
        waitUntil([&] { return finished.has_value(); }, 30000);
        const auto& manager = VideoRecordManager::shared();
        std::printf("camcorder: frames written %lld, dropped %lld; the camera delivered %llu and dropped %llu late "
                    "meanwhile\n",
                    static_cast<long long>(manager.framesWritten()), static_cast<long long>(manager.framesDropped()),
                    static_cast<unsigned long long>(deliveredInTake), static_cast<unsigned long long>(lateInTake));
        if (finished && !finished->isEmpty()) {
            std::printf("recorded: %s\n", qPrintable(*finished));
        } else {
            std::fprintf(stderr, "camcorder: %s\n", finished ? "the take failed" : "the take did not finish within 30 s");
            status = 1;
        }
    } else {
        if (auto* preview = screen->previewView())
            tap(preview, preview->metalViewFrame().center());
        settle(500);
        if (!writeWindow(window, *grabPath, "camcorder"))
            status = 1;
    }
    window.navigator().dismiss(host);
    // The camera stops on a background queue; the command ends once it has.
    const auto session = CameraManager::shared().session;
    waitUntil([&] { return !session || !session->isRunning(); }, 5000);
    std::fflush(stdout);
    return status;
}

} // namespace kiplo::lab
