#pragma once
// The image editor's film panel: two tabs (the default films as a grid, the film series in editor
// mode) and an opacity slider. The editor's film stays apart from the camera's: it lives in the
// panel's statics ("Nature.png" and 1.0 at every launch), each write of which also stores it under
// "key_edit_filterName" / "key_edit_filterOpacity"; the image editor observes those keys to render
// again. Each load of a panel restores the statics from the keys, so the editor opens on its last
// choice, also of an earlier run. A film set by name is scrolled into view only in an image editor.

#include "film/FilmChoicePanel.h"

#include <string>

namespace kiplo {

class FilterViewControllerEdit : public FilmChoicePanel {
public:
    static constexpr const char* reuseIdentifier = "FilmCell";
    static constexpr const char* filterNameKey = "key_edit_filterName";
    static constexpr const char* filterOpacityKey = "key_edit_filterOpacity";

    // The editor's film and opacity, readable from any thread; a write is stored under its key
    // after the static has taken it (an observer of the key reads the new value).
    static std::string filterName();
    static void setFilterName(const std::string& name);
    static double filterOpacity();
    static void setFilterOpacity(double opacity);
    // The panel that loaded last; not owned (the panel belongs to its editor and clears the
    // reference when it goes).
    static FilterViewControllerEdit* instance();

    // Builds the panel and runs viewDidLoad. `inImageEditor`: the panel is an image editor's,
    // which renders its film.
    explicit FilterViewControllerEdit(QWidget* parent = nullptr, bool inImageEditor = false);
    ~FilterViewControllerEdit() override;

    // The film after (before) the current one in the combined list, wrapping round (the editor's
    // swipes).
    void selectNextFilm() { stepFilm(1); }
    void selectPreviousFilm() { stepFilm(-1); }

protected:
    std::string currentFilm() const override { return filterName(); }
    void setCurrentFilm(const std::string& name) override { setFilterName(name); }
    void setCurrentOpacity(float opacity) override { setFilterOpacity(double(opacity)); }

private:
    void viewDidLoad();
};

} // namespace kiplo
