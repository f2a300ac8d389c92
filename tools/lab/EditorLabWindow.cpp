/*
 * Prepares the settings home and the album folder first, leaving alone whichever variable is
 * already set, then shows the window, waits for it to become active and subscribes to the editor's
 * closing notification.
 */
#include "lab/EditorLabWindow.h"

#include "lab/Lab.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace kiplo::lab {

EditorLabWindow::EditorLabWindow(const char* picturesPrefix, QSize size)
{
    if (!qEnvironmentVariableIsSet("KIPLO_HOME"))
        home_ = std::make_unique<TemporaryHome>();
    if (!qEnvironmentVariableIsSet("KIPLO_PICTURES")) {
        QTemporaryDir pictures(QDir::temp().filePath(QString::fromUtf8(picturesPrefix) + "-XXXXXX"));
        // Without this the folder would be deleted at the end of this block, when `pictures` is
        // destroyed.
        pictures.setAutoRemove(false);
        qputenv("KIPLO_PICTURES", pictures.path().toLocal8Bit());
    }
    std::printf("pictures: %s\n", qgetenv("KIPLO_PICTURES").constData());

    auto* camera = new QWidget();
    camera->setStyleSheet("background: #202020");
    window.setRootScreen(camera);
    window.resize(size);
    window.show();
    window.activateWindow();
    waitUntil([&] { return window.isActiveWindow(); }, 3000);

    closed_ = NotificationCenter::defaultCenter().addObserver("KiploEditView_Photo_DidDisappear", [](const Notification&) {
        std::printf("KiploEditView_Photo_DidDisappear\n");
        // Flushed so that a reader on a pipe gets the line at once.
        std::fflush(stdout);
    });
}

} // namespace kiplo::lab
