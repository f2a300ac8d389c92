// kiplo-lab system-camera: the small capture screen over the main window on the default camera
// (the synthetic one under KIPLO_CAMERA=synthetic). With --take its shutter is clicked, else its
// Cancel; --grab writes the live screen first.

#include "ai/screens/camera/SystemCameraView.h"
#include "lab/CameraPreviewLab.h"
#include "lab/EditorLabWindow.h"
#include "lab/Lab.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/StyledButton.h"

#include <QPointer>

#include <cstdio>

namespace kiplo::lab {

namespace {
constexpr int kWaitMs = 30000;
} // namespace

KIPLO_LAB_COMMAND(systemCamera, "system-camera", "[--take] [--grab OUT.png]",
                  "the small capture screen on the default camera: one photo taken, or cancelled")
{
    bool take = false;
    std::optional<QString> grabPath;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--take")
            take = true;
        else if (args[i] == "--grab" && i + 1 < args.size())
            grabPath = args[++i];
        else
            return usageError("system-camera");
    }
    EditorLabWindow stage("kiplo-system-camera", QSize(430, 932));
    MainWindow& window = stage.window;
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        std::fprintf(stderr, "kiplo-lab: no main window to present over\n");
        return 1;
    }
    std::optional<QSize> captured;
    auto* camera = new SystemCameraView([&captured](const gpu::PlatformImage& photo) { captured = photo.pixelSize(); });
    QPointer<SystemCameraView> screen(camera);
    navigator->present(camera, QStringLiteral("SystemCameraView"));
    const auto gone = [&] { return !screen || screen->isDismissed(); };
    // The live picture, or the dismissal without a camera.
    waitUntil([&] { return gone() || screen->previewFrames() > 2; }, kWaitMs);
    if (grabPath && !gone())
        writeWindow(window, *grabPath, "system-camera");
    if (!gone()) {
        clickThroughWindow(window, take ? static_cast<QWidget&>(*screen->shutterButton())
                                        : static_cast<QWidget&>(*screen->cancelButton()));
        waitUntil(gone, kWaitMs);
    }
    if (captured)
        std::printf("system-camera: captured %dx%d\n", captured->width(), captured->height());
    else
        std::printf("system-camera: dismissed\n");
    return gone() ? 0 : 1;
}

} // namespace kiplo::lab
