#pragma once
// The portrait editor's calls up to the camera screen, each a HookSlot the camera fills in its
// installHooks() (the screen of the moment of each call answers). Called empty, each says so in
// the log once and answers as without a camera screen. Main thread.

#include "gpu/Image.h"
#include "platform/HookSlot.h"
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

namespace classic_hooks {

// The camera screen's aspect-ratio setting (0 3:4, 1 16:9, 2 1:1, 3 3:2); 0 (no crop) without one.
inline HookSlot<int()> screenSize{"classic_hooks::screenSize"};
// The device orientation of now (the platform's raw numbers); 1 (portrait) without a screen.
inline HookSlot<int()> deviceOrientation{"classic_hooks::deviceOrientation", [] { return 1; }};
// The last portrait shot; none without one (or without its settings).
inline HookSlot<std::optional<PortraitShot>()> lastPortraitShot{"classic_hooks::lastPortraitShot"};
// The edited photo down the camera's save path as a shot held at `orientation` (the still
// capture's chain without the camera's film); `done` once, on the main thread. Without a camera
// screen `done` hears a failure at once.
using PortraitSaveDone = std::function<void(PortraitSaveOutcome)>;
inline HookSlot<void(const gpu::Image& image, int orientation, PortraitSaveDone done)> saveEditedPortrait{
    "classic_hooks::saveEditedPortrait", [](const gpu::Image&, int, PortraitSaveDone done) {
        if (done)
            done({PortraitSaveOutcome::Kind::failed, "No camera screen to save the photo through"});
    }};

} // namespace classic_hooks

} // namespace kiplo
