#pragma once
// Where the classic editors reach the camera screen and the collage screen above them. The camera
// library fills the host in ViewController::installHooks() and empties it when the camera screen
// goes; each entry finds the live camera screen when it is called. The `classic_host` calls skip
// an entry nobody filled (a query then answers false, the factory nothing). Main thread.

#include <functional>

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

struct ClassicEditorHost {
    // Whether the live camera screen holds a capture-session wrapper (false without a screen).
    std::function<bool()> hasSessionWrapper;
    // One location fix for the next photo (only while location tagging is on).
    std::function<void()> requestSingleLocationUpdate;
    // Resets the camera once its session has stopped (a stop already on its way settles first);
    // a running session is left alone.
    std::function<void()> resetCameraWhenStopped;
    // Makes the collage screen inside `container` (the hub's collage container).
    std::function<CollageScreenSlot(QWidget* container)> makeCollageScreen;
};

// The camera library calls this once it loads; {} empties the host.
void setClassicEditorHost(ClassicEditorHost host);
ClassicEditorHost classicEditorHost();

// The host's entries, each skipped when empty.
namespace classic_host {
bool hasSessionWrapper();
void requestSingleLocationUpdate();
void resetCameraWhenStopped();
// The collage screen made in `container`; an empty slot (widget null) without a factory.
CollageScreenSlot makeCollageScreen(QWidget* container);
} // namespace classic_host

} // namespace kiplo
