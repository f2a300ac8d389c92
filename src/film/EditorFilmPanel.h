#pragma once
// The image editor's film panel: two tabs (the default films as a grid, the film series in editor
// mode) and an opacity slider. The editor's film stays apart from the camera's: it is
// "key_edit_filterName" / "key_edit_filterOpacity", which the panel's statics read and write and
// the image editor observes to render again; a film set by name is scrolled into view only in an
// image editor.

#include "film/FilmChoicePanel.h"

#include <string>

namespace kiplo {

class FilterViewControllerEdit : public FilmChoicePanel {
public:
    static constexpr const char* reuseIdentifier = "FilmCell";
    static constexpr const char* filterNameKey = "key_edit_filterName";
    static constexpr const char* filterOpacityKey = "key_edit_filterOpacity";

    // The editor's film ("Nature.png" while the key holds no string) and opacity (1.0 while it
    // holds no number): the keys, readable from any thread.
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
