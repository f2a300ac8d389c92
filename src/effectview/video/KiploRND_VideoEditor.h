#pragma once
// The older video editor as the screens that open it see it: its delegate's three answers and
// the export its save button starts. The editor screen itself implements the interface.

#include <QString>

namespace kiplo {

// Told by the editor, in this order of its work: the exported file once its export has finished
// without error, its save button, its close button (before it dismisses itself).
class Delegate_KiploRND_VideoEditor {
public:
    virtual ~Delegate_KiploRND_VideoEditor() = default;
    virtual void saveVideo(const QString& url) = 0;
    virtual void exportRequested() = 0;
    virtual void editorClosed() = 0;
};

class KiploRND_VideoEditor {
public:
    virtual ~KiploRND_VideoEditor() = default;
    // Not owned.
    Delegate_KiploRND_VideoEditor* delegate = nullptr;
    // Pauses playback and exports the edited video behind the editor's progress overlay; the
    // delegate's saveVideo follows when it has finished.
    virtual void exportVideo() = 0;
};

} // namespace kiplo
