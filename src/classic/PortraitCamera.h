#pragma once
// What the portrait editor reads of the camera screen it opens over, and the save path it hands
// its photo to: an interface the camera implements and gives the editor when it presents it.
// Without one (null) the editor works as without a camera screen: no crop, portrait, no shot to
// keep, a save that fails at once. Main thread.

#include "gpu/Image.h"
#include "platform/LocationProvider.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <optional>
#include <string>

namespace kiplo {

// The last portrait shot, as the portrait editor's save of the original reads it: its file data
// (the photo with its matte inside), the file type its settings asked for, its location and the
// moment of its press.
struct PortraitShot {
    QByteArray data;
    std::string fileType;
    std::optional<Location> location;
    std::optional<QDateTime> taken;
};

// How the camera's save path ended for a photo the portrait editor handed over.
struct PortraitSaveOutcome {
    enum class Kind {
        saved,     // the photo is in the gallery (and in the photo library while saving is automatic)
        previewed, // automatic saving is off: handed to the save preview, which reports itself
        failed,
    };
    Kind kind = Kind::failed;
    std::string reason; // failed only
};

using PortraitSaveDone = std::function<void(PortraitSaveOutcome)>;

class PortraitCamera {
public:
    virtual ~PortraitCamera() = default;
    // The screen's aspect-ratio setting (0 3:4, 1 16:9, 2 1:1, 3 3:2).
    virtual int screenSize() const = 0;
    // The device orientation of now (the platform's raw numbers).
    virtual int deviceOrientation() const = 0;
    // The last portrait shot; none without one (or without its settings).
    virtual std::optional<PortraitShot> lastPortraitShot() const = 0;
    // The edited photo down the camera's save path as a shot held at `orientation` (the still
    // capture's chain without the camera's film); `done` once, on the main thread.
    virtual void saveEditedPortrait(const gpu::Image& image, int orientation, PortraitSaveDone done) = 0;
};

} // namespace kiplo
