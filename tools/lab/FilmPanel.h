#pragma once
// The editors as `kiplo-lab film-panel` and `portrait-film-panel` stand them in: black, holding a
// film panel, their arrow keys stepping through the films as the editors' swipes do (left: next
// film, right: previous). StandInFilmEditor is the image editor's film panel's editor while it
// lives.

#include "film/FilmHosts.h"

#include <QWidget>

#include <functional>

namespace kiplo {
class FilterViewControllerEdit;
}

namespace kiplo::lab {

// A black window holding one film panel; the arrow keys call step.
class FilmEditorStandIn : public QWidget {
protected:
    explicit FilmEditorStandIn(const QString& title);
    // Puts the panel into the window, filling it.
    void hold(QWidget* panel);
    virtual void step(bool next) = 0;
    void keyPressEvent(QKeyEvent* event) override;
};

class StandInFilmEditor : public FilmEditorStandIn, public ImageEditorHost {
public:
    StandInFilmEditor();
    ~StandInFilmEditor() override;

    FilterViewControllerEdit* panel() const { return panel_; }
    // Called each time the panel asks the editor to render again.
    std::function<void()> rendered;
    void applyEffectChange() override;

protected:
    void step(bool next) override;

private:
    FilterViewControllerEdit* panel_;
};

} // namespace kiplo::lab
