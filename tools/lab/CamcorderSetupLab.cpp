// kiplo-lab camcorder-setup: the camcorder's camera set up as its screen would, on the current
// camera (KIPLO_SYNTHETIC_FORMATS reaches every format branch), with the resolution notices, the
// preset in force and the stored format printed. The format is stored in a home of the run's own;
// a format the disk does not keep ends the command with the reason (status 1).
#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/UINotification.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "media/capture/CaptureSession.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace kiplo::lab {

namespace {

std::string storedKey(const char* key)
{
    const auto value = UserDefaults::standard().object(key);
    return std::string(key) + "=" + (value ? value->describe() : "none");
}

} // namespace

KIPLO_LAB_COMMAND(camcorderSetup, "camcorder-setup", "[--format WxH@FPS]",
                  "stores the format when given, sets the camcorder's camera up on the current camera and prints each "
                  "\"resolutionChanged\", the preset in force and the stored keys")
{
    QStringList rest = args;
    const auto formatText = takeOption(rest, "--format");
    std::optional<std::array<int, 3>> format;
    if (formatText) {
        const auto m = QRegularExpression("^(\\d{1,5})x(\\d{1,5})@(\\d{1,4})$").match(*formatText);
        if (!m.hasMatch())
            return usageError("camcorder-setup");
        format = std::array{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    }
    if (!rest.isEmpty())
        return usageError("camcorder-setup");

    TemporaryHome home; // the stored format of this run only
    if (!home.isValid()) {
        std::fprintf(stderr, "camcorder-setup: no home of its own could be made: %s\n", qPrintable(home.problem()));
        return 1;
    }
    auto& manager = CameraManager::shared();
    if (format) {
        manager.saveSelectedFormat((*format)[2], (*format)[0], (*format)[1]);
        auto& defaults = UserDefaults::standard();
        if (!defaults.synchronize()) {
            std::fprintf(stderr, "camcorder-setup: the format %s was not kept: could not write %s: %s\n",
                         qPrintable(*formatText), qPrintable(defaults.filePath()), qPrintable(defaults.writeProblem()));
            return 1;
        }
    }
    auto notices = UINotification::observe(UINotification::resolutionChanged, [](const Notification& n) {
        auto field = [&](const char* key) {
            const auto it = n.userInfo.find(key);
            return it == n.userInfo.end() ? std::string("none")
                                          : it->second.asString() ? *it->second.asString() : it->second.describe();
        };
        std::printf("resolutionChanged resolution=%s fps=%s\n", field("resolution").c_str(), field("fps").c_str());
        std::fflush(stdout);
    });

    manager.setupCamera(nullptr);
    // The session starts on a global queue; the notices come on the main queue.
    QElapsedTimer clock;
    clock.start();
    while (!(manager.session && manager.session->isRunning()) && clock.elapsed() < 5000) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    for (QElapsedTimer settle; !settle.isValid() || settle.elapsed() < 300;) {
        if (!settle.isValid())
            settle.start();
        QApplication::processEvents();
        QThread::msleep(10);
    }

    const auto device = manager.currentDevice.value();
    std::printf("camcorder-setup: camera %s, session %s\n", device ? device->uniqueID().c_str() : "none",
                manager.session && manager.session->isRunning() ? "running" : "not running");
    std::printf("camcorder-setup: preset %s (session preset %s)\n", presetName(manager.currentResolution.value()),
                manager.session ? presetName(manager.session->sessionPreset()) : "none");
    if (device) {
        const auto active = device->activeFormat();
        std::printf("camcorder-setup: active format %dx%d at %s fps\n", active.dimensions.width, active.dimensions.height,
                    toText(1.0 / device->activeVideoMinFrameDuration().seconds()).c_str());
    }
    std::printf("camcorder-setup: %s %s %s\n", storedKey(CameraManager::kWidthKey).c_str(),
                storedKey(CameraManager::kHeightKey).c_str(), storedKey(CameraManager::kFpsKey).c_str());
    notices.cancel();
    if (manager.session)
        manager.session->stopRunning();
    return 0;
}

} // namespace kiplo::lab
