#pragma once
// Where the classic editors reach the camera screen and the collage screen above them (their
// closing needs no call: the camera hears it from the navigator). The camera
// library fills the host in ViewController::installHooks() and empties it when the camera screen
// goes; each entry finds the live camera screen when it is called. The `classic_host` calls skip
// an entry nobody filled (a query then answers false, the factory nothing). Main thread.

#include "gpu/Image.h"
#include "platform/LocationProvider.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace kiplo {

// The collage screen as the album edit hub embeds and drives it. The widget is made as a child of
// the hub's collage container, which owns it; the actions act on that widget.
struct CollageScreenSlot {
    QWidget* widget = nullptr;
    // Empties the screen's picked photos and the composed collage's image.
    std::function<void()> clearCollage;
    // Opens the collage's multi-photo picker; its pick becomes the collage's photos.
    std::function<void()> presentCollagePicker;
    // Encodes the composed collage as JPEG and shares it.
    std::function<void()> shareCollage;
};

// The last portrait shot, as the portrait editor's save of the original reads it: its file data
// (the photo with its matte inside), the file type its settings asked for and its location.
struct PortraitShot {
    QByteArray data;
    std::string fileType;
    std::optional<Location> location;
    std::optional<QDateTime> taken; // the moment of its press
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

struct ClassicEditorHost {
    // Makes the collage screen inside `container` (the hub's collage container).
    std::function<CollageScreenSlot(QWidget* container)> makeCollageScreen;

    // The portrait editor's reach into the camera screen.
    // The camera screen's aspect-ratio setting (0 3:4, 1 16:9, 2 1:1, 3 3:2).
    std::function<int()> screenSize;
    // The device orientation of now (the platform's raw numbers, 1 portrait).
    std::function<int()> deviceOrientation;
    // The last portrait shot; none without one (or without its settings).
    std::function<std::optional<PortraitShot>()> lastPortraitShot;
    // The edited photo down the camera's save path as a shot held at `orientation` (the still
    // capture's chain without the camera's film); `done` once, on the main thread.
    std::function<void(const gpu::Image& image, int orientation, std::function<void(PortraitSaveOutcome)> done)>
        saveEditedPortrait;
};

// The camera library calls this once it loads; {} empties the host.
void setClassicEditorHost(ClassicEditorHost host);
ClassicEditorHost classicEditorHost();

// The host's entries, each skipped when empty.
namespace classic_host {
// The collage screen made in `container`; an empty slot (widget null) without a factory.
CollageScreenSlot makeCollageScreen(QWidget* container);
// 0 (no crop) without a camera screen.
int screenSize();
// 1 (portrait) without a camera screen.
int deviceOrientation();
std::optional<PortraitShot> lastPortraitShot();
// Without a camera screen `done` hears a failure at once.
void saveEditedPortrait(const gpu::Image& image, int orientation, std::function<void(PortraitSaveOutcome)> done);
} // namespace classic_host

} // namespace kiplo
