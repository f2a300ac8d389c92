#pragma once
// The editors as `kiplo-lab film-panel` and `portrait-film-panel` stand them in: black, holding a
// film panel, their arrow keys stepping through the films as the editors' swipes do (left: next
// film, right: previous), and rendering again, as the editors do, whenever their film's keys are
// written.

#include "platform/Cancellable.h"

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <vector>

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
    // From now on each write of one of `keys` renders again.
    void follow(std::initializer_list<const char*> keys);
    virtual void render() = 0;
    virtual void step(bool next) = 0;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<Cancellable> observations_;
};

class StandInFilmEditor : public FilmEditorStandIn {
public:
    StandInFilmEditor();

    FilterViewControllerEdit* panel() const { return panel_; }
    // Called each time the editor renders again.
    std::function<void()> rendered;

protected:
    void render() override;
    void step(bool next) override;

private:
    FilterViewControllerEdit* panel_;
};

} // namespace kiplo::lab
