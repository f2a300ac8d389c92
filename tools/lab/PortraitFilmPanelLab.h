#pragma once
// The portrait editor as `kiplo-lab portrait-film-panel` stands it in: black, holding the
// portrait film panel, its arrow keys stepping through the films as the editor's swipes do (left:
// next film, right: previous). It is the portrait edit panel the film panel renders through
// while it lives.

#include "film/FilmHosts.h"
#include "lab/FilmPanel.h"

#include <functional>

namespace kiplo {
class PortraitFilmPanel;
}

namespace kiplo::lab {

class StandInPortraitEditor : public FilmEditorStandIn, public PortraitPreviewHost {
public:
    StandInPortraitEditor();
    ~StandInPortraitEditor() override;

    PortraitFilmPanel* panel() const { return panel_; }
    // Called each time the panel asks for the preview again.
    std::function<void()> rendered;
    void renderPreview() override;

protected:
    void step(bool next) override;

private:
    PortraitFilmPanel* panel_;
};

} // namespace kiplo::lab
