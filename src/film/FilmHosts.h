#pragma once
// Where the film library reaches the screens above it. The camera screen fills its one hook slot
// in its installHooks(); the other screens register themselves while they live (non-owning; each
// clears its slot when it goes) and callers skip the call when the slot is empty. The film
// library never depends on those screens.

#include "platform/HookSlot.h"

namespace kiplo {

namespace film_hooks {
// The camera screen shows the film chosen in camera mode at once (its film and ratio labels).
inline HookSlot<void()> refreshCameraScreenRatio{"film::refreshCameraScreenRatio"};
} // namespace film_hooks

// A film panel with a grid of the default films (the camera's film panel).
class FilmGridPanel {
public:
    virtual ~FilmGridPanel() = default;
    virtual void reloadFilmGrid() = 0;
    // The film after (before) the current one, wrapping round (the camera's swipes).
    virtual void selectNextFilm() {}
    virtual void selectPreviousFilm() {}
};

// The image editor: renders again with the editor's film.
class ImageEditorHost {
public:
    virtual ~ImageEditorHost() = default;
    virtual void applyEffectChange() = 0;
};

// The portrait editor's edit panel: renders its preview again.
class PortraitPreviewHost {
public:
    virtual ~PortraitPreviewHost() = default;
    virtual void renderPreview() = 0;
};

// The live instances: the camera film panel, the image editor, the portrait edit panel.
FilmGridPanel* filterViewControllerInstance();
void setFilterViewControllerInstance(FilmGridPanel* panel);
ImageEditorHost* imageEditViewControllerInstance();
void setImageEditViewControllerInstance(ImageEditorHost* editor);
PortraitPreviewHost* portraitEditViewInstance();
void setPortraitEditViewInstance(PortraitPreviewHost* view);

} // namespace kiplo
