#pragma once
// The image editor as `kiplo-lab film-panel` stands it in: black, holding the editor's film
// panel, its arrow keys stepping through the films as the editor's swipes do (left: next film,
// right: previous). It is the panel's image editor while it lives.

#include "film/FilmHosts.h"

#include <QWidget>

#include <functional>

namespace kiplo {
class FilterViewControllerEdit;
}

namespace kiplo::lab {

class StandInFilmEditor : public QWidget, public ImageEditorHost {
public:
    StandInFilmEditor();
    ~StandInFilmEditor() override;

    FilterViewControllerEdit* panel() const { return panel_; }
    // Called each time the panel asks the editor to render again.
    std::function<void()> rendered;
    void applyEffectChange() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    FilterViewControllerEdit* panel_;
};

} // namespace kiplo::lab
