#pragma once
// The image editor's film panel: two tabs (the default films as a grid, the film series in editor
// mode) and an opacity slider. The editor's film stays apart from the camera's: it lives in the
// panel's statics and under "key_edit_filterName" / "key_edit_filterOpacity", and every change asks
// the image editor to render again; a film set by name is scrolled into view only with an editor.

#include "film/FilmChoicePanel.h"
#include "film/FilmHosts.h"

#include <string>

namespace kiplo {

class FilterViewControllerEdit : public FilmChoicePanel, public FilmGridPanel {
public:
    static constexpr const char* reuseIdentifier = "FilmCell";
    static constexpr const char* filterNameKey = "key_edit_filterName";
    static constexpr const char* filterOpacityKey = "key_edit_filterOpacity";

    // The editor's film ("Nature.png" at start) and opacity (1.0), readable from any thread.
    static std::string filterName();
    static void setFilterName(const std::string& name);
    static double filterOpacity();
    static void setFilterOpacity(double opacity);
    // The panel that loaded last; not owned (the panel belongs to its editor and clears the
    // reference when it goes).
    static FilterViewControllerEdit* instance();

    // Builds the panel and runs viewDidLoad.
    explicit FilterViewControllerEdit(QWidget* parent = nullptr);
    ~FilterViewControllerEdit() override;

    void selectNextFilm() override { stepFilm(1); }
    void selectPreviousFilm() override { stepFilm(-1); }
    void reloadFilmGrid() override;

    int gridReloads() const { return gridReloads_; }

protected:
    std::string currentFilm() const override { return filterName(); }
    void setCurrentFilm(const std::string& name) override { setFilterName(name); }
    void setCurrentOpacity(float opacity) override { setFilterOpacity(double(opacity)); }
    bool render() override;

private:
    void viewDidLoad();

    int gridReloads_ = 0;
};

} // namespace kiplo
