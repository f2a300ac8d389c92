#pragma once
// Where the film library reaches the screens above it. The screens register themselves while they
// live (non-owning; each clears its slot when it goes) and callers skip the call when the slot is
// empty. The camera screen's film label needs no call: it observes the film's key. The film
// library never depends on those screens.

namespace kiplo {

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
