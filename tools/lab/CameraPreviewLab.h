#pragma once
// kiplo-lab camera-preview, callable from tests: the exit code (2 for bad arguments).

#include <QStringList>

class QWidget;

namespace kiplo::lab {

int cameraPreview(const QStringList& args);

// A click on `target` through the window, as the window system delivers one.
void clickThroughWindow(QWidget& window, QWidget& target);

} // namespace kiplo::lab
