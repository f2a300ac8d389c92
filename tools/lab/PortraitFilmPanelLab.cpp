// `kiplo-lab portrait-film-panel [--grab OUT.png]`: the portrait editor's film panel in a window,
// starting from the camera's film, with a stand-in editor that prints
// "renderPreview: <film> at <opacity>" whenever the portrait film or opacity is stored. The arrow
// keys stand in for the editor's swipes (left: next film, right: previous). With --grab the window
// is written once the series have loaded, and the command ends. The panel writes its settings into
// a temporary home, starting from the camera film of the current one.

#include "lab/PortraitFilmPanelLab.h"

#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "film/PortraitFilmPanel.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace kiplo::lab {

StandInPortraitEditor::StandInPortraitEditor() : FilmEditorStandIn("Kiplo — portrait film panel")
{
    panel_ = new PortraitFilmPanel(this);
    hold(panel_);
    // As the editor's edit panel, made once the film panel has loaded.
    follow({FilterViewControllerPortrait::filterNameKey, FilterViewControllerPortrait::filterOpacityKey});
}

void StandInPortraitEditor::render()
{
    std::printf("renderPreview: %s at %.2f\n", FilterViewControllerPortrait::filterName().c_str(),
                double(FilterViewControllerPortrait::filterOpacity()));
    std::fflush(stdout);
    if (rendered)
        rendered();
}

void StandInPortraitEditor::step(bool next)
{
    // Through the shared instance, as the editor's swipe handler reaches the panel.
    if (auto* shown = FilterViewControllerPortrait::instance())
        next ? shown->selectNextFilm() : shown->selectPreviousFilm();
}

} // namespace kiplo::lab

KIPLO_LAB_COMMAND(portraitFilmPanel, "portrait-film-panel", "[--grab OUT.png]",
                  "the portrait editor's film panel with a stand-in editor; arrow keys step through the films")
{
    QStringList rest = args;
    const auto grab = kiplo::lab::takeOption(rest, "--grab");
    if (!rest.isEmpty() || (grab && grab->isEmpty()))
        return kiplo::lab::usageError("portrait-film-panel");
    const std::string film = kiplo::FilterSettings::shared().filterName();
    const double opacity = kiplo::FilterSettings::shared().filterOpacity();
    const kiplo::lab::TemporaryHome home;
    kiplo::FilterSettings::shared().setFilterName(film);
    kiplo::FilterSettings::shared().setFilterOpacity(opacity);
    kiplo::lab::StandInPortraitEditor editor;
    editor.resize(390, 420);
    editor.show();
    editor.setFocus();
    if (grab) {
        QTimer::singleShot(900, &editor, [&editor, out = *grab] {
            const bool saved = kiplo::lab::grabWindow(editor).save(out);
            std::fprintf(stderr, saved ? "saved %s\n" : "cannot write %s\n", qPrintable(out));
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
