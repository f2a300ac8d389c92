#pragma once
// The portrait editor as `kiplo-lab portrait-film-panel` stands it in: black, holding the
// portrait film panel, its arrow keys stepping through the films as the editor's swipes do (left:
// next film, right: previous), rendering its preview again whenever the portrait film's keys are
// written.

#include "lab/FilmPanel.h"

#include <functional>

namespace kiplo {
class PortraitFilmPanel;
}

namespace kiplo::lab {

class StandInPortraitEditor : public FilmEditorStandIn {
public:
    StandInPortraitEditor();

    PortraitFilmPanel* panel() const { return panel_; }
    // Called each time the preview renders again.
    std::function<void()> rendered;

protected:
    void render() override;
    void step(bool next) override;

private:
    PortraitFilmPanel* panel_;
};

} // namespace kiplo::lab
