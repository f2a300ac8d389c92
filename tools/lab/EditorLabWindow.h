#pragma once
// The editors' labs' stage: settings in a home of the command's own unless KIPLO_HOME is set, the
// album in KIPLO_PICTURES or else a new folder under the temporary folder (kept and printed), the
// main window shown over a grey stand-in for the camera, and every
// "KiploEditView_Photo_DidDisappear" printed as that line.

#include "lab/TemporaryHome.h"
#include "platform/Cancellable.h"
#include "platform/ui/MainWindow.h"

#include <QSize>

#include <memory>

namespace kiplo::lab {

class EditorLabWindow {
public:
    // `picturesPrefix`: the start of the album folder's name, e.g. "kiplo-photo-editor".
    EditorLabWindow(const char* picturesPrefix, QSize size);

    MainWindow window;

private:
    std::unique_ptr<TemporaryHome> home_;
    Cancellable closed_;
};

} // namespace kiplo::lab
