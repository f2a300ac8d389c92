#pragma once
// Where the film library reaches the screens above it. Each screen registers itself while it
// lives (non-owning; it clears the slot when it goes) and callers skip the call when the slot is
// empty. The film library never depends on those screens.

#include <functional>

namespace kiplo {

// The camera screen: shows the film chosen in camera mode at once.
struct CameraScreenHooks {
    std::function<void()> refreshScreenRatio;
};
void setCameraScreenHooks(CameraScreenHooks hooks); // the camera screen calls this; {} when it goes
CameraScreenHooks cameraScreenHooks();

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
